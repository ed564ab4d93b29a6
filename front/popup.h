// The floating points of the last scored run: the sink arms the one popup,
// and every frame draws it and moves it on until it passes the top or the
// left edge of the window.
#pragma once

#include <cstdint>

#include "game.h"

struct Popup {
    int32_t x;       // top-left corner on the screen
    int32_t y;
    int32_t dx;      // movement per frame
    int32_t dy;
    int32_t value;   // the points shown; only 5, 10 and 15 have a sprite
    uint8_t active;  // from arming until x or y turns negative, seen or not
};
extern Popup popup;

// Starts the popup over a scored run (EV_MATCH), replacing one still in flight.
void arm_popup(const GameEvent* event);
// One frame's move, after it is drawn.
void move_popup();
