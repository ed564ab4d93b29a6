// What the program's loop does with each event: actions reach the game in every
// state, the volume keys reach the music alone, a tick advances the game and
// draws one frame, the clock queues ticks, and quitting ends with status 0.
#include <gtest/gtest.h>

#include <SDL_mixer.h>

#include "dummy_screen.h"
#include "input.h"
#include "loop.h"
#include "record_difference.h"
#include "render.h"
#include "sdl_events.h"

namespace {

TEST(Loop, PointerAndButtonsReachTheGame) {
    // The game clamps the last column and row: the cursor stays on the board.
    Game* game = blank_game(STATE_TITLE);
    // Translates to column 5, row 16. The cursor covers two cells side by side, so on a board six
    // columns wide its last column is 4.
    SDL_Event corner = motion(194, 514);
    handle_event(game, &corner);
    EXPECT_EQ(game->cursor_col, 4);
    EXPECT_EQ(game->cursor_row, 15);

    game = blank_game(STATE_RUNNING);
    // The blank record's cursor stands at column 3, row 8, so the swap exchanges this cell with
    // its right neighbour at column 4. No pointer motion is sent first: the click acts where the
    // cursor already is.
    game->cells[3][8].colour = 2;
    SDL_Event click = button(SDL_BUTTON_RIGHT);
    handle_event(game, &click);
    EXPECT_EQ(game->cells[3][8].colour, 0);
    EXPECT_EQ(game->cells[4][8].colour, 2);
}

TEST(Loop, OtherEventsLeaveTheGameAlone) {
    Game* game = blank_game(STATE_RUNNING);
    game->cells[3][8].colour = 2;
    // A copy by value, so that later changes made through the pointer show up as differences from
    // it.
    const Game before = *game;
    for (const SDL_Event& event : events_left_alone()) {
        handle_event(game, &event);
        EXPECT_EQ(record_difference(*game, before), "") << "event type " << int{event.type};
    }
}

// A step is 10, cut off at 0 and at the mixer's maximum of 128: 11 drops to 1 but 5 drops to 0,
// and 117 rises to 127 but 118 to 128. The mute key sets 0 and does not toggle, so pressing it at
// 0 leaves 0.
TEST(Loop, MusicVolumeKeysAtTheirLimits) {
    struct Case { int before; SDLKey sym; int after; };
    const Case cases[] = {
        {64, SDLK_MINUS, 54}, {11, SDLK_MINUS, 1},     {10, SDLK_MINUS, 0},   {5, SDLK_MINUS, 0},
        {0, SDLK_MINUS, 0},   {64, SDLK_EQUALS, 74},   {117, SDLK_EQUALS, 127}, {118, SDLK_EQUALS, 128},
        {120, SDLK_EQUALS, 128}, {128, SDLK_EQUALS, 128}, {0, SDLK_EQUALS, 10}, {64, SDLK_m, 0},
        {0, SDLK_m, 0},
    };
    // A board and a score that any action reaching the game would change or discard.
    Game* game = blank_game(STATE_RUNNING);
    game->cells[3][8].colour = 2;
    game->score = 40;
    game->quakes = 1;
    const Game before = *game;
    for (const Case& c : cases) {
        Mix_VolumeMusic(c.before);
        SDL_Event event = key(c.sym);
        handle_event(game, &event);
        // An argument of -1 asks the mixer for the volume without changing it.
        EXPECT_EQ(Mix_VolumeMusic(-1), c.after) << c.before << " and key " << c.sym;
        EXPECT_EQ(record_difference(*game, before), "") << "volume keys never reach the game: key " << c.sym;
    }
}

// The events build on one another: the cursor goes from column 3, row 8 to 2, 7 while the title
// still shows, then the start key makes the game run, which the pause key needs to have something
// to pause.
TEST(Loop, KeysReachTheGameInEveryState) {
    Game* game = blank_game(STATE_TITLE);
    SDL_Event left = key(SDLK_h), up = key(SDLK_UP), start = key(SDLK_s), pause = key(SDLK_p);
    handle_event(game, &left);
    handle_event(game, &up);
    EXPECT_EQ(game->cursor_col, 2);
    EXPECT_EQ(game->cursor_row, 7);
    handle_event(game, &start);
    EXPECT_EQ(game->state, STATE_RUNNING);
    handle_event(game, &pause);
    EXPECT_EQ(game->state, STATE_PAUSED);
}

TEST(Loop, TickAdvancesTheGameAndDrawsOneFrame) {
    setup_screen();
    Game* game = blank_game(STATE_RUNNING);
    game->score = 3;
    frame_phase = 4;
    SDL_Event tick{};
    // SDL_Event is a union whose members all begin with the type, so setting it through the user
    // member is enough for the loop to recognise a tick.
    tick.user.type = SDL_USEREVENT;
    SDL_Event keydown = key(SDLK_l);
    handle_event(game, &keydown);
    EXPECT_EQ(frame_phase, 4) << "input draws no frame";
    handle_event(game, &tick);
    EXPECT_EQ(game->ticks, 1);
    // The shown score climbs towards the real one by a single point in this tick, so it reads 1
    // while the score is 3.
    EXPECT_EQ(game->shown_score, 1);
    // Drawing a frame moves frame_phase on by one, which makes it a counter of frames here: 4 to 5
    // means exactly one was drawn.
    EXPECT_EQ(frame_phase, 5);
}

TEST(Loop, ClockQueuesOneTickEventAndKeepsItsInterval) {
    setup_screen();
    SDL_Event event;
    // Empties the queue first, so that the next event polled can be none but the tick pushed by
    // the timer callback.
    while (SDL_PollEvent(&event) != 0) {}
    // SDL takes the callback's return value as the next interval, and 0 would stop the timer;
    // returning the interval it was given keeps the clock running.
    EXPECT_EQ(on_timer(TICK_MS, nullptr), TICK_MS);
    ASSERT_EQ(SDL_PollEvent(&event), 1);
    EXPECT_EQ(event.type, SDL_USEREVENT);
    EXPECT_EQ(event.user.code, 0);
    Action action{};
    EXPECT_EQ(translate_event(&event, &action), OUTCOME_TICK);
    EXPECT_EQ(action.kind, ACT_TICK);
    EXPECT_EQ(SDL_PollEvent(&event), 0);
}

// EXPECT_EXIT runs its statement in a child process, so the exit ends the child and the same game
// can serve for both events.
TEST(LoopDeathTest, EscapeAndWindowCloseEndWithStatusZero) {
    Game* game = blank_game(STATE_RUNNING);
    SDL_Event escape = key(SDLK_ESCAPE);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_EXIT(handle_event(game, &escape), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(handle_event(game, &quit), testing::ExitedWithCode(0), "");
}

}  // namespace
