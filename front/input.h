// Turning SDL events into the game's actions: the key table, the pointer, the
// clock's tick events and the music volume keys.
#pragma once

#include <SDL.h>

#include "game.h"

enum EventOutcome : int {
    OUTCOME_IGNORED = 0,  // nothing to do
    OUTCOME_ACTION,       // hand the action to the game
    OUTCOME_TICK,         // hand the action (a tick) to the game, then draw a frame
    OUTCOME_QUIT,         // end the process with status 0
    OUTCOME_VOLUME_DOWN,
    OUTCOME_VOLUME_UP,
    OUTCOME_MUTE,
};

constexpr Uint32 TICK_MS = 40;

// Fills action for OUTCOME_ACTION and OUTCOME_TICK only.
EventOutcome translate_event(const SDL_Event* event, Action* action);
// Carries out one event of the main loop; may end the process.
void handle_event(Game* game, const SDL_Event* event);

void music_volume_down();
void music_volume_up();
void music_mute();

// The clock, on SDL's timer thread: it only queues a tick event.
Uint32 on_timer(Uint32 interval, void* param);
