// Matching and scoring: the run rule, the scan order, and the points.
#include "scripted_game.h"

namespace {

// A run as the sink hears of it. The place is the average of its cells rounded down, so columns 0
// to 3 give 1; the points are 5 for three cells and 5 more for each further one.
struct Match {
    int32_t count, points, col, row;
    bool operator==(const Match&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Match& m) {
    return out << "{count " << m.count << " points " << m.points << " at " << m.col << "," << m.row << "}";
}

// Keeps the order in which the events arrived, which the scan order tests depend on, and passes
// over other kinds.
std::vector<Match> heard_matches() {
    std::vector<Match> matches;
    for (const Heard& h : heard) {
        if (h.event.kind == EV_MATCH) matches.push_back({h.event.count, h.event.points, h.event.col, h.event.row});
    }
    return matches;
}

// Calls the scan directly rather than through a tick, so nothing falls first, and empties heard so
// that a second scan reports only its own runs.
std::vector<Match> scan(Game* game) {
    heard.clear();
    game_scan(game);
    return heard_matches();
}

// A bottom row written as text, a digit for a colour and a dot for an empty cell, with the runs it
// must give from left to right.
struct RowCase {
    const char* row;  // row 15
    std::vector<Match> matches;
};

void PrintTo(const RowCase& c, std::ostream* out) { *out << c.row; }

class RowRuns : public testing::TestWithParam<RowCase> {};

TEST_P(RowRuns, ScoreAsTheyShould) {
    const GamePtr owner = running_game();
    Game* game = owner.get();
    put_rows(game, {GetParam().row});
    EXPECT_EQ(scan(game), GetParam().matches) << GetParam().row;
}

// Six equal cells are one run worth 20, while 111222 is two runs worth 5 each, as a change of
// colour ends a run. A gap does too: in 11.111 only the last three score, centred on column 4.
INSTANTIATE_TEST_SUITE_P(
    Table, RowRuns,
    testing::Values(RowCase{"111...", {{3, 5, 1, 15}}}, RowCase{"1111..", {{4, 10, 1, 15}}},
                    RowCase{".11111", {{5, 15, 3, 15}}}, RowCase{"111111", {{6, 20, 2, 15}}},
                    RowCase{"111222", {{3, 5, 1, 15}, {3, 5, 4, 15}}}, RowCase{"11.111", {{3, 5, 4, 15}}},
                    RowCase{"112211", {}}, RowCase{"......", {}}, RowCase{"121212", {}}));

TEST(Runs, ScoringMarksBurstingAddsPointsAndLeavesNothingMatched) {
    const GamePtr owner = running_game();
    Game* game = owner.get();
    put_rows(game, {"4.....", "4.....", "4.....", "4.....", "4.....", "4.....", "4....."});
    game->score = 3;
    // Seven cells in rows 9 to 15 have their middle at row 12 and earn 5 * (7 - 2) = 25 points,
    // which takes the score from 3 to 28.
    EXPECT_EQ(scan(game), (std::vector<Match>{{7, 25, 0, 12}}));
    EXPECT_EQ(heard[0].score, 3) << "the sink hears of the run before the points are added";
    EXPECT_EQ(game->score, 28);
    for (int row = 0; row < BOARD_ROWS; ++row) {
        for (int col = 0; col < BOARD_COLS; ++col) {
            const Cell& cell = game->cells[col][row];
            EXPECT_EQ(cell.matched, 0);
            EXPECT_EQ(cell.clearing, col == 0 && row >= 9 ? 1 : 0) << col << "," << row;
        }
    }
    // Found once only: its cells are bursting from now on.
    EXPECT_TRUE(scan(game).empty());
}

// A cell that is falling or bursting can only be the first of a run. Five equal cells with such a
// cell in the middle therefore give one run of three in columns 2 to 4, not one of five.
TEST(Runs, FallingOrBurstingCellEndsARunButMayStartOne) {
    for (bool bursting : {false, true}) {
        const GamePtr owner = running_game();
        Game* game = owner.get();
        put_rows(game, {"11111."});
        Cell& x = game->cells[2][15];
        if (bursting) x.clearing = 2; else x.falling = 1;
        // 1 1 X 1 1: the first two do not score; X starts a run with the two after it.
        EXPECT_EQ(scan(game), (std::vector<Match>{{3, 5, 3, 15}})) << (bursting ? "bursting" : "falling");
        EXPECT_EQ(game->cells[0][15].clearing, 0);
        EXPECT_EQ(game->cells[1][15].clearing, 0);
        // A falling block starts its burst at frame 1, whereas one already at 2 must not be set
        // back, or its burst would begin again.
        EXPECT_EQ(x.clearing, bursting ? 2 : 1) << "a block already bursting keeps its frame";
    }
}

TEST(Runs, ScanOrderIsRowsFromTheTopThenColumnsFromTheLeft) {
    const GamePtr owner = running_game();
    Game* game = owner.get();
    put_rows(game, {"5.....",
                    "5..333",
                    "5.....",
                    "...2..",
                    "4442..",
                    "...2.."});
    // The text fills rows 10 to 15. The row runs come first, at rows 11 and 14, then the column
    // runs, at columns 0 and 3. The 5s in column 0 stand higher than the 4s in row 14 and are
    // still reported later.
    const std::vector<Match> expected{{3, 5, 4, 11}, {3, 5, 1, 14}, {3, 5, 0, 11}, {3, 5, 3, 14}};
    EXPECT_EQ(scan(game), expected);
}

TEST(Runs, LShapeWithSharedTopCellScoresTwice) {
    const GamePtr owner = running_game();
    Game* game = owner.get();
    put_rows(game, {"666...",
                    "6.....",
                    "6....."});
    // The row run sets the corner bursting before the columns are scanned. As the top cell of its
    // column it may still start a run there, so it counts in both and the total is 5 + 5.
    EXPECT_EQ(scan(game), (std::vector<Match>{{3, 5, 1, 13}, {3, 5, 0, 14}}));
    EXPECT_EQ(game->score, 10);
}

TEST(Runs, SharedCellLowerInTheLineSplitsIt) {
    // Column 2 holds five 3s; the row run crosses it at row 13 (third from the top of the line).
    const GamePtr owner = running_game();
    Game* game = owner.get();
    put_rows(game, {"..3...",
                    "..3...",
                    "333...",
                    "..3...",
                    "..3..."});
    // The two above the crossing stay; the crossing cell starts the column run with the two below.
    EXPECT_EQ(scan(game), (std::vector<Match>{{3, 5, 1, 13}, {3, 5, 2, 14}}));
    EXPECT_EQ(game->cells[2][11].clearing, 0);
    EXPECT_EQ(game->cells[2][12].clearing, 0);

    // With three above the crossing, they score on their own too.
    const GamePtr second = running_game();
    game = second.get();
    put_rows(game, {"..3...",
                    "..3...",
                    "..3...",
                    "333...",
                    "..3...",
                    "..3..."});
    // The column's six cells split into rows 10 to 12, centred on 11, and rows 13 to 15, centred
    // on 14. They earn 5 + 5 points instead of the 20 of an unbroken six.
    EXPECT_EQ(scan(game), (std::vector<Match>{{3, 5, 1, 13}, {3, 5, 2, 11}, {3, 5, 2, 14}}));
}

TEST(Runs, TShapeCrossingInTheMiddleOfTheColumn) {
    const GamePtr owner = running_game();
    Game* game = owner.get();
    put_rows(game, {".2....",
                    "222...",
                    ".2...."});
    // Row first; in the column the bursting crossing ends the run above it and starts one of only two.
    EXPECT_EQ(scan(game), (std::vector<Match>{{3, 5, 1, 14}}));
    // Unlike the corner of the L, the crossing has only one cell below it, so no column run
    // reaches three and both ends stay as they are.
    EXPECT_EQ(game->cells[1][13].clearing, 0);
    EXPECT_EQ(game->cells[1][15].clearing, 0);
}

TEST(Runs, BlockLandingOnTwoOfItsColourScoresAsItLands) {
    const GamePtr owner = running_game();
    Game* game = owner.get();
    put_rows(game, {"1.....", "......", "1.....", "1....."});
    // With the gravity phase at 2 the next tick moves the falling blocks one row, so the test
    // needs no run-up of ticks.
    set_phases(2, 0, 0, 0);
    game_tick(game);
    // The block has reached row 13 but is still marked as falling. It scores in this same tick
    // because it is the top cell of the run, where a falling cell is allowed.
    ASSERT_EQ(game->cells[0][13].falling, 1);
    EXPECT_EQ(heard_matches(), (std::vector<Match>{{3, 5, 0, 14}}));
}

TEST(Runs, FallingBlockPassingTwoOfItsColourToTheRightScoresAndFallsOn) {
    const GamePtr owner = running_game();
    Game* game = owner.get();
    put_rows(game, {"4.....", ".44...", ".12...", ".21..."});
    // Column 0 is empty below row 12: the 4 falls past row 13, where two 4s rest to its right.
    set_phases(2, 0, 0, 0);
    game_tick(game);
    ASSERT_EQ(game->cells[0][13].colour, 4);
    // The falling 4 is the leftmost cell, so it may start the run. Passing the two 4s on their
    // right, it would have been the last cell and ended the run instead.
    EXPECT_EQ(heard_matches(), (std::vector<Match>{{3, 5, 1, 13}}));
    EXPECT_EQ(game->cells[0][13].clearing, 1);
    // Makes gravity due again, so that the second tick moves the block from row 13 to row 14.
    set_phases(2, 0, 0, 0);
    game_tick(game);
    EXPECT_EQ(game->cells[0][14].colour, 4) << "it goes on falling while it bursts";
    EXPECT_EQ(game->cells[0][14].clearing, 1);
}

// Looks for the first seed whose deal already holds a run, then checks that the first tick scores
// exactly what a scan of the untouched deal gives.
TEST(Runs, RunsInTheDealAreScoredOnTheFirstTick) {
    const GamePtr owner(game_create());
    Game* game = owner.get();
    game_set_sink(game, record_sink);
    for (unsigned seed = 1; seed < 200; ++seed) {
        srand(seed);
        game_start(game);
        // The scan changes scores and cells, so it works on a copy and the dealt game stays whole
        // for the tick. The copy has no sink, which keeps its runs out of heard.
        Game copy = *game;
        copy.sink = nullptr;
        heard.clear();
        game_scan(&copy);
        const int score = copy.score;
        if (score == 0) continue;
        // With the gravity phase at 0 no fall is due on this tick, so it scans the board just as
        // it was dealt.
        set_phases(0, 0, 0, 0);
        heard.clear();
        game_tick(game);
        EXPECT_EQ(game->score, score) << "seed " << seed;
        EXPECT_GT(heard_count(EV_MATCH), 0);
        break;
    }
}

TEST(Resolve, ScoresEveryMarkedCellOfTheBoard) {
    // A cell left marked from outside is scored with the next run found.
    const GamePtr owner = running_game();
    Game* game = owner.get();
    put_rows(game, {"......", "......", "555..."});
    game->cells[5][0] = Cell{2, 0, 0, 0, 1};
    // The marked cell at (5,0) joins the three 5s although its colour differs and it lies far
    // away: four cells earn 10 points, the column is (0 + 1 + 2 + 5) / 4 = 2 and the row (15 * 3 +
    // 0) / 4 = 11, rounded down.
    EXPECT_EQ(scan(game), (std::vector<Match>{{4, 10, 2, 11}}));
    EXPECT_EQ(game->cells[5][0].clearing, 1);
    EXPECT_EQ(game->cells[5][0].matched, 0);
}

// With no marked cells there is nothing to average a place from, so game_resolve has to leave
// without an event or points.
TEST(Resolve, WithNothingMarkedReportsNothing) {
    const GamePtr owner = running_game();
    Game* game = owner.get();
    game_resolve(game);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(game->score, 0);
}

}  // namespace
