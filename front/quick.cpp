// Deciding at start-up which stand-ins render_frame may use. A copy is about
// three times faster than a blend, and for a fully opaque pixel both write the
// same colour on the SDL 1.2 libraries here; they leave different things in
// the screen's unused top byte, though (over SDL 2 blending sets it from the
// alpha and copying clears it), and only a probe says what a library does.
#include "quick.h"

#include <cstdint>

#include "assets.h"
#include "render.h"

bool area_opaque(SDL_Surface* picture, const SDL_Rect& area) {
    const SDL_PixelFormat* format = picture->format;
    if (format->BytesPerPixel != 4 || format->Amask == 0) return false;
    if (area.x < 0 || area.y < 0 || area.x + area.w > picture->w || area.y + area.h > picture->h) return false;
    SDL_LockSurface(picture);
    bool opaque = true;
    for (int y = area.y; y < area.y + area.h && opaque; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(picture->pixels) + y * picture->pitch);
        for (int x = area.x; x < area.x + area.w; ++x) {
            if ((row[x] & format->Amask) != format->Amask) {
                opaque = false;
                break;
            }
        }
    }
    SDL_UnlockSurface(picture);
    return opaque;
}

TwinLayout fastest_twin_layout() {
    // SDL 1.2 over SDL 2 calls itself 1.2.50 or later.
    return SDL_Linked_Version()->patch >= 50 ? TWIN_AS_SCREEN : TWIN_AS_PICTURE;
}

SDL_Surface* copying_twin(SDL_Surface* picture, TwinLayout layout) {
    SDL_Surface* twin = layout == TWIN_AS_SCREEN ? SDL_DisplayFormat(picture)
                                                 : SDL_ConvertSurface(picture, picture->format, picture->flags);
    if (twin != nullptr) SDL_SetAlpha(twin, 0, SDL_ALPHA_OPAQUE);
    return twin;
}

static SDL_Surface* screen_like(int w, int h) {
    const SDL_PixelFormat* f = screen->format;
    return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, f->Rmask, f->Gmask, f->Bmask, f->Amask);
}

// Different rubbish in every byte, the unused top one included.
static void fill_rubbish(SDL_Surface* surface, uint32_t seed) {
    SDL_LockSurface(surface);
    for (int y = 0; y < surface->h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < surface->w; ++x) row[x] = (static_cast<uint32_t>(y * surface->w + x) + 1) * 2654435761u ^ seed;
    }
    SDL_UnlockSurface(surface);
}

// Sixteen by sixteen pixels of alpha 0 to 255, in the pictures' own format.
static SDL_Surface* see_through_tile(const SDL_PixelFormat* like) {
    SDL_Surface* tile = SDL_CreateRGBSurface(SDL_SWSURFACE, 16, 16, 32, like->Rmask, like->Gmask, like->Bmask, like->Amask);
    if (tile == nullptr) return nullptr;
    SDL_SetAlpha(tile, SDL_SRCALPHA, SDL_ALPHA_OPAQUE);
    SDL_LockSurface(tile);
    for (int i = 0; i < 256; ++i) {
        const auto value = static_cast<Uint8>(i);
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(tile->pixels) + (i / 16) * tile->pitch);
        row[i % 16] = SDL_MapRGBA(tile->format, static_cast<Uint8>(value * 37), static_cast<Uint8>(value * 101 + 64),
                                  static_cast<Uint8>(255 - value), value);
    }
    SDL_UnlockSurface(tile);
    return tile;
}

static bool same_colours(SDL_Surface* a, SDL_Surface* b) {
    const Uint32 shown = screen->format->Rmask | screen->format->Gmask | screen->format->Bmask;
    SDL_LockSurface(a);
    SDL_LockSurface(b);
    bool same = true;
    for (int y = 0; y < a->h && same; ++y) {
        const auto* row_a = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(a->pixels) + y * a->pitch);
        const auto* row_b = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(b->pixels) + y * b->pitch);
        for (int x = 0; x < a->w && same; ++x) same = ((row_a[x] ^ row_b[x]) & shown) == 0;
    }
    SDL_UnlockSurface(b);
    SDL_UnlockSurface(a);
    return same;
}

static void blit_at(SDL_Surface* picture, SDL_Rect* area, SDL_Surface* onto, int x, int y) {
    SDL_Rect dest{static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
    SDL_UpperBlit(picture, area, onto, &dest);
}

bool copy_shows_as_blend(SDL_Surface* blended, SDL_Surface* copied, const SDL_Rect& area, bool over_fill) {
    if (screen->format->BytesPerPixel != 4 || area.w == 0 || area.h == 0) return false;
    SDL_Surface* plain = screen_like(area.w, area.h);
    SDL_Surface* quick = screen_like(area.w, area.h);
    SDL_Surface* tile = see_through_tile(blended->format);
    bool same = false;
    if (plain != nullptr && quick != nullptr && tile != nullptr) {
        if (over_fill) SDL_FillRect(plain, nullptr, 0);
        else fill_rubbish(plain, 0x9e3779b9u);
        fill_rubbish(quick, 0x5bd1e995u);
        SDL_Rect source = area;
        blit_at(blended, &source, plain, 0, 0);
        source = area;
        blit_at(copied, &source, quick, 0, 0);
        same = same_colours(plain, quick);
        // Sprites are blended over copied pixels as over blended ones, which
        // may differ in the top byte: that must not show through either. How
        // a blend treats that byte is the library's, not the picture's, so a
        // band across the top (every column, every alpha) tells.
        for (int x = 0; x < area.w; x += 16) {
            blit_at(tile, nullptr, plain, x, 0);
            blit_at(tile, nullptr, quick, x, 0);
        }
        same = same && same_colours(plain, quick);
    }
    SDL_FreeSurface(tile);
    SDL_FreeSurface(quick);
    SDL_FreeSurface(plain);
    return same;
}

static SDL_Rect whole(const SDL_Surface* picture) {
    return SDL_Rect{0, 0, static_cast<Uint16>(picture->w), static_cast<Uint16>(picture->h)};
}

// The picture's twin when it has no see-through pixel and copying it shows the same; else none.
static SDL_Surface* copied_in_place(SDL_Surface* picture, bool over_fill, TwinLayout layout) {
    if (!area_opaque(picture, whole(picture))) return nullptr;
    SDL_Surface* twin = copying_twin(picture, layout);
    if (twin != nullptr && !copy_shows_as_blend(picture, twin, whole(picture), over_fill)) {
        SDL_FreeSurface(twin);
        twin = nullptr;
    }
    return twin;
}

// The board with every cell empty, copied from the sheet's twin into one
// picture of the twin's own format; kept only when copying it shows what
// copying the empty tile cell by cell shows.
static SDL_Surface* empty_well(SDL_Surface* sheet) {
    constexpr int w = 32 * BOARD_COLS, h = 32 * BOARD_ROWS;
    const SDL_PixelFormat* f = sheet->format;
    SDL_Surface* well = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, f->BitsPerPixel, f->Rmask, f->Gmask, f->Bmask, f->Amask);
    SDL_Surface* by_cell = screen_like(w, h);
    SDL_Surface* at_once = screen_like(w, h);
    bool same = false;
    if (well != nullptr && by_cell != nullptr && at_once != nullptr) {
        SDL_SetAlpha(well, 0, SDL_ALPHA_OPAQUE);
        fill_rubbish(by_cell, 0x85ebca6bu);
        fill_rubbish(at_once, 0xc2b2ae35u);
        for (int row = 0; row < BOARD_ROWS; ++row) {
            for (int col = 0; col < BOARD_COLS; ++col) {
                blit_at(sheet, &sprite_rects[SPR_EMPTY], well, 32 * col, 32 * row);
                blit_at(sheet, &sprite_rects[SPR_EMPTY], by_cell, 32 * col, 32 * row);
            }
        }
        blit_at(well, nullptr, at_once, 0, 0);
        same = same_colours(by_cell, at_once);
    }
    SDL_FreeSurface(at_once);
    SDL_FreeSurface(by_cell);
    if (!same) {
        SDL_FreeSurface(well);
        well = nullptr;
    }
    return well;
}

void release_quick_frames() {
    SDL_FreeSurface(quick_frames.well);
    SDL_FreeSurface(quick_frames.background);
    SDL_FreeSurface(quick_frames.help);
    SDL_FreeSurface(quick_frames.sheet);
    quick_frames = QuickFrames{};
}

void decide_quick_frames(TwinLayout layout) {
    release_quick_frames();
    // The plain way fills the window before it blends the background.
    quick_frames.background = copied_in_place(background, true, layout);
    quick_frames.help = copied_in_place(help_image, false, layout);
    // A copied background that covers the window overwrites every pixel of the fill.
    quick_frames.no_fill = quick_frames.background != nullptr && background->w >= screen->w && background->h >= screen->h;
    // The sheet has see-through sprites, so its twin serves only the opaque
    // ones (in this game's set the empty tile and the blocks, most of a board's blits).
    SDL_Surface* sheet = copying_twin(sprites, layout);
    if (sheet == nullptr) return;
    bool used = false;
    for (int sprite = 0; sprite < SPRITE_COUNT; ++sprite) {
        const bool copy = area_opaque(sprites, sprite_rects[sprite]) &&
                          copy_shows_as_blend(sprites, sheet, sprite_rects[sprite], false);
        quick_frames.sprite[sprite] = copy ? 1 : 0;
        used = used || copy;
    }
    if (used) quick_frames.sheet = sheet;
    else SDL_FreeSurface(sheet);
    // Each cell is drawn first as the empty tile or a block, so when all of
    // them are copied the tiles of a still board replace every pixel beneath.
    bool board_copied = quick_frames.sprite[SPR_EMPTY] != 0;
    for (int block = SPR_BLOCK; block < SPR_BURST; ++block) board_copied = board_copied && quick_frames.sprite[block] != 0;
    quick_frames.board_hides_well = board_copied ? 1 : 0;
    if (quick_frames.sprite[SPR_EMPTY] != 0) quick_frames.well = empty_well(sheet);
}
