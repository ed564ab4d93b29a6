// Loaded into the game under test with LD_PRELOAD: a log of what SDL_WaitEvent
// handed to the game's loop and what the game made of each event, one line per
// event in $EVENT_LOG_FILE. A line is written when the game comes back to
// SDL_WaitEvent, so it holds the record's cursor and state after the event was
// handled and the frames drawn meanwhile. At exit the log ends with the events
// SDL could not queue, by kind, and "end".
//
//   type sym x y cursor_col cursor_row state frames pending
//
// sym is the key of a key event, x and y the pointer of a motion or button
// event (0 otherwise); pending is how many events were still in SDL's queue
// when a tick was handed over (-1 for other events).
#include <SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "game.h"

namespace {

using WaitEvent = int (*)(SDL_Event*);
using PeepEvents = int (*)(SDL_Event*, int, SDL_eventaction, Uint32);
using UpdateRect = void (*)(SDL_Surface*, Sint32, Sint32, Uint32, Uint32);
using Srand = void (*)(unsigned);
using Calloc = void* (*)(size_t, size_t);

// The game's record: the one calloc of its size right after the generator is seeded (game_create).
std::atomic<bool> seeded{false};
Game* game = nullptr;

FILE* out = nullptr;
bool handling = false;  // between handing an event over and the game's next wait
SDL_Event last{};
int frames = 0;
int pending = -1;
// Events SDL could not queue because its queue was full, by kind. Classic SDL 1.2 queues every
// event through SDL_PeepEvents, the X events it reads and the clock's ticks alike; sdl12-compat
// queues what it reads from X past this seam, so there only what is pushed through it shows.
std::atomic<long> dropped[SDL_NUMEVENTS];

void write_last() {
    if (!handling) return;
    handling = false;
    int sym = 0, x = 0, y = 0;
    if (last.type == SDL_KEYDOWN || last.type == SDL_KEYUP) sym = last.key.keysym.sym;
    if (last.type == SDL_MOUSEMOTION) x = last.motion.x, y = last.motion.y;
    if (last.type == SDL_MOUSEBUTTONDOWN || last.type == SDL_MOUSEBUTTONUP) x = last.button.x, y = last.button.y;
    const int col = game != nullptr ? game->cursor_col : -1, row = game != nullptr ? game->cursor_row : -1;
    const int state = game != nullptr ? game->state : -1;
    std::fprintf(out, "%d %d %d %d %d %d %d %d %d\n", last.type, sym, x, y, col, row, state, frames, pending);
    // A tick comes 25 times a second: often enough for a test that follows the log as it grows.
    if (last.type == SDL_USEREVENT) std::fflush(out);
}

void finish() {
    if (out == nullptr) return;
    write_last();
    for (int type = 0; type < SDL_NUMEVENTS; ++type)
        if (dropped[type] != 0) std::fprintf(out, "dropped %d %ld\n", type, dropped[type].load());
    std::fprintf(out, "end\n");
    std::fclose(out);
    out = nullptr;
}

PeepEvents real_peep() {
    static PeepEvents real = reinterpret_cast<PeepEvents>(dlsym(RTLD_NEXT, "SDL_PeepEvents"));
    return real;
}

// dlsym may allocate while it looks calloc up; what it asks for meanwhile comes from here.
alignas(std::max_align_t) char early[4096];
size_t early_used = 0;

}  // namespace

extern "C" int SDL_WaitEvent(SDL_Event* event) {
    static WaitEvent real = [] {
        const char* path = std::getenv("EVENT_LOG_FILE");
        out = std::fopen(path != nullptr ? path : "/dev/null", "w");
        std::atexit(finish);
        return reinterpret_cast<WaitEvent>(dlsym(RTLD_NEXT, "SDL_WaitEvent"));
    }();
    if (out != nullptr) write_last();
    const int got = real(event);
    if (got == 0 || event == nullptr || out == nullptr) return got;
    last = *event;
    frames = 0;
    pending = -1;
    if (event->type == SDL_USEREVENT) {
        static SDL_Event queued[256];
        pending = real_peep()(queued, 256, SDL_PEEKEVENT, SDL_ALLEVENTS);
    }
    handling = true;
    return got;
}

extern "C" int SDL_PeepEvents(SDL_Event* events, int count, SDL_eventaction action, Uint32 mask) {
    const int done = real_peep()(events, count, action, mask);
    if (action == SDL_ADDEVENT)
        for (int i = done < 0 ? 0 : done; i < count; ++i) dropped[events[i].type] += 1;
    return done;
}

// The game draws a frame by updating the whole screen once.
extern "C" void SDL_UpdateRect(SDL_Surface* screen, Sint32 x, Sint32 y, Uint32 w, Uint32 h) {
    static UpdateRect real = reinterpret_cast<UpdateRect>(dlsym(RTLD_NEXT, "SDL_UpdateRect"));
    if (handling) frames += 1;
    real(screen, x, y, w, h);
}

extern "C" void srand(unsigned seed) {
    static Srand real = reinterpret_cast<Srand>(dlsym(RTLD_NEXT, "srand"));
    real(seed);
    seeded = true;
}

extern "C" void* calloc(size_t count, size_t size) {
    static std::atomic<bool> resolving{false};
    static Calloc real = nullptr;
    if (real == nullptr) {
        if (resolving.exchange(true)) {
            const size_t bytes = (count * size + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
            if (early_used + bytes > sizeof early) return nullptr;
            early_used += bytes;
            return early + early_used - bytes;  // zero already, and never freed
        }
        real = reinterpret_cast<Calloc>(dlsym(RTLD_NEXT, "calloc"));
    }
    void* memory = real(count, size);
    if (count == 1 && size == sizeof(Game) && seeded.exchange(false)) game = static_cast<Game*>(memory);
    return memory;
}
