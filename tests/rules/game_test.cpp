// A fresh record, and what game_start deals.
#include "scripted_game.h"

namespace {

// Colours and quakes are both 0 here, and game_start raises them to 6 and 1. The sink is null
// until game_set_sink is called.
TEST(GameCreate, FreshRecordIsTitleScreenWithEmptyBoard) {
    const GamePtr owner(game_create());
    Game* game = owner.get();
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->state, STATE_TITLE);
    EXPECT_EQ(game->colours, 0);
    EXPECT_EQ(game->cursor_col, 3);
    EXPECT_EQ(game->cursor_row, 8);
    EXPECT_EQ(game->score, 0);
    EXPECT_EQ(game->shown_score, 0);
    EXPECT_EQ(game->ticks, 0);
    EXPECT_EQ(game->quakes, 0);
    EXPECT_EQ(game->shake, 0);
    EXPECT_EQ(game->sink, nullptr);
    const Cell empty[BOARD_COLS][BOARD_ROWS] = {};
    EXPECT_EQ(std::memcmp(game->cells, empty, sizeof empty), 0);
}

// The sink's view of the board at EV_NEW_GAME.
Cell board_at_new_game[BOARD_COLS][BOARD_ROWS];
// Hands the event to record_sink first, so heard fills as usual, then copies the board while
// game_start is still inside the call. That copy shows what a sink can rely on at that moment.
void copy_board_sink(Game* game, const GameEvent* event) {
    record_sink(game, event);
    std::memcpy(board_at_new_game, game->cells, sizeof board_at_new_game);
}

// The same seed gives the same sequence from rand(), so the order of draws is part of what is
// checked: swapping the loops or adding one draw would shift the cells after it.
TEST(GameStart, DealsRowsFourToFifteenFromTheSharedGenerator) {
    const GamePtr owner(game_create());
    Game* game = owner.get();
    game_set_sink(game, copy_board_sink);
    heard.clear();
    game->cursor_col = 1;
    game->cursor_row = 2;
    srand(4242);
    game_start(game);

    // Replay the draws: row by row, one draw per cell of rows 4 to 15, a second one for even results.
    srand(4242);
    for (int row = 0; row < BOARD_ROWS; ++row) {
        for (int col = 0; col < BOARD_COLS; ++col) {
            Cell expected{};
            // The row test comes first so that rows 0 to 3 use up no draws. An odd first draw
            // leaves the cell empty; after an even one, a second draw of 13, say, gives colour 13
            // % 6 + 1 = 2.
            if (row >= 4 && rand() % 2 == 0) expected.colour = rand() % 6 + 1;
            const Cell& cell = game->cells[col][row];
            EXPECT_EQ(cell.colour, expected.colour) << col << "," << row;
            EXPECT_EQ(cell.falling | cell.moved | cell.clearing | cell.matched, 0);
        }
    }

    EXPECT_EQ(game->state, STATE_RUNNING);
    EXPECT_EQ(game->colours, 6);
    EXPECT_EQ(game->quakes, 1);
    EXPECT_EQ(game->cursor_col, 1);
    EXPECT_EQ(game->cursor_row, 2);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].event.kind, EV_NEW_GAME);
    EXPECT_EQ(heard[0].state, STATE_RUNNING);
    // The board was already complete when the sink heard EV_NEW_GAME, so the deal has to come
    // before the event.
    EXPECT_EQ(std::memcmp(board_at_new_game, game->cells, sizeof board_at_new_game), 0);
}

TEST(GameStart, DrawsNothingBeyondTheFill) {
    const GamePtr owner(game_create());
    Game* game = owner.get();
    srand(77);
    game_start(game);
    // The next number serves as a mark of how far game_start has moved the generator on.
    const int after_start = rand();

    srand(77);
    int draws = 0;
    // Twelve rows of six make 72 cells, so between 72 and 144 draws. The colours do not matter
    // here, only that their draws are used up.
    for (int cell = 0; cell < 12 * BOARD_COLS; ++cell) {
        draws += 1;
        if (rand() % 2 == 0) {
            rand();
            draws += 1;
        }
    }
    EXPECT_EQ(rand(), after_start) << "game_start made other than " << draws << " draws";
}

TEST(GameStart, DuringAGameDiscardsEverythingButTheCursor) {
    const GamePtr owner = running_game();
    Game* game = owner.get();
    put_rows(game, {"123456"});
    game->cells[0][15].clearing = 3;
    game->score = 120;
    game->shown_score = 100;
    game->shake = 17;
    game->quakes = 0;
    game->ticks = 999;
    game->cursor_col = 4;
    game->cursor_row = 0;
    // The new game is started from a pause, so the state has to be reset along with the rest.
    apply(game, ACT_PAUSE);
    ASSERT_EQ(game->state, STATE_PAUSED);

    apply(game, ACT_NEW_GAME);
    EXPECT_EQ(game->state, STATE_RUNNING);
    EXPECT_EQ(game->score, 0);
    EXPECT_EQ(game->shown_score, 0);
    EXPECT_EQ(game->shake, 0);
    EXPECT_EQ(game->quakes, 1);
    EXPECT_EQ(game->ticks, 0);
    EXPECT_EQ(game->cursor_col, 4);
    EXPECT_EQ(game->cursor_row, 0);
    // Nothing was cleared after the pause, so this also shows that pausing tells the sink nothing.
    EXPECT_EQ(heard_kinds(), std::vector<int32_t>{EV_NEW_GAME});
    for (int row = 0; row < BOARD_ROWS; ++row) {
        for (int col = 0; col < BOARD_COLS; ++col) EXPECT_EQ(game->cells[col][row].clearing, 0);
    }
}

TEST(GameStart, EverythingWorksWithoutASink) {
    const GamePtr owner(game_create());
    Game* game = owner.get();
    srand(5);
    for (int i = 0; i < 3000; ++i) {
        // Step 0 is a quake right after the first deal. Step 2999 is divisible by neither 97 nor
        // 13, so the run ends on a tick, and ticks is above 0 even if a new game began just before
        // it.
        const Action action{i % 97 == 0 ? ACT_QUAKE : i % 13 == 0 ? ACT_SWAP : ACT_TICK, 0, 0};
        if (i == 0 || game->state == STATE_OVER) apply(game, ACT_NEW_GAME);
        game_apply(game, &action);
    }
    EXPECT_GT(game->ticks, 0);
}

}  // namespace
