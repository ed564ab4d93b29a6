// The game rules' public interface: the game record, its events and actions,
// and the functions that advance it. Nothing here knows about SDL, the screen
// or the mixer; the front end reads the record and listens to the sink.
#pragma once

#include <cstdint>

constexpr int BOARD_COLS = 6;
constexpr int BOARD_ROWS = 16;

struct Cell {
    int32_t colour;    // 0 empty, 1 to 6 a block of that colour
    int32_t falling;   // 1 from a gravity move until a later pass finds the block resting
    int32_t moved;     // 1 once moved down in this tick's gravity pass
    int32_t clearing;  // 0 intact, 1 to 5 the burst frame of a scored block
    int32_t matched;   // 1 while part of a run just found and not yet scored
};

enum GameState : int32_t { STATE_TITLE = 0, STATE_RUNNING = 2, STATE_PAUSED = 3, STATE_OVER = 4 };

enum EventKind : int32_t {
    EV_NEW_GAME = 0,
    EV_MATCH = 1,
    EV_SCORE_STEP = 2,
    EV_NEW_BLOCK = 3,
    EV_FALL = 4,  // a gravity pass in which a block came to rest
    EV_GAME_OVER = 5,
    EV_HURRY = 6,
    EV_QUAKE = 7,
};

// points, count, col and row carry a value for EV_MATCH only.
struct GameEvent {
    int32_t kind;    // an EventKind
    int32_t points;  // awarded for the run
    int32_t count;   // cells in the run
    int32_t col;     // the run's mean column and row, rounded down
    int32_t row;
};

struct Game;
using EventSink = void (*)(Game* game, const GameEvent* event);

struct Game {
    GameState state;
    Cell cells[BOARD_COLS][BOARD_ROWS];  // [column][row]
    int32_t colours;      // block colours in play: 0 before the first game, then 6
    int32_t cursor_col;   // the left cell of the two-cell cursor, 0 to 4
    int32_t cursor_row;
    int32_t score;
    int32_t shown_score;  // the score on screen, one point a tick towards score
    int32_t ticks;        // ticks of this game while running; sets the pace of new blocks
    int32_t quakes;       // earthquakes left in this game, 1 or 0
    int32_t shake;        // ticks of earthquake left, and how hard the screen shakes
    EventSink sink;       // nullptr: events are dropped
};

enum ActionKind : int32_t {
    ACT_NEW_GAME = 0,
    ACT_TICK = 1,
    ACT_UP = 2,
    ACT_DOWN = 3,
    ACT_LEFT = 4,
    ACT_RIGHT = 5,
    ACT_SWAP = 6,
    ACT_PAUSE = 7,
    ACT_QUAKE = 8,
    ACT_POINT = 9,
};

struct Action {
    int32_t kind;  // any int32; unknown kinds are ignored
    int32_t col;   // ACT_POINT only: where the cursor is wanted, clamped to the board
    int32_t row;
};

Game* game_create();                              // nullptr when the record cannot be allocated
void game_set_sink(Game* game, EventSink sink);
void game_start(Game* game);
int game_apply(Game* game, const Action* action);  // always returns 0
void game_tick(Game* game);
void game_scan(Game* game);
void game_resolve(Game* game);
