// Matching and scoring: runs of three or more of a colour burst and score.
#include <bit>
#include <cstdint>

#include "events.h"
#include "game.h"

namespace {

// What game_resolve does when the run's cells are the only marked ones, which
// is the case whenever the board held no marked cell before the scan: the
// same cells set bursting, the same event, the same points, without visiting
// the rest of the board.
void resolve_run(Game* game, Cell* first, bool vertical, int first_col, int first_row, int start, int count) {
    const int stride = vertical ? 1 : BOARD_ROWS;
    for (int k = start; k < start + count; ++k) {
        Cell& cell = first[k * stride];
        if (cell.clearing == 0) cell.clearing = 1;
    }
    // The mean of the positions start .. start + count - 1, rounded down.
    const int32_t along = (count * start + count * (count - 1) / 2) / count;
    const int32_t col = vertical ? first_col : first_col + along;
    const int32_t row = vertical ? first_row + along : first_row;
    const int32_t points = 5 * count - 10;
    game_emit(game, EV_MATCH, points, count, col, row);
    game->score += points;
}

// Walks one line of cells, `length` of them `stride` cells apart in the board,
// followed by an end position with no cell. A run ends at the first cell that
// does not extend it; each run of three or more is marked and scored at once,
// before the walk goes on.
template <int length, int stride>
void scan_line(Game* game, Cell* first, int first_col, int first_row, bool only_runs_marked) {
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
            if (only_runs_marked) {
                resolve_run(game, first, stride == 1, first_col, first_row, i - run, run);
            } else {
                for (int k = i - run; k < i; ++k) first[k * stride].matched = 1;
                game_resolve(game);
            }
        }
        run = 1;
    }
}

// Which lines may hold a run. A run of three or more needs two cells in a row
// that each extend the one before, so a line without such a pair holds none;
// and since scoring only ever sets blocks bursting, a line without one when the
// scan begins gains none during it. Most ticks find no pair at all.
struct Candidates {
    uint32_t rows;  // bit r: row r may hold a run
    uint32_t cols;  // bit c: column c may hold a run
    bool marked;    // some cell was marked before the scan began
};

Candidates find_candidates(const Game* game) {
    int32_t marked = 0;
    uint32_t down[BOARD_COLS];    // bit r: cell (col, r) extends the cell above it
    uint32_t across[BOARD_COLS];  // bit r: cell (col, r) extends the cell left of it
    for (int col = 0; col < BOARD_COLS; ++col) {
        const Cell* line = game->cells[col];
        const Cell* left = col > 0 ? game->cells[col - 1] : nullptr;
        uint32_t d = 0;
        uint32_t a = 0;
        for (int row = 0; row < BOARD_ROWS; ++row) {
            const Cell& cell = line[row];
            marked |= cell.matched;
            // An empty cell extends nothing; most of a board is empty or settled.
            if (cell.colour == 0) continue;
            const bool open = (cell.clearing | cell.falling) == 0;
            if (row > 0) d |= static_cast<uint32_t>(open && cell.colour == line[row - 1].colour) << row;
            if (left != nullptr) a |= static_cast<uint32_t>(open && cell.colour == left[row].colour) << row;
        }
        down[col] = d;
        across[col] = a;
    }
    Candidates found{0, 0, marked != 0};
    for (int col = 0; col < BOARD_COLS; ++col) {
        if ((down[col] & (down[col] >> 1)) != 0) found.cols |= 1u << col;
        if (col + 1 < BOARD_COLS) found.rows |= across[col] & across[col + 1];
    }
    return found;
}

}  // namespace

void game_scan(Game* game) {
    const Candidates candidates = find_candidates(game);
    // The board is stored column by column: a row's cells lie BOARD_ROWS apart.
    // Lowest bit first: rows from the top down, then columns from the left.
    for (uint32_t rows = candidates.rows; rows != 0; rows &= rows - 1) {
        const int row = std::countr_zero(rows);
        scan_line<BOARD_COLS, BOARD_ROWS>(game, &game->cells[0][row], 0, row, !candidates.marked);
    }
    for (uint32_t cols = candidates.cols; cols != 0; cols &= cols - 1) {
        const int col = std::countr_zero(cols);
        scan_line<BOARD_ROWS, 1>(game, &game->cells[col][0], col, 0, !candidates.marked);
    }
}

void game_resolve(Game* game) {
    int32_t count = 0;
    int32_t row_sum = 0;
    int32_t col_sum = 0;
    // Column by column, top to bottom: the cells lie in the board in that order.
    Cell* cells = &game->cells[0][0];
    for (int i = 0; i < BOARD_COLS * BOARD_ROWS; ++i) {
        Cell& cell = cells[i];
        if (cell.matched == 0) continue;
        // A block already bursting keeps its frame.
        if (cell.clearing == 0) cell.clearing = 1;
        cell.matched = 0;
        count += 1;
        row_sum += i % BOARD_ROWS;
        col_sum += i / BOARD_ROWS;
    }
    // Nothing marked means no run: there is nothing to report, and no mean to take.
    if (count == 0) return;
    const int32_t points = 5 * count - 10;
    game_emit(game, EV_MATCH, points, count, col_sum / count, row_sum / count);
    game->score += points;
}
