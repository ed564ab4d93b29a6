// The tick: everything that happens by itself in one 40 ms step of a running game.
#include <cstdlib>

#include "emit.h"
#include "game.h"
#include "phases.h"

int32_t gravity_phase = 0;
int32_t hurry_phase = 0;
int32_t spawn_phase = 0;
int32_t clear_phase = 0;

namespace {

constexpr int BOTTOM_ROW = BOARD_ROWS - 1;

// Every counter is bumped first and then tested on the value it had before.
int32_t bump(int32_t& phase) {
    const int32_t old = phase;
    phase = old + 1;
    return old;
}

void knock_out_bottom(Game* game) {
    const int col = rand() % BOARD_COLS;
    game->cells[col][BOTTOM_ROW] = Cell{};
    game->shake -= 1;
}

// True when nothing below row `row` of the column is empty, so a block there stays put.
bool nothing_empty_below(const Game* game, int col, int row) {
    for (int below = row + 1; below < BOARD_ROWS; ++below) {
        if (game->cells[col][below].colour == 0) return false;
    }
    return true;
}

void gravity_pass(Game* game) {
    bool landed = false;
    for (int col = 0; col < BOARD_COLS; ++col) {
        for (int row = 0; row < BOTTOM_ROW; ++row) {
            Cell& upper = game->cells[col][row];
            Cell& lower = game->cells[col][row + 1];
            // A block that has just come down carries moved = 1, so it falls one row per pass at most.
            if (upper.moved == 1) continue;
            if (lower.colour != 0 || upper.colour == 0) {
                lower.falling = 0;
                continue;
            }
            lower = upper;
            lower.moved = 1;
            lower.falling = 1;
            // Only the colour is cleared: a bursting block leaves its burst frame behind.
            upper.colour = 0;
            if (nothing_empty_below(game, col, row + 1)) landed = true;
        }
    }
    if (landed) game_emit(game, EV_FALL);
}

bool settled_block_in_row_2(const Game* game) {
    for (int col = 0; col < BOARD_COLS; ++col) {
        const Cell& cell = game->cells[col][2];
        if (cell.colour != 0 && cell.falling == 0) return true;
    }
    return false;
}

int32_t spawn_threshold(int32_t ticks) {
    const int32_t q = ticks / 400;
    return q < 36 ? 40 - q : 4;
}

void spawn_block(Game* game) {
    const int col = rand() % BOARD_COLS;
    Cell& top = game->cells[col][0];
    if (top.colour != 0) {
        game->state = STATE_OVER;
        game_emit(game, EV_GAME_OVER);
    }
    // Only the colour is written: whatever else the cell held stays.
    top.colour = rand() % game->colours + 1;
    spawn_phase = 0;
    game_emit(game, EV_NEW_BLOCK);
}

// Column by column, top to bottom, as the cells lie in the board.
void advance_bursts(Game* game) {
    for (Cell* line : game->cells) {
        for (int row = 0; row < BOARD_ROWS; ++row) {
            Cell& cell = line[row];
            // Few cells are bursting, so the rarer condition is tested first.
            if (cell.clearing <= 0 || cell.colour == 0) continue;
            const int32_t frame = cell.clearing;
            cell.clearing = frame + 1;
            if (frame >= 5) cell = Cell{};
        }
    }
}

void step_shown_score(Game* game) {
    if (game->shown_score == game->score) return;
    game->shown_score += game->shown_score < game->score ? 1 : -1;
    game_emit(game, EV_SCORE_STEP);
}

}  // namespace

void game_tick(Game* game) {
    if (game->shake != 0) knock_out_bottom(game);

    // A column at a time, so that the compiler lays the sixteen stores out flat.
    for (Cell* line : game->cells)
        for (int row = 0; row < BOARD_ROWS; ++row) line[row].moved = 0;

    if (bump(gravity_phase) == 2) {
        gravity_pass(game);
        gravity_phase = 0;
    }

    if (bump(hurry_phase) >= 70) {
        if (settled_block_in_row_2(game)) game_emit(game, EV_HURRY);
        hurry_phase = 0;
    }

    game->ticks += 1;

    if (bump(spawn_phase) >= spawn_threshold(game->ticks)) spawn_block(game);

    // The rest of the tick runs even when the new block has just ended the game.
    if (bump(clear_phase) >= 2) {
        advance_bursts(game);
        clear_phase = 0;
    }

    game_scan(game);
    step_shown_score(game);
}
