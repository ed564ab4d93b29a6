// Over SDL 2, SDL_Quit can wait for ever. When the X server goes away under
// a running game (the player's session ends, say), Xlib calls exit(1), and
// SDL's shutdown then waits for the window to be unmapped on a connection that
// can no longer tell it: a core spins at full speed until someone kills the
// process, and SIGTERM does not do it, since SDL 2 has taken that signal. So
// the exit that runs SDL_Quit first sets an alarm that ends the process. It
// also stops the clock, whose ticks must not outlive the libraries.
#include "shutdown.h"

#include <SDL.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace {

// Shutting SDL down takes milliseconds; this is for a machine far busier than that, under valgrind too.
constexpr unsigned SHUTDOWN_SECONDS = 5;

volatile sig_atomic_t exit_status = 1;
SDL_TimerID exit_clock{};  // a pointer here, a number in the browser's SDL

void end_now(int) { _exit(exit_status); }

void guard_shutdown() {
    std::signal(SIGALRM, end_now);
    alarm(SHUTDOWN_SECONDS);
    // sdl12-compat's SDL_Quit leaves SDL 2's timer thread running: a tick that
    // fires while the libraries are being unloaded calls into one that is gone.
    if (exit_clock) SDL_RemoveTimer(exit_clock);
}

}  // namespace

void quit_sdl_at_exit() {
    std::atexit(SDL_Quit);
    // Handlers run in the reverse order of registering: the guard goes first.
    std::atexit(guard_shutdown);
}

void stop_clock_at_exit(SDL_TimerID clock) { exit_clock = clock; }

void record_exit_status(int status) { exit_status = status; }
