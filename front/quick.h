// The quick way of drawing a frame: which pictures and sprites are copied
// instead of blended, and whether the fill is left out. Each stand-in is taken
// only where this SDL then puts the very same colours on the screen, decided
// once at start-up from the pictures' own pixels and from probes drawn both ways.
#pragma once

#include <SDL.h>

#include <cstdint>

// True when every pixel of the area of a converted picture is fully opaque.
bool area_opaque(SDL_Surface* picture, const SDL_Rect& area);

// How a copying twin lays out its pixels. Classic SDL 1.2 copies these short
// rows fastest from the picture's own format (between two surfaces of the
// screen's format it moves them with rep movs, several times slower). SDL 1.2
// over SDL 2 copies a twin in the screen's format a row at a time as one
// block, and converts every pixel of one in the picture's format.
enum TwinLayout : uint8_t { TWIN_AS_PICTURE, TWIN_AS_SCREEN };

// The layout the SDL in use copies fastest.
TwinLayout fastest_twin_layout();

// A copy of a converted picture with blending off, or none.
SDL_Surface* copying_twin(SDL_Surface* picture, TwinLayout layout);

// True when the area of `copied`, copied onto a surface of the screen's format
// full of rubbish, shows the same colours as the same area of `blended`
// blended over what the plain way has beneath it (the fill when `over_fill`,
// other rubbish otherwise), and still does once see-through pixels of every
// alpha are blended over a band of both. Only the screen's R, G and B
// channels count: its unused top byte is never displayed.
bool copy_shows_as_blend(SDL_Surface* blended, SDL_Surface* copied, const SDL_Rect& area, bool over_fill);

// Fills quick_frames (render.h) for the loaded screen and pictures, and frees
// what an earlier call made; whatever a probe cannot show to be the same is
// left to the plain way.
void decide_quick_frames(TwinLayout layout = fastest_twin_layout());
// Frees the twins and returns render_frame to the plain way.
void release_quick_frames();
