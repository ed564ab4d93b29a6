// What the hardening tests share: one X server for many runs of the game, the
// game started on it with a chosen environment, and reading how a run ended.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "harness.h"

struct Server { Xserver x{-1, ""}; Display* display = nullptr; };

// Starts Xvfb and connects to it; X errors (a window gone under a grab) do not end the test.
bool open_server(Server& server);
void close_server(Server& server);

// The game on this server with DISPLAY and extra_env, its output in dir.
GameRun start_on(const Server& server, const std::string& binary, const std::vector<std::string>& extra_env,
                 const std::string& dir);
// How many windows the X server holds at the top level (no window manager: the game's only).
int top_windows(const Server& server);
// Whether the window has an icon, set through WM_HINTS (classic SDL 1.2) or _NET_WM_ICON (SDL 2).
bool has_icon(const Server& server, Window window);

bool exited_with(int status, int code);
std::string describe(int status);
// The text without the lines libpng writes on its own before the game's message.
std::string without_libpng(const std::string& text);
