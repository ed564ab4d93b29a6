// The quick way of drawing a frame: the pictures the art makes opaque (the
// background, the empty tile and the blocks) get twins with blending off,
// which render_frame copies instead of blending the originals.
#pragma once

#include <SDL.h>

#include <cstdint>

// How a copying twin lays out its pixels. Classic SDL 1.2 copies these short
// rows fastest from the picture's own format (between two surfaces of the
// screen's format it moves them with rep movs, several times slower). SDL 1.2
// over SDL 2 copies a twin in the screen's format a row at a time as one
// block, and converts every pixel of one in the picture's format.
enum TwinLayout : uint8_t { TWIN_AS_PICTURE, TWIN_AS_SCREEN };

// The layout the SDL in use copies fastest.
TwinLayout fastest_twin_layout();

// Fills quick_frames (render.h) for the loaded screen and pictures, and frees
// what an earlier call made.
void decide_quick_frames(TwinLayout layout = fastest_twin_layout());
// Frees the twins and returns render_frame to the plain way.
void release_quick_frames();
