// The display the game draws on. Left to themselves the libraries fall back on
// something when no X server can be reached, and each on another: SDL 1.2.15
// on a terminal library, which draws text art on a terminal or ends the process
// with its own error; SDL 2 on its "offscreen" driver, a game that runs unseen
// until it is killed. The game instead fails as for any window that cannot be
// opened. A driver the player names is the player's business and is kept.
#include "display.h"

#include <SDL.h>
#include <dlfcn.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "shutdown.h"

namespace {

bool player_chose_driver = false;

// Xlib's display, handled only by pointer here: the game itself does not link Xlib.
struct XlibDisplay;
using IoErrorHandler = int (*)(XlibDisplay*);
IoErrorHandler xlib_io_error_handler = nullptr;

bool named(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

// A desktop's SDL 1.2: SDL 1.2.15 itself, or sdl12-compat, which numbers itself 1.2.50 and on
// (the browser's SDL calls itself 1.3 and has a page, not a desktop).
bool desktop_sdl() { return SDL_Linked_Version()->major == 1 && SDL_Linked_Version()->minor == 2; }
bool classic_sdl() { return desktop_sdl() && SDL_Linked_Version()->patch < 50; }

// Xlib tells its I/O error handler first, then prints the loss and calls exit(1), which would run
// SDL_Quit on a connection that is gone.
int on_lost_x_server(XlibDisplay* display) {
    display_lost();
    return xlib_io_error_handler != nullptr ? xlib_io_error_handler(display) : 0;
}

void watch_for_a_lost_x_server() {
    // libxcb writes to the server's socket before it reads that the server has gone; at its
    // default SIGPIPE would kill the game there, before Xlib can say what happened.
    std::signal(SIGPIPE, SIG_IGN);
    // Loaded by SDL (SDL 2 and 3 load it themselves): looked up, never loaded here.
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr) return;
    using SetHandler = IoErrorHandler (*)(IoErrorHandler);
    const auto set_handler = reinterpret_cast<SetHandler>(dlsym(xlib, "XSetIOErrorHandler"));
    if (set_handler != nullptr) xlib_io_error_handler = set_handler(on_lost_x_server);
}

}  // namespace

void ask_for_a_desktop_display() {
    // SDL 3 reads the second name.
    player_chose_driver = named("SDL_VIDEODRIVER") || named("SDL_VIDEO_DRIVER");
    // SDL 1.2.15's fallback can end the process inside SDL_Init, too early for any check: X11 is
    // its one desktop driver, so it is asked for by name. SDL 2 and 3 keep their own choice
    // between X11 and Wayland (SDL 3's depends on what the compositor offers), checked once made.
    if (!player_chose_driver && classic_sdl()) setenv("SDL_VIDEODRIVER", "x11", 1);
}

void keep_to_a_desktop_display() {
    char driver[32] = "";
    if (SDL_GetVideoSurface() == nullptr || SDL_VideoDriverName(driver, sizeof driver) == nullptr) return;
    const bool x11 = std::strcmp(driver, "x11") == 0;
    if (!player_chose_driver && desktop_sdl() && !x11 && std::strcmp(driver, "wayland") != 0) {
        // A window that nobody sees is taken away again, and with it video: the first picture
        // then finds no video mode set.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    if (x11) watch_for_a_lost_x_server();
}
