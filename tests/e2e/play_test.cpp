// The real game in a real X server, played with real key presses and pointer
// moves: the window, the title screen, starting, pausing, pointing, swapping,
// hearing the start of a game, and both ways of quitting.
#include <gtest/gtest.h>
#include <X11/Xutil.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <SDL_image.h>

#include "assets.h"
#include "pixels.h"
#include "render.h"
#include "session.h"

namespace {

struct Play : testing::Test {
    Session s;
    void SetUp() override { setup_screen(); }
    void TearDown() override { close_session(s); }
};

std::vector<Layer> empty_board() {
    std::vector<Layer> layers{{WHOLE_BACKGROUND, 0, 0}};
    for (int row = 0; row < BOARD_ROWS; ++row)
        for (int col = 0; col < BOARD_COLS; ++col) layers.push_back({SPR_EMPTY, 32 * col, 32 * row});
    return layers;
}

std::vector<Layer> with_cursor(std::vector<Layer> layers, int col, int row, int times) {
    for (int i = 0; i < times; ++i) layers.push_back({SPR_CURSOR, 32 * col, 32 * row});
    return layers;
}

// The cursor is drawn once or twice depending on the frame; either is right.
bool shows_either(const std::vector<uint32_t>& shot, const std::vector<Layer>& once, const std::vector<Layer>& twice,
                  int x, int y, int w, int h) {
    for (const std::vector<Layer>* layers : {&once, &twice}) {
        SDL_Surface* frame = compose(*layers);
        const bool match = region_matches(shot, frame, x, y, w, h);
        SDL_FreeSurface(frame);
        if (match) return true;
    }
    return false;
}

bool shows_title(const std::vector<uint32_t>& shot) {
    std::vector<Layer> after{{SPR_DIGIT, 160, 0}, {SPR_PROMPT, 0, 192}, {WHOLE_HELP, 0, 0}};
    std::vector<Layer> once = with_cursor(empty_board(), 3, 8, 1), twice = with_cursor(empty_board(), 3, 8, 2);
    once.insert(once.end(), after.begin(), after.end());
    twice.insert(twice.end(), after.begin(), after.end());
    return shows_either(shot, once, twice, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
}

int blocks_in_row(const std::vector<uint32_t>& shot, int row) {
    int blocks = 0;
    for (int col = 0; col < BOARD_COLS; ++col) blocks += read_cell(shot, col, row) > 0 ? 1 : 0;
    return blocks;
}

bool rows_empty(const std::vector<uint32_t>& shot, int first, int last) {
    for (int row = first; row <= last; ++row)
        for (int col = 0; col < BOARD_COLS; ++col)
            if (read_cell(shot, col, row) != 0) return false;
    return true;
}

void key(Session& s, const char* name) {
    ASSERT_EQ(xdotool(s.x, {"windowfocus", "--sync", std::to_string(s.window)}), 0);
    ASSERT_EQ(xdotool(s.x, {"key", name}), 0);
}

void point(Session& s, int x, int y) {
    ASSERT_EQ(xdotool(s.x, {"mousemove", "--window", std::to_string(s.window), std::to_string(x), std::to_string(y)}), 0);
}

// Swapping the pair makes no run of three, so both blocks stay as they are after the swap.
bool swap_is_quiet(const int board[BOARD_COLS][4], int col, int r) {
    int after[BOARD_COLS][4];
    std::memcpy(after, board, sizeof after);
    std::swap(after[col][r], after[col + 1][r]);
    for (int c = 0; c + 2 < BOARD_COLS; ++c)
        if (after[c][r] == after[c + 1][r] && after[c][r] == after[c + 2][r]) return false;
    for (int c : {col, col + 1})
        for (int top = 0; top + 2 < 4; ++top)
            if (after[c][top] == after[c][top + 1] && after[c][top] == after[c][top + 2]) return false;
    return true;
}

void draw_with_match(Game*, const GameEvent* event) {
    if (event->kind == EV_MATCH) rand();  // the game's sink draws one number for each run it hears of
}

// Rows 12 to 15 as the game settles them in the first second and a half after "s" with the fixed clock:
// the same seed, the same deal, and the same draws as the game makes before its first new block.
void dealt_bottom_rows(int rows[BOARD_COLS][4]) {
    Game* game = game_create();
    srand(FIXED_TIME);
    game_set_sink(game, draw_with_match);
    game_start(game);
    const Action tick{ACT_TICK, 0, 0};
    for (int i = 0; i < 40; ++i) game_apply(game, &tick);
    for (int col = 0; col < BOARD_COLS; ++col)
        for (int r = 0; r < 4; ++r) rows[col][r] = game->cells[col][12 + r].colour;
    free(game);
}

// Empty when the window's icon is img/icon.png: the same size, transparent where it is, and its colour
// wherever it is opaque. (Through WM_HINTS the alpha is a mask: a pixel is either shown or not.)
std::string icon_mismatch(const std::vector<uint32_t>& icon, int width, int height) {
    SDL_Surface* art = IMG_Load(ASSETS_DIR "img/icon.png");
    if (art == nullptr) return "img/icon.png does not load";
    std::string why;
    if (icon.empty()) why = "the window has no icon";
    else if (width != art->w || height != art->h)
        why = "icon of " + std::to_string(width) + "x" + std::to_string(height);
    SDL_LockSurface(art);
    for (int y = 0; y < art->h && why.empty(); ++y)
        for (int x = 0; x < art->w && why.empty(); ++x) {
            const auto [r, g, b, a] = rgba_at(art, x, y);
            const uint32_t got = icon[static_cast<size_t>(y * width + x)];
            const uint32_t want = uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
            const bool right = a == 0 ? got >> 24 == 0 : a == 255 ? got == want : got >> 24 != 0;
            if (!right) {
                char text[80];
                std::snprintf(text, sizeof text, "pixel (%d, %d): %08x, icon.png %08x", x, y, got, want);
                why = text;
            }
        }
    SDL_UnlockSurface(art);
    SDL_FreeSurface(art);
    return why;
}

TEST_F(Play, WindowTitleScreenAndCloseRequest) {
    open_session(s, "window", VELTO_BINARY, {"SDL_AUDIODRIVER=dummy"});
    XWindowAttributes attributes;
    ASSERT_NE(XGetWindowAttributes(s.display, s.window, &attributes), 0);
    EXPECT_EQ(attributes.width, 195);
    EXPECT_EQ(attributes.height, 515);
    // The game asks for "Game" as the icon title too. Classic SDL 1.2 sets it; sdl12-compat (1.2.50 on)
    // sets none at all, so there it can only be checked that no other one was set.
    char* icon_name = nullptr;
    const bool has_icon_name = XGetIconName(s.display, s.window, &icon_name) != 0 && icon_name != nullptr;
    if (has_icon_name) EXPECT_STREQ(icon_name, "Game");
    else EXPECT_TRUE(sdl_over_sdl2()) << "classic SDL 1.2 sets the icon title the game asks for";
    if (icon_name != nullptr) XFree(icon_name);
    int icon_w = 0, icon_h = 0;
    const std::vector<uint32_t> icon = window_icon(s.display, s.window, &icon_w, &icon_h);
    EXPECT_EQ(icon_mismatch(icon, icon_w, icon_h), "") << "the window's icon is the game's";

    EXPECT_TRUE(wait_until([&] { return shows_title(grab(s)); }, 20000)) << "title screen with the help picture";

    request_close(s.display, s.window);
    const int status = wait_game(s);
    ASSERT_NE(status, -1) << "the close request did not end the game";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_file(s.run.out_path), "");
    EXPECT_EQ(read_file(s.run.err_path), "");
}

TEST_F(Play, StartPausePointSwapHearAndEscape) {
    open_session(s, "play", VELTO_BINARY,
                 {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=audio.raw", "SDL_DISKAUDIODELAY=46"});
    const std::string audio = s.dir + "/audio.raw";
    ASSERT_TRUE(wait_until([&] { return shows_title(grab(s)); }, 20000));

    // The music plays, "m" mutes it: the output falls silent and stays so, and what follows "s" is the game.
    EXPECT_TRUE(wait_until([&] {
        const std::vector<int16_t> samples = audio_samples(audio);
        return peak(samples, 0, samples.size()) > 1000;
    }, 20000)) << "the music is heard";
    key(s, "m");
    size_t quiet_from = 0;
    ASSERT_TRUE(wait_until([&] {
        const std::vector<int16_t> samples = audio_samples(audio);
        quiet_from = samples.size();
        while (quiet_from > 0 && samples[quiet_from - 1] == 0) --quiet_from;
        return samples.size() >= quiet_from + QUIET_SAMPLES;
    }, 20000)) << "silent once muted";

    const size_t started_at = audio_samples(audio).size();
    key(s, "s");
    AudioFormat format{0, 0};
    EXPECT_TRUE(wait_until([&] {
        format = heard_sound(audio_samples(audio), started_at, ASSETS_DIR "wav/start.wav");
        return format.rate != 0;
    }, 20000)) << "starting a game is heard: its sound, at the rate the output is written in";
    EXPECT_EQ(peak(audio_samples(audio), quiet_from, started_at), 0) << "silent until the game starts";
    RecordProperty("audio", std::to_string(format.channels) + " x " + std::to_string(format.rate) + " Hz");

    // The board shows: the help picture is gone, the top rows are empty and blocks lie at the bottom.
    EXPECT_TRUE(wait_until([&] {
        const std::vector<uint32_t> shot = grab(s);
        return !shows_title(shot) && rows_empty(shot, 1, 2) && blocks_in_row(shot, 15) >= 3;
    }, 20000));

    // Paused: the board is hidden behind empty tiles, the banner shows.
    key(s, "p");
    const std::vector<Layer> paused = [] {
        std::vector<Layer> layers = empty_board();
        layers.push_back({SPR_PAUSED, 32, 128});
        return layers;
    }();
    SDL_Surface* paused_frame = compose(paused);
    EXPECT_TRUE(wait_until([&] {
        const std::vector<uint32_t> shot = grab(s);
        return rows_empty(shot, 9, 15) && region_matches(shot, paused_frame, 32, 128, 128, 32);
    }, 20000));
    SDL_FreeSurface(paused_frame);

    // The pointer moves the cursor, paused or not: x 150 is column 4, y 400 row 12.
    point(s, 150, 400);
    EXPECT_TRUE(wait_until([&] {
        const std::vector<uint32_t> shot = grab(s);
        return shows_either(shot, with_cursor(paused, 4, 12, 1), with_cursor(paused, 4, 12, 2), 128, 384, 64, 32) &&
               read_cell(shot, 3, 8) == 0 && read_cell(shot, 4, 8) == 0;
    }, 20000)) << "cursor under the pointer";

    key(s, "p");
    EXPECT_TRUE(wait_until([&] { return blocks_in_row(grab(s), 15) >= 3; }, 20000)) << "resumed: the board is back";

    // The clock is fixed, so the game dealt the board the rules deal from that seed: its bottom rows,
    // once settled, are known. Wait for the window to show them (cursor out of the way), then swap a
    // pair whose swap makes no run.
    point(s, 100, 170);
    int board[BOARD_COLS][4] = {};
    dealt_bottom_rows(board);
    auto shows_bottom = [&] {
        const std::vector<uint32_t> shot = grab(s);
        for (int col = 0; col < BOARD_COLS; ++col)
            for (int r = 0; r < 4; ++r)
                if (read_cell(shot, col, 12 + r) != board[col][r]) return false;
        return true;
    };
    ASSERT_TRUE(wait_until(shows_bottom, 20000)) << "the bottom rows settle as dealt";
    int col = -1, r = -1;
    for (int row : {3, 2})
        for (int c = 0; c + 1 < BOARD_COLS && col < 0; ++c)
            if (board[c][row] > 0 && board[c + 1][row] > 0 && board[c][row] != board[c + 1][row] &&
                swap_is_quiet(board, c, row)) {
                col = c;
                r = row;
            }
    ASSERT_GE(col, 0) << "no pair to swap quietly in rows 14 and 15";
    const int row = 12 + r, left = board[col][r], right = board[col + 1][r];
    point(s, 32 * col + 32, 32 * row + 16);
    auto pair_reads = [&](int want_left, int want_right) {
        const std::vector<uint32_t> shot = grab(s);
        for (int times : {1, 2}) {
            std::vector<Layer> cursor;
            for (int i = 0; i < times; ++i) cursor.push_back({SPR_CURSOR, 32 * col, 32 * row});
            // Each cell is read with the whole cursor drawn over it; the other half lies over its neighbour.
            std::vector<Layer> left_over = cursor, right_over = cursor;
            left_over.insert(left_over.begin(), {SPR_BLOCK + want_right - 1, 32 * (col + 1), 32 * row});
            right_over.insert(right_over.begin(), {SPR_BLOCK + want_left - 1, 32 * col, 32 * row});
            if (read_cell(shot, col, row, left_over) == want_left && read_cell(shot, col + 1, row, right_over) == want_right)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(wait_until([&] { return pair_reads(left, right); }, 20000)) << "cursor over the pair";
    ASSERT_EQ(xdotool(s.x, {"click", "1"}), 0);
    EXPECT_TRUE(wait_until([&] { return pair_reads(right, left); }, 20000)) << "the click swapped the pair";

    key(s, "Escape");
    const int status = wait_game(s);
    ASSERT_NE(status, -1) << "Escape did not end the game";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_file(s.run.out_path), "");
}

}  // namespace
