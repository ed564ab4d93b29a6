// The quick way of drawing a frame: which pictures and sprites are copied
// instead of blended, that the start-up probes turn a stand-in off on a
// library where it would change a colour, and whole frames drawn both ways
// showing the same colour in every pixel.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "assets.h"
#include "quick.h"
#include "render.h"
#include "support.h"

namespace {

// The screen's displayed channels; its top byte is never shown.
Uint32 shown() { return screen->format->Rmask | screen->format->Gmask | screen->format->Bmask; }
Uint32 lowest_bit(Uint32 mask) { return mask & (~mask + 1); }

bool blends(const SDL_Surface* picture) { return (picture->flags & SDL_SRCALPHA) != 0; }

// A converted 4 x 3 picture, opaque except for the alpha given to one pixel.
SDL_Surface* small_picture(Uint8 alpha_of_one_pixel) {
    const SDL_PixelFormat* f = screen->format;
    SDL_Surface* made = SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 3, 32, f->Rmask, f->Gmask, f->Bmask, 0xff000000);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            static_cast<Uint32*>(made->pixels)[y * made->pitch / 4 + x] = SDL_MapRGBA(made->format, 40, 80, 120, 255);
    static_cast<Uint32*>(made->pixels)[made->pitch / 4 + 2] = SDL_MapRGBA(made->format, 40, 80, 120, alpha_of_one_pixel);
    SDL_Surface* converted = SDL_DisplayFormatAlpha(made);
    SDL_FreeSurface(made);
    return converted;
}

Uint32& pixel(SDL_Surface* surface, int x, int y) {
    return reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + y * surface->pitch)[x];
}

TEST(QuickFrames, OnlyPicturesAndSpritesWithoutASeeThroughPixelAreCopied) {
    setup_screen();
    EXPECT_EQ(fastest_twin_layout(), SDL_Linked_Version()->patch >= 50 ? TWIN_AS_SCREEN : TWIN_AS_PICTURE);
    decide_quick_frames();
    // Both SDL 1.2 libraries here copy an opaque pixel in the colour that blending gives it.
    ASSERT_NE(quick_frames.background, nullptr);
    EXPECT_FALSE(blends(quick_frames.background));
    EXPECT_TRUE(blends(background)) << "the background itself is left as it was loaded";
    EXPECT_EQ(quick_frames.no_fill, 1);
    EXPECT_EQ(quick_frames.board_hides_well, 1) << "the empty tile and the blocks are copied";
    ASSERT_NE(quick_frames.well, nullptr);
    EXPECT_FALSE(blends(quick_frames.well));
    EXPECT_EQ(quick_frames.help, nullptr) << "the help picture is see-through";
    ASSERT_NE(quick_frames.sheet, nullptr);
    EXPECT_FALSE(blends(quick_frames.sheet));
    EXPECT_TRUE(blends(sprites));
    EXPECT_EQ(quick_frames.sprite[SPR_EMPTY], 1) << "the empty tile is opaque all over";
    for (int colour = 1; colour <= 6; ++colour)
        EXPECT_EQ(quick_frames.sprite[SPR_BLOCK + colour - 1], 1) << "so is the block of colour " << colour;
    // The cursor and the burst show what lies beneath them.
    EXPECT_EQ(quick_frames.sprite[SPR_CURSOR], 0);
    EXPECT_EQ(quick_frames.sprite[SPR_BURST + 2], 0);
    for (int sprite = 0; sprite < SPRITE_COUNT; ++sprite)
        EXPECT_TRUE(quick_frames.sprite[sprite] == 0 || area_opaque(sprites, sprite_rects[sprite])) << sprite;
    release_quick_frames();

    // Small pictures in the background's place: one see-through pixel keeps
    // it blended, and a copied one too small to cover the window keeps the fill.
    SDL_Surface* const game_background = background;
    for (Uint8 alpha : {Uint8{0}, Uint8{1}, Uint8{254}, Uint8{255}}) {
        background = small_picture(alpha);
        decide_quick_frames();
        EXPECT_EQ(quick_frames.background != nullptr, alpha == 255) << "one pixel of alpha " << int{alpha};
        EXPECT_EQ(quick_frames.no_fill, 0) << "one pixel of alpha " << int{alpha};
        EXPECT_NE(quick_frames.sheet, nullptr);
        release_quick_frames();
        SDL_FreeSurface(background);
    }
    background = game_background;
}

// What the probe compares: every pixel's displayed channels, and nothing else.
TEST(QuickFrames, TheProbeSeesOneUnitOfColourInAnyPixelButNotTheTopByte) {
    setup_screen();
    const SDL_Rect whole{0, 0, static_cast<Uint16>(background->w), static_cast<Uint16>(background->h)};
    const int right = background->w - 1;
    const int bottom = background->h - 1;
    struct Case { int x; int y; Uint32 flip; bool same; };
    const Case cases[] = {
        {0, 0, 0, true},
        {0, 0, lowest_bit(screen->format->Bmask), false},
        {right, bottom, lowest_bit(screen->format->Rmask), false},
        {right, 0, lowest_bit(screen->format->Gmask), false},
        {0, bottom, background->format->Amask, true},
    };
    for (TwinLayout layout : {TWIN_AS_PICTURE, TWIN_AS_SCREEN}) {
        for (const Case& c : cases) {
            SDL_Surface* twin = copying_twin(background, layout);
            ASSERT_NE(twin, nullptr);
            pixel(twin, c.x, c.y) ^= c.flip;
            EXPECT_EQ(copy_shows_as_blend(background, twin, whole, true), c.same)
                << "pixel (" << c.x << ", " << c.y << ") flipped by " << std::hex << c.flip << ", layout " << int{layout};
            SDL_FreeSurface(twin);
        }
    }
}

// A library whose copying changes a displayed channel gets no stand-in at
// all; one whose copying only leaves another top byte keeps them all.
TEST(QuickFrames, ALibraryWhoseCopyingChangesAColourGetsNoStandIn) {
    setup_screen();
    struct Case { Uint32 flip; bool quick; };
    const Case cases[] = {
        {lowest_bit(screen->format->Rmask), false},
        {lowest_bit(screen->format->Gmask), false},
        {lowest_bit(screen->format->Bmask), false},
        {~shown(), true},
    };
    for (TwinLayout layout : {TWIN_AS_PICTURE, TWIN_AS_SCREEN}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "copying flips " << std::hex << c.flip << ", layout " << int{layout});
            copy_blit_flip = c.flip;
            decide_quick_frames(layout);
            copy_blit_flip = 0;
            EXPECT_EQ(quick_frames.background != nullptr, c.quick);
            EXPECT_EQ(quick_frames.no_fill, c.quick ? 1 : 0);
            EXPECT_EQ(quick_frames.sheet != nullptr, c.quick);
            int copied = 0;
            for (uint8_t sprite : quick_frames.sprite) copied += sprite;
            EXPECT_EQ(copied > 0, c.quick);
            EXPECT_EQ(quick_frames.board_hides_well, c.quick ? 1 : 0);
            EXPECT_EQ(quick_frames.well != nullptr, c.quick);
            release_quick_frames();
        }
    }
}

// Empty when the screen shows the colours of `plain` in every pixel, else the first difference and how many.
std::string colours_differ(const std::vector<Uint32>& plain) {
    std::string first;
    int count = 0;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            const Uint32 want = plain[static_cast<size_t>(y * SCREEN_WIDTH + x)];
            const Uint32 got = pixel(screen, x, y);
            if (((want ^ got) & shown()) == 0) continue;
            if (count++ == 0) {
                char text[96];
                std::snprintf(text, sizeof text, "pixel (%d, %d): plain %08x, quick %08x", x, y, want, got);
                first = text;
            }
        }
    }
    return count == 0 ? "" : first + ", " + std::to_string(count) + " pixels in all";
}

// Every screen of the game, a popup in flight and the quake's shaking
// included, drawn the plain way (every picture blended, the window filled
// first) and the quick way (the stand-ins decided at start-up), each over a
// screen left full of different rubbish: the same colour in every pixel. So
// too on a library made up to differ from the one in use: whatever stand-ins
// are decided there must draw the plain frames' colours. Both layouts of the
// copying twins are tried on every library, not only the one it copies
// fastest, and a background smaller than the window on the one in use.
TEST(QuickFrames, QuickFramesShowThePlainOnesColoursInEveryPixel) {
    setup_screen();
    fake_sound_table();
    audio_on = 0;
    struct Scene { const char* name; GameState state; int32_t shake; };
    const Scene scenes[] = {{"title", STATE_TITLE, 0},     {"running", STATE_RUNNING, 0},
                            {"paused", STATE_PAUSED, 0},   {"over", STATE_OVER, 0},
                            {"quake", STATE_RUNNING, 40},  {"quake, paused", STATE_PAUSED, 25}};
    const size_t bytes = static_cast<size_t>(screen->pitch) * SCREEN_HEIGHT;
    std::vector<Uint32> plain(static_cast<size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT);
    struct Library {
        const char* name;
        Uint32 copy_flip;
        bool blend_shows_top;
        bool small_background;
        bool all_stand_ins;  // every stand-in is expected, the fill's included
    };
    const Library libraries[] = {
        {"the one in use", 0, false, false, true},
        {"the one in use, a background smaller than the window", 0, false, true, false},
        {"copying leaves another top byte", ~shown(), false, false, true},
        {"copying changes blue", lowest_bit(screen->format->Bmask), false, false, false},
        {"blending shows the top byte", 0, true, false, false},
    };
    SDL_Surface* const game_background = background;
    for (const Library& library : libraries) {
        for (TwinLayout layout : {TWIN_AS_PICTURE, TWIN_AS_SCREEN}) {
            SCOPED_TRACE(testing::Message() << library.name << ", layout " << int{layout});
            copy_blit_flip = library.copy_flip;
            blend_shows_top_byte = library.blend_shows_top;
            if (library.small_background) background = small_picture(255);
            decide_quick_frames(layout);
            const QuickFrames decided = quick_frames;
            if (library.all_stand_ins || library.small_background) {
                // Otherwise there would be nothing to compare.
                ASSERT_NE(decided.background, nullptr);
                ASSERT_EQ(decided.no_fill, library.small_background ? 0 : 1);
                ASSERT_NE(decided.sheet, nullptr);
                ASSERT_EQ(decided.sprite[SPR_EMPTY], 1);
                ASSERT_EQ(decided.board_hides_well, 1);
                ASSERT_NE(decided.well, nullptr);
            }
            for (const Scene& scene : scenes) {
                Game* game = blank_game(scene.state);
                if (scene.state != STATE_TITLE) {
                    // Blocks in the lower rows, empty cells above them; below, one
                    // row full and the others with an empty cell at an end or inside.
                    for (int col = 0; col < BOARD_COLS; ++col)
                        for (int row = 7; row < BOARD_ROWS; ++row) game->cells[col][row].colour = (col + 3 * row) % 7;
                    game->cells[2][9].clearing = 4;
                    game->shown_score = 98765;
                }
                game->shake = scene.shake;
                for (int frame = 0; frame < 3; ++frame) {
                    for (bool quick : {false, true}) {
                        quick_frames = quick ? decided : QuickFrames{};
                        std::memset(screen->pixels, quick ? 0xab : 0x5a, bytes);
                        frame_phase = frame * 6;
                        popup = Popup{160, 300, -6, -20, 10, 1};
                        srand(11 + frame);
                        render_frame(game);
                        if (quick) continue;
                        for (int y = 0; y < SCREEN_HEIGHT; ++y)
                            for (int x = 0; x < SCREEN_WIDTH; ++x)
                                plain[static_cast<size_t>(y * SCREEN_WIDTH + x)] = pixel(screen, x, y);
                    }
                    EXPECT_EQ(colours_differ(plain), "") << scene.name << ", frame " << frame;
                }
            }
            quick_frames = decided;
            release_quick_frames();
            if (library.small_background) {
                SDL_FreeSurface(background);
                background = game_background;
            }
        }
    }
    copy_blit_flip = 0;
    blend_shows_top_byte = false;
}

}  // namespace
