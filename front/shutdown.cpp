// Over SDL 2, SDL_Quit can wait for ever: on a display that stops answering
// it waits for the window to be unmapped, a core spinning at full speed until
// someone kills the process (SIGTERM does not do it, since SDL 2 has taken
// that signal). So the exit that runs SDL_Quit first sets an alarm that ends
// the process. It also stops the clock, whose ticks must not outlive the
// libraries.
// An exit that Xlib forces from inside SDL when its server has gone (the
// player's session ends, say) does not shut SDL down at all: SDL_Quit would
// talk to the dead server (Xlib then reports the loss a second time, or SDL 2
// spins) and tear the libraries down under threads that still run (over SDL 3
// a tick of the timer thread has aborted the process there). That exit ends
// the process at once, as a kill would, with what the game printed flushed.
// So does every exit of a game whose window is on a Wayland compositor itself:
// there SDL_Quit tears Mesa down while Mesa's own threads still run, and one
// of them has crashed the process (2 of 300 quits over SDL 3); the compositor
// frees whatever a client leaves behind when it goes. The game's own exits
// there do not go through exit at all: the libraries that the window loaded
// (Mesa, LLVM) register their teardown after the game's guard, so exit would
// run it first, under the same running threads.
#include "shutdown.h"

#include <SDL.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// Shutting SDL down takes milliseconds; this is for a machine far busier than that, under valgrind too.
constexpr unsigned SHUTDOWN_SECONDS = 5;

volatile sig_atomic_t exit_status = 1;
volatile sig_atomic_t display_gone = 0;
volatile sig_atomic_t on_a_compositor = 0;
SDL_TimerID exit_clock{};  // a pointer here, a number in the browser's SDL

void end_now(int) { _exit(exit_status); }

void guard_shutdown() {
    if (display_gone || on_a_compositor) {
        std::fflush(nullptr);  // what the game said on standard output before
        _exit(exit_status);
    }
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

void display_lost() { display_gone = 1; }

void skip_sdl_quit_on_a_compositor() { on_a_compositor = 1; }

void end_process(int status) {
    record_exit_status(status);
    if (display_gone || on_a_compositor) {
        std::fflush(nullptr);
        _exit(status);
    }
    std::exit(status);
}
