// Loaded into the game under test with LD_PRELOAD: counts every event that
// SDL_WaitEvent hands to the game's loop, by kind and key, and writes the
// counts to $EVENT_COUNT_FILE when the game exits. A test compares them with
// what it sent to the X server.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

using WaitEvent = int (*)(SDL_Event*);
using PeepEvents = int (*)(SDL_Event*, int, SDL_eventaction, Uint32);

long keydowns[SDLK_LAST];
long motions, buttons, ticks;
long ticks_at_first_key = -1, ticks_at_last_key = -1;
// Events SDL could not queue because its queue was full, by kind (SDL pushes every event it
// makes through SDL_PeepEvents, the X events it reads and the clock's ticks alike).
long dropped[SDL_NUMEVENTS];

void write_counts() {
    const char* path = std::getenv("EVENT_COUNT_FILE");
    if (path == nullptr) return;
    FILE* out = std::fopen(path, "w");
    if (out == nullptr) return;
    for (int sym = 0; sym < SDLK_LAST; ++sym)
        if (keydowns[sym] != 0) std::fprintf(out, "key %d %ld\n", sym, keydowns[sym]);
    std::fprintf(out, "motion %ld\nbutton %ld\ntick %ld\n", motions, buttons, ticks);
    for (int type = 0; type < SDL_NUMEVENTS; ++type)
        if (dropped[type] != 0) std::fprintf(out, "dropped %d %ld\n", type, dropped[type]);
    // Ticks handled between the first and the last arrow key: the clock went on during a flood of them.
    std::fprintf(out, "ticks_between_arrows %ld\n", ticks_at_last_key - ticks_at_first_key);
    std::fclose(out);
}

}  // namespace

extern "C" int SDL_WaitEvent(SDL_Event* event) {
    static WaitEvent real = [] {
        std::atexit(write_counts);
        return reinterpret_cast<WaitEvent>(dlsym(RTLD_NEXT, "SDL_WaitEvent"));
    }();
    const int got = real(event);
    if (got == 0 || event == nullptr) return got;
    switch (event->type) {
        case SDL_KEYDOWN:
            if (event->key.keysym.sym < SDLK_LAST) keydowns[event->key.keysym.sym] += 1;
            if (event->key.keysym.sym >= SDLK_UP && event->key.keysym.sym <= SDLK_LEFT) {
                if (ticks_at_first_key < 0) ticks_at_first_key = ticks;
                ticks_at_last_key = ticks;
            }
            break;
        case SDL_MOUSEMOTION: motions += 1; break;
        case SDL_MOUSEBUTTONDOWN: buttons += 1; break;
        case SDL_USEREVENT: ticks += 1; break;
        default: break;
    }
    return got;
}

extern "C" int SDL_PeepEvents(SDL_Event* events, int count, SDL_eventaction action, Uint32 mask) {
    static PeepEvents real = reinterpret_cast<PeepEvents>(dlsym(RTLD_NEXT, "SDL_PeepEvents"));
    const int done = real(events, count, action, mask);
    if (action == SDL_ADDEVENT)
        for (int i = done < 0 ? 0 : done; i < count; ++i) dropped[events[i].type] += 1;
    return done;
}
