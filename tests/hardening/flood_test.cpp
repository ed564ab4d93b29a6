// Floods of input: thousands of key presses and pointer moves a second into
// the real game. Whatever SDL hands to the game's loop is handled, each event
// in its turn, while the clock keeps ticking and every tick draws its frame;
// afterwards the game catches up, a few paced inputs put the cursor exactly
// where they say, and Escape still ends the game at once.
//
// What SDL drops before the game can see it is SDL's business: its queue holds
// 128 events, and how many it loses in a burst depends on the library and the
// machine. Those losses are counted and printed, never asserted.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "assets.h"
#include "render.h"
#include "session.h"
#include "hardening.h"
#include "xwin.h"

namespace fs = std::filesystem;

namespace {

// One line of the preloaded log: an event the game's loop was handed and the record after it.
struct Handled { int type, sym, x, y, col, row, state, frames, pending; };

struct EventLog {
    std::string path;
    std::streamoff read = 0;      // bytes taken in so far: the log is followed as the game writes it
    std::vector<Handled> events;
    std::map<int, long> dropped;  // by event type: what SDL had no room for, where it shows
    bool ended = false;           // the game has exited and the log is whole
};

// Takes in the lines the game has completed since the last look.
void follow(EventLog& log) {
    std::ifstream in(log.path, std::ios::binary);
    in.seekg(log.read);
    std::string line;
    while (std::getline(in, line) && !in.eof()) {
        log.read += static_cast<std::streamoff>(line.size()) + 1;
        std::istringstream words(line);
        if (line == "end") {
            log.ended = true;
        } else if (line.starts_with("dropped ")) {
            std::string word;
            int type = 0;
            long count = 0;
            words >> word >> type >> count;
            log.dropped[type] = count;
        } else {
            Handled e{};
            if (words >> e.type >> e.sym >> e.x >> e.y >> e.col >> e.row >> e.state >> e.frames >> e.pending)
                log.events.push_back(e);
        }
    }
}

bool is_key(const Handled& e, SDLKey sym) { return e.type == SDL_KEYDOWN && e.sym == sym; }
bool is_input(const Handled& e) { return e.type == SDL_KEYDOWN || e.type == SDL_MOUSEMOTION; }

// Where the cursor stands once the game has handled the event: an arrow or h, j, k, l steps it within the
// board, a pointer move puts its left half under x - 16, and nothing else moves it (ticks neither).
void cursor_after(const Handled& e, int& col, int& row) {
    if (e.type == SDL_MOUSEMOTION) {
        col = std::clamp((e.x - 16) / 32, 0, BOARD_COLS - 2);
        row = std::clamp(e.y / 32, 0, BOARD_ROWS - 1);
    }
    if (e.type != SDL_KEYDOWN) return;
    if (e.sym == SDLK_LEFT || e.sym == SDLK_h) col = std::max(col - 1, 0);
    if (e.sym == SDLK_RIGHT || e.sym == SDLK_l) col = std::min(col + 1, BOARD_COLS - 2);
    if (e.sym == SDLK_UP || e.sym == SDLK_k) row = std::max(row - 1, 0);
    if (e.sym == SDLK_DOWN || e.sym == SDLK_j) row = std::min(row + 1, BOARD_ROWS - 1);
}

std::string describe_event(const Handled& e) {
    return "event type " + std::to_string(e.type) + " (key " + std::to_string(e.sym) + ", pointer " +
           std::to_string(e.x) + "," + std::to_string(e.y) + ")";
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

constexpr int CYCLES = 1500;  // each: one pointer move and four keys that step the cursor
constexpr int CHUNK = 50;     // cycles per xdotool run: 450 X events
// Per chunk: a few tenths of a second here, so a deadline that holds on a crawling machine.
constexpr int CHUNK_DEADLINE_MS = 30000;
constexpr int MARK_X = 100, MARK_Y = 251;  // the first paced move: an odd y, which no move of the flood has

// One chunk of the flood. The pointer goes everywhere in the window, board edges and beyond; the keys
// come in a different order each cycle, arrows and h, j, k, l by turns, never the same key twice in a row
// (SDL takes a release and a press of one key close together for the X server's key repeat).
std::vector<std::string> flood_chunk(const std::string& wid, int first) {
    static const char* const arrows[] = {"Right", "Down", "Left", "Up"};
    static const char* const letters[] = {"l", "j", "h", "k"};
    std::vector<std::string> words;
    for (int i = first; i < first + CHUNK; ++i) {
        const int x = (i * 37) % SCREEN_WIDTH, y = 2 * ((i * 53) % ((SCREEN_HEIGHT + 1) / 2));
        const std::vector<std::string> move{"mousemove", "--window", wid, std::to_string(x), std::to_string(y),
                                            "key", "--delay", "0"};
        words.insert(words.end(), move.begin(), move.end());
        for (int k = 0; k < 4; ++k) words.push_back((i % 2 == 0 ? arrows : letters)[(i + k) % 4]);
    }
    return words;
}

bool is_tick(const Handled& e) { return e.type == SDL_USEREVENT; }

// The flood and everything after it, up to the game's exit. The caller cleans up, however this ends.
void flood_and_recover(const Server& server, const GameRun& run, EventLog& log) {
    const Window window = find_drawn_window(server.display, "Game", 30000);
    ASSERT_NE(window, 0u) << read_file(run.err_path);
    const std::string wid = std::to_string(window);
    ASSERT_EQ(xdotool(server.x, {"mousemove", "--window", wid, "10", "10"}), 0);
    ASSERT_EQ(xdotool(server.x, {"windowfocus", "--sync", wid}), 0);
    ASSERT_EQ(xdotool(server.x, {"key", "s", "p"}), 0);  // a game, paused: the board is hidden, the cursor not
    ASSERT_TRUE(wait_until(
        [&] {
            follow(log);
            return std::ranges::any_of(log.events,
                                       [](const Handled& e) { return is_key(e, SDLK_p) && e.state == STATE_PAUSED; });
        },
        10000))
        << "the game was not paused";

    const auto start = std::chrono::steady_clock::now();
    for (int first = 0; first < CYCLES; first += CHUNK)
        ASSERT_EQ(xdotool(server.x, flood_chunk(wid, first), CHUNK_DEADLINE_MS), 0) << "chunk from cycle " << first;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long sent_presses = 4L * CYCLES, sent_moves = CYCLES;
    std::printf("flood: %ld X events sent in %d chunks in %.2f s (%.0f a second)\n", 2 * sent_presses + sent_moves,
                CYCLES / CHUNK, seconds, (2 * sent_presses + sent_moves) / seconds);

    // The game catches up: a tick from after the flood finds SDL's queue empty behind it.
    follow(log);
    const size_t logged_by_end = log.events.size();
    EXPECT_TRUE(wait_until(
        [&] {
            follow(log);
            long later_ticks = 0;
            for (size_t i = logged_by_end; i < log.events.size(); ++i)
                if (is_tick(log.events[i]) && ++later_ticks > 1 && log.events[i].pending == 0) return true;
            return false;
        },
        30000))
        << "the game did not catch up with its queue after the flood";

    // Paced input, each step waited for in the log: the move lands on column 2, row 7.
    struct Step { std::vector<std::string> args; int type; SDLKey sym; int col, row; };
    const Step steps[] = {
        {{"mousemove", "--window", wid, std::to_string(MARK_X), std::to_string(MARK_Y)}, SDL_MOUSEMOTION,
         SDLK_UNKNOWN, 2, 7},
        {{"key", "Right"}, SDL_KEYDOWN, SDLK_RIGHT, 3, 7},
        {{"key", "Down"}, SDL_KEYDOWN, SDLK_DOWN, 3, 8},
        {{"key", "Right"}, SDL_KEYDOWN, SDLK_RIGHT, 4, 8},
    };
    size_t looked = logged_by_end;  // where the next step's event is looked for
    for (const Step& step : steps) {
        const std::string what = "the paced " + step.args.front() + " " + step.args.back();
        ASSERT_EQ(xdotool(server.x, step.args), 0);
        ASSERT_TRUE(wait_until(
            [&] {
                follow(log);
                for (; looked < log.events.size(); ++looked) {
                    const Handled& e = log.events[looked];
                    if (step.type == SDL_MOUSEMOTION ? e.type == SDL_MOUSEMOTION && e.x == MARK_X && e.y == MARK_Y
                                                     : is_key(e, step.sym))
                        return true;
                }
                return false;
            },
            10000))
            << "the game was not handed " << what;
        EXPECT_EQ(log.events[looked].col, step.col) << "after " << what;
        EXPECT_EQ(log.events[looked].row, step.row) << "after " << what;
        looked += 1;
    }
    int width = 0, height = 0;
    EXPECT_TRUE(wait_until([&] { return shows_cursor_at(grab_window(server.display, window, &width, &height), 4, 8); },
                           10000))
        << "the frame does not show the cursor where the paced input put it";

    ASSERT_EQ(xdotool(server.x, {"key", "Escape"}), 0);
    const int status = wait_exit(run.pid, 10000);
    EXPECT_TRUE(exited_with(status, 0)) << "Escape after the flood: " << describe(status) << "\n"
                                        << read_file(run.err_path);
    follow(log);
    ASSERT_TRUE(log.ended) << "the game's log was not closed at exit";
    EXPECT_TRUE(is_key(log.events.back(), SDLK_ESCAPE)) << "the game ended on " << describe_event(log.events.back());
    ASSERT_NE(log.events.front().col, -1) << "the log did not find the game's record";

    // Every event handed over, in the order handed: the cursor where that event puts it, a frame for
    // every tick and for nothing else, and the game paused from the pause on.
    int col = 3, row = 8;  // where a new record puts the cursor
    long wrong = 0, unpaused = 0, unframed = 0;
    bool paused = false;
    for (const Handled& e : log.events) {
        cursor_after(e, col, row);
        if ((e.col != col || e.row != row) && wrong++ == 0)
            ADD_FAILURE() << "after " << describe_event(e) << " the cursor is at " << e.col << "," << e.row
                          << ", not " << col << "," << row;
        col = e.col, row = e.row;
        if (e.frames != (is_tick(e) ? 1 : 0) && unframed++ == 0)
            ADD_FAILURE() << describe_event(e) << " drew " << e.frames << " frames";
        paused = paused || is_key(e, SDLK_p);
        if (paused && e.state != STATE_PAUSED) unpaused += 1;
    }
    EXPECT_EQ(wrong, 0) << "events whose handling left the cursor elsewhere";
    EXPECT_EQ(unframed, 0) << "events with the wrong number of frames";
    EXPECT_EQ(unpaused, 0) << "events after which the game was no longer paused";

    // The flood as the game saw it: everything between the pause and the paced move.
    const std::vector<Handled>& events = log.events;
    const auto pause = std::ranges::find_if(events, [](const Handled& e) { return is_key(e, SDLK_p); });
    ASSERT_NE(pause, events.end());
    const auto flood_to = std::find_if(pause, events.end(), [](const Handled& e) {
        return e.type == SDL_MOUSEMOTION && e.x == MARK_X && e.y == MARK_Y;
    });
    const auto flood_from = pause + 1;
    const auto first_input = std::find_if(flood_from, flood_to, is_input);
    const auto last_input = std::find_if(std::make_reverse_iterator(flood_to),
                                         std::make_reverse_iterator(flood_from), is_input).base();
    long presses = 0, moves = 0, ticks = 0;
    for (auto e = flood_from; e < flood_to; ++e) {
        presses += e->type == SDL_KEYDOWN;
        moves += e->type == SDL_MOUSEMOTION;
        ticks += is_tick(*e) && e > first_input && e < last_input;
    }
    // More than SDL's queue holds: the loop took them as they came.
    EXPECT_GT(presses + moves, 128) << "too little of the flood reached the game to say anything";
    EXPECT_GT(ticks, 0) << "no tick was handled while the flood came in";

    std::printf("flood: handed over %ld of %ld key presses and %ld of %ld pointer moves; SDL dropped %ld and %ld\n",
                presses, sent_presses, moves, sent_moves, sent_presses - presses, sent_moves - moves);
    std::printf("flood: %ld ticks handled amid the flood, %ld in all, each with its frame\n", ticks,
                static_cast<long>(std::ranges::count_if(log.events, is_tick)));
    for (const auto& [type, count] : log.dropped)
        std::printf("flood: SDL had no room for %ld events of type %d\n", count, type);
}

TEST(Flood, WhatReachesTheLoopIsHandledAndTheGameKeepsUp) {
    setup_screen();
    Server server;
    ASSERT_TRUE(open_server(server));
    const std::string dir = temp_dir("flood");
    EventLog log;
    log.path = dir + "/events";
    const GameRun run = start_on(server, VELTO_BINARY,
                                 {"SDL_AUDIODRIVER=dummy", "EVENT_LOG_FILE=" + log.path,
                                  "LD_PRELOAD=" FIXED_TIME_SHIM " " EVENT_LOG_SHIM},
                                 dir);
    flood_and_recover(server, run, log);
    stop(run.pid);
    EXPECT_TRUE(wait_until([&] { return top_windows(server) == 0; }, 5000));
    close_server(server);
    fs::remove_all(dir);
}

}  // namespace
