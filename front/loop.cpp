// The clock and the loop's dispatch: each SDL event becomes an action for the
// game, a music volume step, or the end of the process; only a tick draws a frame.
#include "loop.h"

#include "display.h"
#include "input.h"
#include "render.h"
#include "shutdown.h"
#include "sound.h"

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
            // A tick can come before the quit that a lost compositor brings, and Mesa cannot show a frame on a
            // connection that is gone: it crashes there (over SDL 3, on llvmpipe). The loss ends the game
            // first, in one line: SDL 3's if it has noticed (its quit is queued behind this tick), else the
            // game's. Only this thread pumps SDL's events, so the queue cannot change meanwhile.
            if (compositor_gone()) {
                SDL_Event quit;
                end_for_a_lost_compositor(SDL_PeepEvents(&quit, 1, SDL_PEEKEVENT, SDL_QUITMASK) > 0);
            }
            render_frame(game);
            break;
        case OUTCOME_QUIT:
            end_if_the_compositor_is_gone();
            end_process(0);
        case OUTCOME_VOLUME_DOWN: music_volume_down(); break;
        case OUTCOME_VOLUME_UP: music_volume_up(); break;
        case OUTCOME_MUTE: music_mute(); break;
    }
}
