// Matching and scoring: runs of three or more of a colour burst and score.
#include "events.h"
#include "game.h"

namespace {

// Walks one line of cells followed by an end position with no cell. A run ends
// at the first cell that does not extend it; each run of three or more is
// marked and scored at once, before the walk goes on.
void scan_line(Game* game, Cell* const* line, int length) {
    int run = 1;
    const Cell* previous = nullptr;
    for (int i = 0; i <= length; ++i) {
        const Cell* current = i < length ? line[i] : nullptr;
        // Only the cell being added must be intact and resting: the first cell
        // of a run is compared by colour alone.
        if (current != nullptr && previous != nullptr && current->colour != 0 &&
            current->colour == previous->colour && current->clearing == 0 && current->falling == 0) {
            run += 1;
        } else {
            if (run >= 3) {
                for (int k = i - run; k < i; ++k) line[k]->matched = 1;
                game_resolve(game);
            }
            run = 1;
        }
        previous = current;
    }
}

void scan_rows(Game* game) {
    Cell* line[BOARD_COLS];
    for (int row = 0; row < BOARD_ROWS; ++row) {
        for (int col = 0; col < BOARD_COLS; ++col) line[col] = &game->cells[col][row];
        scan_line(game, line, BOARD_COLS);
    }
}

void scan_columns(Game* game) {
    Cell* line[BOARD_ROWS];
    for (int col = 0; col < BOARD_COLS; ++col) {
        for (int row = 0; row < BOARD_ROWS; ++row) line[row] = &game->cells[col][row];
        scan_line(game, line, BOARD_ROWS);
    }
}

}  // namespace

void game_scan(Game* game) {
    scan_rows(game);
    scan_columns(game);
}

void game_resolve(Game* game) {
    int32_t count = 0;
    int32_t row_sum = 0;
    int32_t col_sum = 0;
    for (int col = 0; col < BOARD_COLS; ++col) {
        for (int row = 0; row < BOARD_ROWS; ++row) {
            Cell& cell = game->cells[col][row];
            if (cell.matched == 0) continue;
            // A block already bursting keeps its frame.
            if (cell.clearing == 0) cell.clearing = 1;
            cell.matched = 0;
            count += 1;
            row_sum += row;
            col_sum += col;
        }
    }
    // Nothing marked means no run: there is nothing to report, and no mean to take.
    if (count == 0) return;
    const int32_t points = 5 * count - 10;
    game_emit(game, EV_MATCH, points, count, col_sum / count, row_sum / count);
    game->score += points;
}
