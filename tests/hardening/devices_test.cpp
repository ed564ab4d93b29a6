// The real game without its devices: no display to open a window on, an
// audio device that is missing, unusable or busy, and an X server that goes
// away under it. The game reports it as documented and, without sound, plays
// on until Escape; without its display it ends, even when its shutdown hangs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "hardening.h"
#include "xwin.h"

namespace fs = std::filesystem;

namespace {

// A display number no X server listens on.
std::string dead_display() {
    for (int n = 4000 + getpid() % 1000;; ++n) {
        const std::string number = std::to_string(n);
        // Appended rather than `":" + number`, which GCC 12 at -O3 wrongly calls an overlapping copy.
        std::string socket = "/tmp/.X11-unix/X";
        socket += number;
        if (fs::exists(socket)) continue;
        std::string display = ":";
        display += number;
        return display;
    }
}

TEST(Devices, NoDisplayEndsAtTheFirstPictureWithItsMessage) {
    const std::vector<std::vector<std::string>> cases{
        {"SDL_VIDEODRIVER=x11", "DISPLAY=" + dead_display(), "SDL_AUDIODRIVER=dummy"},
        {"SDL_VIDEODRIVER=nonexistent", "SDL_AUDIODRIVER=dummy"},
        {"SDL_VIDEODRIVER=x11", "DISPLAY=" + dead_display(), "SDL_AUDIODRIVER=nonexistent"},
    };
    for (const std::vector<std::string>& env : cases) {
        SCOPED_TRACE(env[0] + " " + env[1]);
        const std::string dir = temp_dir("nodisplay");
        GameRun run = start_game(VELTO_BINARY, env, dir);
        const int status = wait_exit(run.pid, 30000);
        if (status == -1) stop(run.pid);
        EXPECT_TRUE(exited_with(status, 1)) << describe(status);
        EXPECT_EQ(read_file(run.err_path), "Can't convert image to display format: No video mode has been set\n");
        // The pictures come before the audio device, so nothing is said about sound.
        EXPECT_EQ(read_file(run.out_path), "");
        fs::remove_all(dir);
    }
}

// An authority file with one cookie, which the game is not given: the server refuses it.
std::string cookie_file(const std::string& dir) {
    const std::string path = dir + "/authority";
    std::ofstream out(path, std::ios::binary);
    auto field = [&out](const std::string& bytes) {
        out.put(static_cast<char>(bytes.size() >> 8)).put(static_cast<char>(bytes.size() & 0xff)) << bytes;
    };
    out.put('\xff').put('\xff');  // any address
    field("");
    field("");  // any display number
    field("MIT-MAGIC-COOKIE-1");
    field("0123456789abcdef");
    return path;
}

// Where the player names no video driver the libraries pick one, and each has a fallback for an
// X server it cannot reach: SDL 1.2.15 a terminal library (text art on a terminal, or that library's
// own error), SDL 2 a driver that shows nothing while the game plays on. The game ends instead, as
// for any window that cannot be opened, the same on every library. What a library says of the
// display beside the game's words (Xlib's "Authorization required") is its own.
TEST(Devices, AnUnreachableDisplayEndsAtTheFirstPictureWithItsMessage) {
    const std::string auth_dir = temp_dir("refusing");
    Xserver refusing = start_xvfb({"-auth", cookie_file(auth_dir)});
    ASSERT_GT(refusing.pid, 0);
    struct Case { std::string name; std::vector<std::string> env; };
    const std::vector<Case> cases{
        // A terminal, as over ssh, is where SDL 1.2.15 would draw the game as text.
        {"no DISPLAY", {"TERM=xterm", "SDL_AUDIODRIVER=dummy"}},
        {"DISPLAY naming no server", {"DISPLAY=" + dead_display(), "SDL_AUDIODRIVER=dummy"}},
        {"an X server that refuses the game", {"DISPLAY=" + refusing.display, "SDL_AUDIODRIVER=dummy"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = temp_dir("unreachable");
        GameRun run = start_game(VELTO_BINARY, c.env, dir);
        const int status = wait_exit(run.pid, 30000);
        if (status == -1) stop(run.pid);
        EXPECT_TRUE(exited_with(status, 1)) << describe(status);
        const std::string err = read_file(run.err_path);
        EXPECT_EQ(game_lines(err), "Can't convert image to display format: No video mode has been set\n") << err;
        EXPECT_EQ(read_file(run.out_path), "");
        fs::remove_all(dir);
    }
    stop(refusing.pid);
    fs::remove_all(auth_dir);
}

// Xlib's report of a lost server: "XIO:  fatal IO error ..." (with a second line of figures), or
// "X connection to :N broken ..." when the loss showed as a broken pipe.
int x_loss_reports(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    int reports = 0;
    while (std::getline(lines, line))
        if (line.rfind("XIO: ", 0) == 0 || (line.rfind("X connection to ", 0) == 0 && line.find(" broken") != std::string::npos))
            ++reports;
    return reports;
}

// From /proc: whether the process ignores the signal.
bool ignores(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigIgn:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0;
    return false;
}

struct AudioCase { std::string name; std::vector<std::string> env; };

// Each time the game says "No audio: " and the library's reason, whose wording is the library's own.
TEST(Devices, AudioThatCannotBeOpenedLeavesASilentGame) {
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::vector<AudioCase> cases{
        // The OSS driver on a file the kernel reports busy: this very test program, which is running.
        {"busy", {"SDL_AUDIODRIVER=dsp", std::string("AUDIODEV=") + self}},
        // A device that opens but is no sound card.
        {"not a sound card", {"SDL_AUDIODRIVER=dsp", "AUDIODEV=/dev/null"}},
        // The disk writer whose output cannot be created.
        {"unwritable", {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=/"}},
    };
    Server server;
    ASSERT_TRUE(open_server(server));
    for (const AudioCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = temp_dir("audio");
        GameRun run = start_on(server, VELTO_BINARY, c.env, dir);
        bool drawn = false;
        const Window window = find_drawn_window(server.display, "Game", 30000, &drawn);
        EXPECT_NE(window, 0u) << read_file(run.err_path);
        if (window != 0) {
            EXPECT_TRUE(drawn) << "the clock runs";
            EXPECT_EQ(xdotool(server.x, {"windowfocus", "--sync", std::to_string(window)}), 0);
            // A game, the volume keys with nothing to act on, a pause, then Escape.
            EXPECT_EQ(xdotool(server.x, {"key", "s", "minus", "equal", "m", "p", "p", "Escape"}), 0);
        }
        const int status = wait_exit(run.pid, 30000);
        if (status == -1) stop(run.pid);
        EXPECT_TRUE(exited_with(status, 0)) << describe(status);
        EXPECT_EQ(message_mismatch(read_file(run.out_path), "No audio: "), "");
        EXPECT_EQ(game_lines(read_file(run.err_path)), "") << "the game says nothing on standard error";
        EXPECT_TRUE(wait_until([&] { return top_windows(server) == 0; }, 20000)) << "a window was left behind";
        fs::remove_all(dir);
    }
    close_server(server);
}

// The X server goes away under a running game, as when the player's session
// ends: Xlib reports it once and ends the process with status 1. SDL is not
// shut down on the dead connection (over SDL 2 that shutdown could wait for
// ever, in about one of four tries, and Xlib reported the loss a second time
// from inside it over SDL 2 and 3, so there are several tries). A write to the
// closed socket must fail, not kill the game with SIGPIPE before Xlib can say
// what happened, so the game ignores that signal.
TEST(Devices, AnXServerThatGoesAwayEndsTheGame) {
    for (int attempt = 1; attempt <= 6; ++attempt) {
        SCOPED_TRACE(testing::Message() << "attempt " << attempt);
        Server server;
        ASSERT_TRUE(open_server(server));
        const std::string dir = temp_dir("xgone");
        GameRun run = start_on(server, VELTO_BINARY, {"SDL_AUDIODRIVER=dummy"}, dir);
        bool drawn = false;
        EXPECT_NE(find_drawn_window(server.display, "Game", 30000, &drawn), 0u) << read_file(run.err_path);
        EXPECT_TRUE(drawn) << "the game runs";
        EXPECT_TRUE(ignores(run.pid, SIGPIPE));
        close_server(server);
        const int status = wait_exit(run.pid, 30000);
        if (status == -1) stop(run.pid);
        EXPECT_TRUE(exited_with(status, 1)) << describe(status);
        const std::string err = read_file(run.err_path);
        EXPECT_EQ(game_lines(err), "") << "the loss is Xlib's to report";
        EXPECT_EQ(x_loss_reports(err), 1) << err;
        fs::remove_all(dir);
    }
}

// SDL's shutdown that never returns, on every library (the preloaded shim): the guard in front
// of it must end the game, with the status the game was leaving with. Registered behind
// SDL_Quit, the guard would never run and the game would never end; after Escape the game
// leaves with 0, and the clock is stopped before. After the X server goes away the game
// leaves with Xlib's 1 without entering the shutdown at all.
TEST(Devices, AShutdownThatNeverReturnsStillEndsWithTheGamesStatus) {
    struct Case { const char* name; bool lose_x; int status; };
    for (const Case& c : {Case{"Escape", false, 0}, Case{"X server gone", true, 1}}) {
        SCOPED_TRACE(c.name);
        Server server;
        ASSERT_TRUE(open_server(server));
        const std::string dir = temp_dir("endless_quit");
        GameRun run = start_on(server, VELTO_BINARY, {"SDL_AUDIODRIVER=dummy", "LD_PRELOAD=" ENDLESS_QUIT_SHIM}, dir);
        bool drawn = false;
        const Window window = find_drawn_window(server.display, "Game", 30000, &drawn);
        EXPECT_NE(window, 0u) << read_file(run.err_path);
        EXPECT_TRUE(drawn) << "the game runs";
        if (c.lose_x) {
            close_server(server);
        } else if (window != 0) {
            EXPECT_EQ(xdotool(server.x, {"windowfocus", "--sync", std::to_string(window)}), 0);
            EXPECT_EQ(xdotool(server.x, {"key", "Escape"}), 0);
        }
        // The guard gives the shutdown 5 s; the deadline allows for a crawling machine.
        const int status = wait_exit(run.pid, 30000);
        if (status == -1) stop(run.pid);
        EXPECT_TRUE(exited_with(status, c.status)) << describe(status);
        if (c.lose_x) {
            EXPECT_FALSE(fs::exists(dir + "/sdl_quit_entered")) << "SDL was shut down on a dead display";
        } else {
            EXPECT_TRUE(fs::exists(dir + "/sdl_quit_entered")) << "the game never reached its shutdown";
            // A tick that fired while the libraries are unloaded would call into one that is gone.
            EXPECT_EQ(read_file(dir + "/sdl_quit_entered"), "clock stopped\n");
        }
        if (!c.lose_x) close_server(server);
        fs::remove_all(dir);
    }
}

}  // namespace
