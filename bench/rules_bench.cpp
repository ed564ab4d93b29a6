// What the rules cost: one tick on quiet and busy boards, the cursor actions,
// and a whole recorded game replayed headless.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bot.h"
#include "game.h"
#include "phases.h"

namespace {

void no_sink(Game*, const GameEvent*) {}

Game* started(unsigned seed) {
    Game* game = game_create();
    srand(seed);
    game_set_sink(game, no_sink);
    game_start(game);
    return game;
}

void BM_TickEmptyBoard(benchmark::State& state) {
    Game* game = started(1);
    std::memset(game->cells, 0, sizeof game->cells);
    for (auto _ : state) {
        spawn_phase = 0;  // keeps the board empty
        game_tick(game);
        benchmark::DoNotOptimize(game->cells);
    }
    std::free(game);
}
BENCHMARK(BM_TickEmptyBoard);

// Restoring the record costs a copy; BM_CopyRecord shows how much of the
// figures below that is.
void BM_CopyRecord(benchmark::State& state) {
    Game* source = started(2);
    Game work = *source;
    for (auto _ : state) {
        std::memcpy(&work, source, sizeof work);
        benchmark::DoNotOptimize(&work);
        benchmark::ClobberMemory();
    }
    std::free(source);
}
BENCHMARK(BM_CopyRecord);

void BM_TickFreshBoard(benchmark::State& state) {
    Game* source = started(3);
    Game work = *source;
    for (auto _ : state) {
        std::memcpy(&work, source, sizeof work);
        gravity_phase = 0;
        clear_phase = 0;
        game_tick(&work);
        benchmark::DoNotOptimize(&work);
    }
    std::free(source);
}
BENCHMARK(BM_TickFreshBoard);

// A board with stacks in the air, several runs bursting and a quake under way,
// on a tick in which gravity, the burst timer, the hurry check and a new block
// are all due.
Game* busy_board() {
    Game* game = started(4);
    for (int col = 0; col < BOARD_COLS; ++col) {
        for (int row = 0; row < BOARD_ROWS; ++row) game->cells[col][row] = Cell{};
        for (int row = 3; row < 8; ++row) game->cells[col][row].colour = 1 + (col + row) % 6;  // hanging
        for (int row = 10; row < BOARD_ROWS; ++row) game->cells[col][row].colour = 1 + (col * 2 + row) % 5;
    }
    for (int col = 0; col < 4; ++col) game->cells[col][12].colour = 6;  // a row run
    for (int row = 9; row < 13; ++row) game->cells[5][row].colour = 6;  // a column run
    for (int col = 0; col < BOARD_COLS; ++col) game->cells[col][14].clearing = 1 + col % 5;
    game->state = STATE_RUNNING;
    game->quakes = 1;
    const Action quake{ACT_QUAKE, 0, 0};
    game_apply(game, &quake);
    game->score = 500;
    return game;
}

void BM_TickBusyBoard(benchmark::State& state) {
    Game* source = busy_board();
    Game work = *source;
    for (auto _ : state) {
        std::memcpy(&work, source, sizeof work);
        gravity_phase = 2;
        clear_phase = 2;
        hurry_phase = 70;
        spawn_phase = 40;
        game_tick(&work);
        benchmark::DoNotOptimize(&work);
    }
    std::free(source);
}
BENCHMARK(BM_TickBusyBoard);

void BM_ApplyCursorMoves(benchmark::State& state) {
    Game* game = started(5);
    const Action moves[] = {{ACT_LEFT, 0, 0}, {ACT_UP, 0, 0}, {ACT_RIGHT, 0, 0}, {ACT_DOWN, 0, 0}};
    int i = 0;
    for (auto _ : state) {
        game_apply(game, &moves[i++ & 3]);
        benchmark::DoNotOptimize(game->cursor_col);
    }
    std::free(game);
}
BENCHMARK(BM_ApplyCursorMoves);

void BM_ApplyPoint(benchmark::State& state) {
    Game* game = started(6);
    Action point{ACT_POINT, 0, 0};
    int i = 0;
    for (auto _ : state) {
        point.col = (i % 9) - 1;
        point.row = (i % 19) - 1;
        i += 1;
        game_apply(game, &point);
        benchmark::DoNotOptimize(game->cursor_row);
    }
    std::free(game);
}
BENCHMARK(BM_ApplyPoint);

// A whole recorded game: seed 3 and the bot's actions over 20,000 ticks; its
// first game lasts past 14,400 ticks, where blocks come at the fastest rate.
constexpr unsigned REPLAY_SEED = 3;
constexpr int REPLAY_TICKS = 20000;

void BM_ReplayRecordedGame(benchmark::State& state) {
    const std::vector<Action> actions = bot_record_game(REPLAY_SEED, REPLAY_TICKS);
    Game* game = game_create();
    game_set_sink(game, no_sink);
    const Game fresh = *game;
    int32_t longest = 0;
    for (auto _ : state) {
        // Every run starts where the recording started: a fresh record, the
        // seed, and the tick's counters at zero.
        *game = fresh;
        srand(REPLAY_SEED);
        gravity_phase = hurry_phase = spawn_phase = clear_phase = 0;
        for (const Action& action : actions) {
            game_apply(game, &action);
            if (game->ticks > longest) longest = game->ticks;
        }
        benchmark::DoNotOptimize(game->score);
    }
    state.counters["actions"] = static_cast<double>(actions.size());
    state.counters["longest_game_ticks"] = longest;
    std::free(game);
}
BENCHMARK(BM_ReplayRecordedGame)->Unit(benchmark::kMillisecond);

}  // namespace
