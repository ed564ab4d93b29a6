// Ending the process: the clock stopped and SDL shut down on every exit but one
// forced by a display that has gone, and a shutdown that never returns still
// ending the process a few seconds later.
#pragma once

#include <SDL.h>

// Registers SDL_Quit to run at exit, behind a guard that ends the process
// with its exit status when SDL_Quit has not returned within a few seconds.
void quit_sdl_at_exit();

// The clock that the exit stops before SDL_Quit runs.
void stop_clock_at_exit(SDL_TimerID clock);

// The status the process is about to end with, for the guard to end it with
// too; exits that do not say (the game's failures and Xlib's) end with 1.
void record_exit_status(int status);

// The display has gone and the library is about to end the process: that exit
// then ends it at once, without the shutdown, which would work on a connection
// that no longer answers.
void display_lost();

// The window is on a Wayland compositor itself: every exit then ends the
// process without SDL_Quit, as after a lost display.
void skip_sdl_quit_on_a_compositor();

// The game's own exits. After a lost display or on a compositor the process
// ends at once, with what the game printed flushed and no exit handler run;
// otherwise through exit, with SDL_Quit behind the guard.
[[noreturn]] void end_process(int status);
