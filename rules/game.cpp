// The game record: creation, the event sink, and starting a new game.
#include <cstdlib>
#include <ctime>

#include "emit.h"
#include "game.h"

Game* game_create() {
    // The one generator of the whole program, rules and front end alike.
    srand(static_cast<unsigned>(time(nullptr)));
    Game* game = static_cast<Game*>(calloc(1, sizeof(Game)));
    if (game == nullptr) return nullptr;
    game->cursor_col = 3;
    game->cursor_row = 8;
    return game;
}

void game_set_sink(Game* game, EventSink sink) { game->sink = sink; }

void game_start(Game* game) {
    game->colours = 6;
    game->state = STATE_RUNNING;
    game->score = 0;
    game->shown_score = 0;
    game->ticks = 0;
    game->quakes = 1;
    game->shake = 0;
    // Row by row, so that the board a given seed deals is always the same.
    for (int row = 0; row < BOARD_ROWS; ++row) {
        for (int col = 0; col < BOARD_COLS; ++col) {
            Cell& cell = game->cells[col][row];
            cell = Cell{};
            if (row < 4) continue;
            if (rand() % 2 != 0) continue;
            cell.colour = rand() % game->colours + 1;
        }
    }
    game_emit(game, EV_NEW_GAME);
}
