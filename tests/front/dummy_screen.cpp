// The front-end tests' dummy screen, frame composition, and the test binary's
// own definitions of the SDL and mixer calls it watches.
#include "dummy_screen.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets.h"
#include "pixels.h"
#include "render.h"
#include "sound.h"

// Holds the state that the interposed SDL and mixer calls below share with the tests. Blits are
// logged while recording_blits is set and still reach SDL, whereas mixer calls stop here. Expected
// frames are composed from the images that setup_screen loads, so it has to run before compose.
// Nothing here resets these variables: what one test leaves in them, the next one sees.
std::vector<BlitCall> blits;
bool recording_blits = false;
// XORed into each pixel of the rectangle a blit without SDL_SRCALPHA has drawn; 0 leaves the
// pixels as SDL drew them.
Uint32 copy_blit_flip = 0;
std::vector<PlayCall> plays;
int channel_busy = 0;

// The program's blits come here first, so a test sees every piece a frame is made of.
extern "C" int SDL_UpperBlit(SDL_Surface* src, SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect) {
    using Real = int (*)(SDL_Surface*, SDL_Rect*, SDL_Surface*, SDL_Rect*);
    // RTLD_NEXT finds the next definition after this one, SDL's own. Calling SDL_UpperBlit by name
    // here would recurse for ever. The lookup is done once.
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "SDL_UpperBlit"));
    if (recording_blits) {
        // Recorded before the real call because SDL clips dstrect in place: a blit asked for at x
        // -32 is logged as -32, though SDL leaves 0 there.
        BlitCall call{src, {}, srcrect == nullptr, dstrect->x, dstrect->y};
        if (srcrect != nullptr) call.srcrect = *srcrect;
        blits.push_back(call);
    }
    const int result = real(src, srcrect, dst, dstrect);
    const bool blended = (src->flags & SDL_SRCALPHA) != 0;
    if (!blended && copy_blit_flip != 0 && result == 0 && dstrect != nullptr && dst->format->BytesPerPixel == 4) {
        // SDL leaves the rectangle it drew in dstrect.
        SDL_LockSurface(dst);
        // The clipped rectangle keeps the loop inside the surface; when nothing was drawn its
        // width and height are 0 and no pixel changes.
        for (int y = dstrect->y; y < dstrect->y + dstrect->h; ++y)
            for (int x = dstrect->x; x < dstrect->x + dstrect->w; ++x) pixel32(dst, x, y) ^= copy_blit_flip;
        SDL_UnlockSurface(dst);
    }
    return result;
}

// The mixer is never asked to play in these tests; the calls are only recorded.
extern "C" int Mix_PlayChannelTimed(int channel, Mix_Chunk* chunk, int loops, int ticks) {
    plays.push_back({channel, chunk, loops, ticks});
    // Channel -1 asks for the first free channel, and is answered with 0.
    return channel < 0 ? 0 : channel;
}

// Gives the same answer whichever channel is asked about.
extern "C" int Mix_Playing(int) { return channel_busy; }

void setup_screen() {
    // Makes repeated calls harmless: the video mode is set and the images are loaded once per
    // process.
    if (screen != nullptr) return;
    // Never a real display or sound card, whatever the environment holds.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Reads back the driver SDL really chose, so the tests abort rather than draw on another one.
    char driver[32] = "";
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || SDL_VideoDriverName(driver, sizeof driver) == nullptr ||
        std::strcmp(driver, "dummy") != 0) {
        std::fprintf(stderr, "the front-end tests need SDL_VIDEODRIVER=dummy\n");
        std::abort();
    }
    screen = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, 32, 0);
    if (screen == nullptr || screen->format->BitsPerPixel != 32) {
        std::fprintf(stderr, "no 32-bit dummy screen: %s\n", SDL_GetError());
        std::abort();
    }
    sprites = load_image(sprites_path);
    background = load_image(background_path);
    help_image = load_image(help_path);
}

// Maps a sprite number to its rectangle on the sheet, mostly by its offset within a family:
// SPR_BLOCK + 2 gives x 64, y 32. An unknown number aborts; compose handles the two whole-image
// values before they can get here.
SDL_Rect sheet_rect(int sprite) {
    auto cell = [](int x, int y, int w = 32, int h = 32) {
        return SDL_Rect{static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w), static_cast<Uint16>(h)};
    };
    if (sprite == SPR_CURSOR) return cell(0, 0, 64, 32);
    if (sprite == SPR_PROMPT) return cell(64, 0, 192, 32);
    if (sprite >= SPR_BLOCK && sprite < SPR_BLOCK + 6) return cell(32 * (sprite - SPR_BLOCK), 32);
    if (sprite >= SPR_BURST && sprite < SPR_BURST + 5) return cell(32 * (sprite - SPR_BURST), 64);
    // The pops share the row of the five bursts, so they start at 5 * 32 = 160.
    if (sprite >= SPR_POP5 && sprite <= SPR_POP15) return cell(160 + 32 * (sprite - SPR_POP5), 64);
    if (sprite == SPR_EMPTY) return cell(0, 96);
    if (sprite == SPR_PAUSED) return cell(32, 96, 128, 32);
    if (sprite >= SPR_DIGIT && sprite < SPR_DIGIT + 5) return cell(32 * (sprite - SPR_DIGIT), 128);
    // Digits 5 to 9 continue on the next row: 7 gives x 32 * (7 - 5) = 64, y 160.
    if (sprite >= SPR_DIGIT + 5 && sprite < SPR_DIGIT + 10) return cell(32 * (sprite - SPR_DIGIT - 5), 160);
    if (sprite == SPR_GAME_OVER) return cell(0, 192, 192, 64);
    std::abort();
}

// Draws the layers in order, later ones on top, into a new surface that the caller has to free.
// These blits pass through the SDL_UpperBlit above, so they too are logged while recording is on
// and flipped when copy_blit_flip is set.
SDL_Surface* compose(const std::vector<Layer>& layers) {
    const SDL_PixelFormat* f = screen->format;
    SDL_Surface* frame = SDL_CreateRGBSurface(0, SCREEN_WIDTH, SCREEN_HEIGHT, 32, f->Rmask, f->Gmask, f->Bmask, f->Amask);
    SDL_FillRect(frame, nullptr, 0);
    for (const Layer& layer : layers) {
        SDL_Rect dest{static_cast<Sint16>(layer.x), static_cast<Sint16>(layer.y), 0, 0};
        if (layer.sprite == WHOLE_BACKGROUND) {
            SDL_UpperBlit(background, nullptr, frame, &dest);
        } else if (layer.sprite == WHOLE_HELP) {
            SDL_UpperBlit(help_image, nullptr, frame, &dest);
        } else {
            SDL_Rect src = sheet_rect(layer.sprite);
            SDL_UpperBlit(sprites, &src, frame, &dest);
        }
    }
    return frame;
}

std::string screen_differs(const SDL_Surface* frame) { return colours_differ(screen, frame); }

std::vector<Layer> board_layers(const Game& game, bool hidden) {
    std::vector<Layer> layers{{WHOLE_BACKGROUND, 0, 0}};
    for (int row = 0; row < BOARD_ROWS; ++row) {
        for (int col = 0; col < BOARD_COLS; ++col) {
            const Cell& cell = game.cells[col][row];
            // A colour outside 1 to game.colours shows as empty, so a game with 0 colours gives an
            // empty board.
            const bool block = !hidden && cell.colour >= 1 && cell.colour <= game.colours;
            layers.push_back({block ? SPR_BLOCK + cell.colour - 1 : SPR_EMPTY, 32 * col, 32 * row});
            // The burst comes after its block so that it is drawn over it; clearing 1 picks the
            // first burst sprite.
            if (block && cell.clearing != 0) layers.push_back({SPR_BURST + cell.clearing - 1, 32 * col, 32 * row});
        }
    }
    return layers;
}

// Only the addresses matter: entry i stands for sound slot i, which lets slot_of turn a recorded
// chunk back into its slot.
static Mix_Chunk fake_chunks[SOUND_COUNT];

void fake_sound_table() {
    for (int i = 0; i < SOUND_COUNT; ++i) sounds[i].chunk = &fake_chunks[i];
}

int slot_of(const Mix_Chunk* chunk) {
    for (int i = 0; i < SOUND_COUNT; ++i)
        if (chunk == &fake_chunks[i]) return i;
    // Any chunk not handed out by fake_sound_table, null included, ends here, and file_played
    // turns it into an empty string.
    return -1;
}

std::string file_played(const Mix_Chunk* chunk) {
    const int slot = slot_of(chunk);
    return slot < 0 ? std::string() : std::string(sounds[slot].path);
}

Game* blank_game(GameState state) {
    // There is one shared game: each call resets it, so a pointer from an earlier call sees the
    // new state.
    static Game game;
    game = Game{};
    game.state = state;
    game.colours = state == STATE_TITLE ? 0 : 6;
    game.cursor_col = 3;
    game.cursor_row = 8;
    return &game;
}
