// How the game asks the libraries beneath SDL 1.2 to draw: in software, and
// with Mesa writing nothing, each only where the player has not chosen.
#pragma once

// Call in main() after ask_for_a_desktop_display (display.h), whose choice of
// video driver decides how the window's picture reaches the screen, and before
// SDL_Init: the libraries read these as they start.
void ask_for_software_drawing();
