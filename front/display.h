// Which display the game opens its window on, and what happens when it goes:
// where the player has named no video driver, only a desktop's (X11, or
// Wayland where SDL 2 or 3 lies beneath), never a library's fallback that shows
// nothing or draws in the terminal; an X server where there is one; and an X
// server or Wayland compositor that goes away ends the game with status 1 at
// once, without SDL shutting down on the dead connection.
#pragma once

// Before SDL_Init: the libraries read their driver as they start.
void ask_for_a_desktop_display();

// Right after SDL_SetVideoMode (which starts video itself where SDL_Init gave
// up early, as sdl12-compat's does without an audio device): a window on a
// driver that shows nothing is taken away, so that the first picture finds no
// video mode set; the loss of the X server or the Wayland compositor is watched
// for from here on.
void keep_to_a_desktop_display();

// Where the window is on a Wayland compositor: finds SDL's connection to it
// (keep_to_a_desktop_display calls this), and starts the thread that ends the
// process with status 1 and one line on standard error half a second after
// that connection hangs up, should the loop not have ended it by then.
void watch_for_a_lost_compositor();

// For a quit that SDL reports: where the window is on a Wayland compositor that
// has gone, SDL has turned the lost connection into that quit, and this ends
// the process with status 1 and one line on standard error instead.
void end_if_the_compositor_is_gone();

// Where the window is on a Wayland compositor that has gone: nothing may be
// shown on the dead connection any more.
bool compositor_gone();

// Ends the process with status 1 and one line on standard error for a lost
// compositor: SDL's own where it has reported the loss (a quit it queued),
// else the game's.
void end_for_a_lost_compositor(bool reported_by_sdl);

