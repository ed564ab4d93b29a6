// A scripted game for the rules tests: a running game on a board drawn from
// text, a sink that records what it hears, the actions applied one by one,
// and control over the tick's phase counters.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "game.h"
#include "phases.h"
#include "record_difference.h"

// Everything the sink heard, with the record as the sink saw it.
struct Heard {
    GameEvent event;
    GameState state;
    int32_t score;
    int32_t shown_score;
};
inline std::vector<Heard> heard;

inline void record_sink(Game* game, const GameEvent* event) {
    heard.push_back({*event, game->state, game->score, game->shown_score});
}

inline std::vector<int32_t> heard_kinds() {
    std::vector<int32_t> kinds;
    for (const Heard& h : heard) kinds.push_back(h.event.kind);
    return kinds;
}

inline int heard_count(int32_t kind) {
    int n = 0;
    for (const Heard& h : heard) n += h.event.kind == kind;
    return n;
}

inline void set_phases(int32_t gravity, int32_t hurry, int32_t spawn, int32_t clear) {
    gravity_phase = gravity;
    hurry_phase = hurry;
    spawn_phase = spawn;
    clear_phase = clear;
}

// Owns a record made by game_create and frees it however the test ends, a
// failed ASSERT that returns early included.
struct FreeGame {
    void operator()(Game* game) const { std::free(game); }
};
using GamePtr = std::unique_ptr<Game, FreeGame>;

// A running game on an empty board, listening through record_sink, with the
// phase counters at zero and rand seeded with `seed`.
inline GamePtr running_game(unsigned seed = 1) {
    GamePtr game(game_create());
    srand(seed);
    game_set_sink(game.get(), record_sink);
    game_start(game.get());
    for (auto& column : game->cells) {
        for (Cell& cell : column) cell = Cell{};
    }
    set_phases(0, 0, 0, 0);
    heard.clear();
    return game;
}

// Draws the bottom rows of the board from text, the last string being row 15:
// '.' is empty, '1' to '6' a block of that colour.
inline void put_rows(Game* game, std::initializer_list<const char*> rows) {
    int row = BOARD_ROWS - static_cast<int>(rows.size());
    for (const char* text : rows) {
        for (int col = 0; col < BOARD_COLS; ++col) {
            game->cells[col][row] = Cell{};
            if (text[col] != '.') game->cells[col][row].colour = text[col] - '0';
        }
        row += 1;
    }
}

// The board's colours as text, one string per row from row 0.
inline std::vector<std::string> board_text(const Game* game) {
    std::vector<std::string> rows;
    for (int row = 0; row < BOARD_ROWS; ++row) {
        std::string text;
        for (int col = 0; col < BOARD_COLS; ++col) {
            const int32_t colour = game->cells[col][row].colour;
            text += colour == 0 ? '.' : static_cast<char>('0' + colour);
        }
        rows.push_back(text);
    }
    return rows;
}

inline void apply(Game* game, int32_t kind, int32_t col = 0, int32_t row = 0) {
    const Action action{kind, col, row};
    EXPECT_EQ(game_apply(game, &action), 0);
}
