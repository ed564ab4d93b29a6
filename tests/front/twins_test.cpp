// The twins: which pictures and sprites are copied instead of blended, and
// whole frames drawn with and without twins showing the same colour in every pixel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "assets.h"
#include "dummy_screen.h"
#include "pixels.h"
#include "popup.h"
#include "render.h"
#include "sound.h"
#include "twins.h"

namespace {

bool blends(const SDL_Surface* picture) { return (picture->flags & SDL_SRCALPHA) != 0; }

// The sprite whose place in the sheet the blit copied from, or -1.
int sprite_at(const SDL_Rect& source) {
    for (int sprite = 0; sprite < SPRITE_COUNT; ++sprite) {
        const SDL_Rect r = sheet_rect(sprite);
        if (r.x == source.x && r.y == source.y && r.w == source.w && r.h == source.h) return sprite;
    }
    return -1;
}

bool opaque_all_over(const SDL_Surface* picture, const SDL_Rect& area) {
    for (int y = area.y; y < area.y + area.h; ++y)
        for (int x = area.x; x < area.x + area.w; ++x)
            if (rgba_at(picture, x, y).a != 255) return false;
    return true;
}

// Blocks of every colour in the lower rows with empty cells above them,
// below them one row full and the others with an empty cell at an end or
// inside, blocks in every frame of their burst, and a score.
Game* busy_board(GameState state) {
    Game* game = blank_game(state);
    if (state == STATE_TITLE) return game;
    for (int col = 0; col < BOARD_COLS; ++col)
        for (int row = 7; row < BOARD_ROWS; ++row) game->cells[col][row].colour = (col + 3 * row) % 7;
    game->cells[2][9].clearing = 4;
    for (int col = 0; col < 5; ++col) game->cells[col][10].clearing = 1 + col;
    game->shown_score = 98765;
    return game;
}

TEST(Twins, TheBackgroundAndTheOpaqueTilesAreCopiedEverythingElseBlended) {
    setup_screen();
    fake_sound_table();
    audio_on = 0;
    EXPECT_EQ(fastest_twin_layout(), SDL_Linked_Version()->patch >= 50 ? TWIN_AS_SCREEN : TWIN_AS_PICTURE);
    make_twins();
    ASSERT_NE(twins.background, nullptr);
    EXPECT_FALSE(blends(twins.background));
    EXPECT_TRUE(blends(background)) << "the background itself is left as it was loaded";
    ASSERT_NE(twins.sheet, nullptr);
    EXPECT_FALSE(blends(twins.sheet));
    EXPECT_TRUE(blends(sprites));
    for (const SDL_Surface* drawn : {twins.board, twins.title}) {
        ASSERT_NE(drawn, nullptr);
        EXPECT_FALSE(blends(drawn));
    }

    // Every sprite of every screen, sorted by the sheet it is drawn from.
    std::set<int> copied, blended;
    for (GameState state : {STATE_RUNNING, STATE_TITLE, STATE_PAUSED, STATE_OVER}) {
        Game* game = busy_board(state);
        popup = Popup{160, 300, -6, -20, 10, 1};
        frame_phase = 0;
        blits.clear();
        recording_blits = true;
        render_frame(game);
        recording_blits = false;
        for (const BlitCall& call : blits) {
            if (call.src == twins.sheet) copied.insert(sprite_at(call.srcrect));
            else if (call.src == sprites) blended.insert(sprite_at(call.srcrect));
            else EXPECT_TRUE(call.src == twins.board || call.src == twins.title || call.src == help_image);
        }
        // A still board is drawn over the empty board's twin, the title of a new game is its own twin:
        // either is copied whole before anything else.
        ASSERT_FALSE(blits.empty());
        EXPECT_TRUE(blits[0].whole);
        EXPECT_EQ(blits[0].src, state == STATE_TITLE ? twins.title : twins.board);
    }
    const std::set<int> tiles{SPR_EMPTY, SPR_BLOCK, SPR_BLOCK + 1, SPR_BLOCK + 2, SPR_BLOCK + 3, SPR_BLOCK + 4, SPR_BLOCK + 5};
    EXPECT_EQ(copied, tiles) << "the empty tile and the six blocks, and nothing else";
    for (int sprite : copied) EXPECT_TRUE(opaque_all_over(sprites, sheet_rect(sprite))) << "sprite " << sprite;
    // The cursor, the bursts, the digits, the popup and the banners show what lies beneath them.
    for (int sprite : {int{SPR_CURSOR}, int{SPR_PROMPT}, int{SPR_POP10}, int{SPR_PAUSED}, SPR_DIGIT + 9, int{SPR_GAME_OVER}})
        EXPECT_EQ(blended.count(sprite), 1u) << "sprite " << sprite;
    for (int frame = 1; frame <= 5; ++frame) EXPECT_EQ(blended.count(SPR_BURST + frame - 1), 1u) << "burst frame " << frame;
    free_twins();
    EXPECT_EQ(twins.background, nullptr);
    EXPECT_EQ(twins.sheet, nullptr);
    EXPECT_EQ(twins.board, nullptr);
    EXPECT_EQ(twins.title, nullptr);
}

// Every screen of the game, a popup in flight and the quake's shaking
// included, drawn plainly (every picture blended, the window filled first)
// and with the twins, each over a screen left full of different
// rubbish: the same colour in every pixel. So too when copying leaves
// something else in the screen's top byte than the library in use does (over
// SDL 2 blending sets it and copying clears it), for the sprites blended over
// copied pixels. Both layouts of the twins are tried on every library,
// not only the one it copies fastest.
TEST(Twins, FramesWithTwinsShowThePlainDrawingsColoursInEveryPixel) {
    setup_screen();
    fake_sound_table();
    audio_on = 0;
    // The title's cursor where a new game puts it, in two corners, over the
    // score's digit and over the prompt; and titles that its twin does not show.
    struct Scene { const char* name; GameState state; int32_t shake; int32_t col; int32_t row; bool dealt; };
    const Scene scenes[] = {{"title", STATE_TITLE, 0, 3, 8, false},
                            {"title, cursor top left", STATE_TITLE, 0, 0, 0, false},
                            {"title, cursor on the score", STATE_TITLE, 0, 4, 0, false},
                            {"title, cursor on the prompt", STATE_TITLE, 0, 2, 6, false},
                            {"title, cursor bottom right", STATE_TITLE, 0, 4, 15, false},
                            {"title, quake", STATE_TITLE, 40, 3, 8, false},
                            {"title over a dealt board and a score", STATE_TITLE, 0, 1, 9, true},
                            {"running", STATE_RUNNING, 0, 3, 8, true},
                            {"paused", STATE_PAUSED, 0, 3, 8, true},
                            {"over", STATE_OVER, 0, 3, 8, true},
                            {"quake", STATE_RUNNING, 40, 3, 8, true},
                            {"quake, paused", STATE_PAUSED, 25, 3, 8, true}};
    const size_t bytes = static_cast<size_t>(screen->pitch) * SCREEN_HEIGHT;
    const SDL_PixelFormat* f = screen->format;
    SDL_Surface* plain = SDL_CreateRGBSurface(SDL_SWSURFACE, SCREEN_WIDTH, SCREEN_HEIGHT, 32, f->Rmask, f->Gmask,
                                              f->Bmask, f->Amask);
    ASSERT_NE(plain, nullptr);
    struct Library { const char* name; Uint32 copy_flip; };
    const Library libraries[] = {
        {"the one in use", 0},
        {"copying leaves another top byte", ~(f->Rmask | f->Gmask | f->Bmask)},
    };
    for (const Library& library : libraries) {
        for (TwinLayout layout : {TWIN_AS_PICTURE, TWIN_AS_SCREEN}) {
            SCOPED_TRACE(testing::Message() << library.name << ", layout " << int{layout});
            copy_blit_flip = library.copy_flip;
            make_twins(layout);
            const Twins decided = twins;
            // Otherwise there would be nothing to compare.
            ASSERT_NE(decided.background, nullptr);
            ASSERT_NE(decided.sheet, nullptr);
            ASSERT_NE(decided.board, nullptr);
            ASSERT_NE(decided.title, nullptr);
            for (const Scene& scene : scenes) {
                Game* game = busy_board(scene.dealt ? STATE_RUNNING : scene.state);
                game->state = scene.state;
                game->shake = scene.shake;
                game->cursor_col = scene.col;
                game->cursor_row = scene.row;
                for (int frame = 0; frame < 3; ++frame) {
                    for (bool with_twins : {false, true}) {
                        twins = with_twins ? decided : Twins{};
                        std::memset(screen->pixels, with_twins ? 0xab : 0x5a, bytes);
                        frame_phase = frame * 6;
                        popup = Popup{160, 300, -6, -20, 10, 1};
                        srand(11 + frame);
                        render_frame(game);
                        if (with_twins) continue;
                        for (int y = 0; y < SCREEN_HEIGHT; ++y)
                            std::memcpy(&pixel32(plain, 0, y), &pixel32(screen, 0, y), 4 * SCREEN_WIDTH);
                    }
                    EXPECT_EQ(colours_differ(screen, plain), "") << scene.name << ", frame " << frame;
                }
            }
            twins = decided;
            free_twins();
        }
    }
    copy_blit_flip = 0;
    SDL_FreeSurface(plain);
}

}  // namespace
