// A picture without see-through pixels is copied instead of blended: which
// pictures qualify, and whole frames drawn both ways, equal to the last bit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "assets.h"
#include "render.h"
#include "support.h"

namespace {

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

TEST(OpaquePicture, OnlyAPictureWithoutASeeThroughPixelStopsBlending) {
    setup_screen();
    for (const char* path : {sprites_path, background_path, help_path}) {
        SDL_Surface* picture = load_image(path);
        ASSERT_TRUE(blends(picture)) << path;
        blend_only_if_needed(picture);
        // Of the game's pictures only the background is opaque all over.
        EXPECT_EQ(blends(picture), path != background_path) << path;
        SDL_FreeSurface(picture);
    }
    for (Uint8 alpha : {Uint8{0}, Uint8{1}, Uint8{254}}) {
        SDL_Surface* picture = small_picture(alpha);
        blend_only_if_needed(picture);
        EXPECT_TRUE(blends(picture)) << "one pixel of alpha " << int{alpha};
        SDL_FreeSurface(picture);
    }
    SDL_Surface* picture = small_picture(255);
    blend_only_if_needed(picture);
    EXPECT_FALSE(blends(picture));
    SDL_FreeSurface(picture);
}

// Every screen of the game, a popup in flight and the quake's shaking
// included, drawn the plain way (every picture blended, the window filled
// first) and the quick way (the opaque background and sprites copied, no
// fill), each over a screen left full of rubbish: equal to the last bit.
TEST(OpaquePicture, QuickFramesEqualPlainOnesBitForBit) {
    setup_screen();
    fake_sound_table();
    audio_on = 0;
    SDL_Surface* blended = background;
    SDL_Surface* copied = load_image(background_path);
    blend_only_if_needed(copied);
    ASSERT_FALSE(blends(copied));
    ASSERT_TRUE(blends(blended));
    prepare_opaque_sprites();
    ASSERT_NE(opaque_sprites, nullptr);
    EXPECT_EQ(sprite_opaque[SPR_EMPTY], 1) << "the empty tile is opaque all over";
    EXPECT_EQ(sprite_opaque[SPR_CURSOR], 0);
    EXPECT_EQ(sprite_opaque[SPR_BURST], 0);
    SDL_Surface* const copy_of_sheet = opaque_sprites;

    struct Scene { const char* name; GameState state; int32_t shake; };
    const Scene scenes[] = {{"title", STATE_TITLE, 0},     {"running", STATE_RUNNING, 0},
                            {"paused", STATE_PAUSED, 0},   {"over", STATE_OVER, 0},
                            {"quake", STATE_RUNNING, 40},  {"quake, paused", STATE_PAUSED, 25}};
    const size_t bytes = static_cast<size_t>(screen->pitch) * SCREEN_HEIGHT;
    std::vector<Uint8> plain(bytes);
    for (const Scene& scene : scenes) {
        Game* game = blank_game(scene.state);
        if (scene.state != STATE_TITLE) {
            // Blocks in the lower rows, empty cells above them.
            for (int col = 0; col < BOARD_COLS; ++col)
                for (int row = 7; row < BOARD_ROWS; ++row) game->cells[col][row].colour = 1 + (col + 3 * row) % 6;
            game->cells[2][9].clearing = 4;
            game->shown_score = 98765;
        }
        game->shake = scene.shake;
        for (int frame = 0; frame < 3; ++frame) {
            for (bool quick : {false, true}) {
                background = quick ? copied : blended;
                opaque_sprites = quick ? copy_of_sheet : nullptr;
                std::memset(screen->pixels, quick ? 0xab : 0x5a, bytes);
                frame_phase = frame * 6;
                popup = Popup{160, 300, -6, -20, 10, 1};
                srand(11 + frame);
                render_frame(game);
                if (!quick) std::memcpy(plain.data(), screen->pixels, bytes);
            }
            EXPECT_EQ(std::memcmp(plain.data(), screen->pixels, bytes), 0) << scene.name << ", frame " << frame;
        }
    }
    background = blended;
    opaque_sprites = nullptr;
    SDL_FreeSurface(copy_of_sheet);
    SDL_FreeSurface(copied);
}

}  // namespace
