// One end-to-end session: a private X server, the game running on it, and
// checks of the window's pixels against frames composed from the sprite sheet.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "dummy_screen.h"
#include "harness.h"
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

// Raw 16-bit samples the disk audio driver has written so far, its channels interleaved.
std::vector<int16_t> audio_samples(const std::string& path);
int peak(const std::vector<int16_t>& samples, size_t from, size_t to);

// The library, not the game, decides what the disk driver writes: the game's 22050 Hz mono, or 44100 Hz
// stereo whatever was asked. Half a second at the most it writes, in samples: silence this long is silence.
constexpr size_t QUIET_SAMPLES = 44100;
struct AudioFormat { int channels; int rate; };
// Where a WAV of 16-bit mono is heard in the samples from `from` on, the format they are in: the channels
// and the rate at which its first quarter second is found. {0, 0} while it is not (or not yet) there.
AudioFormat heard_sound(const std::vector<int16_t>& samples, size_t from, const std::string& wav_path);
