// Running the real game for end-to-end tests: a private Xvfb per test, the
// game with an environment of the test's choosing, xdotool, and waiting for
// conditions with a deadline. Everything started here is killed at the end.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct Xserver { pid_t pid; std::string display; };
struct GameRun { pid_t pid; std::string out_path; std::string err_path; };

// A fresh Xvfb on a free display, 1024x768x24, never resetting, with these arguments besides.
Xserver start_xvfb(const std::vector<std::string>& extra_args = {});
// The test process's private runtime directory, as a desktop session gives every program one (SDL 3 looks
// for a Wayland display there before it tries X11): made with mode 0700 on first use, removed when the test ends.
const std::string& runtime_dir();
// The environment with XDG_RUNTIME_DIR set to runtime_dir(), unless it names one of its own already.
std::vector<std::string> in_session(std::vector<std::string> env);
// The game with these environment variables, in_session(env); standard output and error go to files in dir.
GameRun start_game(const std::string& binary, const std::vector<std::string>& env, const std::string& dir);
// The wait status, or -1 when the process is still running after timeout_ms.
int wait_exit(pid_t pid, int timeout_ms);
void stop(pid_t pid);  // SIGKILL and reap, if still running
std::string read_file(const std::string& path);
// Runs xdotool on the display; returns its exit status, -1 when it is still running after
// timeout_ms (30 s when not given, for a busy machine).
int xdotool(const Xserver& server, const std::vector<std::string>& args);
int xdotool(const Xserver& server, const std::vector<std::string>& args, int timeout_ms);
// Polls the condition every 20 ms until it holds or timeout_ms have passed.
bool wait_until(const std::function<bool()>& condition, int timeout_ms);
void sleep_ms(int ms);
// Empty when the text is the game's own words followed by what the library said: something, on one
// line. Otherwise what is wrong with it. The library's wording is its own and differs between libraries.
std::string message_mismatch(const std::string& text, const std::string& words);
// The lines of the text in the game's own words ("Can't ", "Error loading wav: ", "No audio: "), with their
// newlines: on standard error, anything else is the library's.
std::string game_lines(const std::string& text);
// Whether the SDL 1.2 here is sdl12-compat over SDL 2, which numbers its releases from 1.2.50 on.
bool sdl_over_sdl2();
// Whether that SDL 2 is sdl2-compat over SDL 3 (which SDL 2 loads as it is loaded itself).
bool sdl_over_sdl3();
// A new empty directory under the test's temporary directory.
std::string temp_dir(const std::string& name);
