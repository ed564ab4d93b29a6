// Loaded into the game under test with LD_PRELOAD: an SDL_Quit that never
// returns, as SDL 2's can when it waits on an X connection that is gone, here
// on every library and every try. On entry it leaves the file sdl_quit_entered
// in the working directory, so that a test knows the game was ended from inside
// its shutdown, which only the game's own guard can do. The file says whether
// the game's clock was stopped before: a tick must not fire into a shutdown.
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

static SDL_TimerID clock_started = nullptr;
static SDL_TimerID clock_stopped = nullptr;

extern "C" SDL_TimerID SDL_AddTimer(Uint32 interval, SDL_NewTimerCallback callback, void* param) {
    using Real = SDL_TimerID (*)(Uint32, SDL_NewTimerCallback, void*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "SDL_AddTimer"));
    clock_started = real(interval, callback, param);
    return clock_started;
}

extern "C" SDL_bool SDL_RemoveTimer(SDL_TimerID timer) {
    using Real = SDL_bool (*)(SDL_TimerID);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "SDL_RemoveTimer"));
    if (timer == clock_started) clock_stopped = timer;
    return real(timer);
}

extern "C" void SDL_Quit() {
    const char* said = clock_started != nullptr && clock_stopped == clock_started ? "clock stopped\n" : "clock running\n";
    const int fd = open("sdl_quit_entered", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        if (write(fd, said, std::strlen(said)) < 0) {}
        close(fd);
    }
    for (;;) pause();  // a signal whose handler returns does not end it either
}
