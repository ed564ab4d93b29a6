// Loading the pictures at start-up: the sprite sheet, the background, the help
// picture and the window's icon. None is ever freed: they live until the process ends.
#include "assets.h"

#include <SDL_image.h>

#include <cstdio>

#include "shutdown.h"

SDL_Surface* sprites = nullptr;
SDL_Surface* background = nullptr;
SDL_Surface* help_image = nullptr;

SDL_Surface* load_image(const char* path) {
    SDL_Surface* loaded = IMG_Load(path);
    if (loaded == nullptr) {
        std::fprintf(stderr, "Can't load image '%s': %s\n", path, SDL_GetError());
        end_process(1);
    }
    // Without a video mode this SDL crashes inside the conversion instead of failing, so
    // a window that could not be opened is reported here the way the conversion would.
    if (SDL_GetVideoSurface() == nullptr) {
        SDL_SetError("No video mode has been set");
        std::fprintf(stderr, "Can't convert image to display format: %s\n", SDL_GetError());
        end_process(1);
    }
    SDL_Surface* converted = SDL_DisplayFormatAlpha(loaded);
    if (converted == nullptr) {
        std::fprintf(stderr, "Can't convert image to display format: %s\n", SDL_GetError());
        end_process(1);
    }
    SDL_FreeSurface(loaded);
    return converted;
}

void set_window_icon() {
    // SDL_WM_SetIcon crashes when the video device never came up; there is no window to decorate then anyway.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    SDL_Surface* icon = IMG_Load(icon_path);
    if (icon == nullptr) return;
    SDL_WM_SetIcon(icon, nullptr);
    SDL_FreeSurface(icon);
}

void load_pictures() {
    sprites = load_image(sprites_path);
    background = load_image(background_path);
    help_image = load_image(help_path);
}
