// Turning SDL events into what the loop does with them: an action for the game,
// the clock's tick, quitting, or a music volume key. Nothing is carried out here.
#include "input.h"

static EventOutcome translate_key(SDLKey key, Action* action) {
    int32_t kind;
    switch (key) {
        case SDLK_ESCAPE: return OUTCOME_QUIT;
        case SDLK_MINUS: return OUTCOME_VOLUME_DOWN;
        case SDLK_EQUALS: return OUTCOME_VOLUME_UP;
        case SDLK_m: return OUTCOME_MUTE;
        case SDLK_SPACE: kind = ACT_SWAP; break;
        case SDLK_e: kind = ACT_QUAKE; break;
        case SDLK_h: case SDLK_LEFT: kind = ACT_LEFT; break;
        case SDLK_j: case SDLK_DOWN: kind = ACT_DOWN; break;
        case SDLK_k: case SDLK_UP: kind = ACT_UP; break;
        case SDLK_l: case SDLK_RIGHT: kind = ACT_RIGHT; break;
        case SDLK_p: kind = ACT_PAUSE; break;
        case SDLK_s: kind = ACT_NEW_GAME; break;
        default: return OUTCOME_IGNORED;
    }
    *action = Action{kind, 0, 0};
    return OUTCOME_ACTION;
}

EventOutcome translate_event(const SDL_Event* event, Action* action) {
    switch (event->type) {
        case SDL_KEYDOWN:
            if (event->key.state != SDL_PRESSED) return OUTCOME_IGNORED;
            return translate_key(event->key.keysym.sym, action);
        case SDL_MOUSEMOTION:
            // The cursor is two cells wide: centring it on the pointer puts its left half 16 pixels to the left.
            *action = Action{ACT_POINT, (static_cast<int32_t>(event->motion.x) - 16) / 32,
                             static_cast<int32_t>(event->motion.y) / 32};
            return OUTCOME_ACTION;
        case SDL_MOUSEBUTTONDOWN:
            // Any button, wheel steps too; the pair under the cursor is swapped, wherever the click was.
            *action = Action{ACT_SWAP, 0, 0};
            return OUTCOME_ACTION;
        case SDL_QUIT: return OUTCOME_QUIT;
        case SDL_USEREVENT:
            *action = Action{ACT_TICK, 0, 0};
            return OUTCOME_TICK;
        default: return OUTCOME_IGNORED;
    }
}
