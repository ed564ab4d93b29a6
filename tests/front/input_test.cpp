// Turning SDL events into what the loop does with them: the key table, the
// pointer's columns and rows, the mouse buttons and the events left alone.
#include <gtest/gtest.h>

#include "input.h"
#include "sdl_events.h"

namespace {

// The kind is compared just for rows whose outcome is OUTCOME_ACTION; elsewhere the -1 is a
// placeholder that no check reads.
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

// Columns change at 48, 80 and 176, half a cell later than the 32-pixel grid, while rows change at
// multiples of 32. So x 47 still gives column 0 and x 48 gives 1, as (x - 16) / 32 does, and the
// leftmost 16 pixels belong to column 0 too. Column 5 and row 16 are passed on as they come: the
// translation does not clamp them to where the cursor can stand.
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
        // Stops at the first point that yields no action, since its column and row would then mean
        // nothing.
        ASSERT_EQ(translate_event(&event, &action), OUTCOME_ACTION);
        EXPECT_EQ(action.kind, ACT_POINT);
        EXPECT_EQ(action.col, c.col) << "x " << c.x;
        EXPECT_EQ(action.row, c.row) << "y " << c.y;
    }
}

// SDL 1.2 reports a turn of the wheel as presses of buttons 4 and 5, so the wheel swaps as well.
TEST(Input, EveryMouseButtonSwapsUnderTheCursor) {
    for (Uint8 which : {SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT, SDL_BUTTON_WHEELUP, SDL_BUTTON_WHEELDOWN}) {
        SDL_Event event = button(which);
        Action action{};
        EXPECT_EQ(translate_event(&event, &action), OUTCOME_ACTION);
        EXPECT_EQ(action.kind, ACT_SWAP) << "button " << int(which);
    }
}

// The action starts zeroed and is not looked at afterwards: the outcome alone tells the loop to
// drop the event.
TEST(Input, OtherEventsAreIgnored) {
    for (const SDL_Event& event : events_left_alone()) {
        Action action{};
        EXPECT_EQ(translate_event(&event, &action), OUTCOME_IGNORED) << "type " << int(event.type);
    }
}

}  // namespace
