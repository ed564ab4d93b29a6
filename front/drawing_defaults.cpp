// The game's defaults for the SDL and Mesa beneath sdl12-compat. Each is set
// only where the environment has none, so whatever the player has set wins.
#include "drawing_defaults.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// The video driver the libraries will be asked for, the player's or the game's (display.cpp); SDL 3
// reads the second name.
bool x11_asked_for() {
    for (const char* variable : {"SDL_VIDEO_DRIVER", "SDL_VIDEODRIVER"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') return std::strcmp(value, "x11") == 0;
    }
    return false;
}

}  // namespace

void ask_for_software_drawing() {
    // SDL 2 presents through OpenGL unless told otherwise, and OpenGL here is Mesa, which writes a shader cache
    // into the player's home.
    setenv("SDL_RENDER_DRIVER", "software", 0);
    if (x11_asked_for()) {
        // X11 has a window framebuffer of its own, which the software renderer draws into directly.
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
    } else {
        // Wayland has none: SDL makes the window's framebuffer from a texture of an accelerated renderer, and
        // without one no window opens at all.
        // On a scaled output the window keeps its size on the desktop, as the player's other windows do (SDL 3
        // would otherwise give it 195 x 515 device pixels, a quarter of that at scale 2), and gets as many device
        // pixels as the scale asks for; sdl12-compat enlarges the picture onto them pixel by pixel, where the
        // compositor would blur it.
        setenv("SDL_VIDEO_WAYLAND_SCALE_TO_DISPLAY", "0", 0);
        setenv("SDL12COMPAT_HIGHDPI", "1", 0);
        setenv("SDL12COMPAT_SCALE_METHOD", "nearest", 0);
    }
    // sdl12-compat 1.2.78 makes its window for OpenGL whenever SDL's first renderer is OpenGL, whichever renderer is
    // asked for, and SDL 3 then loads Mesa and makes a context to read its extensions. Nothing is drawn through it,
    // but Mesa would still write its cache; no setting of the three libraries keeps that window from being made
    // without also taking OpenGL away from a player who asks for it.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
}
