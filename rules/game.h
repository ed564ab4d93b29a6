// The game rules' public interface: the game record, its events and actions,
// and the functions that advance it. Nothing here knows about SDL, the screen
// or the mixer; the front end reads the record and listens to the sink.
#pragma once

#include <cstdint>

constexpr int BOARD_COLS = 6;
constexpr int BOARD_ROWS = 16;

struct Cell { int32_t colour; int32_t falling; int32_t moved; int32_t clearing; int32_t matched; };

enum GameState : int32_t { STATE_TITLE = 0, STATE_RUNNING = 2, STATE_PAUSED = 3, STATE_OVER = 4 };

enum EventKind : int32_t { EV_NEW_GAME = 0, EV_MATCH = 1, EV_SCORE_STEP = 2, EV_NEW_BLOCK = 3,
                           EV_FALL = 4, EV_GAME_OVER = 5, EV_HURRY = 6, EV_QUAKE = 7 };

// points, count, col and row carry a value for EV_MATCH only.
struct GameEvent { int32_t kind; int32_t points; int32_t count; int32_t col; int32_t row; };

struct Game;
using EventSink = void (*)(Game* game, const GameEvent* event);

struct Game {
    GameState state;
    Cell cells[BOARD_COLS][BOARD_ROWS];  // [column][row]
    int32_t colours; int32_t cursor_col; int32_t cursor_row; int32_t score; int32_t shown_score;
    int32_t ticks; int32_t quakes; int32_t shake;
    EventSink sink;
};

enum ActionKind : int32_t { ACT_NEW_GAME = 0, ACT_TICK = 1, ACT_UP = 2, ACT_DOWN = 3, ACT_LEFT = 4,
                            ACT_RIGHT = 5, ACT_SWAP = 6, ACT_PAUSE = 7, ACT_QUAKE = 8, ACT_POINT = 9 };

struct Action { int32_t kind; int32_t col; int32_t row; };  // kind: any int32; unknown kinds are ignored

Game* game_create();                              // nullptr when the record cannot be allocated
void game_set_sink(Game* game, EventSink sink);
void game_start(Game* game);
int game_apply(Game* game, const Action* action);  // always returns 0
void game_tick(Game* game);
void game_scan(Game* game);
void game_resolve(Game* game);
