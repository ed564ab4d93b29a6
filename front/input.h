// Turning SDL events into what the loop does with them: the key table, the
// pointer, the mouse buttons, the clock's tick event and the music volume keys.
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

// Fills action for OUTCOME_ACTION and OUTCOME_TICK only. The clock's ticks come as SDL_USEREVENT.
EventOutcome translate_event(const SDL_Event* event, Action* action);
