// Comparing two game records field by field: the first field that differs,
// named, so a test that saves the whole record can say what changed. Field by
// field, not memcmp, since the padding before the sink is never written.
#pragma once

#include <cstddef>
#include <string>

#include "game.h"

// Every field of Game and Cell is compared below; a field added to either
// changes its size and stops the build here until it is compared too.
static_assert(sizeof(Cell) == 5 * sizeof(int32_t), "compare the new Cell field below");
struct GameFieldsCompared {
    GameState state;
    Cell cells[BOARD_COLS][BOARD_ROWS];
    int32_t ints[8];
    EventSink sink;
};
static_assert(sizeof(Game) == sizeof(GameFieldsCompared), "compare the new Game field below");

// Empty when the records hold the same values, else the first difference.
inline std::string record_difference(const Game& a, const Game& b) {
    auto differs = [](const std::string& name, long x, long y) {
        return name + ": " + std::to_string(x) + " against " + std::to_string(y);
    };
    if (a.state != b.state) return differs("state", a.state, b.state);
    for (int col = 0; col < BOARD_COLS; ++col) {
        for (int row = 0; row < BOARD_ROWS; ++row) {
            const Cell& x = a.cells[col][row];
            const Cell& y = b.cells[col][row];
            const std::string at = "cells[" + std::to_string(col) + "][" + std::to_string(row) + "].";
            if (x.colour != y.colour) return differs(at + "colour", x.colour, y.colour);
            if (x.falling != y.falling) return differs(at + "falling", x.falling, y.falling);
            if (x.moved != y.moved) return differs(at + "moved", x.moved, y.moved);
            if (x.clearing != y.clearing) return differs(at + "clearing", x.clearing, y.clearing);
            if (x.matched != y.matched) return differs(at + "matched", x.matched, y.matched);
        }
    }
    const struct { const char* name; int32_t x, y; } ints[] = {
        {"colours", a.colours, b.colours},         {"cursor_col", a.cursor_col, b.cursor_col},
        {"cursor_row", a.cursor_row, b.cursor_row}, {"score", a.score, b.score},
        {"shown_score", a.shown_score, b.shown_score}, {"ticks", a.ticks, b.ticks},
        {"quakes", a.quakes, b.quakes},            {"shake", a.shake, b.shake},
    };
    for (const auto& field : ints)
        if (field.x != field.y) return differs(field.name, field.x, field.y);
    if (a.sink != b.sink) return "sink";
    return "";
}
