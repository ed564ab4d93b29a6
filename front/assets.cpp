// Loading the pictures, the music and the sound effects at start-up. Nothing
// loaded here is ever freed: it all lives until the process ends.
#include "assets.h"

#include "render.h"

#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>

SDL_Surface* screen = nullptr;
SDL_Surface* sprites = nullptr;
SDL_Surface* background = nullptr;
SDL_Surface* help_image = nullptr;
Mix_Music* music = nullptr;
uint8_t audio_on = 0;

SDL_Surface* load_image(const char* path) {
    SDL_Surface* loaded = IMG_Load(path);
    if (loaded == nullptr) {
        std::fprintf(stderr, "Can't load image '%s': %s\n", path, SDL_GetError());
        std::exit(1);
    }
    // Without a video mode this SDL crashes inside the conversion instead of failing, so
    // a window that could not be opened is reported here the way the conversion would.
    if (SDL_GetVideoSurface() == nullptr) {
        SDL_SetError("No video mode has been set");
        std::fprintf(stderr, "Can't convert image to display format: %s\n", SDL_GetError());
        std::exit(1);
    }
    SDL_Surface* converted = SDL_DisplayFormatAlpha(loaded);
    if (converted == nullptr) {
        std::fprintf(stderr, "Can't convert image to display format: %s\n", SDL_GetError());
        std::exit(1);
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

bool area_opaque(SDL_Surface* picture, const SDL_Rect& area) {
    const SDL_PixelFormat* format = picture->format;
    if (format->BytesPerPixel != 4 || format->Amask == 0) return false;
    if (area.x < 0 || area.y < 0 || area.x + area.w > picture->w || area.y + area.h > picture->h) return false;
    SDL_LockSurface(picture);
    bool opaque = true;
    for (int y = area.y; y < area.y + area.h && opaque; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(picture->pixels) + y * picture->pitch);
        for (int x = area.x; x < area.x + area.w; ++x) {
            if ((row[x] & format->Amask) != format->Amask) {
                opaque = false;
                break;
            }
        }
    }
    SDL_UnlockSurface(picture);
    return opaque;
}

void blend_only_if_needed(SDL_Surface* picture) {
    // Blending a pixel of full alpha only copies its colour and keeps the
    // screen's unused top byte, which the fill before has set to 0; a copy
    // without blending writes the colour and a 0 top byte, about three times
    // faster. (A surface in the screen's own format would be copied by SDL
    // row by row with rep movs, which is slower still on these 780-byte rows.)
    const SDL_Rect whole{0, 0, static_cast<Uint16>(picture->w), static_cast<Uint16>(picture->h)};
    if (area_opaque(picture, whole)) SDL_SetAlpha(picture, 0, SDL_ALPHA_OPAQUE);
}

void load_pictures() {
    sprites = load_image(sprites_path);
    background = load_image(background_path);
    help_image = load_image(help_path);
    // Decided from each picture's own pixels: only the background is opaque
    // in this game's set, but a see-through one in its place is blended.
    blend_only_if_needed(sprites);
    blend_only_if_needed(background);
    blend_only_if_needed(help_image);
    prepare_opaque_sprites();
}

void start_audio() {
    if (Mix_OpenAudio(22050, AUDIO_S16LSB, 1, 1024) != 0) {
        std::printf("No audio: %s\n", SDL_GetError());
        return;
    }
    audio_on = 1;
    music = Mix_LoadMUS(music_path);
    if (music != nullptr) {
        Mix_VolumeMusic(64);
        Mix_PlayMusic(music, -1);
    } else {
        std::printf("Can't load music: %s\n", SDL_GetError());
    }
    Mix_AllocateChannels(16);
    for (SoundSlot& slot : sounds) {
        slot.chunk = Mix_LoadWAV_RW(SDL_RWFromFile(slot.path, "rb"), 1);
        if (slot.chunk == nullptr) {
            std::fprintf(stderr, "Error loading wav: %s\n", SDL_GetError());
            std::exit(1);
        }
        Mix_VolumeChunk(slot.chunk, 128);
    }
}
