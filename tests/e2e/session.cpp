// Opening and closing an end-to-end session, and reading what the window shows.
// gtest first: Xlib defines macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>

#include "session.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "render.h"

void open_session(Session& s, const std::string& name, const std::string& binary,
                  const std::vector<std::string>& extra_env) {
    s.dir = temp_dir(name);
    s.x = start_xvfb();
    ASSERT_GT(s.x.pid, 0) << "Xvfb did not start";
    s.display = XOpenDisplay(s.x.display.c_str());
    ASSERT_NE(s.display, nullptr);
    // The clock is fixed, so a session deals the same boards on every run.
    std::vector<std::string> env{"DISPLAY=" + s.x.display, "HOME=" + s.dir, "LD_PRELOAD=" FIXED_TIME_SHIM};
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    s.run = start_game(binary, env, s.dir);
    s.window = find_window(s.display, "Game", 10000);
    ASSERT_NE(s.window, 0u) << "no window titled Game; stderr: " << read_file(s.run.err_path);
}

void close_session(Session& s) {
    stop(s.run.pid);
    if (s.display != nullptr) XCloseDisplay(s.display);
    stop(s.x.pid);
    if (!s.dir.empty()) std::filesystem::remove_all(s.dir);
    s = Session{};
}

int wait_game(Session& s) {
    const int status = wait_exit(s.run.pid, 5000);
    if (status != -1) s.run.pid = -1;
    return status;
}

std::vector<uint32_t> grab(const Session& s) {
    int width = 0, height = 0;
    return grab_window(s.display, s.window, &width, &height);
}

bool region_matches(const std::vector<uint32_t>& shot, const SDL_Surface* frame, int x, int y, int w, int h) {
    if (shot.size() != static_cast<size_t>(frame->w) * static_cast<size_t>(frame->h)) return false;
    for (int j = y; j < y + h; ++j) {
        const auto* row = static_cast<const Uint32*>(frame->pixels) + j * frame->pitch / 4;
        for (int i = x; i < x + w; ++i) {
            Uint8 r, g, b;
            SDL_GetRGB(row[i], frame->format, &r, &g, &b);
            if (shot[static_cast<size_t>(j * frame->w + i)] != (uint32_t(r) << 16 | uint32_t(g) << 8 | b)) return false;
        }
    }
    return true;
}

bool cell_matches(const std::vector<uint32_t>& shot, const SDL_Surface* frame, int col, int row) {
    return region_matches(shot, frame, 32 * col, 32 * row, 32, 32);
}

int read_cell(const std::vector<uint32_t>& shot, int col, int row, const std::vector<Layer>& over) {
    for (int colour = 0; colour <= 6; ++colour) {
        std::vector<Layer> layers{{WHOLE_BACKGROUND, 0, 0},
                                  {colour == 0 ? SPR_EMPTY : SPR_BLOCK + colour - 1, 32 * col, 32 * row}};
        layers.insert(layers.end(), over.begin(), over.end());
        SDL_Surface* frame = compose(layers);
        const bool match = cell_matches(shot, frame, col, row);
        SDL_FreeSurface(frame);
        if (match) return colour;
    }
    return -1;
}

std::vector<int16_t> audio_samples(const std::string& path) {
    const std::string bytes = read_file(path);
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    return samples;
}

int peak(const std::vector<int16_t>& samples, size_t from, size_t to) {
    int top = 0;
    for (size_t i = from; i < to && i < samples.size(); ++i) top = std::max(top, std::abs(int(samples[i])));
    return top;
}
