// What the game asks of the libraries beneath SDL 1.2 before SDL_Init, for an
// X11 or a Wayland desktop, each only where the player has set nothing; and a
// quit that comes from a compositor that has gone ending with status 1.
#include <gtest/gtest.h>

#include <SDL.h>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>

#include "display.h"
#include "drawing_defaults.h"
#include "dummy_screen.h"
#include "loop.h"
#include "render.h"

namespace fs = std::filesystem;

namespace {

// Every variable the game reads or sets here; nullptr: not set.
const char* const names[] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_VIDEO_DRIVER", "SDL_RENDER_DRIVER",
                             "SDL_FRAMEBUFFER_ACCELERATION", "SDL_VIDEO_WAYLAND_SCALE_TO_DISPLAY",
                             "SDL12COMPAT_HIGHDPI", "SDL12COMPAT_SCALE_METHOD", "MESA_SHADER_CACHE_DISABLE"};
using Env = std::map<std::string, const char*>;

Env defaults_for(const Env& player) {
    for (const char* name : names) unsetenv(name);
    for (const auto& [name, value] : player) setenv(name.c_str(), value, 1);
    ask_for_a_desktop_display();
    ask_for_software_drawing();
    Env after;
    for (const char* name : names) {
        const char* value = std::getenv(name);
        after[name] = value;
    }
    return after;
}

std::string shown(const char* value) { return value == nullptr ? "(unset)" : value; }

void expect(const Env& after, const Env& wanted) {
    for (const auto& [name, value] : wanted) EXPECT_EQ(shown(after.at(name)), shown(value)) << name;
}

bool classic_sdl() { return SDL_Linked_Version()->patch < 50; }

TEST(Desktop, AnXServerGetsTheWindowAndSoftwareDrawing) {
    // Xwayland on a Wayland desktop, or any X11 desktop: X11 by name for every SDL beneath.
    expect(defaults_for({{"DISPLAY", ":5"}, {"WAYLAND_DISPLAY", "wayland-0"}}),
           {{"SDL_VIDEODRIVER", "x11"}, {"SDL_VIDEO_DRIVER", "x11"}, {"SDL_RENDER_DRIVER", "software"},
            {"SDL_FRAMEBUFFER_ACCELERATION", "0"}, {"SDL12COMPAT_HIGHDPI", nullptr},
            {"SDL_VIDEO_WAYLAND_SCALE_TO_DISPLAY", nullptr}, {"MESA_SHADER_CACHE_DISABLE", "true"}});
}

TEST(Desktop, WithoutXTheCompositorGetsAFramebufferItCanMakeAndWholePixels) {
    const Env after = defaults_for({{"WAYLAND_DISPLAY", "wayland-0"}});
    if (classic_sdl()) {
        // SDL 1.2.15 has no Wayland: X11 or the game's message.
        expect(after, {{"SDL_VIDEODRIVER", "x11"}, {"SDL_FRAMEBUFFER_ACCELERATION", "0"}});
        return;
    }
    expect(after, {{"SDL_VIDEODRIVER", nullptr}, {"SDL_VIDEO_DRIVER", nullptr}, {"SDL_RENDER_DRIVER", "software"},
                   {"SDL_FRAMEBUFFER_ACCELERATION", nullptr}, {"SDL_VIDEO_WAYLAND_SCALE_TO_DISPLAY", "0"},
                   {"SDL12COMPAT_HIGHDPI", "1"}, {"SDL12COMPAT_SCALE_METHOD", "nearest"},
                   {"MESA_SHADER_CACHE_DISABLE", "true"}});
}

TEST(Desktop, ThePlayersOwnSettingsWin) {
    struct Case { Env player; Env wanted; };
    const Case cases[] = {
        // A driver the player names is kept, X server or not, and the drawing follows it.
        {{{"DISPLAY", ":5"}, {"SDL_VIDEODRIVER", "wayland"}},
         {{"SDL_VIDEODRIVER", "wayland"}, {"SDL_VIDEO_DRIVER", nullptr}, {"SDL_FRAMEBUFFER_ACCELERATION", nullptr}}},
        {{{"DISPLAY", ":5"}, {"SDL_VIDEO_DRIVER", "wayland"}},
         {{"SDL_VIDEODRIVER", nullptr}, {"SDL_VIDEO_DRIVER", "wayland"}, {"SDL_FRAMEBUFFER_ACCELERATION", nullptr}}},
        {{{"SDL_VIDEO_DRIVER", "x11"}},
         {{"SDL_VIDEODRIVER", nullptr}, {"SDL_VIDEO_DRIVER", "x11"}, {"SDL_FRAMEBUFFER_ACCELERATION", "0"}}},
        // Every drawing setting of the player's, on either path.
        {{{"DISPLAY", ":5"}, {"SDL_RENDER_DRIVER", "opengl"}, {"SDL_FRAMEBUFFER_ACCELERATION", "1"},
          {"MESA_SHADER_CACHE_DISABLE", "false"}},
         {{"SDL_RENDER_DRIVER", "opengl"}, {"SDL_FRAMEBUFFER_ACCELERATION", "1"}, {"MESA_SHADER_CACHE_DISABLE", "false"}}},
        {{{"SDL_VIDEODRIVER", "wayland"}, {"SDL_FRAMEBUFFER_ACCELERATION", "0"},
          {"SDL_VIDEO_WAYLAND_SCALE_TO_DISPLAY", "1"}, {"SDL12COMPAT_HIGHDPI", "0"},
          {"SDL12COMPAT_SCALE_METHOD", "linear"}},
         {{"SDL_FRAMEBUFFER_ACCELERATION", "0"}, {"SDL_VIDEO_WAYLAND_SCALE_TO_DISPLAY", "1"},
          {"SDL12COMPAT_HIGHDPI", "0"}, {"SDL12COMPAT_SCALE_METHOD", "linear"}}},
    };
    for (const Case& c : cases) {
        std::string player;
        for (const auto& [name, value] : c.player) player += name + "=" + value + " ";
        SCOPED_TRACE(player);
        expect(defaults_for(c.player), c.wanted);
    }
}

// A listening socket where a compositor's would be, and the game's connection to it as SDL makes it.
struct Compositor {
    std::string dir;
    int listening = -1, accepted = -1, client = -1;
};

Compositor start_compositor(const char* display) {
    Compositor c;
    c.dir = fs::temp_directory_path() / ("velto-desktop-" + std::to_string(getpid()));
    fs::create_directories(c.dir);
    setenv("XDG_RUNTIME_DIR", c.dir.c_str(), 1);
    setenv("WAYLAND_DISPLAY", display, 1);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = c.dir + "/" + display;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    c.listening = socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_EQ(bind(c.listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(c.listening, 1), 0);
    c.client = socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_EQ(connect(c.client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    c.accepted = accept(c.listening, nullptr, nullptr);
    return c;
}

void stop(Compositor& c) {
    close(c.accepted);
    close(c.listening);
}

// SDL 3 says itself that the connection was lost; over SDL 2 the game says it.
std::string lost_message() {
    return dlopen("libSDL3.so.0", RTLD_LAZY | RTLD_NOLOAD) != nullptr
               ? "^$"
               : "^Wayland display connection closed by the compositor\n$";
}

// Each case runs in a process of its own: once it watches the compositor, a thread of the game's ends
// the process half a second after the connection hangs up.
TEST(Desktop, AQuitFromACompositorThatHasGoneEndsWithStatus1) {
    const auto quit_after_the_loss = [] {
        Compositor c = start_compositor("wayland-velto");
        // Another program's socket that hangs up (the session bus, say) is not the compositor.
        Compositor other = start_compositor("bus");
        setenv("WAYLAND_DISPLAY", "wayland-velto", 1);
        watch_for_a_lost_compositor();
        stop(other);
        end_if_the_compositor_is_gone();  // the compositor is still there: returns
        std::fputs("still there\n", stderr);
        stop(c);
        end_if_the_compositor_is_gone();
    };
    EXPECT_EXIT(quit_after_the_loss(), testing::ExitedWithCode(1), "^still there\n" + lost_message().substr(1));
}

TEST(Desktop, ACompositorNamedByItsFullPathIsWatchedToo) {
    const auto quit_after_the_loss = [] {
        Compositor c = start_compositor("wayland-velto");
        setenv("WAYLAND_DISPLAY", (c.dir + "/wayland-velto").c_str(), 1);
        unsetenv("XDG_RUNTIME_DIR");
        watch_for_a_lost_compositor();
        stop(c);
        end_if_the_compositor_is_gone();
    };
    EXPECT_EXIT(quit_after_the_loss(), testing::ExitedWithCode(1), lost_message());
}

// Where the loop cannot end the game (stuck inside a library on the dead connection), the game's own thread
// does, and says so in the game's words whatever lies beneath; while the compositor stays, it does nothing.
TEST(Desktop, AGameWhoseLoopCannotIsEndedByItsOwnThread) {
    const auto stuck_after_the_loss = [] {
        Compositor c = start_compositor("wayland-velto");
        watch_for_a_lost_compositor();
        // A compositor that stays leaves the game alone.
        timespec while_it_stays{1, 0};
        nanosleep(&while_it_stays, nullptr);
        std::fputs("still there\n", stderr);
        stop(c);
        for (;;) pause();
    };
    EXPECT_EXIT(stuck_after_the_loss(), testing::ExitedWithCode(1),
                "^still there\nWayland display connection closed by the compositor\n$");
}

// On a compositor the libraries that the window loaded tear themselves down in handlers that exit would run
// before the game's own, under their threads that still run: a quit there ends the process without any,
// with what the game has printed still written out.
TEST(Desktop, OnACompositorAQuitRunsNoLibrarysTeardown) {
    const auto quit = [] {
        Compositor c = start_compositor("wayland-velto");
        watch_for_a_lost_compositor();
        std::atexit([] { std::fputs("torn down\n", stderr); });
        static char buffer[256];
        std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
        std::fputs("printed\n", stderr);
        SDL_Event event{};
        event.type = SDL_QUIT;
        handle_event(blank_game(STATE_RUNNING), &event);
    };
    EXPECT_EXIT(quit(), testing::ExitedWithCode(0), "^printed\n$");
}

// A tick that comes after the compositor has gone, before SDL's quit, ends the game before it draws (Mesa
// crashes showing a frame on the dead connection), in the game's words where SDL has not yet noticed.
TEST(Desktop, ATickAfterTheCompositorHasGoneEndsTheGameUndrawn) {
    const auto tick_after_the_loss = [] {
        setup_screen();
        Compositor c = start_compositor("wayland-velto");
        watch_for_a_lost_compositor();
        stop(c);
        SDL_Event event{};
        event.user.type = SDL_USEREVENT;
        handle_event(blank_game(STATE_RUNNING), &event);
        std::fputs("drawn\n", stderr);
        for (;;) pause();
    };
    EXPECT_EXIT(tick_after_the_loss(), testing::ExitedWithCode(1), "^Wayland display connection closed by the compositor\n$");
}

}  // namespace
