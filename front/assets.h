// The game's pictures, loaded for the whole process: where each picture is,
// the surfaces, and loading them.
#pragma once

#include <SDL.h>

// Where the pictures are; the data directory is baked in at build time (datadir.cpp).
extern const char icon_path[];
extern const char sprites_path[];
extern const char background_path[];
extern const char help_path[];

extern SDL_Surface* sprites;
extern SDL_Surface* background;
extern SDL_Surface* help_image;

// Returns the picture converted to the screen's format with alpha; ends the process on failure.
SDL_Surface* load_image(const char* path);
void set_window_icon();
void load_pictures();
