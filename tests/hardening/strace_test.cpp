// What the real game touches on disk, seen with strace while it is played: it
// opens only its own data directory, the system libraries and the files those
// libraries read for themselves, every one of them read-only, and it creates,
// changes or removes nothing. It draws in software, not through OpenGL, whose
// driver (Mesa) would write a shader cache, unless the player asks for it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "hardening.h"
#include "xwin.h"

namespace fs = std::filesystem;

namespace {

const char* const traced = "open,openat,openat2,creat,truncate,ftruncate,mkdir,mkdirat,rename,renameat,renameat2,"
                           "unlink,unlinkat,link,linkat,symlink,symlinkat,chmod,fchmod,fchmodat,chown,fchown,"
                           "fchownat,mknod,mknodat,memfd_create";

// The pointer's theme, which libXcursor looks for by name where the player's and the system's cursor themes
// live: <dir>/<theme>/index.theme and <dir>/<theme>/cursors/<cursor>.
bool cursor_theme_file(const std::string& path, const std::string& home) {
    for (const std::string& dir : {home + "/.local/share/icons/", home + "/.icons/", std::string("/usr/share/icons/"),
                                   std::string("/usr/share/pixmaps/"), std::string("/usr/X11R6/lib/X11/icons/")}) {
        if (path.rfind(dir, 0) != 0) continue;
        const std::string in_dir = path.substr(dir.size());
        const size_t slash = in_dir.find('/');
        if (slash == 0 || slash == std::string::npos) return false;
        const std::string file = in_dir.substr(slash + 1);
        return file == "index.theme" ||
               (file.rfind("cursors/", 0) == 0 && file.size() > 8 && file.find('/', 8) == std::string::npos);
    }
    return false;
}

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
    if (cursor_theme_file(path, home)) return true;
    // Over SDL 2: its SDL_Init connects to the D-Bus session bus, and libdbus, given no bus address,
    // reads the machine's id to look for the bus on the X display.
    if (sdl_over_sdl2() && (path == "/etc/machine-id" || path == "/var/lib/dbus/machine-id")) return true;
    // Over SDL 3 sdl12-compat makes its window for OpenGL, and SDL 3 starts Mesa to look at it, which reads its
    // configuration: the system's and the player's drirc.
    if (sdl_over_sdl3() && (path.rfind("/usr/share/drirc.d", 0) == 0 || path == "/etc/drirc" || path == home + "/.drirc"))
        return true;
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

// Over SDL 3 (sdl12-compat's window is made for OpenGL, so OpenGL's library is loaded whatever draws), SDL 3 says
// which renderers it made; SDL_LOGGING asks it to.
const char* const renderer_log = "SDL_LOGGING=render=info";

struct Traced { std::vector<std::string> lines; std::string err; };

// Whether the game drew through OpenGL: it loaded OpenGL's library, or over SDL 3 made an OpenGL renderer.
bool draws_with_opengl(const Traced& traced) {
    if (sdl_over_sdl3()) return traced.err.find("Created renderer: opengl") != std::string::npos;
    for (const std::string& line : traced.lines)
        if (parse(line).path.find("/libGL.so") != std::string::npos && line.find("= -1") == std::string::npos) return true;
    return false;
}

// The game under strace on its own X server, with HOME and the working directory in dir, driven by `play`
// and then ended with Escape; returns the trace's lines and the game's standard error.
Traced traced_game(const std::string& dir, const std::vector<std::string>& extra_env,
                   const std::function<void(const Server&, Window)>& play) {
    Server server;
    EXPECT_TRUE(open_server(server));
    const std::string logs = temp_dir("strace-log"), trace = logs + "/trace";
    const std::string display = "DISPLAY=" + server.x.display, home = "HOME=" + dir;
    // LeakSanitizer cannot work under ptrace; in a sanitizer build the leak check is left to the other tests.
    std::vector<std::string> env{display, home, "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0", renderer_log};
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    env = in_session(env);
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
    Traced traced{{}, read_file(logs + "/stderr")};
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) traced.lines.push_back(line);
    close_server(server);
    fs::remove_all(logs);
    return traced;
}

// Over SDL 3 Mesa's software driver also opens the kernel's udmabuf device read and write, to share its pictures
// with the X server: a device, not a file, and absent on most machines. Only that, only there.
bool mesa_device(const Call& call) { return sdl_over_sdl3() && call.path == "/dev/udmabuf"; }

// And it takes its memory as an anonymous file in memory ("allocation fd"), which it sizes with ftruncate: nothing
// on disk. Those calls of that process on that descriptor, only there. Returns whether the line is one of them;
// `memory` holds "<pid> <fd>" of every such file so far.
bool mesa_memory(const std::string& line, const Call& call, std::set<std::string>& memory) {
    if (!sdl_over_sdl3()) return false;
    const std::string pid = line.substr(0, line.find(' '));
    const size_t result = line.rfind("= ");
    if (call.name == "memfd_create" && call.path == "allocation fd" && result != std::string::npos) {
        memory.insert(pid + " " + line.substr(result + 2));
        return true;
    }
    if (call.name != "ftruncate") return false;
    const size_t open_paren = line.find('(');
    return memory.count(pid + " " + line.substr(open_paren + 1, line.find(',', open_paren) - open_paren - 1)) == 1;
}

TEST(Strace, OpensOnlyItsDataAndLibrariesAndWritesNothing) {
    const std::string dir = temp_dir("strace");
    const Traced traced = traced_game(dir, {}, [](const Server& server, Window window) {
        // A game with a swap, an earthquake, a pause, the volume keys and the pointer.
        EXPECT_EQ(xdotool(server.x, {"key", "s", "space", "e", "p", "p", "minus", "equal", "m"}), 0);
        EXPECT_EQ(xdotool(server.x, {"mousemove", "--window", std::to_string(window), "60", "300", "click", "1"}), 0);
        sleep_ms(500);
    });
    int opens = 0;
    std::set<std::string> memory;
    for (const std::string& line : traced.lines) {
        const Call call = parse(line);
        if (call.name.empty() || mesa_memory(line, call, memory)) continue;
        if (call.name == "open" || call.name == "openat" || call.name == "openat2") {
            opens += 1;
            if (mesa_device(call)) continue;
            EXPECT_TRUE(allowed(call.path, dir)) << "opens " << call.path;
            for (const char* writing : {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND"})
                EXPECT_EQ(call.flags.find(writing), std::string::npos) << line;
        } else {
            ADD_FAILURE() << "changes the file system: " << line;
        }
    }
    EXPECT_GT(opens, 16) << "the trace holds the game's own files at least";
    EXPECT_FALSE(draws_with_opengl(traced)) << traced.err;
    if (sdl_over_sdl3()) {
        EXPECT_NE(traced.err.find("Created renderer: software"), std::string::npos) << traced.err;
    }
    // Nothing was left in the working directory or the home directory.
    EXPECT_TRUE(fs::is_empty(dir));
    fs::remove_all(dir);
}

// The game chooses software drawing and no shader cache only where the player has not chosen: either drawing
// setting of the player's brings OpenGL back, and the player's own cache setting lets Mesa write its cache.
TEST(Strace, ThePlayersOwnChoiceOfDrawingWins) {
    if (!sdl_over_sdl2()) GTEST_SKIP() << "SDL 1.2 itself has no such settings";
    for (const char* choice : {"SDL_RENDER_DRIVER=opengl", "SDL_FRAMEBUFFER_ACCELERATION=1"}) {
        SCOPED_TRACE(choice);
        const std::string dir = temp_dir("strace");
        const Traced traced = traced_game(dir, {choice}, [](const Server&, Window) {});
        EXPECT_TRUE(draws_with_opengl(traced)) << traced.err;
        fs::remove_all(dir);
    }
    const std::string dir = temp_dir("strace");
    const Traced traced = traced_game(dir, {"SDL_RENDER_DRIVER=opengl", "MESA_SHADER_CACHE_DISABLE=false"},
                                      [](const Server&, Window) {});
    EXPECT_TRUE(draws_with_opengl(traced)) << traced.err;
    EXPECT_TRUE(fs::is_directory(dir + "/.cache") && !fs::is_empty(dir + "/.cache")) << "Mesa wrote no cache";
    fs::remove_all(dir);
}

}  // namespace
