// Frames drawn by the renderer, checked pixel by pixel against frames composed
// from the sprite sheet, and the order and number of its pieces and random draws.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "assets.h"
#include "dummy_screen.h"
#include "popup.h"
#include "render.h"
#include "sound.h"

namespace {

// The screen, pictures and the renderer's globals outlive a single test, so SetUp puts back what a
// frame depends on: no popup, phase 0, empty records, an idle channel and no audio. Tests that
// want something else set it after this.
struct FrameTest : testing::Test {
    void SetUp() override {
        setup_screen();
        fake_sound_table();
        popup = Popup{};
        frame_phase = 0;
        blits.clear();
        plays.clear();
        channel_busy = 0;
        audio_on = 0;
    }
    // Runs even when a fatal assertion leaves a test early, so recording never carries over into
    // the next test.
    void TearDown() override { recording_blits = false; }
};

// Records the blits of the rendered frame alone. The list is not cleared here: a test that draws
// several frames and counts blits has to clear it before each one.
void draw(const Game* game) {
    recording_blits = true;
    render_frame(game);
    recording_blits = false;
}

// The composed surface belongs to the caller, so it is freed here, after the comparison.
void expect_screen(const std::vector<Layer>& layers) {
    SDL_Surface* frame = compose(layers);
    EXPECT_EQ(screen_differs(frame), "");
    SDL_FreeSurface(frame);
}

// The cursor is see-through, so drawing it twice gives a stronger colour than once and the number
// of layers matters to the comparison. Cells are 32 pixels wide: column 1, row 10 puts it at 32,
// 320.
void add_cursor(std::vector<Layer>& layers, const Game& game, int times) {
    for (int i = 0; i < times; ++i) layers.push_back({SPR_CURSOR, 32 * game.cursor_col, 32 * game.cursor_row});
}

TEST_F(FrameTest, TitleScreenShowsTheHelpPictureOverAnEmptyBoard) {
    Game* game = game_create();
    ASSERT_NE(game, nullptr);
    draw(game);
    std::vector<Layer> layers = board_layers(*game, true);
    // Two cursors, because the phase goes from 0 to 1 in this frame and is below 10.
    add_cursor(layers, *game, 2);
    layers.push_back({SPR_DIGIT + 0, 160, 0});
    layers.push_back({SPR_PROMPT, 0, 192});
    layers.push_back({WHOLE_HELP, 0, 0});
    expect_screen(layers);
    // The help picture really is the last piece drawn, over everything else.
    ASSERT_FALSE(blits.empty());
    EXPECT_EQ(blits.back().src, help_image);
    EXPECT_TRUE(blits.back().whole);
    std::free(game);
}

// A board with blocks of every colour, a bursting block, a colour outside the
// game's range and an emptied cell that kept its burst frame.
Game* sample_board() {
    // Colours run diagonally from 1 to 6 over rows 8 to 15: column 2, row 12 gets 1 + 14 % 6 = 3.
    // The cells set afterwards override or add to this pattern.
    Game* game = blank_game(STATE_RUNNING);
    for (int col = 0; col < BOARD_COLS; ++col)
        for (int row = 8; row < BOARD_ROWS; ++row) game->cells[col][row].colour = 1 + (col + row) % 6;
    game->cells[2][12].clearing = 3;
    game->cells[5][15].clearing = 5;
    game->cells[0][15].colour = 7;
    game->cells[4][3].clearing = 2;  // colour 0: nothing bursts there
    game->cursor_col = 1;
    game->cursor_row = 10;
    // Differs from the score on purpose of the check: the digits must read 123, and a frame that
    // drew the score itself would show 130.
    game->shown_score = 123;
    game->score = 130;
    return game;
}

TEST_F(FrameTest, RunningBoardWithBurstingBlocksAndScore123) {
    Game* game = sample_board();
    draw(game);
    std::vector<Layer> layers = board_layers(*game, false);
    add_cursor(layers, *game, 2);
    for (int i = 0; i < 3; ++i) layers.push_back({SPR_DIGIT + 1 + i, 96 + 32 * i, 0});
    expect_screen(layers);
    // background, 96 tiles, 2 burst frames, 2 cursors, 3 digits
    EXPECT_EQ(blits.size(), 1u + 96 + 2 + 2 + 3);
}

// Covers two full rounds of the 16 phases. Ten phases of a round, 0 to 9, draw the cursor twice,
// which makes 20 frames out of 32.
TEST_F(FrameTest, CursorIsDrawnTwiceInTenFramesOfSixteen) {
    Game* game = sample_board();
    int twice = 0;
    for (int frame = 0; frame < 32; ++frame) {
        const int before = frame_phase;
        blits.clear();
        draw(game);
        // The phase advances within the frame, before the cursor is drawn, so the expected number
        // of cursors below goes by the new value and not by the one before the call.
        EXPECT_EQ(frame_phase, (before + 1) % 16);
        int cursors = 0;
        // Recognises the cursor by its place in the sheet: a piece 64 pixels wide cut from the top
        // left corner.
        for (const BlitCall& call : blits)
            if (!call.whole && call.srcrect.w == 64 && call.srcrect.y == 0 && call.srcrect.x == 0) ++cursors;
        EXPECT_EQ(cursors, frame_phase < 10 ? 2 : 1) << "frame_phase " << frame_phase;
        if (cursors == 2) ++twice;
        // Compares whole pictures just on either side of the switch, phase 9 with two cursors and
        // phase 10 with one.
        if (frame_phase == 10 || frame_phase == 9) {
            std::vector<Layer> layers = board_layers(*game, false);
            add_cursor(layers, *game, cursors);
            for (int i = 0; i < 3; ++i) layers.push_back({SPR_DIGIT + 1 + i, 96 + 32 * i, 0});
            expect_screen(layers);
        }
    }
    EXPECT_EQ(twice, 20);
}

// Six places of 32 pixels end at x 160, so a number of n digits starts at 32 * (6 - n): 123 starts
// at 96. Longer numbers fill the places from the left and lose their last digits.
TEST_F(FrameTest, ScoreDigitsAreRightAligned) {
    struct Case { int32_t score; std::vector<std::pair<int, int>> digits; };  // digit, x
    const Case cases[] = {
        {0, {{0, 160}}},
        {123, {{1, 96}, {2, 128}, {3, 160}}},
        {907150, {{9, 0}, {0, 32}, {7, 64}, {1, 96}, {5, 128}, {0, 160}}},
        {12345678, {{1, 0}, {2, 32}, {3, 64}, {4, 96}, {5, 128}, {6, 160}}},  // the first six digits
    };
    for (const Case& c : cases) {
        Game* game = blank_game(STATE_RUNNING);
        game->shown_score = c.score;
        blits.clear();
        draw(game);
        std::vector<std::pair<int, int>> drawn;
        for (const BlitCall& call : blits) {
            // Keeps the pieces cut from the two digit rows of the sheet, y 128 for 0 to 4 and y
            // 160 for 5 to 9. A piece at x 64, y 160 is therefore 64 / 32 + 5 = 7.
            if (call.whole || call.srcrect.y < 128 || call.srcrect.y >= 192) continue;
            drawn.push_back({call.srcrect.x / 32 + (call.srcrect.y == 160 ? 5 : 0), call.x});
            EXPECT_EQ(call.y, 0);
        }
        EXPECT_EQ(drawn, c.digits) << "score " << c.score;
    }
}

// The popup is the last layer, over the banner, and it keeps moving during a pause: it is drawn at
// 64, 300 and then moved by 3, -20, so the next frame has it at 67, 280.
TEST_F(FrameTest, PausedHidesTheBoardAndShowsTheBanner) {
    Game* game = sample_board();
    game->state = STATE_PAUSED;
    popup = Popup{64, 300, 3, -20, 10, 1};
    frame_phase = 12;  // the cursor is drawn once
    draw(game);
    std::vector<Layer> layers = board_layers(*game, true);
    add_cursor(layers, *game, 1);
    for (int i = 0; i < 3; ++i) layers.push_back({SPR_DIGIT + 1 + i, 96 + 32 * i, 0});
    layers.push_back({SPR_PAUSED, 32, 128});
    layers.push_back({SPR_POP10, 64, 300});
    expect_screen(layers);

    // Unpausing shows the board as it was.
    game->state = STATE_RUNNING;
    // Set again because the first frame moved it on; at 13 after this draw the cursor is still
    // drawn once.
    frame_phase = 12;
    draw(game);
    layers = board_layers(*game, false);
    add_cursor(layers, *game, 1);
    for (int i = 0; i < 3; ++i) layers.push_back({SPR_DIGIT + 1 + i, 96 + 32 * i, 0});
    layers.push_back({SPR_POP10, 67, 280});
    expect_screen(layers);
}

// The board stays visible here, unlike in the paused frame, and the phase of 4 after the draw
// gives two cursors.
TEST_F(FrameTest, GameOverShowsBannerThenPromptOverTheFrozenBoard) {
    Game* game = sample_board();
    game->state = STATE_OVER;
    frame_phase = 3;
    draw(game);
    std::vector<Layer> layers = board_layers(*game, false);
    add_cursor(layers, *game, 2);
    for (int i = 0; i < 3; ++i) layers.push_back({SPR_DIGIT + 1 + i, 96 + 32 * i, 0});
    layers.push_back({SPR_GAME_OVER, 0, 128});
    layers.push_back({SPR_PROMPT, 0, 192});
    expect_screen(layers);
}

TEST_F(FrameTest, PauseJingleIsRetriedOnChannel15WhileIdle) {
    Game* game = blank_game(STATE_PAUSED);
    draw(game);
    EXPECT_TRUE(plays.empty()) << "no audio device: nothing is played";

    audio_on = 1;
    channel_busy = 1;
    draw(game);
    EXPECT_TRUE(plays.empty()) << "the jingle waits while channel 15 is busy";

    channel_busy = 0;
    draw(game);
    // The faked channel goes on answering idle after a play, so each of the two frames starts the
    // jingle again.
    draw(game);
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[0].channel, PAUSE_CHANNEL);
    EXPECT_EQ(file_played(plays[0].chunk), ASSETS_DIR "wav/pause.wav");
    EXPECT_EQ(plays[0].loops, 0);
    // Loops 0 plays the sound once, and ticks -1 sets no time limit.
    EXPECT_EQ(plays[0].ticks, -1);

    for (GameState state : {STATE_TITLE, STATE_RUNNING, STATE_OVER}) {
        plays.clear();
        draw(blank_game(state));
        EXPECT_TRUE(plays.empty()) << "state " << state;
    }
}

// A popup of value 20 or 25 draws nothing yet moves and expires like the others. Each frame draws
// first and moves afterwards, so the fourth frame still shows it at y 19, then takes y to -8 and
// switches it off.
TEST_F(FrameTest, PopupSpritePerValueMotionAndSwitchOff) {
    struct Case { int32_t value; int sprite; };  // sprite -1: nothing shown
    const Case cases[] = {{5, SPR_POP5}, {10, SPR_POP10}, {15, SPR_POP15}, {20, -1}, {25, -1}};
    for (const Case& c : cases) {
        for (GameState state : {STATE_RUNNING, STATE_PAUSED, STATE_OVER, STATE_TITLE}) {
            Game* game = blank_game(state);
            popup = Popup{128, 100, -3, -27, c.value, 1};
            // Rises 27 a frame from 100: drawn at 100, 73, 46, 19, then y turns negative.
            const int want_y[] = {100, 73, 46, 19};
            for (int frame = 0; frame < 6; ++frame) {
                blits.clear();
                draw(game);
                int shown = 0;
                for (const BlitCall& call : blits) {
                    // Popup pieces lie in the sheet at y 64 from x 160 on; other pieces are passed
                    // over.
                    if (call.whole || call.srcrect.y != 64 || call.srcrect.x < 160) continue;
                    ++shown;
                    EXPECT_EQ(call.srcrect.x, sheet_rect(c.sprite).x);
                    // Fatal, because want_y has four entries and a popup drawn in a later frame
                    // would read past its end.
                    ASSERT_LT(frame, 4);
                    EXPECT_EQ(call.x, 128 - 3 * frame);
                    EXPECT_EQ(call.y, want_y[frame]);
                }
                EXPECT_EQ(shown, c.sprite >= 0 && frame < 4 ? 1 : 0) << "value " << c.value << " frame " << frame;
                EXPECT_EQ(popup.active, frame < 3 ? 1 : 0);
            }
            EXPECT_EQ(popup.y, 100 - 27 * 4) << "a switched-off popup no longer moves";
        }
    }
}

// Going past the right edge does not end a popup. After three frames it is at x 160 + 27 = 187 and
// y 40 - 36 = 4, still active; the fourth move takes y to -8 and ends it.
TEST_F(FrameTest, PopupLeavingOnTheRightStaysActiveUntilPastTheTop) {
    Game* game = blank_game(STATE_RUNNING);
    popup = Popup{160, 40, 9, -12, 5, 1};
    for (int frame = 0; frame < 3; ++frame) {
        draw(game);
        EXPECT_EQ(popup.active, 1);
    }
    EXPECT_EQ(popup.x, 187);
    draw(game);  // y: 40 - 4 * 12 < 0
    EXPECT_EQ(popup.active, 0);

    popup = Popup{6, 400, -9, -12, 5, 1};
    // One move takes x from 6 to -3, which ends the popup although y is still 388.
    draw(game);
    EXPECT_EQ(popup.active, 0) << "past the left edge";
}

// The offsets a shaken blit gets, x and y alike, each from one draw of the
// game's generator: from the lowest up, one for each remainder of the draw by
// the period (shake 40: -10 to 9; 39: -9 to 9; 4 and 5: -1 or 0; up to 3: none).
struct Offsets { int32_t shake; int period; int lowest; };
// A draw of 25 at shake 40 gives -10 + 25 % 20 = -5. With a period of 1 the remainder is 0
// whatever is drawn, hence no offset at shake 1 and 3.
constexpr Offsets OFFSETS[] = {{1, 1, 0}, {3, 1, 0}, {4, 2, -1}, {5, 2, -1}, {39, 19, -9}, {40, 20, -10}};

// A shake missing from the table is reported as a failure rather than passing quietly with offset
// 0. Shake 0 is not listed, so callers must not ask for it.
int offset(int32_t shake, int draw) {
    for (const Offsets& o : OFFSETS)
        if (o.shake == shake) return o.lowest + draw % o.period;
    ADD_FAILURE() << "no offsets stated for shake " << shake;
    return 0;
}

// Works by replay: seed, draw a frame, note the next number, then seed alike and take two numbers
// for each recorded sprite. If the number that follows is the same, the frame drew exactly as
// many.
TEST_F(FrameTest, JitterDrawsTwoNumbersPerSpriteXFirst) {
    for (int32_t shake : {0, 1, 3, 4, 5, 39, 40}) {
        for (GameState state : {STATE_RUNNING, STATE_PAUSED, STATE_OVER, STATE_TITLE}) {
            Game* game = sample_board();
            game->state = state;
            game->shake = shake;
            popup = Popup{64, 300, 3, -20, 5, 1};
            blits.clear();
            std::srand(4242);
            draw(game);
            // The first number the frame left unused. It has to be taken before the generator is
            // seeded again.
            const int after = std::rand();

            // Replay the generator: every sprite blit took two numbers in drawing order.
            std::srand(4242);
            int sprites_drawn = 0;
            for (const BlitCall& call : blits) {
                if (call.whole) continue;  // background and help picture never shake
                ++sprites_drawn;
                // Without shaking the frame takes no numbers, so the replay must not take any
                // either. At shake 1 and 3 it does take them, though the offsets come out as 0.
                if (shake == 0) continue;
                // Separate statements fix the order, x before y; with both calls in one argument
                // list the compiler could choose either.
                const int dx = offset(shake, std::rand());
                const int dy = offset(shake, std::rand());
                const SDL_Rect want{static_cast<Sint16>(call.x - dx), static_cast<Sint16>(call.y - dy), 0, 0};
                // Unshaken, every piece sits on the 32-pixel grid or at the popup's place.
                const bool on_grid = want.x % 32 == 0 && want.y % 32 == 0;
                // Taking the offset off again must give back the resting place. The popup needs
                // its own case, since 300 is no multiple of 32.
                EXPECT_TRUE(on_grid || (want.x == 64 && want.y == 300))
                    << "shake " << shake << " state " << state << " blit at " << call.x << "," << call.y;
                if (shake <= 3) {
                    EXPECT_TRUE(dx == 0 && dy == 0);
                }
                if (shake == 40) {
                    EXPECT_TRUE(dx >= -10 && dx <= 9 && dy >= -10 && dy <= 9);
                }
            }
            // Guards against a replay that passes because hardly anything was recorded: the 96
            // tiles alone do not suffice, as the cursor and digits come on top.
            EXPECT_GT(sprites_drawn, 96);
            EXPECT_EQ(std::rand(), after) << "shake " << shake << " state " << state
                                          << ": two draws per sprite, none without shaking";
        }
    }
}

TEST_F(FrameTest, ShakenFrameMatchesTheComposedOne) {
    Game* game = sample_board();
    game->shake = 40;
    std::srand(99);
    draw(game);
    std::srand(99);
    std::vector<Layer> layers{{WHOLE_BACKGROUND, 0, 0}};
    // Takes two numbers from the generator per layer, so the calls have to follow the renderer's
    // drawing order; one layer out of place would shift the offsets of all that come after it.
    auto shaken = [&](int sprite, int x, int y) {
        const int dx = offset(40, std::rand());
        const int dy = offset(40, std::rand());
        layers.push_back({sprite, x + dx, y + dy});
    };
    for (const Layer& layer : board_layers(*game, false))
        if (layer.sprite != WHOLE_BACKGROUND) shaken(layer.sprite, layer.x, layer.y);
    shaken(SPR_CURSOR, 32, 320);
    // The second cursor draws offsets of its own, so the two usually land in different places
    // instead of covering each other.
    shaken(SPR_CURSOR, 32, 320);
    for (int i = 0; i < 3; ++i) shaken(SPR_DIGIT + 1 + i, 96 + 32 * i, 0);
    expect_screen(layers);
}

}  // namespace
