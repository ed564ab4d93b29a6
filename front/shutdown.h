// Ending the process: the clock stopped and SDL shut down on every exit, and a
// shutdown that never returns still ending the process a few seconds later.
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
