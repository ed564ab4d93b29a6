// The tick: earthquake, gravity, hurry, new blocks, game over, burst timer, score step.
#include "scripted_game.h"

namespace {

// One tick in which a gravity pass runs and nothing else is due.
void gravity_tick(Game* game) {
    // Gravity runs on the tick that finds its phase at 2. Setting all four before each pass also
    // keeps repeated calls from ever bringing a new block or a hurry check due.
    set_phases(2, 0, 0, 0);
    game_tick(game);
}

// A column of single blocks of distinct colours, so that nothing ever matches.
void hang(Game* game, int col, int top_row, int blocks) {
    // Colours cycle from 1 to 6, so vertical neighbours always differ. The blocks must fit above
    // row 15, as nothing here checks the range.
    for (int i = 0; i < blocks; ++i) game->cells[col][top_row + i].colour = 1 + i % 6;
}

// True when no empty cell lies below a block, scanning from row 0 down. An empty column counts as
// settled.
bool column_settled(const Game* game, int col) {
    bool seen_block = false;
    for (int row = 0; row < BOARD_ROWS; ++row) {
        const bool block = game->cells[col][row].colour != 0;
        if (seen_block && !block) return false;
        seen_block = seen_block || block;
    }
    return true;
}

// The lowest block needs one pass per row of gap, and each block above it sets off one pass after
// the one below. Two blocks over a gap of 3 take 3 + 2 - 1 = 4 passes.
TEST(Gravity, StackOfNOverGapGSettlesAfterGPlusNMinusOnePasses) {
    const struct {
        int blocks, gap;
    } table[] = {{1, 1}, {1, 3}, {2, 1}, {2, 3}, {3, 2}, {4, 5}};
    for (const auto& c : table) {
        const GamePtr owner = running_game();
        Game* game = owner.get();
        game->cells[2][15].colour = 6;  // the floor the stack lands on
        hang(game, 2, 15 - c.gap - c.blocks, c.blocks);
        int passes = 0;
        // The cap turns a stack that never settles into a failed count instead of an endless loop.
        while (!column_settled(game, 2) && passes < 100) {
            gravity_tick(game);
            passes += 1;
        }
        EXPECT_EQ(passes, c.gap + c.blocks - 1) << c.blocks << " blocks over " << c.gap;
    }
}

TEST(Gravity, TwoBlocksOverThreeRowGapBothMoveInSecondAndThirdPass) {
    const GamePtr owner = running_game();
    Game* game = owner.get();
    hang(game, 0, 10, 2);  // rows 10 and 11; rows 12 to 14 empty; row 15 holds the floor
    game->cells[0][15].colour = 6;
    // Row of each block after each pass. Pass 1 moves only the lower one, from 11 to 12, which
    // opens the gap the upper one needs. The lower one rests at 14 after pass 3, and pass 4 brings
    // the upper one down to 13.
    const int expected_upper[] = {10, 11, 12, 13};
    const int expected_lower[] = {12, 13, 14, 14};
    for (int pass = 0; pass < 4; ++pass) {
        gravity_tick(game);
        EXPECT_EQ(game->cells[0][expected_upper[pass]].colour, 1) << "pass " << pass + 1;
        EXPECT_EQ(game->cells[0][expected_lower[pass]].colour, 2) << "pass " << pass + 1;
    }
}

TEST(Gravity, MovedBlockIsMarkedAndLeavesItsOtherFieldsBehind) {
    const GamePtr owner = running_game();
    Game* game = owner.get();
    // The second field is falling and the fourth is clearing, so this is a resting block of colour
    // 3 at burst frame 2.
    game->cells[4][10] = Cell{3, 0, 0, 2, 0};
    gravity_tick(game);
    const Cell& left = game->cells[4][10];
    const Cell& arrived = game->cells[4][11];
    EXPECT_EQ(left.colour, 0);
    // Only the colour leaves the old cell. The frame is copied, so both cells now hold 2.
    EXPECT_EQ(left.clearing, 2);
    EXPECT_EQ(arrived.colour, 3);
    EXPECT_EQ(arrived.moved, 1);
    EXPECT_EQ(arrived.falling, 1);
    EXPECT_EQ(arrived.clearing, 2);

    // A later tick clears moved for every cell before anything else.
    set_phases(0, 0, 0, 0);
    game_tick(game);
    EXPECT_EQ(game->cells[4][11].moved, 0);
    // Gravity was not due on this tick, and only a gravity pass takes the falling mark away.
    EXPECT_EQ(game->cells[4][11].falling, 1);
}

TEST(Gravity, LandedBlockStaysFallingUntilTheNextPass) {
    const GamePtr owner = running_game();
    Game* game = owner.get();
    game->cells[1][13].colour = 2;
    game->cells[1][15].colour = 3;
    gravity_tick(game);
    ASSERT_EQ(game->cells[1][14].colour, 2);
    // The block already rests on row 15's block, but the pass that moved it marked it as falling.
    // The next pass finds it cannot move and clears the mark.
    EXPECT_EQ(game->cells[1][14].falling, 1);
    gravity_tick(game);
    EXPECT_EQ(game->cells[1][14].falling, 0);
}

TEST(Gravity, RunsOnEveryThirdTick) {
    const GamePtr owner = running_game();
    Game* game = owner.get();
    game->cells[0][0].colour = 1;
    std::vector<int> moves;
    int row = 0;
    // The phase runs freely from 0 here: ticks 1 and 2 raise it to 2, and tick 3 finds it at 2 and
    // moves the block. Nine ticks are too few for a new block to arrive and disturb the count.
    for (int tick = 1; tick <= 9; ++tick) {
        game_tick(game);
        if (game->cells[0][row + 1].colour == 1) {
            row += 1;
            moves.push_back(tick);
        }
    }
    EXPECT_EQ(moves, (std::vector<int>{3, 6, 9}));
}

TEST(Gravity, LandingIsHeardOncePerPass) {
    const GamePtr owner = running_game();
    Game* game = owner.get();
    // Columns 0 and 3 land in the same pass; column 5's block still has a row to go.
    game->cells[0][14].colour = 1;
    game->cells[3][14].colour = 2;
    game->cells[5][12].colour = 3;
    gravity_tick(game);
    // Two columns land but one event is sent, and column 5's block, still in the air, does not
    // hold it back.
    EXPECT_EQ(heard_count(EV_FALL), 1);
    heard.clear();
    gravity_tick(game);
    EXPECT_EQ(heard_count(EV_FALL), 0) << "column 5's block still has a row to fall";
}

TEST(Gravity, NoLandingHeardWhileABlockIsStillOnItsWay) {
    const GamePtr owner = running_game();
    Game* game = owner.get();
    game->cells[2][5].colour = 4;
    // From row 5 to row 15 is ten passes, so only the tenth lands. Clearing the list inside the
    // loop ties each count to its own pass.
    for (int pass = 1; pass <= 10; ++pass) {
        heard.clear();
        gravity_tick(game);
        EXPECT_EQ(heard_count(EV_FALL), pass == 10 ? 1 : 0) << "pass " << pass;
    }
    EXPECT_EQ(game->cells[2][15].colour, 4);
}

TEST(Quake, KnocksOutARandomBottomCellOnEachOfFortyTicks) {
    const GamePtr owner = running_game(99);
    Game* game = owner.get();
    for (int col = 0; col < BOARD_COLS; ++col) {
        // Even columns alternate colours 1 and 3, odd columns 2 and 4, so no neighbours match and
        // no run can empty a cell that the quake should hit.
        for (int row = 4; row < BOARD_ROWS; ++row) game->cells[col][row].colour = 1 + (col + row) % 2 * 2 + col % 2;
    }
    apply(game, ACT_QUAKE);
    srand(2024);
    std::vector<int> columns;
    // The expected columns come from the same seed and the same % as the quake, one draw per tick.
    // The number after them is kept to show later that nothing else drew.
    for (int i = 0; i < 40; ++i) columns.push_back(rand() % BOARD_COLS);
    const int after = rand();

    srand(2024);
    for (int i = 0; i < 40; ++i) {
        set_phases(0, 0, 0, 0);  // no gravity, no new block: only the quake draws
        game_tick(game);
        // The quake starts shake at 40 and each tick takes one off: 39 after the first, 0 after
        // the fortieth.
        EXPECT_EQ(game->shake, 39 - i);
        const Cell& hit = game->cells[columns[i]][15];
        EXPECT_EQ(hit.colour, 0) << "tick " << i;
        // The OR is zero only if all four fields are zero, so the cell was emptied completely and
        // did not just lose its colour.
        EXPECT_EQ(hit.clearing | hit.falling | hit.moved | hit.matched, 0);
    }
    set_phases(0, 0, 0, 0);
    game_tick(game);
    EXPECT_EQ(rand(), after) << "a tick after the quake drew a number";
}

int32_t spawn_threshold_seen(int32_t ticks_after_step, int32_t phase) {
    const GamePtr owner = running_game();
    Game* game = owner.get();
    // The tick counts itself before it works out the threshold, so the record starts one short of
    // the value under test.
    game->ticks = ticks_after_step - 1;
    set_phases(0, 0, phase, 0);
    game_tick(game);
    const int32_t spawned = heard_count(EV_NEW_BLOCK);
    return spawned;
}

TEST(NewBlock, ThresholdFollowsTicks) {
    // The values fit 40 - ticks / 400 in whole numbers, never below 4: 14399 / 400 is 35, giving
    // 5, and 14400 / 400 is 36, giving 4.
    const struct {
        int32_t ticks, threshold;
    } table[] = {{1, 40}, {399, 40}, {400, 39}, {799, 39}, {800, 38}, {14399, 5}, {14400, 4}, {100000, 4}};
    for (const auto& row : table) {
        // A phase one below the threshold brings no block and a phase equal to it does, so the
        // pair pins the exact value.
        EXPECT_EQ(spawn_threshold_seen(row.ticks, row.threshold - 1), 0) << "ticks " << row.ticks;
        EXPECT_EQ(spawn_threshold_seen(row.ticks, row.threshold), 1) << "ticks " << row.ticks;
    }
}

TEST(NewBlock, FirstArrivesOnTheFortyFirstTickInARandomColumnAndColour) {
    const GamePtr owner = running_game();
    Game* game = owner.get();
    srand(31);
    // Forty ticks raise the phase from 0 to 40; the next tick finds it at the threshold, drops a
    // block and sets it back to 0.
    for (int tick = 1; tick <= 40; ++tick) game_tick(game);
    EXPECT_EQ(heard_count(EV_NEW_BLOCK), 0);
    game_tick(game);
    EXPECT_EQ(heard_kinds(), std::vector<int32_t>{EV_NEW_BLOCK});
    EXPECT_EQ(spawn_phase, 0);

    // Repeating the seed repeats the draws. Their order matters: the column comes first, then the
    // colour.
    srand(31);
    const int col = rand() % 6;
    const int colour = rand() % 6 + 1;
    EXPECT_EQ(game->cells[col][0].colour, colour);
}

TEST(NewBlock, SpawnPhaseSurvivesANewGame) {
    const GamePtr owner = running_game();
    Game* game = owner.get();
    for (int tick = 0; tick < 15; ++tick) game_tick(game);
    apply(game, ACT_NEW_GAME);
    // Emptying the board removes whatever the new game put there, so the loop below counts ticks
    // on a clear board.
    for (auto& column : game->cells) {
        for (Cell& cell : column) cell = Cell{};
    }
    heard.clear();
    int tick = 0;
    while (heard_count(EV_NEW_BLOCK) == 0 && tick < 100) {
        game_tick(game);
        tick += 1;
    }
    // The 15 ticks of the old game still count, so the block comes after 26 more.
    EXPECT_EQ(tick, 41 - 15);
}

TEST(NewBlock, OverflowEndsTheGameAndTheTickStillFinishes) {
    const GamePtr owner = running_game();
    Game* game = owner.get();
    put_rows(game, {"......", "111..."});
    // Six different colours in row 0: whichever is overwritten, no run forms there.
    for (int col = 0; col < BOARD_COLS; ++col) game->cells[col][0].colour = col + 1;
    game->cells[5][14].colour = 3;
    game->cells[5][14].clearing = 2;
    game->score = 7;
    // A new block and the burst timer are both due on this tick. With row 0 full, any column the
    // block picks overflows.
    set_phases(0, 0, 40, 2);
    srand(8);
    game_tick(game);

    EXPECT_EQ(game->state, STATE_OVER);
    const std::vector<int32_t> expected{EV_GAME_OVER, EV_NEW_BLOCK, EV_MATCH, EV_SCORE_STEP};
    EXPECT_EQ(heard_kinds(), expected);
    // The state had already changed when the sink heard of the end.
    EXPECT_EQ(heard[0].state, STATE_OVER);
    EXPECT_EQ(game->cells[5][14].clearing, 3) << "the burst timer still ran";
    // The run of three 1s raises the score further, but the shown score still moves by a single
    // point.
    EXPECT_EQ(game->shown_score, 1);

    srand(8);
    const int col = rand() % 6;
    const int colour = rand() % 6 + 1;
    // The new block replaces the one that was in its way, even though it ends the game.
    EXPECT_EQ(game->cells[col][0].colour, colour);

    // From now on a tick changes nothing.
    const Game before = *game;
    heard.clear();
    apply(game, ACT_TICK);
    EXPECT_EQ(record_difference(*game, before), "");
    EXPECT_TRUE(heard.empty());
}

TEST(BurstTimer, MarkedBlockShowsFiveFramesAndGoesAfterThirteenToFifteenTicks) {
    // The timer runs on the tick whose old clear_phase is 2, so where the phase
    // stands when the run is marked decides the first of its five runs.
    const struct {
        // The timer comes round every third tick. Marked at phase 0, the block sees it on ticks 2,
        // 5, 8, 11 and 14; at phase 1 on 1, 4, 7, 10 and 13; at phase 2 on 3, 6, 9, 12 and 15.
        int32_t phase_at_marking, ticks;
    } table[] = {{0, 14}, {1, 13}, {2, 15}};
    for (const auto& [phase_at_marking, expected_ticks] : table) {
        const GamePtr owner = running_game();
        Game* game = owner.get();
        put_rows(game, {"222..."});
        set_phases(0, 0, 0, phase_at_marking);
        gravity_phase = -1000;  // keep gravity out of the way; nothing hangs anyway
        game_tick(game);
        // The marking tick leaves the frame at 1, even at phase 2, when the timer itself was due.
        ASSERT_EQ(game->cells[0][15].clearing, 1);
        std::vector<int32_t> frames{1};
        int ticks = 0;
        while (game->cells[0][15].colour != 0 && ticks < 50) {
            game_tick(game);
            ticks += 1;
            // A frame is noted only when it changes, since each one lasts several ticks. Four
            // timer runs lead from 1 to 5, and the fifth empties the cell.
            if (game->cells[0][15].colour != 0 && game->cells[0][15].clearing != frames.back()) {
                frames.push_back(game->cells[0][15].clearing);
            }
        }
        EXPECT_EQ(frames, (std::vector<int32_t>{1, 2, 3, 4, 5}));
        EXPECT_EQ(ticks, expected_ticks) << "phase at marking " << phase_at_marking;
        EXPECT_EQ(game->cells[0][15].clearing, 0) << "the cell is emptied completely";
    }
}

TEST(BurstTimer, EmptyCellKeepsItsFrameAndASpawnedBlockTakesItOver) {
    const GamePtr owner = running_game();
    Game* game = owner.get();
    game->cells[3][0] = Cell{4, 0, 0, 2, 0};
    gravity_tick(game);
    ASSERT_EQ(game->cells[3][1].colour, 4);
    EXPECT_EQ(game->cells[3][1].clearing, 2);
    EXPECT_EQ(game->cells[3][0].clearing, 2);

    set_phases(0, 0, 0, 2);
    game_tick(game);
    EXPECT_EQ(game->cells[3][0].clearing, 2) << "an empty cell's frame does not advance";
    EXPECT_EQ(game->cells[3][1].clearing, 3);

    // Steer the next block into column 3.
    for (unsigned seed = 1;; ++seed) {
        srand(seed);
        // The first draw after seeding picks the column. Seeding again hands that same draw to the
        // tick.
        if (rand() % 6 == 3) {
            srand(seed);
            break;
        }
    }
    game->cells[3][1] = Cell{};
    set_phases(0, 0, 40, 0);
    game_tick(game);
    EXPECT_NE(game->cells[3][0].colour, 0);
    // The new block sets the colour and leaves the old frame in place, so it arrives already at
    // frame 2.
    EXPECT_EQ(game->cells[3][0].clearing, 2);
}

TEST(Hurry, EverySeventyFirstTickForASettledBlockInRowTwo) {
    const GamePtr owner = running_game();
    Game* game = owner.get();
    for (int col = 0; col < BOARD_COLS; ++col) {
        // Even columns alternate colours 1 and 2, odd columns 3 and 4, so no run forms and row 2
        // stays filled throughout.
        for (int row = 2; row < BOARD_ROWS; ++row) game->cells[col][row].colour = 1 + (col + row) % 2 + 2 * (col % 2);
    }
    std::vector<int> hurries;
    for (int tick = 1; tick <= 150; ++tick) {
        // Held at 0 before each tick, the spawn phase never reaches its threshold, so no new block
        // joins the full columns.
        spawn_phase = 0;
        heard.clear();
        game_tick(game);
        if (heard_count(EV_HURRY) > 0) {
            // All six columns have a block in row 2, yet one event covers them.
            EXPECT_EQ(heard_count(EV_HURRY), 1);
            hurries.push_back(tick);
        }
    }
    // The check runs on the tick that finds the phase at 70 and sets it back to 0, so it repeats
    // every 71 ticks; the third would be tick 213.
    EXPECT_EQ(hurries, (std::vector<int>{71, 142}));
}

TEST(Hurry, FallingBlocksDoNotCount) {
    const GamePtr owner = running_game();
    Game* game = owner.get();
    game->cells[1][2] = Cell{3, 1, 0, 0, 0};
    game->cells[4][2] = Cell{0, 0, 0, 0, 0};
    set_phases(0, 70, 0, 0);
    game_tick(game);
    EXPECT_EQ(heard_count(EV_HURRY), 0);
    // The phase starts again even when the check finds nothing to report.
    EXPECT_EQ(hurry_phase, 0);

    // This block has nothing under it, but its falling mark is 0, and that is what counts as
    // settled. One such block is enough, even with a falling one in the same row.
    game->cells[4][2] = Cell{5, 0, 0, 0, 0};
    set_phases(0, 70, 0, 0);
    game_tick(game);
    EXPECT_EQ(heard_count(EV_HURRY), 1);
}

TEST(ScoreStep, ShownScoreWalksOnePointPerTick) {
    const GamePtr owner = running_game();
    Game* game = owner.get();
    game->score = 5;
    for (int tick = 1; tick <= 7; ++tick) {
        set_phases(0, 0, 0, 0);
        game_tick(game);
        // Once the shown score reaches 5 it stays there, and ticks 6 and 7 send no step event.
        EXPECT_EQ(game->shown_score, tick < 5 ? tick : 5);
    }
    EXPECT_EQ(heard_count(EV_SCORE_STEP), 5);

    // After a quake it counts down.
    game->score = 60;
    game->shown_score = 60;
    // The quake takes 50 points at once, 60 to 10, while the shown score stays at 60 and comes
    // down a point per tick.
    apply(game, ACT_QUAKE);
    heard.clear();
    for (int tick = 0; tick < 12; ++tick) {
        set_phases(0, 0, 0, 0);
        game_tick(game);
    }
    // Twelve ticks bring 60 down to 48, still short of the real score of 10.
    EXPECT_EQ(game->shown_score, 48);
    EXPECT_EQ(game->score, 10);
    EXPECT_EQ(heard_count(EV_SCORE_STEP), 12);
}

}  // namespace
