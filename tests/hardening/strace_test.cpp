// What the real game touches on disk, seen with strace while it is played: it
// opens only its own data directory, the system libraries and the files those
// libraries read for themselves, every one of them read-only, and it creates,
// changes or removes nothing. It draws without OpenGL, whose driver (Mesa) would
// write a shader cache, unless the player asks SDL 2 for it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "hardening.h"
#include "xwin.h"

namespace fs = std::filesystem;

namespace {

const char* const traced = "open,openat,openat2,creat,truncate,ftruncate,mkdir,mkdirat,rename,renameat,renameat2,"
                           "unlink,unlinkat,link,linkat,symlink,symlinkat,chmod,fchmod,fchmodat,chown,fchown,"
                           "fchownat,mknod,mknodat,memfd_create";

// Where reading is fine, and why.
bool allowed(const std::string& path, const std::string& home) {
    const std::vector<std::string> prefixes{
        ASSETS_DIR,                    // the game's own pictures and sounds
        "/etc/ld.so.cache", "/lib/", "/lib64/", "/usr/lib/",  // the loader and the shared libraries
        "/usr/share/X11/locale/",      // Xlib's locale tables and compose file, for SDL's input method
        home + "/.Xdefaults", home + "/.XCompose",  // Xlib's per-user resources (absent)
        "timidity.cfg", "/etc/timidity", "/usr/share/timidity/", "/usr/local/share/timidity/",
        "/usr/local/lib/timidity/",    // SDL_mixer's MIDI player looks for its configuration
        "/usr/share/sounds/sf3/",      // and its other MIDI player for a sound font
        "/sys/devices/system/cpu/",    // a library counting the processors
        "/proc/self/",                 // the sanitizer runtime's look at its own process
    };
    for (const std::string& prefix : prefixes)
        if (path.rfind(prefix, 0) == 0) return true;
    // Over SDL 2 alone: its SDL_Init connects to the D-Bus session bus, and libdbus, given no bus address,
    // reads the machine's id to look for the bus on the X display.
    if (sdl_over_sdl2() && (path == "/etc/machine-id" || path == "/var/lib/dbus/machine-id")) return true;
    // /proc/<pid>/ of its own process
    if (path.rfind("/proc/", 0) != 0) return false;
    const size_t end = path.find('/', 6);
    return end != std::string::npos && end > 6 && path.find_first_not_of("0123456789", 6) == end;
}

// One line of strace -f output: "<pid>  <call>(<arguments>) = <result>".
struct Call { std::string name, path, flags; };

Call parse(const std::string& line) {
    Call call;
    const size_t name_at = line.find_first_not_of(' ', line.find(' '));
    const size_t open_paren = line.find('(', name_at);
    if (name_at == std::string::npos || open_paren == std::string::npos) return call;
    call.name = line.substr(name_at, open_paren - name_at);
    const size_t quote = line.find('"', open_paren), end_quote = line.find('"', quote + 1);
    if (quote == std::string::npos || end_quote == std::string::npos) return call;
    call.path = line.substr(quote + 1, end_quote - quote - 1);
    const size_t flags_at = end_quote + 3;  // past '", '
    call.flags = line.substr(flags_at, line.find_first_of(",)", flags_at) - flags_at);
    return call;
}

bool opens_opengl(const std::vector<std::string>& trace) {
    for (const std::string& line : trace)
        if (parse(line).path.find("/libGL.so") != std::string::npos && line.find("= -1") == std::string::npos) return true;
    return false;
}

// The game under strace on its own X server, with HOME and the working directory in dir, driven by `play`
// and then ended with Escape; returns the trace's lines.
std::vector<std::string> traced_game(const std::string& dir, const std::vector<std::string>& extra_env,
                                     const std::function<void(const Server&, Window)>& play) {
    Server server;
    EXPECT_TRUE(open_server(server));
    const std::string logs = temp_dir("strace-log"), trace = logs + "/trace";
    const std::string display = "DISPLAY=" + server.x.display, home = "HOME=" + dir;
    // LeakSanitizer cannot work under ptrace; in a sanitizer build the leak check is left to the other tests.
    std::vector<std::string> env{display, home, "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"};
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (chdir(dir.c_str()) != 0) _exit(127);
        const std::string out = logs + "/stdout", err = logs + "/stderr";
        freopen(out.c_str(), "w", stdout);
        freopen(err.c_str(), "w", stderr);
        char* const argv[] = {const_cast<char*>("strace"), const_cast<char*>("-f"), const_cast<char*>("-qq"),
                              const_cast<char*>("-o"), const_cast<char*>(trace.c_str()), const_cast<char*>("-e"),
                              const_cast<char*>(traced), const_cast<char*>(VELTO_BINARY), nullptr};
        execve(STRACE, argv, envp.data());
        _exit(127);
    }
    bool drawn = false;
    const Window window = find_drawn_window(server.display, "Game", 30000, &drawn);
    EXPECT_TRUE(drawn) << read_file(logs + "/stderr");
    if (window != 0) {
        EXPECT_EQ(xdotool(server.x, {"windowfocus", "--sync", std::to_string(window)}), 0);
        play(server, window);
        EXPECT_EQ(xdotool(server.x, {"key", "Escape"}), 0);
    }
    const int status = wait_exit(pid, 20000);
    if (status == -1) stop(pid);
    EXPECT_TRUE(exited_with(status, 0)) << describe(status);
    std::vector<std::string> lines;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    close_server(server);
    fs::remove_all(logs);
    return lines;
}

TEST(Strace, OpensOnlyItsDataAndLibrariesAndWritesNothing) {
    const std::string dir = temp_dir("strace");
    const std::vector<std::string> trace = traced_game(dir, {}, [](const Server& server, Window window) {
        // A game with a swap, an earthquake, a pause, the volume keys and the pointer.
        EXPECT_EQ(xdotool(server.x, {"key", "s", "space", "e", "p", "p", "minus", "equal", "m"}), 0);
        EXPECT_EQ(xdotool(server.x, {"mousemove", "--window", std::to_string(window), "60", "300", "click", "1"}), 0);
        sleep_ms(500);
    });
    int opens = 0;
    for (const std::string& line : trace) {
        const Call call = parse(line);
        if (call.name.empty()) continue;
        if (call.name == "open" || call.name == "openat" || call.name == "openat2") {
            opens += 1;
            EXPECT_TRUE(allowed(call.path, dir)) << "opens " << call.path;
            for (const char* writing : {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND"})
                EXPECT_EQ(call.flags.find(writing), std::string::npos) << line;
        } else {
            ADD_FAILURE() << "changes the file system: " << line;
        }
    }
    EXPECT_GT(opens, 16) << "the trace holds the game's own files at least";
    EXPECT_FALSE(opens_opengl(trace));
    // Nothing was left in the working directory or the home directory.
    EXPECT_TRUE(fs::is_empty(dir));
    fs::remove_all(dir);
}

// The game chooses SDL 2's software drawing only where the player has not chosen: either setting of the player's
// brings OpenGL back.
TEST(Strace, ThePlayersOwnChoiceOfDrawingWins) {
    if (!sdl_over_sdl2()) GTEST_SKIP() << "SDL 1.2 itself has no such settings";
    for (const char* choice : {"SDL_RENDER_DRIVER=opengl", "SDL_FRAMEBUFFER_ACCELERATION=1"}) {
        SCOPED_TRACE(choice);
        const std::string dir = temp_dir("strace");
        const std::vector<std::string> trace = traced_game(dir, {choice}, [](const Server&, Window) {});
        EXPECT_TRUE(opens_opengl(trace)) << choice;
        fs::remove_all(dir);
    }
}

}  // namespace
