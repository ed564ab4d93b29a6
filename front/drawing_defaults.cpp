// The game's defaults for the SDL and Mesa beneath sdl12-compat. Each is set
// only where the environment has none, so whatever the player has set wins.
#include "drawing_defaults.h"

#include <cstdlib>

void ask_for_software_drawing() {
    // SDL 2 presents through OpenGL unless told otherwise, and OpenGL here is Mesa, which writes a shader cache
    // into the player's home.
    setenv("SDL_RENDER_DRIVER", "software", 0);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
    // sdl12-compat 1.2.78 makes its window for OpenGL whenever SDL's first renderer is OpenGL, whichever renderer is
    // asked for, and SDL 3 then loads Mesa and makes a context to read its extensions. Nothing is drawn through it,
    // but Mesa would still write its cache; no setting of the three libraries keeps that window from being made
    // without also taking OpenGL away from a player who asks for it.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
}
