// The invariants of a game record and of the events it emits, for the fuzzer
// and the long-play soak. Each check returns nullptr when all is well, or a
// short description of the first broken rule.
#pragma once

#include "game.h"

inline const char* record_fault(const Game* game) {
    const int32_t s = game->state;
    if (s != STATE_TITLE && s != STATE_RUNNING && s != STATE_PAUSED && s != STATE_OVER) return "state";
    if (game->cursor_col < 0 || game->cursor_col > BOARD_COLS - 2) return "cursor_col";
    if (game->cursor_row < 0 || game->cursor_row > BOARD_ROWS - 1) return "cursor_row";
    if (game->score < 0) return "score";
    if (game->shown_score < 0) return "shown_score";
    if (game->quakes != 0 && game->quakes != 1) return "quakes";
    if (game->shake < 0 || game->shake > 40) return "shake";
    for (int col = 0; col < BOARD_COLS; ++col) {
        for (int row = 0; row < BOARD_ROWS; ++row) {
            const Cell& cell = game->cells[col][row];
            if (cell.colour < 0 || cell.colour > game->colours) return "colour";
            if (cell.matched != 0) return "matched";
            if (cell.colour != 0 && (cell.clearing < 0 || cell.clearing > 5)) return "clearing";
        }
    }
    return nullptr;
}

inline const char* event_fault(const GameEvent* event) {
    if (event->kind < EV_NEW_GAME || event->kind > EV_QUAKE) return "event kind";
    if (event->kind != EV_MATCH) return nullptr;
    if (event->count < 3) return "match count";
    if (event->points != 5 * event->count - 10) return "match points";
    if (event->col < 0 || event->col >= BOARD_COLS) return "match col";
    if (event->row < 0 || event->row >= BOARD_ROWS) return "match row";
    return nullptr;
}
