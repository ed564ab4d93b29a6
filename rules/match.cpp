// Matching and scoring: runs of three or more of a colour burst and score.
#include "emit.h"
#include "game.h"

namespace {

// Walks one line of cells, `length` of them `stride` cells apart in the board,
// followed by an end position with no cell. A run ends at the first cell that
// does not extend it; each run of three or more is marked and scored at once,
// before the walk goes on.
template <int length, int stride>
void scan_line(Game* game, Cell* first) {
    int run = 1;
    for (int i = 1; i <= length; ++i) {
        const Cell& previous = first[(i - 1) * stride];
        // Only the cell being added must be intact and resting: the first cell
        // of a run is compared by colour alone.
        if (i < length) {
            const Cell& current = first[i * stride];
            if (current.colour != 0 && current.colour == previous.colour && current.clearing == 0 &&
                current.falling == 0) {
                run += 1;
                continue;
            }
        }
        if (run >= 3) {
            for (int k = i - run; k < i; ++k) first[k * stride].matched = 1;
            game_resolve(game);
        }
        run = 1;
    }
}

}  // namespace

void game_scan(Game* game) {
    // The board is stored column by column: a row's cells lie BOARD_ROWS apart.
    for (int row = 0; row < BOARD_ROWS; ++row) scan_line<BOARD_COLS, BOARD_ROWS>(game, &game->cells[0][row]);
    for (int col = 0; col < BOARD_COLS; ++col) scan_line<BOARD_ROWS, 1>(game, &game->cells[col][0]);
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
