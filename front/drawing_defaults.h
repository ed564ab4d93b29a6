// How the game asks the libraries beneath SDL 1.2 to draw: in software, and
// with Mesa writing nothing, each only where the player has not chosen.
#pragma once

// Call first in main(), before SDL_Init: the libraries read these as they start.
void ask_for_software_drawing();
