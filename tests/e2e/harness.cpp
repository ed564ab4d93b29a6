// Process handling for the end-to-end tests.
#include "harness.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

// In the child after fork: dies with the test, so nothing outlives a crashed test.
static void die_with_parent() { prctl(PR_SET_PDEATHSIG, SIGKILL); }

// The pointers lead into the strings of args, which must stay alive and unchanged until the exec
// call. The null pointer marks the end of the list, as exec requires.
static std::vector<char*> argv_of(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Xvfb picks a free display itself and writes its number to the pipe, so "99\n" becomes ":99". On
// failure the pid is -1 and the display empty.
Xserver start_xvfb(const std::vector<std::string>& extra_args) {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    const pid_t pid = fork();
    if (pid == 0) {
        die_with_parent();
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<std::string> args{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                      "1024x768x24", "-nolisten", "tcp", "-noreset"};
        args.insert(args.end(), extra_args.begin(), extra_args.end());
        execvp("Xvfb", argv_of(args).data());
        _exit(127);
    }
    // With the parent's copy of the write end open, the read would never see end of file if Xvfb
    // died, and the loop would wait out its timeout.
    close(fds[1]);
    std::string number;
    pollfd readable{fds[0], POLLIN, 0};
    char c;
    // A busy machine can take many seconds to start a server: a minute at most.
    while (poll(&readable, 1, 60000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        stop(pid);
        return Xserver{-1, ""};
    }
    return Xserver{pid, ":" + number};
}

const std::string& runtime_dir() {
    static const std::string dir = temp_dir("runtime");
    // Registered once the name is made, so that it is removed before the name itself goes.
    static const bool private_and_removed = [] {
        // Replacing the permissions gives exactly 0700, whatever the umask left.
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
        // The forked children leave through exec or _exit, neither of which runs this handler, so
        // they can't delete the directory under the parent.
        return std::atexit([] { std::filesystem::remove_all(dir); }) == 0;
    }();
    (void)private_and_removed;
    return dir;
}

// An entry counts only if it begins with the name and its equals sign; the environment then comes
// back unchanged.
std::vector<std::string> in_session(std::vector<std::string> env) {
    for (const std::string& entry : env)
        if (entry.rfind("XDG_RUNTIME_DIR=", 0) == 0) return env;
    env.push_back("XDG_RUNTIME_DIR=" + runtime_dir());
    return env;
}

GameRun start_game(const std::string& binary, const std::vector<std::string>& given_env, const std::string& dir) {
    // Done before the fork, so that the runtime directory is made, and its removal registered, in
    // the test process and not in the child.
    const std::vector<std::string> env = in_session(given_env);
    GameRun run{-1, dir + "/stdout", dir + "/stderr"};
    run.pid = fork();
    if (run.pid == 0) {
        die_with_parent();
        // The output paths are opened after this, so dir has to be absolute, and so does the
        // binary's path.
        if (chdir(dir.c_str()) != 0) _exit(127);
        dup2(open(run.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        dup2(open(run.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        const std::vector<std::string> args{binary};
        execve(binary.c_str(), argv_of(args).data(), argv_of(env).data());
        _exit(127);
    }
    return run;
}

// A returned status means the process has been reaped, so its pid must not be used again. Time is
// counted in sleeps of 10 ms, not read from a clock.
int wait_exit(pid_t pid, int timeout_ms) {
    int status = 0;
    for (int waited = 0; waited <= timeout_ms; waited += 10) {
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        sleep_ms(10);
    }
    return -1;
}

void stop(pid_t pid) {
    // kill treats 0 and -1 as groups of processes, so a pid that was never set must not reach it.
    if (pid <= 0) return;
    int status;
    if (waitpid(pid, &status, WNOHANG) != 0) return;  // already reaped, or gone
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

// A file that can't be opened reads as an empty string, the same as an empty file.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int xdotool(const Xserver& server, const std::vector<std::string>& args) { return xdotool(server, args, 30000); }

int xdotool(const Xserver& server, const std::vector<std::string>& args, int timeout_ms) {
    const pid_t pid = fork();
    if (pid == 0) {
        die_with_parent();
        setenv("DISPLAY", server.display.c_str(), 1);
        std::vector<std::string> command{"xdotool"};
        command.insert(command.end(), args.begin(), args.end());
        execvp("xdotool", argv_of(command).data());
        _exit(127);
    }
    const int status = wait_exit(pid, timeout_ms);
    if (status == -1) stop(pid);
    // A timeout leaves status at -1, which WIFEXITED rejects, so it gives -1 just as a death by
    // signal does. If xdotool can't be run, the result is 127.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The condition is tested before the first sleep, so even a timeout of 0 tests it once. Its own
// running time isn't counted, so slow conditions stretch the wait.
bool wait_until(const std::function<bool()>& condition, int timeout_ms) {
    for (int waited = 0; waited <= timeout_ms; waited += 20) {
        if (condition()) return true;
        sleep_ms(20);
    }
    return false;
}

void sleep_ms(int ms) {
    // Nanoseconds must stay below one second: 1500 ms becomes 1 s and 500,000,000 ns.
    const timespec pause{ms / 1000, (ms % 1000) * 1000L * 1000L};
    nanosleep(&pause, nullptr);
}

// The pid keeps test processes running side by side apart. Within one process, using a name again
// empties the earlier directory.
std::string temp_dir(const std::string& name) {
    const char* base = std::getenv("TMPDIR");
    std::string dir = std::string(base != nullptr ? base : "/tmp") + "/velto-e2e-" + name + "-" + std::to_string(getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

bool sdl_over_sdl2() { return SDL_Linked_Version()->patch >= 50; }

bool sdl_over_sdl3() {
    if (!sdl_over_sdl2()) return false;
    // RTLD_NOLOAD gives a handle only if the library is already loaded, so asking doesn't load it.
    // The handle still counts as a reference, which dlclose gives back.
    void* sdl3 = dlopen("libSDL3.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (sdl3 != nullptr) dlclose(sdl3);
    return sdl3 != nullptr;
}

std::string message_mismatch(const std::string& text, const std::string& words) {
    if (text.rfind(words, 0) != 0) return "not the game's words \"" + words + "\": \"" + text + "\"";
    const std::string library = text.substr(words.size());
    // After the words, "x\n" passes: size 2, with its first newline at 1. A lone newline, a
    // missing one or a second line is refused.
    if (library.size() < 2 || library.find('\n') != library.size() - 1)
        return "the library's reason is not one line of its own: \"" + text + "\"";
    return "";
}

// None of the three openings begins another, so a line is kept at most once.
std::string game_lines(const std::string& text) {
    std::istringstream lines(text);
    std::string line, kept;
    while (std::getline(lines, line))
        for (const char* words : {"Can't ", "Error loading wav: ", "No audio: "})
            if (line.rfind(words, 0) == 0) kept += line + "\n";
    return kept;
}
