// The cheapest programs that look like the game to SDL: the same window, the
// same music at the same volume, the same 40 ms clock and event wait, and the
// same software drawing. The bare floor presents its unchanged screen after
// every tick: what SDL 1.2 costs before anything is drawn. The full-redraw
// floor (built with VELTO_FLOOR_REDRAW=1) first copies one prepared 195 x 515
// picture onto the whole screen: what a game that redraws its whole window on
// every tick cannot go below. tools/measure-cpu runs both beside the game.
#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdlib>

#include "assets.h"
#include "display.h"
#include "drawing_defaults.h"
#include "render.h"
#include "sound.h"
#include "twins.h"

namespace {

constexpr Uint32 TICK_MS = 40;
constexpr bool FULL_REDRAW = VELTO_FLOOR_REDRAW != 0;

Uint32 on_tick(Uint32 interval, void*) {
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    SDL_PushEvent(&event);
    return interval;
}

// The game's background, loaded as the game loads it, and its twin, made as
// the game makes it: opaque, with blending off, in the layout this SDL copies
// fastest (classic SDL 1.2 copies a picture of the screen's own format
// several times slower), so that a tick is the cheapest whole-window copy.
SDL_Surface* prepared_picture() {
    background = load_image(background_path);
    return copying_twin(background, fastest_twin_layout());
}

}  // namespace

int main() {
    // The game's own choice of display and of how the libraries beneath SDL 1.2 draw, so that all three cost the
    // same to show.
    ask_for_a_desktop_display();
    ask_for_software_drawing();
    SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE);
    std::atexit(SDL_Quit);
    SDL_WM_SetCaption(FULL_REDRAW ? "Redraw floor" : "Floor", "Floor");
    SDL_Surface* window = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, 0, 0);
    if (window == nullptr) return 1;
    SDL_Surface* picture = FULL_REDRAW ? prepared_picture() : nullptr;
    if (FULL_REDRAW && picture == nullptr) return 1;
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
        if (event.type != SDL_USEREVENT) continue;
        if (picture != nullptr) SDL_BlitSurface(picture, nullptr, window, nullptr);
        SDL_UpdateRect(window, 0, 0, 0, 0);
    }
    return 0;
}
