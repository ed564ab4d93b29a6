// Redrawing the whole window from the game record after every tick: background,
// board, cursor, score, state banner and the points popup, all shaken while
// the earthquake lasts.
#include "render.h"

#include <SDL_mixer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets.h"
#include "popup.h"
#include "sound.h"

SDL_Surface* screen = nullptr;
Twins twins = {};
int32_t frame_phase = 0;

// The jitter draws from the rules' generator, so how many numbers a frame takes
// shapes every later block and column of the game: two per blit, x first.
static int jitter(int32_t shake) {
    int32_t l = shake / 2;
    if (l < 2) l = 1;
    return std::rand() % l - l / 2;
}

// While set, every sprite and whole picture is drawn only where it falls on
// these cells: the title's twin has all but the cursor, whose two cells are
// drawn again.
static const SDL_Rect* only_on = nullptr;

// A picture, or the part of it given, with its top-left corner at (x, y).
static void blit_at(SDL_Surface* picture, SDL_Rect* part, int x, int y) {
    SDL_Rect cut;
    if (only_on != nullptr) {
        const SDL_Rect all = part != nullptr ? *part : SDL_Rect{0, 0, static_cast<Uint16>(picture->w),
                                                                static_cast<Uint16>(picture->h)};
        const int left = std::max(x, int{only_on->x}), top = std::max(y, int{only_on->y});
        const int right = std::min(x + all.w, only_on->x + only_on->w);
        const int bottom = std::min(y + all.h, only_on->y + only_on->h);
        if (right <= left || bottom <= top) return;
        cut = SDL_Rect{static_cast<Sint16>(all.x + left - x), static_cast<Sint16>(all.y + top - y),
                       static_cast<Uint16>(right - left), static_cast<Uint16>(bottom - top)};
        part = &cut;
        x = left;
        y = top;
    }
    SDL_Rect dest{static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
    SDL_UpperBlit(picture, part, screen, &dest);
}

static void blit_whole(SDL_Surface* picture) { blit_at(picture, nullptr, 0, 0); }

// The background, or the empty board's twin (the background with every cell's
// empty tile) under a board that is not shaking, so that only its blocks are drawn.
static bool draw_background(const Game* game) {
    if (twins.board != nullptr && game->shake == 0) {
        blit_whole(twins.board);
        return true;
    }
    if (twins.background == nullptr) SDL_FillRect(screen, nullptr, 0);
    blit_whole(twins.background != nullptr ? twins.background : background);
    return false;
}

// The art makes the empty tile and the six blocks opaque all over (the asset
// test holds it to that), so they are copied; every cell of the board is one of them.
static bool opaque_tile(int sprite) { return sprite == SPR_EMPTY || (sprite >= SPR_BLOCK && sprite < SPR_BURST); }

static void blit_sprite(int sprite, int x, int y, int32_t shake) {
    if (shake != 0) {
        x += jitter(shake);
        y += jitter(shake);
    }
    blit_at(twins.sheet != nullptr && opaque_tile(sprite) ? twins.sheet : sprites, &sprite_rects[sprite], x, y);
}

static bool shows_empty(const Game* game, const Cell& cell) {
    return cell.colour < 1 || cell.colour > game->colours || game->state == STATE_PAUSED;
}

static void draw_cell(const Game* game, int col, int row, bool empty_shown) {
    const Cell& cell = game->cells[col][row];
    if (shows_empty(game, cell)) {
        if (!empty_shown) blit_sprite(SPR_EMPTY, 32 * col, 32 * row, game->shake);
        return;
    }
    blit_sprite(SPR_BLOCK + cell.colour - 1, 32 * col, 32 * row, game->shake);
    if (cell.clearing != 0) blit_sprite(SPR_BURST + cell.clearing - 1, 32 * col, 32 * row, game->shake);
}

static void draw_board(const Game* game, bool empty_shown) {
    for (int row = 0; row < BOARD_ROWS; ++row)
        for (int col = 0; col < BOARD_COLS; ++col) draw_cell(game, col, row, empty_shown);
}

static void draw_score(const Game* game) {
    char text[7];
    std::snprintf(text, sizeof text, "%*d", 6, game->shown_score);
    const size_t length = std::strlen(text);
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') continue;
        blit_sprite(SPR_DIGIT + (text[i] - '0'), 32 * static_cast<int>(i), 0, game->shake);
    }
}

static void draw_banner(const Game* game) {
    switch (game->state) {
        case STATE_TITLE:
            blit_sprite(SPR_PROMPT, 0, 192, game->shake);
            blit_whole(help_image);
            break;
        case STATE_OVER:
            blit_sprite(SPR_GAME_OVER, 0, 128, game->shake);
            blit_sprite(SPR_PROMPT, 0, 192, game->shake);
            break;
        case STATE_PAUSED:
            blit_sprite(SPR_PAUSED, 32, 128, game->shake);
            // Retried every frame, so the jingle repeats for as long as the pause lasts.
            if (audio_on != 0 && Mix_Playing(PAUSE_CHANNEL) == 0)
                Mix_PlayChannelTimed(PAUSE_CHANNEL, sounds[SND_PAUSE].chunk, 0, -1);
            break;
        default: break;
    }
}

static void draw_popup(const Game* game) {
    if (popup.active == 0) return;
    if (popup.value == 5) blit_sprite(SPR_POP5, popup.x, popup.y, game->shake);
    else if (popup.value == 10) blit_sprite(SPR_POP10, popup.x, popup.y, game->shake);
    else if (popup.value == 15) blit_sprite(SPR_POP15, popup.x, popup.y, game->shake);
    move_popup();
}

static void draw_cursor(const Game* game) {
    blit_sprite(SPR_CURSOR, 32 * game->cursor_col, 32 * game->cursor_row, game->shake);
    if (frame_phase < 10) blit_sprite(SPR_CURSOR, 32 * game->cursor_col, 32 * game->cursor_row, game->shake);
}

// Everything beneath the popup.
static void draw_scene(const Game* game, bool cursor) {
    draw_board(game, draw_background(game));
    if (cursor) draw_cursor(game);
    draw_score(game);
    draw_banner(game);
}

// The title as a new game shows it: every cell empty (no colours yet), the
// score 0 and no quake. Only its cursor moves.
static bool shows_title_twin(const Game* game) {
    return twins.title != nullptr && game->state == STATE_TITLE && game->colours == 0 && game->shown_score == 0 &&
           game->shake == 0;
}

// The title's twin holds the whole frame but the cursor, which lies beneath
// the help picture (and maybe a digit or the prompt): the cursor's two cells
// are drawn again, in the frame's order, and nothing outside them.
static void draw_title_from_twin(const Game* game) {
    blit_whole(twins.title);
    const SDL_Rect cells{static_cast<Sint16>(32 * game->cursor_col), static_cast<Sint16>(32 * game->cursor_row), 64,
                         32};
    only_on = &cells;
    draw_cell(game, game->cursor_col, game->cursor_row, false);
    draw_cell(game, game->cursor_col + 1, game->cursor_row, false);
    draw_cursor(game);
    draw_score(game);
    draw_banner(game);
    only_on = nullptr;
}

void draw_twin(SDL_Surface* onto, bool title) {
    // The frame's drawing goes to the screen; for as long as this takes, the twin is the screen.
    SDL_Surface* shown = screen;
    screen = onto;
    Game empty{};
    empty.state = STATE_TITLE;
    if (title) draw_scene(&empty, false);
    else draw_board(&empty, draw_background(&empty));
    screen = shown;
}

void render_frame(const Game* game) {
    frame_phase = (frame_phase + 1) % 16;
    if (shows_title_twin(game)) draw_title_from_twin(game);
    else draw_scene(game, true);
    draw_popup(game);
    SDL_UpdateRect(screen, 0, 0, 0, 0);
}
