// Every file the game reads, spoilt in every way a broken install can spoil it,
// each run on the real binary: the exact message, its stream and the exit
// status, or the game coming up without the icon or the music; never a crash,
// a hang or a window left behind on the X server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include <SDL.h>

#include "hardening.h"
#include "sound.h"
#include "xwin.h"

namespace fs = std::filesystem;

namespace {

const std::string data = HARDENING_DATADIR;
const std::string assets = ASSETS_DIR;

enum Spoil { MISSING, EMPTY, TRUNCATED, RANDOM_BYTES, WRONG_FORMAT, WAV_8BIT, WAV_STEREO };
const char* const spoil_names[] = {"missing", "empty", "truncated", "random bytes", "wrong format", "8-bit WAV",
                                   "stereo WAV"};

std::string read_bytes(const std::string& path) { return read_file(path); }

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

uint32_t le32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

void put16(std::string& b, uint32_t v) { b += char(v & 255); b += char(v >> 8 & 255); }
void put32(std::string& b, uint32_t v) { put16(b, v & 0xffff); put16(b, v >> 16); }

// The samples of one of the game's own effects (16-bit mono PCM), rewritten as 8-bit mono or 16-bit stereo.
std::string rewrite_wav(const std::string& original, bool eight_bit) {
    size_t at = 12, data_at = 0, data_size = 0;
    uint32_t rate = 0;
    while (at + 8 <= original.size()) {
        const std::string id = original.substr(at, 4);
        const uint32_t size = le32(original, at + 4);
        if (id == "fmt ") rate = le32(original, at + 12);
        if (id == "data") { data_at = at + 8; data_size = size; }
        at += 8 + size + (size & 1);
    }
    std::string samples;
    for (size_t i = data_at; i + 1 < data_at + data_size && i + 1 < original.size(); i += 2) {
        const int16_t s = int16_t(uint8_t(original[i]) | uint8_t(original[i + 1]) << 8);
        if (eight_bit) samples += char((s >> 8) + 128);
        else samples += original.substr(i, 2) + original.substr(i, 2);
    }
    const uint32_t channels = eight_bit ? 1 : 2, bytes_per_sample = eight_bit ? 1 : 2;
    std::string out = "RIFF";
    put32(out, 36 + uint32_t(samples.size()));
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1);
    put16(out, channels);
    put32(out, rate);
    put32(out, rate * channels * bytes_per_sample);
    put16(out, channels * bytes_per_sample);
    put16(out, 8 * bytes_per_sample);
    out += "data";
    put32(out, uint32_t(samples.size()));
    return out + samples;
}

void spoil(const std::string& name, Spoil how) {
    const std::string path = data + name, original = read_bytes(assets + name);
    switch (how) {
        case MISSING: fs::remove(path); break;
        case EMPTY: write_bytes(path, ""); break;
        case TRUNCATED: write_bytes(path, original.substr(0, original.size() / 3)); break;
        case RANDOM_BYTES: {
            std::mt19937 random(static_cast<unsigned>(name.size()));
            std::string noise(4096, '\0');
            for (char& c : noise) c = static_cast<char>(random() & 255);
            write_bytes(path, noise);
            break;
        }
        case WRONG_FORMAT:  // a sound where a picture should be, a picture in place of a sound or the music
            write_bytes(path, read_bytes(assets + (name.ends_with(".png") ? "wav/start.wav" : "img/game.png")));
            break;
        case WAV_8BIT: write_bytes(path, rewrite_wav(original, true)); break;
        case WAV_STEREO: write_bytes(path, rewrite_wav(original, false)); break;
    }
}

// Whether the library takes the file for a sound. The mixer hands a WAV to SDL's own loader, and the
// libraries differ: classic SDL 1.2 refuses one whose data stops short, SDL 2 keeps what there is of it.
bool library_loads_wav(const std::string& path) {
    SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
    if (file == nullptr) return false;
    SDL_AudioSpec format;
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    if (SDL_LoadWAV_RW(file, 1, &format, &buffer, &length) == nullptr) return false;
    SDL_FreeWAV(buffer);
    return true;
}

// What a row must give: an exit with the game's message, or a game that comes up and runs. After the
// game's words comes the library's reason, whose wording is the library's: it only has to be there.
struct Expected {
    bool runs;
    int status;
    std::string out;  // the game's words, or "" for no output at all
    std::string err;  // the game's words, libpng's own lines aside; or "" for none
    bool icon;
};

Expected expected(const std::string& name) {
    const std::string path = data + name;
    if (name == "img/icon.png") return {true, 0, "", "", false};
    if (name.starts_with("img/")) return {false, 1, "", "Can't load image '" + path + "': ", true};
    if (name.starts_with("mp3/")) {
        // The MP3 loader takes any file whose name ends in .mp3 and plays what it can decode of it: silence.
        return {true, 0, fs::exists(path) ? "" : "Can't load music: ", "", true};
    }
    if (library_loads_wav(path)) return {true, 0, "", "", true};  // converted to the device's format
    return {false, 1, "", "Error loading wav: ", true};
}

// Empty when the output is as the row wants: nothing, or the game's words and the library's reason.
std::string output_mismatch(const std::string& text, const std::string& words) {
    if (words.empty()) return text.empty() ? "" : "unexpected output: \"" + text + "\"";
    return message_mismatch(text, words);
}

struct AssetMatrix : testing::Test {
    Server server;
    void SetUp() override { ASSERT_TRUE(open_server(server)) << "Xvfb did not start"; }
    void TearDown() override { close_server(server); }
};

TEST_F(AssetMatrix, EverySpoiltFileGivesItsDocumentedOutcome) {
    std::vector<std::string> names{"img/icon.png", "img/game.png", "img/background.png", "img/help.png"};
    for (const Effect& effect : effects) names.push_back(std::string("wav/") + effect.file);
    names.push_back("mp3/track-01.mp3");

    int rows = 0;
    for (const std::string& name : names) {
        for (Spoil how : {MISSING, EMPTY, TRUNCATED, RANDOM_BYTES, WRONG_FORMAT, WAV_8BIT, WAV_STEREO}) {
            if ((how == WAV_8BIT || how == WAV_STEREO) && !name.ends_with(".wav")) continue;
            SCOPED_TRACE(name + ", " + spoil_names[how]);
            rows += 1;
            fs::remove_all(data);
            fs::create_directories(data);
            for (const char* sub : {"img", "wav", "mp3"}) fs::copy(assets + sub, data + sub);
            spoil(name, how);
            const Expected want = expected(name);

            const std::string dir = temp_dir("matrix");
            GameRun run = start_on(server, TEST_BINARY_HARDENING, {"SDL_AUDIODRIVER=dummy"}, dir);
            int status = -1;
            if (want.runs) {
                bool drawn = false;
                const Window window = find_drawn_window(server.display, "Game", 30000, &drawn);
                EXPECT_NE(window, 0u) << "no window; stderr: " << read_file(run.err_path);
                if (window != 0) {
                    EXPECT_TRUE(drawn) << "no frame drawn";
                    EXPECT_EQ(has_icon(server, window), want.icon);
                    request_close(server.display, window);
                }
            }
            status = wait_exit(run.pid, 30000);
            EXPECT_TRUE(exited_with(status, want.status)) << describe(status);
            if (status == -1) stop(run.pid);
            EXPECT_EQ(output_mismatch(read_file(run.out_path), want.out), "");
            EXPECT_EQ(output_mismatch(without_libpng(read_file(run.err_path)), want.err), "");
            EXPECT_TRUE(wait_until([&] { return top_windows(server) == 0; }, 20000)) << "a window was left behind";
            fs::remove_all(dir);
        }
    }
    EXPECT_EQ(rows, 4 * 5 + 11 * 7 + 5);
    RecordProperty("rows", rows);
    std::printf("asset matrix: %d rows\n", rows);
}

}  // namespace
