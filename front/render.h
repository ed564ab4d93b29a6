// Drawing a frame: the sprite sheet's layout, the pulsing cursor's phase, the
// floating points popup and the earthquake's shaking.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "game.h"

enum SpriteId : int {
    SPR_CURSOR = 0,
    SPR_PROMPT = 1,
    SPR_BLOCK = 2,       // + colour - 1, colours 1 to 6
    SPR_BURST = 8,       // + frame - 1, frames 1 to 5
    SPR_POP5 = 13,
    SPR_POP10 = 14,
    SPR_POP15 = 15,
    SPR_EMPTY = 16,
    SPR_PAUSED = 17,
    SPR_DIGIT = 18,      // + digit
    SPR_GAME_OVER = 28,
};
constexpr int SPRITE_COUNT = 29;

// Source rectangles in the sprite sheet (SDL wants them mutable, it only reads them).
extern SDL_Rect sprite_rects[SPRITE_COUNT];

struct Popup { int32_t x; int32_t y; int32_t dx; int32_t dy; int32_t value; uint8_t active; };
extern Popup popup;

// 1 to 15, then 0, once per frame, for the life of the process.
extern int32_t frame_phase;

// The pause jingle's channel; it is not reserved, effects may take it too.
constexpr int PAUSE_CHANNEL = 15;

// What render_frame may draw the quick way, with the very colours of the
// plain way (every picture blended, the window filled first). Empty, the
// plain way, until decide_quick_frames (quick.h) fills it at start-up.
struct QuickFrames {
    SDL_Surface* background;  // the background with blending off: it covers the window, so the fill goes too
    SDL_Surface* sheet;       // the sprite sheet with blending off, for the empty tile and the blocks; a
                              // board that is not shaking then overwrites the background beneath it
};
extern QuickFrames quick_frames;

void render_frame(const Game* game);
