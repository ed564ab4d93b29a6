// What a frame costs: render_frame on the title screen, a full running board,
// the pause and game-over screens, a quake and a new game's board (Scene: the
// number after scene: in a case's name), each beside a baseline that
// makes the same fill, the same blits and the same update with nothing else,
// so that the renderer's own share shows as the ratio of the two, and
// beside the same frames with each twin left out in turn (LeftOut: the number
// after without:).
// Making the twins at start-up is timed as well.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets.h"
#include "game.h"
#include "popup.h"
#include "render.h"
#include "twins.h"

namespace {

// One frame's blits, as the renderer made them.
struct Blit { SDL_Surface* src; SDL_Rect srcrect; bool whole; SDL_Rect dest; };
constexpr int MAX_BLITS = 256;
Blit recorded[MAX_BLITS];
int recorded_count = 0;
bool recorded_fill = false;
bool recording = false;

}  // namespace

// Every blit of the process comes through here, the renderer's and the
// baseline's alike, so both pay the same for the detour.
extern "C" int SDL_UpperBlit(SDL_Surface* src, SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect) {
    using Real = int (*)(SDL_Surface*, SDL_Rect*, SDL_Surface*, SDL_Rect*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "SDL_UpperBlit"));
    if (recording && recorded_count < MAX_BLITS) {
        Blit& blit = recorded[recorded_count++];
        blit.src = src;
        blit.whole = srcrect == nullptr;
        if (srcrect != nullptr) blit.srcrect = *srcrect;
        blit.dest = *dstrect;
    }
    return real(src, srcrect, dst, dstrect);
}

// Likewise the fills; the renderer's only fill is the whole window in black.
extern "C" int SDL_FillRect(SDL_Surface* dst, SDL_Rect* dstrect, Uint32 color) {
    using Real = int (*)(SDL_Surface*, SDL_Rect*, Uint32);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "SDL_FillRect"));
    if (recording && dst == screen) recorded_fill = true;
    return real(dst, dstrect, color);
}

namespace {

void open_screen() {
    if (screen != nullptr) return;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        std::exit(1);
    }
    screen = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, 32, 0);
    if (screen == nullptr || screen->format->BitsPerPixel != 32) {
        std::fprintf(stderr, "no 32-bit dummy screen: %s\n", SDL_GetError());
        std::exit(1);
    }
    load_pictures();
    make_twins();
}

enum Scene { TITLE, RUNNING, PAUSED, OVER, QUAKE, NEW_GAME };

// A board filled to the top with every colour, a few blocks bursting, a
// six-digit score and a popup on its way up; or a board as a new game deals
// it, the top four rows empty and about half of the others.
Game* scene_game(Scene scene) {
    static Game game;
    game = Game{};
    game.cursor_col = 3;
    game.cursor_row = 8;
    if (scene == TITLE) return &game;
    game.colours = 6;
    for (int col = 0; col < BOARD_COLS; ++col)
        for (int row = 0; row < BOARD_ROWS; ++row) game.cells[col][row].colour = 1 + (col + 2 * row) % 6;
    for (int col = 0; col < BOARD_COLS; ++col) game.cells[col][13].clearing = 1 + col % 5;
    game.score = game.shown_score = 123456;
    game.state = scene == PAUSED ? STATE_PAUSED : scene == OVER ? STATE_OVER : STATE_RUNNING;
    if (scene == QUAKE) game.shake = 40;
    if (scene != NEW_GAME) return &game;
    for (int col = 0; col < BOARD_COLS; ++col)
        for (int row = 0; row < BOARD_ROWS; ++row) {
            Cell& cell = game.cells[col][row];
            if (row < 4 || (3 * col + row) % 2 != 0) cell = Cell{};
        }
    game.score = game.shown_score = 0;
    return &game;
}

void set_popup_in_flight() { popup = Popup{64, 320, 3, -16, 10, 1}; }

void draw_frames(benchmark::State& state) {
    const Game* game = scene_game(static_cast<Scene>(state.range(0)));
    srand(1);
    for (auto _ : state) {
        set_popup_in_flight();
        frame_phase = 0;  // every frame draws the cursor twice, as the baseline does
        render_frame(game);
        benchmark::ClobberMemory();
    }
}

void BM_RenderFrame(benchmark::State& state) {
    open_screen();
    draw_frames(state);
}

// What each twin pays: the same frames with one twin left out, with none, or
// with the twins in the layout this library copies more slowly, beside BM_RenderFrame.
enum LeftOut { NO_TITLE_TWIN, NO_BOARD_TWIN, NO_BACKGROUND_TWIN, NO_SHEET_TWIN, NO_TWINS, OTHER_LAYOUT };

void BM_RenderFrameWithout(benchmark::State& state) {
    open_screen();
    const auto left_out = static_cast<LeftOut>(state.range(1));
    const TwinLayout fastest = fastest_twin_layout();
    make_twins(left_out != OTHER_LAYOUT ? fastest : fastest == TWIN_AS_SCREEN ? TWIN_AS_PICTURE : TWIN_AS_SCREEN);
    SDL_Surface** gone = left_out == NO_TITLE_TWIN      ? &twins.title
                         : left_out == NO_BOARD_TWIN      ? &twins.board
                         : left_out == NO_BACKGROUND_TWIN ? &twins.background
                         : left_out == NO_SHEET_TWIN      ? &twins.sheet
                                                          : nullptr;
    if (gone != nullptr) {
        SDL_FreeSurface(*gone);
        *gone = nullptr;
    }
    if (left_out == NO_TWINS) free_twins();
    draw_frames(state);
    make_twins();  // as the game has them again
}

// The same frame with the renderer taken out: its fill (if it had one), its blits from a
// list recorded beforehand (a quake's shaken positions as they fell in that
// frame), and the update.
void BM_BaselineBlits(benchmark::State& state) {
    open_screen();
    const Game* game = scene_game(static_cast<Scene>(state.range(0)));
    srand(1);
    set_popup_in_flight();
    frame_phase = 0;  // the next frame draws the cursor twice, like most frames
    recorded_count = 0;
    recorded_fill = false;
    recording = true;
    render_frame(game);
    recording = false;
    const int count = recorded_count;
    const bool fill = recorded_fill;
    for (auto _ : state) {
        if (fill) SDL_FillRect(screen, nullptr, 0);
        for (int i = 0; i < count; ++i) {
            Blit& blit = recorded[i];
            SDL_Rect dest = blit.dest;
            SDL_UpperBlit(blit.src, blit.whole ? nullptr : &blit.srcrect, screen, &dest);
        }
        SDL_UpdateRect(screen, 0, 0, 0, 0);
        benchmark::ClobberMemory();
    }
    state.counters["blits"] = count;
    state.counters["fill"] = fill ? 1 : 0;
}

// What start-up spends making the twins; once per process.
void BM_MakeTwins(benchmark::State& state) {
    open_screen();
    for (auto _ : state) make_twins();
}

void scenes(benchmark::internal::Benchmark* b) {
    b->ArgName("scene");
    for (int scene = TITLE; scene <= NEW_GAME; ++scene) b->Arg(scene);
    b->Unit(benchmark::kMicrosecond);
}

void scenes_without(benchmark::internal::Benchmark* b) {
    b->ArgNames({"scene", "without"});
    for (int left_out = NO_TITLE_TWIN; left_out <= OTHER_LAYOUT; ++left_out)
        for (int scene = TITLE; scene <= NEW_GAME; ++scene) b->Args({scene, left_out});
    b->Unit(benchmark::kMicrosecond);
}

// Side by side per scene: 0 title, 1 running, 2 paused, 3 game over, 4 quake, 5 a new game's board;
// without: 0 the title's twin, 1 the empty board's, 2 the background's, 3 the sheet's, 4 any twin,
// 5 the layout chosen.
BENCHMARK(BM_RenderFrame)->Apply(scenes);
BENCHMARK(BM_RenderFrameWithout)->Apply(scenes_without);
BENCHMARK(BM_BaselineBlits)->Apply(scenes);
BENCHMARK(BM_MakeTwins)->Unit(benchmark::kMicrosecond);

}  // namespace
