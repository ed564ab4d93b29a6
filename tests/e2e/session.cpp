// Opening and closing an end-to-end session, and reading what the window shows.
// gtest first: Xlib defines macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>

#include "session.h"

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "pixels.h"
#include "render.h"

static int ignore_x_error(Display*, XErrorEvent*) { return 0; }

void open_session(Session& s, const std::string& name, const std::string& binary,
                  const std::vector<std::string>& extra_env) {
    s.dir = temp_dir(name);
    s.x = start_xvfb();
    ASSERT_GT(s.x.pid, 0) << "Xvfb did not start";
    s.display = XOpenDisplay(s.x.display.c_str());
    ASSERT_NE(s.display, nullptr);
    // A window that goes while it is searched or read is no fault of the test's (see below).
    XSetErrorHandler(ignore_x_error);
    // The clock is fixed, so a session deals the same boards on every run.
    std::vector<std::string> env{"DISPLAY=" + s.x.display, "HOME=" + s.dir, "LD_PRELOAD=" FIXED_TIME_SHIM};
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    // The server starts the pointer in its middle, inside a window the library centres, and the game
    // follows the pointer. Parked in the far corner it is outside the window wherever it lands.
    XWarpPointer(s.display, 0, DefaultRootWindow(s.display), 0, 0, 0, 0,
                 DisplayWidth(s.display, DefaultScreen(s.display)) - 1,
                 DisplayHeight(s.display, DefaultScreen(s.display)) - 1);
    XSync(s.display, False);
    s.run = start_game(binary, env, s.dir);
    s.window = find_drawn_window(s.display, "Game", 30000);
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
    const int status = wait_exit(s.run.pid, 15000);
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
        for (int i = x; i < x + w; ++i) {
            const Rgba c = rgba_at(frame, i, j);
            if (shot[static_cast<size_t>(j * frame->w + i)] != (uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b)) return false;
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

// The samples of a 16-bit mono PCM file; empty for any other kind.
static std::vector<int16_t> wav_samples(const std::string& path, int* rate) {
    const std::string b = read_file(path);
    auto le = [&](size_t at, int bytes) {
        uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
        return v;
    };
    std::vector<int16_t> samples;
    bool mono16 = false;
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string id = b.substr(at, 4);
        const size_t size = le(at + 4, 4);
        if (id == "fmt " && at + 24 <= b.size()) {
            mono16 = le(at + 8, 2) == 1 && le(at + 10, 2) == 1 && le(at + 22, 2) == 16;
            *rate = static_cast<int>(le(at + 12, 4));
        }
        if (id == "data" && mono16)
            for (size_t i = at + 8; i + 1 < at + 8 + size && i + 1 < b.size(); i += 2)
                samples.push_back(static_cast<int16_t>(le(i, 2)));
        at += 8 + size + (size & 1);
    }
    return samples;
}

AudioFormat heard_sound(const std::vector<int16_t>& samples, size_t from, const std::string& wav_path) {
    constexpr int LOUD = 1000, LAG = 8, PAIRS = 1000;
    int wav_rate = 0;
    const std::vector<int16_t> wav = wav_samples(wav_path, &wav_rate);
    size_t w0 = 0;
    while (w0 < wav.size() && std::abs(int(wav[w0])) <= LOUD) ++w0;
    size_t onset = from;
    while (onset < samples.size() && std::abs(int(samples[onset])) <= LOUD) ++onset;
    if (wav.empty() || w0 == wav.size() || onset + 2 * PAIRS > samples.size()) return {0, 0};
    // The game plays mono: written as stereo, both channels of every frame are the same.
    const size_t first = onset & ~size_t{1};
    bool pairs = true;
    for (size_t i = first; i < first + 2 * PAIRS && pairs; i += 2) pairs = samples[i] == samples[i + 1];
    const int channels = pairs ? 2 : 1;
    const size_t frame = onset / static_cast<size_t>(channels), frames = samples.size() / static_cast<size_t>(channels);
    auto at = [&](size_t f) { return double(samples[f * static_cast<size_t>(channels)]); };
    // The sound as heard at each rate the library may write, against the samples, within a few frames.
    AudioFormat best{0, 0};
    double best_score = 0.5;  // well clear of the 0.1 that a wrong rate reaches; the right one scores 0.7 to 0.9
    for (int rate : {22050, 44100, 48000}) {
        const size_t n = static_cast<size_t>(rate / 4);
        if (frame + n + LAG > frames) return {0, 0};  // not all written yet
        for (int lag = -LAG; lag <= LAG; ++lag) {
            if (lag < 0 && frame < static_cast<size_t>(-lag)) continue;
            double ab = 0, aa = 0, bb = 0;
            for (size_t k = 0; k < n; ++k) {
                const size_t w = w0 + k * static_cast<size_t>(wav_rate) / static_cast<size_t>(rate);
                const double want = w < wav.size() ? wav[w] : 0, got = at(frame + k + static_cast<size_t>(lag));
                ab += want * got;
                aa += got * got;
                bb += want * want;
            }
            const double score = aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
            if (score > best_score) {
                best_score = score;
                best = {channels, rate};
            }
        }
    }
    return best;
}
