// The real game on real Wayland compositors, as a GNOME, KDE or weston player
// gets it: weston (which offers the fifo protocol that makes SDL 3 take the
// compositor itself) with and without Xwayland, and sway for the
// compositor's close. weston has no virtual keyboard, so it runs as a window
// of a headless sway, whose seat has one: keys from wl_keys go into sway,
// which hands them to weston's window, and weston to the game. grim takes
// sway's output, weston's picture and the game's window inside it.
//   The title frame equals the one the game shows on X11 (Xvfb), pixel for
// pixel; keys play; Escape and the compositor's close end it with status 0;
// the compositor killed ends it with status 1 and one line on stderr; a
// normal session prints nothing and writes no file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "session.h"

namespace fs = std::filesystem;

namespace {

constexpr int GAME_WIDTH = 195, GAME_HEIGHT = 515;

struct Spawned { pid_t pid = -1; int to = -1; int from = -1; };

// Starts a program in a process group of its own (so that what it starts goes with it), with exactly this
// environment; its standard output and error go to the log unless `piped`, when the test writes to its input
// and reads its output.
Spawned spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& log,
              bool piped = false) {
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if (piped && (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        setpgid(0, 0);
        const int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (piped) {
            dup2(in[0], 0);
            dup2(out[1], 1);
        } else {
            dup2(open("/dev/null", O_RDONLY | O_CLOEXEC), 0);
            dup2(log_fd, 1);
        }
        dup2(log_fd, 2);
        std::vector<char*> argv, envp;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    Spawned spawned{pid, -1, -1};
    if (piped) {
        close(in[0]);
        close(out[1]);
        spawned.to = in[1];
        spawned.from = out[0];
    }
    return spawned;
}

// The program and all it started: killed and reaped.
void end(Spawned& spawned) {
    if (spawned.pid > 0) {
        kill(-spawned.pid, SIGKILL);
        stop(spawned.pid);
    }
    if (spawned.to >= 0) close(spawned.to);
    if (spawned.from >= 0) close(spawned.from);
    spawned = Spawned{};
}

std::string unique_dir(const std::string& name) {
    static int made = 0;
    return temp_dir(name + std::to_string(++made));
}

// The first entry of the directory whose name starts so and that is a socket, empty when none is.
std::string socket_named(const std::string& dir, const std::string& start) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(start, 0) == 0 && entry.is_socket(error)) return name;
    }
    return "";
}

// A headless sway with a keyboard of the test's on its seat, and, inside it, weston when asked for. The game
// is to connect to `game_socket` (weston's, or sway's when there is no weston); `x_display` is the display of
// the compositor's Xwayland when it runs one.
struct Desktop {
    std::string runtime, log_dir, sway_socket, sway_ipc, game_socket, x_display;
    Spawned sway, weston, keys;
};

std::vector<std::string> base_env(const Desktop& d) {
    return {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + d.runtime, "XDG_RUNTIME_DIR=" + d.runtime, "LANG=C.UTF-8"};
}

// Presses and releases the key (an X keysym name) on sway's seat, or with "move X Y" puts the pointer there;
// true once the compositor has had it.
bool press(Desktop& d, const std::string& name) {
    const std::string line = name + "\n";
    if (write(d.keys.to, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return false;
    std::string reply;
    pollfd readable{d.keys.from, POLLIN, 0};
    char c;
    while (poll(&readable, 1, 30000) == 1 && read(d.keys.from, &c, 1) == 1 && c != '\n') reply += c;
    return reply == "sent";
}

enum class Shell { weston, sway };

// swaymsg with these arguments; its exit status, -1 when it has not ended within 30 s.
int swaymsg(const Desktop& d, const std::vector<std::string>& args) {
    std::vector<std::string> env = base_env(d);
    env.push_back("SWAYSOCK=" + d.sway_ipc);
    std::vector<std::string> argv{SWAYMSG};
    argv.insert(argv.end(), args.begin(), args.end());
    Spawned spawned = spawn(argv, env, d.log_dir + "/swaymsg.log");
    const int status = wait_exit(spawned.pid, 30000);
    end(spawned);
    return status == -1 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void open_desktop(Desktop& d, Shell shell, bool xwayland) {
    // Where X servers put their sockets, Xwayland too: made by the first one, for everyone.
    if (xwayland && !fs::exists("/tmp/.X11-unix")) {
        fs::create_directories("/tmp/.X11-unix");
        fs::permissions("/tmp/.X11-unix", fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
    }
    d.runtime = unique_dir("wl-runtime");
    d.log_dir = unique_dir("wl-logs");
    fs::permissions(d.runtime, fs::perms::owner_all, fs::perm_options::replace);
    const std::string config = d.log_dir + "/sway.conf";
    std::ofstream(config) << "output HEADLESS-1 resolution 1280x1024\n"
                          << "xwayland " << (xwayland && shell == Shell::sway ? "enable" : "disable") << "\n"
                          << "default_border none\n";
    std::vector<std::string> env = base_env(d);
    for (const char* entry : {"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"})
        env.push_back(entry);
    d.sway = spawn({SWAY, "-c", config}, env, d.log_dir + "/sway.log");
    ASSERT_TRUE(wait_until([&] { return !socket_named(d.runtime, "wayland-").empty() &&
                                        !socket_named(d.runtime, "sway-ipc.").empty(); }, 60000))
        << read_file(d.log_dir + "/sway.log");
    d.sway_socket = socket_named(d.runtime, "wayland-");
    d.sway_ipc = d.runtime + "/" + socket_named(d.runtime, "sway-ipc.");
    d.game_socket = d.sway_socket;

    std::vector<std::string> keys_env = base_env(d);
    keys_env.push_back("WAYLAND_DISPLAY=" + d.sway_socket);
    d.keys = spawn({WL_KEYS}, keys_env, d.log_dir + "/keys.log", true);
    ASSERT_GT(d.keys.pid, 0);

    if (shell == Shell::weston) {
        std::vector<std::string> weston_env = base_env(d);
        weston_env.push_back("WAYLAND_DISPLAY=" + d.sway_socket);
        std::vector<std::string> args{WESTON, "--backend=wayland", "--renderer=pixman", "--width=1280", "--height=1024",
                                      "--socket=velto-weston", "--log=" + d.log_dir + "/weston.log"};
        if (xwayland) args.push_back("--xwayland");
        d.weston = spawn(args, weston_env, d.log_dir + "/weston.out");
        ASSERT_TRUE(wait_until([&] { return !socket_named(d.runtime, "velto-weston").empty(); }, 60000))
            << read_file(d.log_dir + "/weston.log");
        d.game_socket = "velto-weston";
    }
    // The pointer waits on weston's panel, out of every window's way, as the X11 tests park it in a corner:
    // the game follows the pointer, and the title frame to compare is the one with the cursor where it starts.
    ASSERT_TRUE(press(d, "move 20 45")) << read_file(d.log_dir + "/keys.log");
    if (xwayland && shell == Shell::weston) {
        // weston starts its X server when the first X client comes, and says where it listens.
        const std::string log = d.log_dir + "/weston.log", said = "xserver listening on display ";
        ASSERT_TRUE(wait_until([&] { return read_file(log).find(said) != std::string::npos; }, 60000)) << read_file(log);
        const std::string text = read_file(log);
        const size_t at = text.find(said) + said.size();
        d.x_display = text.substr(at, text.find_first_not_of(":0123456789", at) - at);
    }
    if (xwayland && shell == Shell::sway) {
        // sway gives the programs it starts the display of its X server.
        const std::string said = d.log_dir + "/display";
        ASSERT_EQ(swaymsg(d, {"exec", "printenv DISPLAY > " + said}), 0);
        ASSERT_TRUE(wait_until([&] { return read_file(said).find('\n') != std::string::npos; }, 60000));
        d.x_display = read_file(said).substr(0, read_file(said).find('\n'));
    }
    if (xwayland) {
        // The X server's pointer starts in its middle, where the game's window may come: parked in the far
        // corner, as the X11 tests park it.
        ASSERT_EQ(xdotool(Xserver{-1, d.x_display}, {"mousemove", "5000", "5000"}), 0);
    }
}

void close_desktop(Desktop& d) {
    end(d.keys);
    end(d.weston);
    end(d.sway);
    if (!d.runtime.empty()) fs::remove_all(d.runtime);
    if (!d.log_dir.empty()) fs::remove_all(d.log_dir);
    d = Desktop{};
}

// sway's whole output as 0xRRGGBB, row by row; empty when grim could not take it.
std::vector<uint32_t> screenshot(const Desktop& d, int* width, int* height) {
    const std::string path = d.log_dir + "/shot.ppm";
    std::vector<std::string> env = base_env(d);
    env.push_back("WAYLAND_DISPLAY=" + d.sway_socket);
    Spawned grim = spawn({GRIM, "-t", "ppm", path}, env, d.log_dir + "/grim.log");
    const int status = wait_exit(grim.pid, 30000);
    if (status == -1) end(grim);
    if (status != 0) return {};
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    in >> magic >> *width >> *height >> maximum;
    in.get();
    if (magic != "P6" || maximum != 255 || *width <= 0 || *height <= 0) return {};
    std::vector<unsigned char> bytes(static_cast<size_t>(*width) * static_cast<size_t>(*height) * 3);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in) return {};
    std::vector<uint32_t> pixels(bytes.size() / 3);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint32_t(bytes[3 * i]) << 16 | uint32_t(bytes[3 * i + 1]) << 8 | bytes[3 * i + 2];
    return pixels;
}

struct Place { int x = -1, y = -1; };

// Where the screenshot shows exactly this frame of the game's size; {-1, -1} where it shows it nowhere.
Place find_frame(const std::vector<uint32_t>& shot, int width, int height, const std::vector<uint32_t>& frame) {
    auto at = [&](int x, int y, int i, int j) {
        return shot[static_cast<size_t>((y + j) * width + x + i)] == frame[static_cast<size_t>(j * GAME_WIDTH + i)];
    };
    for (int y = 0; y + GAME_HEIGHT <= height; ++y) {
        for (int x = 0; x + GAME_WIDTH <= width; ++x) {
            // A few pixels across the frame first, so that most places are ruled out at once.
            bool same = true;
            for (int probe = 1; probe < 16 && same; ++probe) same = at(x, y, probe * 12, probe * 32);
            for (int j = 0; j < GAME_HEIGHT && same; ++j)
                for (int i = 0; i < GAME_WIDTH && same; ++i)
                    same = at(x, y, i, j);
            if (same) return {x, y};
        }
    }
    return {};
}

// The title screen as the game shows it on X11: its window under Xvfb, once two looks a moment apart agree.
const std::vector<uint32_t>& x11_title() {
    static std::vector<uint32_t> title;
    if (!title.empty()) return title;
    Session s;
    open_session(s, "wl-x11", VELTO_BINARY, {"SDL_AUDIODRIVER=dummy"});
    if (s.window != 0) {
        std::vector<uint32_t> before = grab(s);
        wait_until([&] {
            sleep_ms(200);
            std::vector<uint32_t> now = grab(s);
            const bool settled = now == before;
            before = now;
            return settled;
        }, 30000);
        if (before.size() == static_cast<size_t>(GAME_WIDTH * GAME_HEIGHT)) title = before;
    }
    close_session(s);
    return title;
}

// The game's environment on the desktop: the compositor's socket, and DISPLAY when it runs Xwayland, as a
// desktop session gives them; audio that needs no device.
std::vector<std::string> game_env(const Desktop& d, const std::string& home) {
    std::vector<std::string> env = base_env(d);
    env[1] = "HOME=" + home;
    env.push_back("WAYLAND_DISPLAY=" + d.game_socket);
    if (!d.x_display.empty()) env.push_back("DISPLAY=" + d.x_display);
    env.push_back("SDL_AUDIODRIVER=dummy");
    env.push_back("LD_PRELOAD=" FIXED_TIME_SHIM);
    // This machine has no graphics device: Mesa, which the game's drawing goes through on Wayland, says so on
    // stderr unless told to draw in software straight away, as it ends up doing. A player's desktop has one.
    env.push_back("LIBGL_ALWAYS_SOFTWARE=1");
    return env;
}

// Whether the process has ended (it is left to be reaped).
bool ended(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid;
}

// Waits until the output shows the game's title frame, the X11 one; returns where, {-1, -1} if it never does
// or the game has ended first.
Place wait_for_title(const Desktop& d, pid_t game) {
    Place place;
    wait_until([&] {
        if (ended(game)) return true;
        int width = 0, height = 0;
        const std::vector<uint32_t> shot = screenshot(d, &width, &height);
        if (!shot.empty()) place = find_frame(shot, width, height, x11_title());
        return place.x >= 0;
    }, 60000);
    return place;
}

bool shows_title_at(const Desktop& d, Place place) {
    int width = 0, height = 0;
    const std::vector<uint32_t> shot = screenshot(d, &width, &height);
    if (shot.empty()) return false;
    for (int j = 0; j < GAME_HEIGHT; ++j)
        for (int i = 0; i < GAME_WIDTH; ++i)
            if (shot[static_cast<size_t>((place.y + j) * width + place.x + i)] !=
                x11_title()[static_cast<size_t>(j * GAME_WIDTH + i)])
                return false;
    return true;
}

// How many messages the text holds: its lines, less those that go on with the line before (indented, as
// Xlib's figures after its report of a lost server are).
int messages(const std::string& text) {
    int count = 0;
    for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
        if (text[at] != ' ' && text[at] != '\t') ++count;
        if (text.find('\n', at) == std::string::npos) break;
    }
    return count;
}

struct Stack { const char* name; Shell shell; bool xwayland; };

std::string stack_name(const testing::TestParamInfo<Stack>& info) { return info.param.name; }
void PrintTo(const Stack& stack, std::ostream* out) { *out << stack.name; }

const Stack weston_stacks[] = {{"weston", Shell::weston, false}, {"weston_xwayland", Shell::weston, true}};
const Stack sway_stacks[] = {{"sway", Shell::sway, false}, {"sway_xwayland", Shell::sway, true}};

struct OnWayland : testing::TestWithParam<Stack> {
    Desktop d;
    GameRun run;
    std::string home, out;
    void SetUp() override {
        ASSERT_FALSE(x11_title().empty()) << "no title frame from the game on X11";
        open_desktop(d, GetParam().shell, GetParam().xwayland);
    }
    void TearDown() override {
        if (run.pid > 0) stop(run.pid);
        close_desktop(d);
        if (!home.empty()) fs::remove_all(home);
        if (!out.empty()) fs::remove_all(out);
    }
    // The game started on the desktop and showing its title; where.
    Place start() {
        home = unique_dir("wl-home");
        out = unique_dir("wl-out");
        // Once more, now that weston's window is surely up: a motion it hands on to its own pointer.
        EXPECT_TRUE(press(d, "move 22 47"));
        run = start_game(VELTO_BINARY, game_env(d, home), out);
        const Place place = wait_for_title(d, run.pid);
        EXPECT_GE(place.x, 0) << "the output never showed the X11 title frame; stderr: " << read_file(run.err_path);
        return place;
    }
    int wait_end() {
        const int status = wait_exit(run.pid, 20000);
        if (status != -1) run.pid = -1;
        return status;
    }
};

using OnWeston = OnWayland;
using OnSway = OnWayland;

TEST_P(OnWeston, ShowsTheX11FramePlaysAndEndsWithEscape) {
    const Place place = start();
    ASSERT_GE(place.x, 0);
    // S starts a game: the title goes. Escape ends it.
    ASSERT_TRUE(press(d, "s"));
    EXPECT_TRUE(wait_until([&] { return !shows_title_at(d, place); }, 30000)) << "S did not reach the game";
    ASSERT_TRUE(press(d, "Escape"));
    const int status = wait_end();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_file(run.out_path), "");
    EXPECT_EQ(read_file(run.err_path), "");
}

// Killed or asked to stop, the compositor takes the game's display with it: the game ends with status 1 and a
// line saying so, never silently, by a signal or not at all.
TEST_P(OnWeston, EndsWithStatusOneWhenTheCompositorGoes) {
    for (const int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        if (d.weston.pid < 0) open_desktop(d, GetParam().shell, GetParam().xwayland);
        ASSERT_GE(start().x, 0);
        const auto killed = std::chrono::steady_clock::now();
        kill(d.weston.pid, signal);
        const int status = wait_end();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - killed);
        std::printf("%s, %s: the game ended %lld ms after the compositor's signal\n", GetParam().name, strsignal(signal),
                    static_cast<long long>(took.count()));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_EQ(messages(read_file(run.err_path)), 1) << "stderr: " << read_file(run.err_path);
        EXPECT_EQ(read_file(run.out_path), "");
        close_desktop(d);
        fs::remove_all(home);
        fs::remove_all(out);
    }
}

// What the game does to the file system while it is played, seen with strace: no file opened for writing,
// created, changed or removed, in the home directory, the working directory or anywhere.
TEST_P(OnWeston, WritesNoFile) {
    home = unique_dir("wl-home");
    EXPECT_TRUE(press(d, "move 22 47"));
    const std::string trace = d.log_dir + "/trace";
    std::vector<std::string> args{STRACE, "-f", "-qq", "-o", trace, "-e",
                                  "open,openat,openat2,creat,truncate,ftruncate,mkdir,mkdirat,rename,renameat,renameat2,"
                                  "unlink,unlinkat,link,linkat,symlink,symlinkat,chmod,fchmod,fchmodat,chown,fchown,"
                                  "fchownat,mknod,mknodat",
                                  "/bin/sh", "-c", "cd \"$0\" && exec \"$1\"", home, VELTO_BINARY};
    Spawned game = spawn(args, game_env(d, home), d.log_dir + "/game.err");
    EXPECT_GE(wait_for_title(d, game.pid).x, 0) << read_file(d.log_dir + "/game.err");
    for (const char* key : {"s", "space", "e", "p", "p", "minus", "equal", "m", "Escape"}) EXPECT_TRUE(press(d, key));
    const int status = wait_exit(game.pid, 20000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << read_file(d.log_dir + "/game.err");
    end(game);
    std::ifstream in(trace);
    int opens = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.find("velto-e2e-wl-home") == std::string::npos && line.find(VELTO_BINARY) != std::string::npos) continue;
        const bool open_call = line.find(" open") != std::string::npos;
        if (open_call) opens += 1;
        // Memory the libraries size (shared pixel buffers, the keymap) is no file: ftruncate of a descriptor.
        if (line.find("ftruncate(") != std::string::npos) continue;
        if (open_call) {
            // Devices are no files: Mesa opens its buffer device read and write where there is one.
            if (line.find("\"/dev/") != std::string::npos && line.find("\"/dev/shm") == std::string::npos) continue;
            for (const char* writing : {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND"})
                EXPECT_EQ(line.find(writing), std::string::npos) << line;
        } else {
            ADD_FAILURE() << "changes the file system: " << line;
        }
    }
    EXPECT_GT(opens, 16) << "the trace holds the game's own files at least";
    EXPECT_TRUE(fs::is_empty(home)) << "the game left files in its home and working directory";
}

INSTANTIATE_TEST_SUITE_P(Wayland, OnWeston, testing::ValuesIn(weston_stacks), stack_name);

// The compositor's close (sway's kill: xdg_toplevel's close on Wayland, WM_DELETE_WINDOW through Xwayland)
// is the window's close button: status 0, nothing printed.
TEST_P(OnSway, EndsWithStatusZeroOnTheCompositorsClose) {
    ASSERT_GE(start().x, 0);
    EXPECT_EQ(swaymsg(d, {"kill"}), 0) << read_file(d.log_dir + "/swaymsg.log");
    const int status = wait_end();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_file(run.out_path), "");
    EXPECT_EQ(read_file(run.err_path), "");
}

INSTANTIATE_TEST_SUITE_P(Wayland, OnSway, testing::ValuesIn(sway_stacks), stack_name);

}  // namespace
