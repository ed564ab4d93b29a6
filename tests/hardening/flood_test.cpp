// Floods of input: thousands of key presses and pointer moves a second into
// the real game. Every one reaches the game's loop, in order, while the clock
// keeps ticking; the cursor ends where the last of them puts it; and Escape
// still ends the game at once.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "render.h"
#include "session.h"
#include "hardening.h"
#include "xwin.h"

namespace fs = std::filesystem;

namespace {

std::map<std::string, long> read_counts(const std::string& path) {
    std::map<std::string, long> counts;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name, sym;
        long count = 0;
        words >> name;
        if (name == "key" || name == "dropped") words >> sym, name += " " + sym;
        words >> count;
        counts[name] = count;
    }
    return counts;
}

// The paused screen: the board hidden, the banner, and the cursor drawn once or twice.
bool shows_cursor_at(const std::vector<uint32_t>& shot, int col, int row) {
    for (int times : {1, 2}) {
        std::vector<Layer> layers{{WHOLE_BACKGROUND, 0, 0}};
        for (int r = 0; r < BOARD_ROWS; ++r)
            for (int c = 0; c < BOARD_COLS; ++c) layers.push_back({SPR_EMPTY, 32 * c, 32 * r});
        for (int i = 0; i < times; ++i) layers.push_back({SPR_CURSOR, 32 * col, 32 * row});
        SDL_Surface* frame = compose(layers);
        const bool match = region_matches(shot, frame, 32 * col, 32 * row, 64, 32);
        SDL_FreeSurface(frame);
        if (match) return true;
    }
    return false;
}

constexpr int CYCLES = 1500;  // each: one pointer move and four arrow keys
// xdotool rests a millisecond after every second cycle. Unpaced, it sends 5,000 to 9,000 X events a
// second and the X server hands them on in bursts: when more than SDL's queue of 128 events comes in
// between two of the game's looks at it, SDL drops input itself (the count shim shows how many).
constexpr int PACE = 2;

TEST(Flood, EveryKeyAndMoveArrivesAndTheGameKeepsUp) {
    setup_screen();
    Server server;
    ASSERT_TRUE(open_server(server));
    const std::string dir = temp_dir("flood"), counts_path = dir + "/counts";
    GameRun run = start_on(server, VELTO_BINARY,
                           {"SDL_AUDIODRIVER=dummy", "EVENT_COUNT_FILE=" + counts_path,
                            "LD_PRELOAD=" FIXED_TIME_SHIM " " EVENT_COUNT_SHIM},
                           dir);
    const Window window = find_window(server.display, "Game", 10000);
    ASSERT_NE(window, 0u) << read_file(run.err_path);
    const std::string wid = std::to_string(window);
    ASSERT_EQ(xdotool(server.x, {"mousemove", "--window", wid, "10", "10"}), 0);
    ASSERT_EQ(xdotool(server.x, {"windowfocus", "--sync", wid}), 0);
    ASSERT_EQ(xdotool(server.x, {"key", "s", "p"}), 0);  // a game, paused: the board is hidden

    // Pointer moves to ever different places, each followed by four arrows that cancel out (no two
    // presses of one key in a row: SDL takes a release and a press of the same key within 2 ms for
    // the X server's own key repeat and drops both). Last, a move to column 2, row 7 and three arrows.
    std::vector<std::string> flood;
    for (int i = 0; i < CYCLES; ++i) {
        const int x = 20 + (i * 37) % 150, y = 20 + (i * 53) % 470;
        for (const std::string& word : {std::string("mousemove"), std::string("--window"), wid, std::to_string(x),
                                        std::to_string(y), std::string("key"), std::string("--delay"),
                                        std::string("0"), std::string("Right"), std::string("Down"),
                                        std::string("Left"), std::string("Up")})
            flood.push_back(word);
        if (i % PACE == PACE - 1) flood.insert(flood.end(), {"sleep", "0.001"});
    }
    for (const char* word : {"mousemove", "--window", wid.c_str(), "100", "250", "key", "--delay", "0", "Right", "Down",
                             "Right"})
        flood.push_back(word);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(xdotool(server.x, flood), 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long sent = 2L * (CYCLES + 1) + 2L * 4 * CYCLES + 2L * 3;  // X events: motions, presses and releases
    std::printf("flood: %ld X events in %.2f s (%.0f a second)\n", sent, seconds, sent / seconds);

    // (100 - 16) / 32 = 2 and 250 / 32 = 7, then right, down, right.
    int width = 0, height = 0;
    EXPECT_TRUE(wait_until([&] { return shows_cursor_at(grab_window(server.display, window, &width, &height), 4, 8); },
                           5000))
        << "the cursor is not where the last input put it";
    ASSERT_EQ(xdotool(server.x, {"key", "Escape"}), 0);
    const int status = wait_exit(run.pid, 5000);
    if (status == -1) stop(run.pid);
    EXPECT_TRUE(exited_with(status, 0)) << "Escape after the flood: " << describe(status);

    std::map<std::string, long> counts = read_counts(counts_path);
    EXPECT_EQ(counts["key " + std::to_string(SDLK_RIGHT)], CYCLES + 2);
    EXPECT_EQ(counts["key " + std::to_string(SDLK_DOWN)], CYCLES + 1);
    EXPECT_EQ(counts["key " + std::to_string(SDLK_LEFT)], CYCLES);
    EXPECT_EQ(counts["key " + std::to_string(SDLK_UP)], CYCLES);
    EXPECT_EQ(counts["key " + std::to_string(SDLK_s)], 1);
    EXPECT_EQ(counts["key " + std::to_string(SDLK_p)], 1);
    EXPECT_EQ(counts["key " + std::to_string(SDLK_ESCAPE)], 1);
    EXPECT_EQ(counts["motion"], 1 + CYCLES + 1);
    EXPECT_EQ(counts["button"], 0);
    for (const auto& [name, count] : counts)
        if (name.starts_with("dropped ") && name != "dropped " + std::to_string(SDL_USEREVENT))
            ADD_FAILURE() << "SDL had no room for " << count << " events of type " << name.substr(8);
    EXPECT_GT(counts["ticks_between_arrows"], 0) << "no tick was handled during the flood";
    std::printf("flood: %ld ticks handled while the arrows came in, %ld in all, %ld lost to a full queue\n",
                counts["ticks_between_arrows"], counts["tick"], counts["dropped " + std::to_string(SDL_USEREVENT)]);
    EXPECT_TRUE(wait_until([&] { return top_windows(server) == 0; }, 5000));
    close_server(server);
    fs::remove_all(dir);
}

}  // namespace
