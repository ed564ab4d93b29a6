// Preloaded into a program under measurement: the moment of its first
// SDL_UpdateRect, on the wall clock, written once to the file named by
// VELTO_FIRST_FRAME_LOG. tools/measure-cpu reads the same clock just before the exec.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

extern "C" void SDL_UpdateRect(SDL_Surface* surface, Sint32 x, Sint32 y, Uint32 w, Uint32 h) {
    using Real = void (*)(SDL_Surface*, Sint32, Sint32, Uint32, Uint32);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "SDL_UpdateRect"));
    static bool logged = false;
    real(surface, x, y, w, h);
    if (logged) return;
    logged = true;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const char* path = std::getenv("VELTO_FIRST_FRAME_LOG");
    if (path == nullptr) return;
    if (FILE* log = std::fopen(path, "w")) {
        std::fprintf(log, "%lld.%09ld\n", static_cast<long long>(now.tv_sec), now.tv_nsec);
        std::fclose(log);
    }
}
