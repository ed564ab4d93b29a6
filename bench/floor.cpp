// The cheapest program that looks like the game to SDL: the same window, the
// same music at the same volume, the same 40 ms clock and event wait, and its
// unchanged screen presented after every tick. What it costs is what SDL 1.2
// costs before the game does anything; tools/measure-cpu runs it beside the game.
#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdlib>

#include "assets.h"
#include "drawing_defaults.h"

namespace {

constexpr Uint32 TICK_MS = 40;

Uint32 on_tick(Uint32 interval, void*) {
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    SDL_PushEvent(&event);
    return interval;
}

}  // namespace

int main() {
    // The game's own choice of how the libraries beneath SDL 1.2 draw, so that both cost the same to show.
    ask_for_software_drawing();
    SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE);
    std::atexit(SDL_Quit);
    SDL_WM_SetCaption("Floor", "Floor");
    SDL_Surface* window = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, 0, 0);
    if (window == nullptr) return 1;
    if (Mix_OpenAudio(22050, AUDIO_S16LSB, 1, 1024) == 0) {
        Mix_Music* track = Mix_LoadMUS(music_path);
        if (track != nullptr) {
            Mix_VolumeMusic(64);
            Mix_PlayMusic(track, -1);
        }
        Mix_AllocateChannels(16);
    }
    SDL_AddTimer(TICK_MS, on_tick, nullptr);
    SDL_Event event;
    while (SDL_WaitEvent(&event) != 0) {
        if (event.type == SDL_QUIT) return 0;
        if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) return 0;
        if (event.type == SDL_USEREVENT) SDL_UpdateRect(window, 0, 0, 0, 0);
    }
    return 0;
}
