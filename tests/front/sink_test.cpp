// The event sink: which sound each event plays, and the points popup it arms
// for a scored run, with its one draw from the game's generator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "dummy_screen.h"
#include "popup.h"
#include "sink.h"
#include "sound.h"

namespace {

// The sound table, the list of plays, the popup and the audio flag are globals shared with the
// code under test, so each test begins by resetting them; otherwise a popup armed by one test
// could satisfy the checks of the next.
struct SinkTest : testing::Test {
    void SetUp() override {
        fake_sound_table();
        plays.clear();
        popup = Popup{};
        audio_on = 1;
    }
    void TearDown() override { audio_on = 0; }
};

// The points follow from the run's length as 5 * count - 10: a run of 3 gives 5, of 4 gives 10, of
// 5 gives 15. The popup's value is checked against the same formula.
GameEvent match(int32_t count, int32_t col = 2, int32_t row = 9) {
    return GameEvent{EV_MATCH, 5 * count - 10, count, col, row};
}

// Named by file, not by id: a sound table whose rows, ids or events are
// swapped plays some other file and fails here.
TEST_F(SinkTest, EachEventPlaysTheFileOfItsOwnNameOnAFreeChannel) {
    struct Case { GameEvent event; const char* file; };  // file nullptr: silent
    // Runs of 7 and more are expected to be silent although they are matches, and so are the kinds
    // 8, -1 and 1000.
    const Case cases[] = {
        {{EV_NEW_GAME, 0, 0, 0, 0}, "start.wav"},        {match(3), "explode.wav"},
        {match(4), "bonus.wav"},                         {match(5), "bonus2.wav"},
        {match(6), "bonus2.wav"},                        {match(7), nullptr},
        {match(8), nullptr},                             {match(16), nullptr},
        {{EV_SCORE_STEP, 0, 0, 0, 0}, "score.wav"},      {{EV_NEW_BLOCK, 0, 0, 0, 0}, "new_block.wav"},
        {{EV_FALL, 0, 0, 0, 0}, "fall.wav"},             {{EV_GAME_OVER, 0, 0, 0, 0}, "game_over.wav"},
        {{EV_HURRY, 0, 0, 0, 0}, "hurry.wav"},           {{EV_QUAKE, 0, 0, 0, 0}, "earthquake.wav"},
        {{8, 0, 0, 0, 0}, nullptr},                      {{-1, 0, 0, 0, 0}, nullptr},
        {{1000, 0, 0, 0, 0}, nullptr},
    };
    for (const Case& c : cases) {
        plays.clear();
        // The sink is handed no game, so what it plays and arms here has to come from the event
        // alone.
        on_game_event(nullptr, &c.event);
        if (c.file == nullptr) {
            EXPECT_TRUE(plays.empty()) << "kind " << c.event.kind << " count " << c.event.count;
            continue;
        }
        // An assertion rather than an expectation, because the lines below index plays[0], which
        // an empty list does not have.
        ASSERT_EQ(plays.size(), 1u) << "kind " << c.event.kind << " count " << c.event.count;
        EXPECT_EQ(file_played(plays[0].chunk), std::string(ASSETS_DIR "wav/") + c.file)
            << "kind " << c.event.kind << " count " << c.event.count;
        // In SDL_mixer's terms, channel -1 takes the first free channel, 0 loops plays the sound
        // once and -1 ticks sets no time limit.
        EXPECT_EQ(plays[0].channel, -1);
        EXPECT_EQ(plays[0].loops, 0);
        EXPECT_EQ(plays[0].ticks, -1);
    }
}

TEST_F(SinkTest, MatchArmsThePopupFromTheRunsCell) {
    // Indexed by column and falling by 3 a column, 9 - 3 * col, so the popup drifts right from
    // columns 0 to 2 and left from 4 and 5.
    const int32_t want_dx[] = {9, 6, 3, 0, -3, -6};
    for (int col = 0; col < BOARD_COLS; ++col) {
        for (int32_t count : {3, 4, 5, 6, 7}) {
            // The seed is set twice: first to predict the draw, then to rewind the generator so
            // that the sink makes the same one. A remainder of 0 gives -12, one of 15 gives -27.
            std::srand(1000 + col);
            const int want_dy = -(std::rand() % 16) - 12;
            std::srand(1000 + col);
            const GameEvent event = match(count, col, 11);
            on_game_event(nullptr, &event);
            EXPECT_EQ(popup.x, 32 * col);
            EXPECT_EQ(popup.y, 32 * 11);
            EXPECT_EQ(popup.dx, want_dx[col]) << "column " << col;
            EXPECT_EQ(popup.dy, want_dy);
            EXPECT_EQ(popup.value, 5 * count - 10);
            EXPECT_EQ(popup.active, 1);
        }
    }
}

TEST_F(SinkTest, PopupRiseStaysBetween12And27) {
    bool seen_low = false, seen_high = false;
    for (unsigned seed = 0; seed < 400; ++seed) {
        std::srand(seed);
        const GameEvent event = match(3);
        on_game_event(nullptr, &event);
        ASSERT_GE(popup.dy, -27);
        ASSERT_LE(popup.dy, -12);
        // Both ends must turn up among the 400 seeds, so a range narrower than 12 to 27 fails as
        // well as a wider one.
        seen_low |= popup.dy == -27;
        seen_high |= popup.dy == -12;
    }
    EXPECT_TRUE(seen_low && seen_high);
}

TEST_F(SinkTest, OnlyMatchesDrawARandomNumber) {
    const GameEvent events[] = {{EV_NEW_GAME, 0, 0, 0, 0}, match(3),  {EV_SCORE_STEP, 0, 0, 0, 0}, match(7),
                                {EV_NEW_BLOCK, 0, 0, 0, 0}, match(4), {EV_QUAKE, 0, 0, 0, 0},      {9, 0, 0, 0, 0}};
    std::srand(7);
    for (const GameEvent& event : events) on_game_event(nullptr, &event);
    const int after = std::rand();
    std::srand(7);
    // Replaying the seed and discarding three draws makes the fourth equal the one taken after the
    // events. A draw by another event, or none by the silent run of 7, would shift the sequence.
    for (int i = 0; i < 3; ++i) std::rand();
    EXPECT_EQ(std::rand(), after) << "three matches, three draws";
}

TEST_F(SinkTest, WithoutAudioNothingPlaysButThePopupIsArmed) {
    audio_on = 0;
    const GameEvent events[] = {{EV_NEW_GAME, 0, 0, 0, 0}, {EV_SCORE_STEP, 0, 0, 0, 0}, match(4, 0, 5)};
    for (const GameEvent& event : events) on_game_event(nullptr, &event);
    EXPECT_TRUE(plays.empty());
    EXPECT_EQ(popup.active, 1);
    EXPECT_EQ(popup.value, 10);
    EXPECT_EQ(popup.dx, 9);
}

TEST_F(SinkTest, LaterRunReplacesThePopupAndANewGameLeavesItAlone) {
    GameEvent first = match(3, 1, 14), second = match(5, 4, 6);
    on_game_event(nullptr, &first);
    on_game_event(nullptr, &second);
    EXPECT_EQ(popup.x, 128);
    EXPECT_EQ(popup.y, 192);
    EXPECT_EQ(popup.value, 15);
    // The rise is random, so the popup is compared with a copy taken before the new game instead
    // of with fixed numbers.
    const Popup before = popup;
    const GameEvent new_game{EV_NEW_GAME, 0, 0, 0, 0};
    on_game_event(nullptr, &new_game);
    EXPECT_EQ(popup.x, before.x);
    EXPECT_EQ(popup.y, before.y);
    EXPECT_EQ(popup.dx, before.dx);
    EXPECT_EQ(popup.dy, before.dy);
    EXPECT_EQ(popup.value, before.value);
    EXPECT_EQ(popup.active, 1);
}

}  // namespace
