// Actions: cursor, pointing, pause, swap, earthquake, and kinds that mean nothing.
#include <climits>

#include "scripted_game.h"

namespace {

// One action, the cell the cursor starts on and the cell it must end on. The arrow kinds leave col
// and row at 0.
struct CursorCase {
    int32_t kind, col, row;  // the action (col and row for ACT_POINT only)
    int32_t from_col, from_row;
    int32_t to_col, to_row;
};

// GoogleTest finds this by its name and argument type, and without it a failing case would be
// shown as raw bytes. The target cell is left out because the failing EXPECT_EQ prints it.
void PrintTo(const CursorCase& c, std::ostream* out) {
    *out << "kind " << c.kind << " (" << c.col << "," << c.row << ") from " << c.from_col << "," << c.from_row;
}

class CursorMoves : public testing::TestWithParam<CursorCase> {};

// The state is written straight into a new record for each pass, so no move can carry over into
// the next state. The cursor has to move on the title screen, in a pause and after the end as
// well, without changing the state or calling the sink.
TEST_P(CursorMoves, MoveAndClampInEveryState) {
    const CursorCase& c = GetParam();
    for (GameState state : {STATE_TITLE, STATE_RUNNING, STATE_PAUSED, STATE_OVER}) {
        const GamePtr owner = running_game();
        Game* game = owner.get();
        game->state = state;
        game->cursor_col = c.from_col;
        game->cursor_row = c.from_row;
        apply(game, c.kind, c.col, c.row);
        EXPECT_EQ(game->cursor_col, c.to_col) << "state " << state;
        EXPECT_EQ(game->cursor_row, c.to_row) << "state " << state;
        EXPECT_EQ(game->state, state);
        EXPECT_TRUE(heard.empty());
    }
}

// Rows clamp to 0..15 but columns only to 0..4 on a board six wide, because a swap also takes the
// cell to the right of the cursor: at column 4 its partner is column 5, the last one. Pointing at
// (5,16) therefore lands on (4,15). The INT_MIN and INT_MAX cases need a clamp that compares the
// values before doing arithmetic that could overflow.
INSTANTIATE_TEST_SUITE_P(
    Table, CursorMoves,
    testing::Values(CursorCase{ACT_UP, 0, 0, 2, 5, 2, 4}, CursorCase{ACT_UP, 0, 0, 2, 0, 2, 0},
                    CursorCase{ACT_DOWN, 0, 0, 2, 14, 2, 15}, CursorCase{ACT_DOWN, 0, 0, 2, 15, 2, 15},
                    CursorCase{ACT_LEFT, 0, 0, 1, 7, 0, 7}, CursorCase{ACT_LEFT, 0, 0, 0, 7, 0, 7},
                    CursorCase{ACT_RIGHT, 0, 0, 3, 7, 4, 7}, CursorCase{ACT_RIGHT, 0, 0, 4, 7, 4, 7},
                    CursorCase{ACT_POINT, -3, 40, 2, 2, 0, 15}, CursorCase{ACT_POINT, 7, 2, 0, 0, 4, 2},
                    CursorCase{ACT_POINT, 5, 16, 0, 0, 4, 15}, CursorCase{ACT_POINT, 4, 15, 0, 0, 4, 15},
                    CursorCase{ACT_POINT, 0, 0, 3, 3, 0, 0},
                    CursorCase{ACT_POINT, INT_MIN, INT_MAX, 3, 3, 0, 15},
                    CursorCase{ACT_POINT, INT_MAX, INT_MIN, 3, 3, 4, 0}));

TEST(Pause, TogglesOnlyBetweenRunningAndPaused) {
    const struct {
        GameState from, to;
    } table[] = {{STATE_TITLE, STATE_TITLE},
                 {STATE_RUNNING, STATE_PAUSED},
                 {STATE_PAUSED, STATE_RUNNING},
                 {STATE_OVER, STATE_OVER}};
    // One action serves both directions, so the result depends on the state alone; the title and
    // game-over rows must come back unchanged.
    for (const auto& row : table) {
        const GamePtr owner = running_game();
        Game* game = owner.get();
        game->state = row.from;
        apply(game, ACT_PAUSE);
        EXPECT_EQ(game->state, row.to) << "from " << row.from;
    }
}

TEST(Pause, ResumingDoesNotTick) {
    const GamePtr owner = running_game();
    Game* game = owner.get();
    apply(game, ACT_PAUSE);
    apply(game, ACT_PAUSE);
    EXPECT_EQ(game->state, STATE_RUNNING);
    EXPECT_EQ(game->ticks, 0);
    // One sum stands for four checks, which holds as long as no phase goes negative.
    EXPECT_EQ(gravity_phase + hurry_phase + spawn_phase + clear_phase, 0);
}

// The board and fields are set so that an action getting through would show: the cursor stands on
// a 1 beside a 2, which a swap would exchange, and a quake would take the score from 80 to 30 and
// the shake from 5 to 40.
TEST(Actions, SwapQuakeAndTickDoNothingUnlessRunning) {
    for (GameState state : {STATE_TITLE, STATE_PAUSED, STATE_OVER}) {
        for (int32_t kind : {ACT_SWAP, ACT_QUAKE, ACT_TICK}) {
            const GamePtr owner = running_game();
            Game* game = owner.get();
            put_rows(game, {"12....", "123456"});
            game->cursor_col = 0;
            game->cursor_row = 15;
            game->score = 80;
            game->shown_score = 70;
            game->shake = 5;
            game->state = state;
            // A copy of the whole record, so that a change to any field record_difference compares
            // is caught, not just the ones set above.
            const Game before = *game;
            apply(game, kind);
            EXPECT_EQ(record_difference(*game, before), "") << "state " << state << " kind " << kind;
            EXPECT_TRUE(heard.empty());
            // The phases are globals outside the Game record, so comparing records cannot see them
            // move.
            EXPECT_EQ(gravity_phase + hurry_phase + spawn_phase + clear_phase, 0);
        }
    }
}

// The number 10 has to stay without a meaning; giving it to a new kind makes this test fail. The
// three 1s on the board would score if an unknown kind fell through to a scan.
TEST(Actions, UnknownKindsChangeNothingInAnyState) {
    for (GameState state : {STATE_TITLE, STATE_RUNNING, STATE_PAUSED, STATE_OVER}) {
        for (int32_t kind : {-1, 10, 11, 1000, INT_MIN, INT_MAX}) {
            const GamePtr owner = running_game();
            Game* game = owner.get();
            put_rows(game, {"111..."});
            game->state = state;
            const Game before = *game;
            apply(game, kind, 1, 1);
            EXPECT_EQ(record_difference(*game, before), "") << "state " << state << " kind " << kind;
            EXPECT_TRUE(heard.empty());
        }
    }
}

// A swap has no conditions: here one block is falling and bursting at once and still changes
// places. All its fields travel with it, so the burst goes on in the new column from the same
// frame, 4.
TEST(Swap, ExchangesWholeRecordsUnconditionally) {
    const GamePtr owner = running_game();
    Game* game = owner.get();
    game->cells[2][9] = Cell{3, 1, 1, 4, 0};
    game->cells[3][9] = Cell{5, 0, 0, 0, 0};
    game->cursor_col = 2;
    game->cursor_row = 9;
    apply(game, ACT_SWAP);
    EXPECT_EQ(game->cells[2][9].colour, 5);
    EXPECT_EQ(game->cells[2][9].clearing, 0);
    EXPECT_EQ(game->cells[3][9].colour, 3);
    EXPECT_EQ(game->cells[3][9].falling, 1);
    EXPECT_EQ(game->cells[3][9].moved, 1);
    EXPECT_EQ(game->cells[3][9].clearing, 4);
    EXPECT_TRUE(heard.empty());

    // Two empty cells are exchanged just the same, leftover fields and all.
    game->cells[0][0] = Cell{0, 1, 0, 2, 0};
    game->cells[1][0] = Cell{};
    game->cursor_col = 0;
    game->cursor_row = 0;
    apply(game, ACT_SWAP);
    EXPECT_EQ(game->cells[0][0].clearing, 0);
    EXPECT_EQ(game->cells[1][0].clearing, 2);
    EXPECT_EQ(game->cells[1][0].falling, 1);
}

// The price is 50 points, but the score stops at 0: 49 leaves 0, 51 leaves 1 and 300 leaves 250. A
// quake is allowed even at a score of 0.
TEST(Quake, CostsFiftyPointsAfterTellingTheSink) {
    const struct {
        int32_t score, left;
    } table[] = {{0, 0}, {49, 0}, {50, 0}, {51, 1}, {300, 250}};
    for (const auto& row : table) {
        const GamePtr owner = running_game();
        Game* game = owner.get();
        game->score = row.score;
        game->shown_score = row.score;
        apply(game, ACT_QUAKE);
        EXPECT_EQ(game->score, row.left);
        // The quake lowers only the real score; the shown one is left as it was.
        EXPECT_EQ(game->shown_score, row.score);
        EXPECT_EQ(game->quakes, 0);
        EXPECT_EQ(game->shake, 40);
        // Nothing clears heard between the rows, so running_game has to hand over a game with
        // heard empty, or the second row would count two events.
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].event.kind, EV_QUAKE);
        // The score was noted while the sink was being called. With 300 points the sink sees 300
        // although the game ends at 250, which proves that the event comes before the subtraction.
        EXPECT_EQ(heard[0].score, row.score);
    }
}

TEST(Quake, OncePerGame) {
    const GamePtr owner = running_game();
    Game* game = owner.get();
    game->score = 500;
    apply(game, ACT_QUAKE);
    // The first quake left the shake at 40. Without this reset a second quake setting it to 40
    // again would go unnoticed.
    game->shake = 0;
    const Game before = *game;
    heard.clear();
    apply(game, ACT_QUAKE);
    EXPECT_EQ(record_difference(*game, before), "");
    EXPECT_TRUE(heard.empty());

    apply(game, ACT_NEW_GAME);
    EXPECT_EQ(game->quakes, 1);
    // Drops the EV_NEW_GAME event, so that the list below holds the quake alone.
    heard.clear();
    apply(game, ACT_QUAKE);
    EXPECT_EQ(heard_kinds(), std::vector<int32_t>{EV_QUAKE});
}

}  // namespace
