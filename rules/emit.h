// Delivery of events to the game's sink, shared by the files of the rules.
#pragma once

#include "game.h"

// Hands one event to the sink, if there is one. The record lives only for the call.
inline void game_emit(Game* game, int32_t kind, int32_t points = 0, int32_t count = 0, int32_t col = 0,
                      int32_t row = 0) {
    if (game->sink == nullptr) return;
    const GameEvent event{kind, points, count, col, row};
    game->sink(game, &event);
}
