// Drawing a frame: the window's surface, the sprite sheet's layout, the
// pulsing cursor's phase and the earthquake's shaking.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "game.h"

// The window, as SDL_SetVideoMode returned it; the board covers 192 x 512 of it.
extern SDL_Surface* screen;
constexpr int SCREEN_WIDTH = 195;
constexpr int SCREEN_HEIGHT = 515;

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

// Source rectangles in the sprite sheet (SDL wants them mutable, it only reads
// them): the one list of the sheet's layout. The asset test holds the sheet to
// it, and the preview tool and the page's test read it from here.
inline SDL_Rect sprite_rects[SPRITE_COUNT] = {
    {0, 0, 64, 32},    // cursor, two cells wide
    {64, 0, 192, 32},  // prompt strip
    // blocks of colours 1 to 6
    {0, 32, 32, 32}, {32, 32, 32, 32}, {64, 32, 32, 32}, {96, 32, 32, 32}, {128, 32, 32, 32}, {160, 32, 32, 32},
    // burst frames 1 to 5
    {0, 64, 32, 32}, {32, 64, 32, 32}, {64, 64, 32, 32}, {96, 64, 32, 32}, {128, 64, 32, 32},
    // popups for 5, 10 and 15 points
    {160, 64, 32, 32}, {192, 64, 32, 32}, {224, 64, 32, 32},
    {0, 96, 32, 32},    // empty cell
    {32, 96, 128, 32},  // pause banner
    // digits 0 to 4, then 5 to 9
    {0, 128, 32, 32}, {32, 128, 32, 32}, {64, 128, 32, 32}, {96, 128, 32, 32}, {128, 128, 32, 32},
    {0, 160, 32, 32}, {32, 160, 32, 32}, {64, 160, 32, 32}, {96, 160, 32, 32}, {128, 160, 32, 32},
    {0, 192, 192, 64},  // game-over banner
};

// 1 to 15, then 0, once per frame, for the life of the process.
extern int32_t frame_phase;

// The pause jingle's channel; it is not reserved, effects may take it too.
constexpr int PAUSE_CHANNEL = 15;

// What render_frame may copy, with the very colours of the plain drawing
// (every picture blended, the window filled first). Empty, the plain drawing,
// until make_twins (twins.h) fills it at start-up.
struct Twins {
    SDL_Surface* background;  // the background with blending off: it covers the window, so the fill goes too
    SDL_Surface* sheet;       // the sprite sheet with blending off, for the empty tile and the blocks
    SDL_Surface* board;       // the background with every cell's empty tile: a board that is not shaking
                              // is drawn over it, blocks only
    SDL_Surface* title;       // the title screen of a new game drawn whole but for its cursor, the help
                              // picture already blended over it
};
extern Twins twins;

void render_frame(const Game* game);
// The empty board over the background, or the whole title of a new game but
// its cursor, drawn onto a surface of the screen's format and size instead of
// the screen: the board's and the title's twins (twins.h).
void draw_twin(SDL_Surface* onto, bool title);
