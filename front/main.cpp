// velto: start-up in its fixed order, the clock, and the one event loop that
// feeds the game, draws a frame after every tick and nowhere else, and quits.
#include "main.h"

#include <SDL.h>

#include <cstdlib>

#include "assets.h"
#include "display.h"
#include "drawing_defaults.h"
#include "game.h"
#include "input.h"
#include "quick.h"
#include "render.h"
#include "shutdown.h"
#include "sink.h"
#include "sound.h"

int main() {
    ask_for_software_drawing();
    ask_for_a_desktop_display();
    SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE);
    quit_sdl_at_exit();
    SDL_WM_SetCaption("Game", "Game");
    set_window_icon();
    screen = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, 0, 0);
    keep_to_a_desktop_display();
    SDL_EnableKeyRepeat(100, 40);
    load_pictures();
    decide_quick_frames();
    start_audio();
    stop_clock_at_exit(SDL_AddTimer(TICK_MS, on_timer, nullptr));
    Game* game = game_create();
    if (game == nullptr) std::exit(1);
    game_set_sink(game, on_game_event);
    SDL_Event event;
    while (SDL_WaitEvent(&event) != 0) handle_event(game, &event);
    exiting_with(0);
    return 0;
}

// The clock. Its ticks go through the loop's queue like the player's input, so the game
// takes both in the order they came, and only a tick draws a frame.
Uint32 on_timer(Uint32 interval, void*) {
    SDL_Event event{};
    event.user.type = SDL_USEREVENT;
    event.user.code = 0;
    SDL_PushEvent(&event);  // a tick that cannot be queued is simply lost
    return interval;
}

void handle_event(Game* game, const SDL_Event* event) {
    Action action{};
    switch (translate_event(event, &action)) {
        case OUTCOME_IGNORED: break;
        case OUTCOME_ACTION: game_apply(game, &action); break;
        case OUTCOME_TICK:
            game_apply(game, &action);
            render_frame(game);
            break;
        case OUTCOME_QUIT:
            exiting_with(0);
            std::exit(0);
        case OUTCOME_VOLUME_DOWN: music_volume_down(); break;
        case OUTCOME_VOLUME_UP: music_volume_up(); break;
        case OUTCOME_MUTE: music_mute(); break;
    }
}
