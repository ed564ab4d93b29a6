// Ending the process: SDL shut down on every exit, and a shutdown that never
// returns still ending the process a few seconds later.
#pragma once

// Registers SDL_Quit to run at exit, behind a guard that ends the process
// with its exit status when SDL_Quit has not returned within a few seconds.
void quit_sdl_at_exit();

// The status the process is about to end with, for the guard to end it with
// too; exits that do not say (the game's failures and Xlib's) end with 1.
void exiting_with(int status);
