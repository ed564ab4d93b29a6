// The game's event sink: a sound for every kind of event, and the points
// popup for every scored run.
#pragma once

#include "game.h"

void on_game_event(Game* game, const GameEvent* event);
