// What the front-end tests share: a real 32-bit screen under SDL's dummy video
// driver with the real pictures loaded, frames composed independently from the
// sprite sheet's layout, and a record of the blits and mixer calls the game made.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "game.h"

// Opens the dummy 195 x 515 x 32 screen and loads the game's pictures, once per process.
void setup_screen();

// Where each sprite sits in the sheet, worked out from the sheet's layout.
SDL_Rect sheet_rect(int sprite);

constexpr int WHOLE_BACKGROUND = -1;
constexpr int WHOLE_HELP = -2;
struct Layer { int sprite; int x; int y; };  // sprite: a sprite id, or one of the whole pictures

// A frame built from the listed layers over a black screen, in order.
SDL_Surface* compose(const std::vector<Layer>& layers);
// Empty string when the screen shows the frame's colours, else where they first differ (pixels.h).
std::string screen_differs(const SDL_Surface* frame);

// The background, then the board's 96 tiles as the game record shows them (no shaking).
std::vector<Layer> board_layers(const Game& game, bool hidden);

// Blits made through SDL_UpperBlit while recording is on.
struct BlitCall { const SDL_Surface* src; SDL_Rect srcrect; bool whole; int x; int y; };
extern std::vector<BlitCall> blits;
extern bool recording_blits;
// While not 0, xored into every pixel that a blit with blending off writes:
// what a library whose copying leaves something else in the top byte would draw.
extern Uint32 copy_blit_flip;

// Calls of the mixer's play function, and what Mix_Playing answers.
struct PlayCall { int channel; const Mix_Chunk* chunk; int loops; int ticks; };
extern std::vector<PlayCall> plays;
extern int channel_busy;

// Distinct fake chunks for the sound table, so a test can tell which slot was
// played, and from which file that slot loads (empty when it is none of them).
void fake_sound_table();
int slot_of(const Mix_Chunk* chunk);
std::string file_played(const Mix_Chunk* chunk);

// A game record in a known state, with no random draws.
Game* blank_game(GameState state);
