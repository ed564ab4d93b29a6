// Small Xlib helpers for driving the game's window: finding it by title,
// reading its pixels and asking it to close the way a window manager would.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

// The mapped top-level window with this title, or 0 once timeout_ms has passed.
Window find_window(Display* display, const char* title, int timeout_ms);
// Whether the window shows anything but black: the game has drawn a frame in it.
bool window_drawn(Display* display, Window window);
// The window with this title that the game draws in, looked up afresh until it shows a frame or
// timeout_ms has passed: SDL 2 may map a first window with the title and replace it while it sets up
// its drawing. Returns the last window found (0 if none); *drawn, if given, says whether it was drawn in.
Window find_drawn_window(Display* display, const char* title, int timeout_ms, bool* drawn = nullptr);
// The window's pixels as 0xRRGGBB, row by row.
std::vector<uint32_t> grab_window(Display* display, Window window, int* width, int* height);
// The window's icon as 0xAARRGGBB, row by row, whichever way the library set it: _NET_WM_ICON, or the
// WM_HINTS pixmap with its mask as the alpha (0 or 0xff). Empty when the window has no icon.
std::vector<uint32_t> window_icon(Display* display, Window window, int* width, int* height);
// A WM_DELETE_WINDOW client message: what a window manager sends for the close button.
void request_close(Display* display, Window window);
