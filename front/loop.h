// The clock and what the program's one event loop does with each event;
// main.cpp runs the loop, the tests drive it event by event.
#pragma once

#include <SDL.h>

#include "game.h"

// 25 ticks a second.
constexpr Uint32 TICK_MS = 40;

// The clock, on SDL's timer thread: it only queues a tick event for the loop.
Uint32 on_timer(Uint32 interval, void* param);
// Carries out one event of the loop; may end the process.
void handle_event(Game* game, const SDL_Event* event);
