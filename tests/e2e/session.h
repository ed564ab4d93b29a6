// One end-to-end session: a private X server, the game running on it, and
// checks of the window's pixels against frames composed from the sprite sheet.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "harness.h"
#include "support.h"
#include "xwin.h"

struct Session {
    Xserver x{-1, ""};
    Display* display = nullptr;
    GameRun run{-1, "", ""};
    Window window = 0;
    std::string dir;
};

// Starts Xvfb and the game; extra_env is added to DISPLAY. Fails the test when no window shows.
void open_session(Session& s, const std::string& name, const std::string& binary,
                  const std::vector<std::string>& extra_env);
void close_session(Session& s);
// The exit status once the game has ended (within 5 s), -1 if it has not.
int wait_game(Session& s);

std::vector<uint32_t> grab(const Session& s);
// Whether the window shows the frame's pixels in this rectangle.
bool region_matches(const std::vector<uint32_t>& shot, const SDL_Surface* frame, int x, int y, int w, int h);
bool cell_matches(const std::vector<uint32_t>& shot, const SDL_Surface* frame, int col, int row);
// The block colour a cell shows (0: empty), -1 when it is none of them, given what lies over it.
int read_cell(const std::vector<uint32_t>& shot, int col, int row, const std::vector<Layer>& over = {});

// Raw 16-bit mono samples the disk audio driver has written so far.
std::vector<int16_t> audio_samples(const std::string& path);
int peak(const std::vector<int16_t>& samples, size_t from, size_t to);
