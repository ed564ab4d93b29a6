// The twins: opaque pictures with blending off, which render_frame copies
// instead of blending what they stand for: the pictures the art makes opaque
// (the background, the empty tile and the blocks), and two drawn from them
// once at start-up, the empty board and the title screen.
#pragma once

#include <SDL.h>

#include <cstdint>

// How a twin lays out its pixels. Classic SDL 1.2 copies its rows, a tile's
// or the whole window's, fastest from the picture's own format (between two
// surfaces of the screen's format it moves them with rep movs, several times
// slower). SDL 1.2 over SDL 2 copies a twin in the screen's format a row at a
// time as one block, and converts every pixel of one in the picture's format.
enum TwinLayout : uint8_t { TWIN_AS_PICTURE, TWIN_AS_SCREEN };

// The layout the SDL in use copies fastest.
TwinLayout fastest_twin_layout();
// A copy of an opaque picture with blending off, in the layout given; the
// full-redraw floor (bench/floor.cpp) copies the background's.
SDL_Surface* copying_twin(SDL_Surface* picture, TwinLayout layout);

// Fills twins (render.h) for the loaded screen and pictures, and frees what an earlier call made.
void make_twins(TwinLayout layout = fastest_twin_layout());
// Frees the twins and returns render_frame to the plain drawing.
void free_twins();
