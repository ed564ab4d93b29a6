// libFuzzer target over game_apply: the input describes a valid game record
// (board, score, cursor, quake, the tick's counters) and then a sequence of
// arbitrary actions. After every action the record must still be sound, and
// every event the sink hears must be well formed. At exit the target prints
// how many actions it handed to game_apply, the measure of how much play a run
// covered (libFuzzer counts only inputs, which differ widely in length).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game.h"
#include "invariants.h"
#include "phases.h"

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at;
};

uint8_t next_byte(Input& in) { return in.at < in.size ? in.data[in.at++] : 0; }

uint32_t next_u32(Input& in) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | next_byte(in);
    return value;
}

void fail(const char* what, int32_t kind) {
    std::fprintf(stderr, "broken invariant: %s (after action kind %d)\n", what, kind);
    std::abort();
}

int32_t current_kind = 0;

void checking_sink(Game*, const GameEvent* event) {
    if (const char* fault = event_fault(event)) fail(fault, current_kind);
}

// Over every input the process runs: corpus loading, fuzzing and replays.
uint64_t actions_applied = 0;

void print_actions_applied() {
    std::fprintf(stderr, "stat::game_apply_actions:       %llu\n",
                 static_cast<unsigned long long>(actions_applied));
}

constexpr GameState STATES[] = {STATE_TITLE, STATE_RUNNING, STATE_PAUSED, STATE_OVER};

void read_record(Input& in, Game* game) {
    game->state = STATES[next_byte(in) % 4];
    // A record that has never started a game has no colours and an empty board.
    game->colours = game->state == STATE_TITLE && next_byte(in) % 2 == 0 ? 0 : 6;
    for (int col = 0; col < BOARD_COLS; ++col) {
        for (int row = 0; row < BOARD_ROWS; ++row) {
            const uint8_t bits = next_byte(in);
            Cell& cell = game->cells[col][row];
            cell.colour = game->colours == 0 ? 0 : (bits & 7) % (game->colours + 1);
            cell.falling = bits >> 3 & 1;
            cell.moved = bits >> 4 & 1;
            cell.clearing = (bits >> 5) % 6;
            cell.matched = 0;
        }
    }
    game->score = static_cast<int32_t>(next_u32(in) % 100000000u);
    game->shown_score = static_cast<int32_t>(next_u32(in) % 100000000u);
    game->ticks = static_cast<int32_t>(next_u32(in) % 1000000000u);
    game->quakes = next_byte(in) & 1;
    game->shake = next_byte(in) % 41;
    game->cursor_col = next_byte(in) % (BOARD_COLS - 1);
    game->cursor_row = next_byte(in) % BOARD_ROWS;
    gravity_phase = next_byte(in) % 3;
    hurry_phase = next_byte(in) % 71;
    spawn_phase = next_byte(in) % 41;
    clear_phase = next_byte(in) % 3;
}

}  // namespace

// libFuzzer leaves through exit() when its time or run count is up, so the
// count is printed after its own final stats. A crash leaves through _Exit and
// prints none: its input, not the count, is what matters then.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::atexit(print_actions_applied);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Game* game = game_create();
    if (game == nullptr) return 0;
    std::memset(game, 0, sizeof *game);
    Input in{data, size, 0};
    read_record(in, game);
    srand(next_u32(in));
    game_set_sink(game, checking_sink);
    if (const char* fault = record_fault(game)) fail(fault, -1);

    // Each action: one byte of kind (0 to 9 as they are; 250 and up run a
    // burst of ticks; anything else is taken as a signed byte, so unknown and
    // negative kinds come too), then a signed byte each of column and row.
    while (in.at < in.size) {
        const uint8_t kind_byte = next_byte(in);
        Action action{static_cast<int8_t>(kind_byte), static_cast<int8_t>(next_byte(in)),
                      static_cast<int8_t>(next_byte(in))};
        if (kind_byte >= 250 && kind_byte != 255) action.kind = ACT_TICK;
        if (kind_byte == 255) action.kind = static_cast<int32_t>(next_u32(in));
        const int repeat = kind_byte >= 250 && kind_byte != 255 ? 41 : 1;
        for (int i = 0; i < repeat; ++i) {
            current_kind = action.kind;
            ++actions_applied;
            if (game_apply(game, &action) != 0) fail("game_apply returned non-zero", action.kind);
            if (const char* fault = record_fault(game)) fail(fault, action.kind);
        }
    }
    return 0;
}
