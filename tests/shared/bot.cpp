// The bot: plays a swap that scores if there is one; otherwise it gathers three
// of a colour in a resting row, or moves a block off the tallest column. It
// sets off the earthquake once the well is nearly full.
#include "bot.h"

#include <cstdlib>

#include "phases.h"

namespace {

bool swappable(const Cell& cell) { return cell.clearing == 0 && cell.falling == 0; }

// A row whose blocks cannot fall: the floor, or a row above a full row of resting blocks.
bool row_supported(const Game* game, int row) {
    if (row == BOARD_ROWS - 1) return true;
    for (int col = 0; col < BOARD_COLS; ++col) {
        const Cell& below = game->cells[col][row + 1];
        if (below.colour == 0 || below.falling != 0) return false;
    }
    return true;
}

int column_top(const Game* game, int col) {
    for (int row = 0; row < BOARD_ROWS; ++row) {
        if (game->cells[col][row].colour != 0) return row;
    }
    return BOARD_ROWS;
}

int scoring_gain(const Game* game, int col, int row) {
    Game trial = *game;
    trial.sink = nullptr;
    const Cell held = trial.cells[col][row];
    trial.cells[col][row] = trial.cells[col + 1][row];
    trial.cells[col + 1][row] = held;
    game_scan(&trial);
    return trial.score - game->score;
}

bool find_scoring_swap(const Game* game, int* best_col, int* best_row) {
    int best_gain = 0;
    for (int row = BOARD_ROWS - 1; row >= 0; --row) {
        for (int col = 0; col + 1 < BOARD_COLS; ++col) {
            const Cell& left = game->cells[col][row];
            const Cell& right = game->cells[col + 1][row];
            if (left.colour == right.colour || !swappable(left) || !swappable(right)) continue;
            const int gain = scoring_gain(game, col, row);
            if (gain > best_gain) {
                best_gain = gain;
                *best_col = col;
                *best_row = row;
            }
        }
    }
    return best_gain > 0;
}

// One swap that brings the outermost block of a colour with three or more in a
// resting row one step towards the others.
bool find_gathering_swap(const Game* game, int* best_col, int* best_row) {
    for (int row = BOARD_ROWS - 1; row >= 0; --row) {
        if (!row_supported(game, row)) continue;
        for (int colour = 1; colour <= game->colours; ++colour) {
            int where[BOARD_COLS];
            int n = 0;
            bool blocked = false;
            for (int col = 0; col < BOARD_COLS; ++col) {
                const Cell& cell = game->cells[col][row];
                if (!swappable(cell)) blocked = true;
                if (cell.colour == colour) where[n++] = col;
            }
            if (n < 3 || blocked) continue;
            const int first = where[0];
            const int last = where[n - 1];
            if (last - first == n - 1) continue;  // together already: it scores by itself
            const int middle = where[n / 2];
            *best_col = middle - first > last - middle ? first : last - 1;
            *best_row = row;
            return true;
        }
    }
    return false;
}

bool find_levelling_swap(const Game* game, int* best_col, int* best_row) {
    int tallest = 0;
    for (int col = 1; col < BOARD_COLS; ++col) {
        if (column_top(game, col) < column_top(game, tallest)) tallest = col;
    }
    const int top = column_top(game, tallest);
    if (top >= BOARD_ROWS || !swappable(game->cells[tallest][top])) return false;
    for (int side : {-1, 1}) {
        const int other = tallest + side;
        if (other < 0 || other >= BOARD_COLS) continue;
        if (column_top(game, other) - top < 2) continue;
        *best_col = side < 0 ? other : tallest;
        *best_row = top;
        return true;
    }
    return false;
}

// Where a block leaving (col, row) would come to rest in column `target`.
int landing_row(const Game* game, int col, int row, int target) {
    int rest = row;
    const int start = target == col ? row + 1 : row;
    for (int r = start; r < BOARD_ROWS && game->cells[target][r].colour == 0; ++r) rest = r;
    return rest;
}

// A falling block is steered sideways, one swap at a time, to the column where
// it lands best: scoring if it can, otherwise as low as possible.
bool find_steering_swap(const Game* game, int* best_col, int* best_row) {
    for (int row = BOARD_ROWS - 2; row >= 0; --row) {
        for (int col = 0; col < BOARD_COLS; ++col) {
            const Cell& cell = game->cells[col][row];
            if (cell.colour == 0 || cell.clearing != 0 || game->cells[col][row + 1].colour != 0) continue;
            int target = col;
            int best_value = -1;
            for (int c = 0; c < BOARD_COLS; ++c) {
                // Only columns the block can reach along its row through empty cells.
                bool reachable = true;
                for (int step = c < col ? c : col + 1; step <= (c < col ? col - 1 : c); ++step) {
                    if (game->cells[step][row].colour != 0) reachable = false;
                }
                if (!reachable) continue;
                const int rest = landing_row(game, col, row, c);
                Game trial = *game;
                trial.sink = nullptr;
                trial.cells[col][row] = Cell{};
                trial.cells[c][rest] = Cell{cell.colour, 0, 0, 0, 0};
                game_scan(&trial);
                const int value = (trial.score - game->score) * 100 + rest;
                if (value > best_value) {
                    best_value = value;
                    target = c;
                }
            }
            if (target == col) continue;
            *best_col = target < col ? col - 1 : col;
            *best_row = row;
            return true;
        }
    }
    return false;
}

}  // namespace

void bot_choose(const Game* game, std::vector<Action>* out) {
    if (game->state != STATE_RUNNING) return;
    // The earthquake is worth its points once the well is nearly full.
    if (game->quakes > 0) {
        for (int col = 0; col < BOARD_COLS; ++col) {
            if (column_top(game, col) <= 3) {
                out->push_back({ACT_QUAKE, 0, 0});
                return;
            }
        }
    }
    int col = 0;
    int row = 0;
    if (find_scoring_swap(game, &col, &row) || find_steering_swap(game, &col, &row) ||
        find_gathering_swap(game, &col, &row) ||
        find_levelling_swap(game, &col, &row)) {
        out->push_back({ACT_POINT, col, row});
        out->push_back({ACT_SWAP, 0, 0});
    }
}

std::vector<Action> bot_record_game(unsigned seed, int ticks) {
    std::vector<Action> actions;
    Game* game = game_create();
    if (game == nullptr) return actions;
    srand(seed);
    gravity_phase = hurry_phase = spawn_phase = clear_phase = 0;
    std::vector<Action> chosen;
    const Action new_game{ACT_NEW_GAME, 0, 0};
    const Action tick{ACT_TICK, 0, 0};
    actions.push_back(new_game);
    game_apply(game, &new_game);
    for (int t = 0; t < ticks; ++t) {
        if (game->state == STATE_OVER) {
            actions.push_back(new_game);
            game_apply(game, &new_game);
        }
        chosen.clear();
        bot_choose(game, &chosen);
        for (const Action& action : chosen) {
            actions.push_back(action);
            game_apply(game, &action);
        }
        actions.push_back(tick);
        game_apply(game, &tick);
    }
    std::free(game);
    return actions;
}
