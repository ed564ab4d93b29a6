// Actions: every change to a game from outside comes through game_apply.
#include "emit.h"
#include "game.h"

namespace {

// The column stops one short of the last because the cursor also covers the cell to its right: a
// wanted column of 9 becomes 4, a row of -3 becomes 0.
void clamp_cursor(Game* game) {
    if (game->cursor_col < 0) game->cursor_col = 0;
    if (game->cursor_col > BOARD_COLS - 2) game->cursor_col = BOARD_COLS - 2;
    if (game->cursor_row < 0) game->cursor_row = 0;
    if (game->cursor_row > BOARD_ROWS - 1) game->cursor_row = BOARD_ROWS - 1;
}

// Whole cells change places, so a fall or burst under way travels with its block, and an empty
// cell swaps like any other. No run is looked for here; the next tick's game_scan finds it. The
// column must be at most 4, or the right cell lies off the board.
void swap_under_cursor(Game* game) {
    Cell& left = game->cells[game->cursor_col][game->cursor_row];
    Cell& right = game->cells[game->cursor_col + 1][game->cursor_row];
    const Cell held = left;
    left = right;
    right = held;
}

void set_off_quake(Game* game) {
    if (game->quakes == 0) return;
    game->quakes = 0;
    // Each tick takes one off, so the quake lasts 40 ticks of 40 ms, 1.6 s.
    game->shake = 40;
    // The sink hears of the quake before the score pays for it.
    game_emit(game, EV_QUAKE);
    // The score never drops below zero: 30 becomes 0, 51 becomes 1.
    game->score = game->score <= 50 ? 0 : game->score - 50;
}

}  // namespace

int game_apply(Game* game, const Action* action) {
    // Stage 1: what works in every state.
    switch (action->kind) {
        case ACT_NEW_GAME:
            // Works from any state, even mid-game; the cursor stays where it was.
            game_start(game);
            return 0;
        case ACT_UP:
            if (game->cursor_row > 0) game->cursor_row -= 1;
            break;
        case ACT_DOWN:
            if (game->cursor_row < BOARD_ROWS - 1) game->cursor_row += 1;
            break;
        case ACT_LEFT:
            if (game->cursor_col > 0) game->cursor_col -= 1;
            break;
        case ACT_RIGHT:
            if (game->cursor_col < BOARD_COLS - 2) game->cursor_col += 1;
            break;
        case ACT_POINT:
            game->cursor_col = action->col;
            game->cursor_row = action->row;
            clamp_cursor(game);
            break;
        case ACT_PAUSE:
            if (game->state == STATE_PAUSED) {
                game->state = STATE_RUNNING;
            } else if (game->state == STATE_RUNNING) {
                game->state = STATE_PAUSED;
                return 0;
            }
            break;
        default:
            break;
    }
    // Tested after stage 1, so it sees a state that a pause action has just changed.
    if (game->state != STATE_RUNNING) return 0;

    // Stage 2: only a running game ticks, swaps and quakes.
    switch (action->kind) {
        case ACT_TICK:
            game_tick(game);
            break;
        case ACT_SWAP:
            swap_under_cursor(game);
            break;
        case ACT_QUAKE:
            set_off_quake(game);
            break;
        default:
            break;
    }
    return 0;
}
