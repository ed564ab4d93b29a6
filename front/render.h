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

// A copy of the sheet that is copied rather than blended, for the sprites
// without a see-through pixel (blocks and the empty tile: nearly every blit of
// a frame). Blending a fully opaque pixel only copies its colour, so the
// frame is the same to the last bit; none until prepare_opaque_sprites.
extern SDL_Surface* opaque_sprites;
extern uint8_t sprite_opaque[SPRITE_COUNT];
void prepare_opaque_sprites();

void render_frame(const Game* game);
