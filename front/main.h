// What the program's loop (main.cpp) is made of, for the tests that drive it
// piece by piece: the clock and what the loop does with each event.
#pragma once

#include <SDL.h>

#include "game.h"

// 25 ticks a second.
constexpr Uint32 TICK_MS = 40;

// The clock, on SDL's timer thread: it only queues a tick event for the loop.
Uint32 on_timer(Uint32 interval, void* param);
// Carries out one event of the loop; may end the process.
void handle_event(Game* game, const SDL_Event* event);
