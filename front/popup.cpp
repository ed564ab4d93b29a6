// The points popup's own arithmetic: where it starts, how fast it drifts
// towards the board's middle and rises, and when it is gone.
#include "popup.h"

#include <cstdlib>

Popup popup = {};

void arm_popup(const GameEvent* event) {
    popup.x = 32 * event->col;
    popup.y = 32 * event->row;
    popup.value = event->points;
    popup.dx = (96 - popup.x) / 10;
    // Its one draw belongs to the game's random sequence, so it is armed with or without sound.
    popup.dy = -(std::rand() % 16) - 12;
    popup.active = 1;
}

void move_popup() {
    popup.x += popup.dx;
    popup.y += popup.dy;
    if (popup.x < 0 || popup.y < 0) popup.active = 0;
}
