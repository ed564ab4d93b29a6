// The display the game draws on. Left to themselves the libraries fall back on
// something when no X server can be reached, and each on another: SDL 1.2.15
// on a terminal library, which draws text art on a terminal or ends the process
// with its own error; SDL 2 on its "offscreen" driver, a game that runs unseen
// until it is killed. The game instead fails as for any window that cannot be
// opened. A driver the player names is the player's business and is kept.
// Where the desktop is a Wayland compositor, the game's window goes through
// its X server (Xwayland) when there is one, as on any X11 desktop, and to the
// compositor itself when there is none.
#include "display.h"

#include <SDL.h>
#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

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

// The game's connection to the Wayland compositor, or -1: the socket SDL opened to the compositor's
// listening socket, which is where the peer of a client's connection is bound.
int compositor_connection = -1;

// The loop ends the game within a tick of the loss. Over SDL 3 with libdecor's decorations (GNOME's and
// weston's windows have them) SDL's event pump can instead deadlock on the dead connection, taking SDL's
// clock with it; so a thread of the game's own waits on the connection, costing nothing until it hangs
// up, and half a second later ends a game that is still there.
constexpr timespec LOOP_GRACE{0, 500'000'000};
constexpr char LOST_COMPOSITOR[] = "Wayland display connection closed by the compositor\n";

void* end_a_game_whose_loop_cannot(void*) {
    pollfd connection{compositor_connection, POLLRDHUP, 0};
    while (poll(&connection, 1, -1) < 0) {
    }
    if ((connection.revents & POLLNVAL) != 0) return nullptr;  // closed by SDL_Quit
    timespec left = LOOP_GRACE;
    while (nanosleep(&left, &left) != 0) {
    }
    if (write(STDERR_FILENO, LOST_COMPOSITOR, sizeof LOST_COMPOSITOR - 1) < 0) {
        // there is nothing more to tell
    }
    std::fflush(stdout);
    _exit(1);
}

}  // namespace

void watch_for_a_lost_compositor() {
    compositor_connection = -1;
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (name == nullptr || name[0] == '\0') name = "wayland-0";
    std::string path = name;
    if (name[0] != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr) return;
        path = std::string(runtime) + "/" + name;
    }
    // The process has few descriptors this early; SDL's are among the first.
    for (int fd = 3; fd < 256; ++fd) {
        sockaddr_un peer{};
        socklen_t size = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0 || peer.sun_family != AF_UNIX) continue;
        if (size > offsetof(sockaddr_un, sun_path) && path == peer.sun_path) {
            compositor_connection = fd;
            skip_sdl_quit_on_a_compositor();
            pthread_t watcher;
            if (pthread_create(&watcher, nullptr, end_a_game_whose_loop_cannot, nullptr) == 0) pthread_detach(watcher);
            return;
        }
    }
}

void ask_for_a_desktop_display() {
    // SDL 3 reads the second name.
    player_chose_driver = named("SDL_VIDEODRIVER") || named("SDL_VIDEO_DRIVER");
    if (player_chose_driver || !desktop_sdl()) return;
    // SDL 1.2.15's fallback can end the process inside SDL_Init, too early for any check: X11 is
    // its one desktop driver, so it is asked for by name. Over SDL 2 and 3 an X server, where
    // there is one, gets the window too: SDL 3 would otherwise take a Wayland compositor that
    // offers what it wants even with Xwayland there. Through X the game is drawn, shown and ended
    // as on every X11 desktop; without X, SDL 2 and 3 take the compositor, checked once made.
    if (classic_sdl() || named("DISPLAY")) {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_VIDEO_DRIVER", "x11", 1);
    }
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
    else watch_for_a_lost_compositor();
}

bool compositor_gone() {
    if (compositor_connection < 0) return false;
    pollfd connection{compositor_connection, POLLRDHUP, 0};
    return poll(&connection, 1, 0) == 1 && (connection.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void end_for_a_lost_compositor(bool reported_by_sdl) {
    // SDL 3 says so itself when it notices; SDL 2 turns the loss into a quit and says nothing.
    if (!reported_by_sdl || dlopen("libSDL3.so.0", RTLD_LAZY | RTLD_NOLOAD) == nullptr)
        std::fputs(LOST_COMPOSITOR, stderr);
    display_lost();
    end_process(1);
}

void end_if_the_compositor_is_gone() {
    if (compositor_gone()) end_for_a_lost_compositor(true);
}

