// Turning SDL events into actions: the key table, the pointer's columns and rows,
// the mouse buttons, ignored events, the music volume keys and the clock.
#include <gtest/gtest.h>

#include <SDL_mixer.h>

#include "input.h"
#include "render.h"
#include "support.h"

namespace {

SDL_Event key(SDLKey sym, Uint8 type = SDL_KEYDOWN, Uint8 state = SDL_PRESSED) {
    SDL_Event event{};
    event.key.type = type;
    event.key.state = state;
    event.key.keysym.sym = sym;
    return event;
}

SDL_Event motion(int x, int y) {
    SDL_Event event{};
    event.motion.type = SDL_MOUSEMOTION;
    event.motion.x = static_cast<Uint16>(x);
    event.motion.y = static_cast<Uint16>(y);
    return event;
}

SDL_Event button(Uint8 which, Uint8 type = SDL_MOUSEBUTTONDOWN) {
    SDL_Event event{};
    event.button.type = type;
    event.button.button = which;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = 5;  // never used: the swap happens under the cursor
    event.button.y = 500;
    return event;
}

TEST(Input, KeyTable) {
    struct Case { SDLKey sym; EventOutcome outcome; int32_t kind; };
    const Case cases[] = {
        {SDLK_ESCAPE, OUTCOME_QUIT, -1},       {SDLK_SPACE, OUTCOME_ACTION, ACT_SWAP},
        {SDLK_MINUS, OUTCOME_VOLUME_DOWN, -1}, {SDLK_EQUALS, OUTCOME_VOLUME_UP, -1},
        {SDLK_e, OUTCOME_ACTION, ACT_QUAKE},   {SDLK_h, OUTCOME_ACTION, ACT_LEFT},
        {SDLK_j, OUTCOME_ACTION, ACT_DOWN},    {SDLK_k, OUTCOME_ACTION, ACT_UP},
        {SDLK_l, OUTCOME_ACTION, ACT_RIGHT},   {SDLK_m, OUTCOME_MUTE, -1},
        {SDLK_p, OUTCOME_ACTION, ACT_PAUSE},   {SDLK_s, OUTCOME_ACTION, ACT_NEW_GAME},
        {SDLK_UP, OUTCOME_ACTION, ACT_UP},     {SDLK_DOWN, OUTCOME_ACTION, ACT_DOWN},
        {SDLK_RIGHT, OUTCOME_ACTION, ACT_RIGHT}, {SDLK_LEFT, OUTCOME_ACTION, ACT_LEFT},
        // not in the table
        {SDLK_a, OUTCOME_IGNORED, -1},         {SDLK_RETURN, OUTCOME_IGNORED, -1},
        {SDLK_q, OUTCOME_IGNORED, -1},         {SDLK_KP_MINUS, OUTCOME_IGNORED, -1},
        {SDLK_LSHIFT, OUTCOME_IGNORED, -1},    {SDLK_F1, OUTCOME_IGNORED, -1},
    };
    for (const Case& c : cases) {
        SDL_Event event = key(c.sym);
        event.key.keysym.mod = KMOD_LSHIFT;  // modifiers are not looked at
        Action action{-1, -1, -1};
        EXPECT_EQ(translate_event(&event, &action), c.outcome) << "key " << c.sym;
        if (c.outcome == OUTCOME_ACTION) {
            EXPECT_EQ(action.kind, c.kind) << "key " << c.sym;
        }
    }
}

TEST(Input, PointerPicksTheCursorCell) {
    struct Case { int x, y; int32_t col, row; };
    const Case cases[] = {
        {0, 0, 0, 0},    {15, 31, 0, 0},   {16, 32, 0, 1},    {47, 63, 0, 1},   {48, 64, 1, 2},
        {79, 255, 1, 7}, {80, 256, 2, 8},  {175, 479, 4, 14}, {176, 480, 5, 15}, {194, 511, 5, 15},
        {194, 512, 5, 16}, {194, 514, 5, 16},
    };
    for (const Case& c : cases) {
        SDL_Event event = motion(c.x, c.y);
        Action action{};
        ASSERT_EQ(translate_event(&event, &action), OUTCOME_ACTION);
        EXPECT_EQ(action.kind, ACT_POINT);
        EXPECT_EQ(action.col, c.col) << "x " << c.x;
        EXPECT_EQ(action.row, c.row) << "y " << c.y;
    }
    // The game clamps the last column and row: the cursor stays on the board.
    Game* game = blank_game(STATE_TITLE);
    SDL_Event corner = motion(194, 514);
    handle_event(game, &corner);
    EXPECT_EQ(game->cursor_col, 4);
    EXPECT_EQ(game->cursor_row, 15);
}

TEST(Input, EveryMouseButtonSwapsUnderTheCursor) {
    for (Uint8 which : {SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT, SDL_BUTTON_WHEELUP, SDL_BUTTON_WHEELDOWN}) {
        SDL_Event event = button(which);
        Action action{};
        EXPECT_EQ(translate_event(&event, &action), OUTCOME_ACTION);
        EXPECT_EQ(action.kind, ACT_SWAP) << "button " << int(which);
    }
    Game* game = blank_game(STATE_RUNNING);
    game->cells[3][8].colour = 2;
    SDL_Event click = button(SDL_BUTTON_RIGHT);
    handle_event(game, &click);
    EXPECT_EQ(game->cells[3][8].colour, 0);
    EXPECT_EQ(game->cells[4][8].colour, 2);
}

TEST(Input, OtherEventsAreIgnored) {
    SDL_Event events[] = {key(SDLK_s, SDL_KEYUP, SDL_RELEASED), key(SDLK_s, SDL_KEYDOWN, SDL_RELEASED),
                          button(SDL_BUTTON_LEFT, SDL_MOUSEBUTTONUP), SDL_Event{}, SDL_Event{}, SDL_Event{}};
    events[3].active.type = SDL_ACTIVEEVENT;  // focus lost or window iconified: the game goes on
    events[3].active.gain = 0;
    events[3].active.state = SDL_APPINPUTFOCUS | SDL_APPACTIVE;
    events[4].type = SDL_VIDEOEXPOSE;
    events[5].type = SDL_USEREVENT + 1;
    Game* game = blank_game(STATE_RUNNING);
    game->cells[3][8].colour = 2;
    const Game before = *game;
    for (const SDL_Event& event : events) {
        Action action{};
        EXPECT_EQ(translate_event(&event, &action), OUTCOME_IGNORED) << "type " << int(event.type);
        handle_event(game, &event);
    }
    EXPECT_EQ(game->state, before.state);
    EXPECT_EQ(game->cells[4][8].colour, 0);
}

TEST(Input, MusicVolumeKeysAtTheirLimits) {
    struct Case { int before; SDLKey sym; int after; };
    const Case cases[] = {
        {64, SDLK_MINUS, 54}, {11, SDLK_MINUS, 1},     {10, SDLK_MINUS, 0},   {5, SDLK_MINUS, 0},
        {0, SDLK_MINUS, 0},   {64, SDLK_EQUALS, 74},   {117, SDLK_EQUALS, 127}, {118, SDLK_EQUALS, 128},
        {120, SDLK_EQUALS, 128}, {128, SDLK_EQUALS, 128}, {0, SDLK_EQUALS, 10}, {64, SDLK_m, 0},
        {0, SDLK_m, 0},
    };
    Game* game = blank_game(STATE_RUNNING);
    for (const Case& c : cases) {
        Mix_VolumeMusic(c.before);
        SDL_Event event = key(c.sym);
        handle_event(game, &event);
        EXPECT_EQ(Mix_VolumeMusic(-1), c.after) << c.before << " and key " << c.sym;
    }
    EXPECT_EQ(game->state, STATE_RUNNING) << "volume keys never reach the game";
}

TEST(Input, KeysReachTheGameInEveryState) {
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

TEST(Input, TickAdvancesTheGameAndDrawsOneFrame) {
    setup_screen();
    Game* game = blank_game(STATE_RUNNING);
    game->score = 3;
    frame_phase = 4;
    SDL_Event tick{};
    tick.user.type = SDL_USEREVENT;
    SDL_Event keydown = key(SDLK_l);
    handle_event(game, &keydown);
    EXPECT_EQ(frame_phase, 4) << "input draws no frame";
    handle_event(game, &tick);
    EXPECT_EQ(game->ticks, 1);
    EXPECT_EQ(game->shown_score, 1);
    EXPECT_EQ(frame_phase, 5);
}

TEST(Input, ClockQueuesOneTickEventAndKeepsItsInterval) {
    setup_screen();
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {}
    EXPECT_EQ(on_timer(TICK_MS, nullptr), TICK_MS);
    ASSERT_EQ(SDL_PollEvent(&event), 1);
    EXPECT_EQ(event.type, SDL_USEREVENT);
    EXPECT_EQ(event.user.code, 0);
    Action action{};
    EXPECT_EQ(translate_event(&event, &action), OUTCOME_TICK);
    EXPECT_EQ(action.kind, ACT_TICK);
    EXPECT_EQ(SDL_PollEvent(&event), 0);
}

TEST(InputDeathTest, EscapeAndWindowCloseEndWithStatusZero) {
    Game* game = blank_game(STATE_RUNNING);
    SDL_Event escape = key(SDLK_ESCAPE);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_EXIT(handle_event(game, &escape), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(handle_event(game, &quit), testing::ExitedWithCode(0), "");
}

}  // namespace
