// velto: start-up in its fixed order, then the one event loop (loop.cpp) until
// the player quits.
#include <SDL.h>

#include "assets.h"
#include "display.h"
#include "drawing_defaults.h"
#include "game.h"
#include "loop.h"
#include "render.h"
#include "shutdown.h"
#include "sink.h"
#include "sound.h"
#include "twins.h"

int main() {
    ask_for_a_desktop_display();
    ask_for_software_drawing();
    SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE);
    quit_sdl_at_exit();
    SDL_WM_SetCaption("Game", "Game");
    set_window_icon();
    screen = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, 0, 0);
    keep_to_a_desktop_display();
    SDL_EnableKeyRepeat(100, 40);
    load_pictures();
    // Needs the screen, whose depth decides whether twins are made at all, and the loaded pictures
    // they are copied from.
    make_twins();
    start_audio();
    // Ticks can queue up from here on, but wait for the loop below, when the game exists; the exit
    // guard stops the clock by this id.
    stop_clock_at_exit(SDL_AddTimer(TICK_MS, on_timer, nullptr));
    Game* game = game_create();
    if (game == nullptr) end_process(1);
    game_set_sink(game, on_game_event);
    SDL_Event event;
    while (SDL_WaitEvent(&event) != 0) handle_event(game, &event);
    // Reached only when SDL_WaitEvent fails: a quit event ends the process inside handle_event.
    end_if_the_compositor_is_gone();
    end_process(0);
}
