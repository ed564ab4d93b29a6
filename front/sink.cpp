// The game's event sink: it plays the sound that belongs to each event and arms
// the floating points for a scored run. It never changes the game.
#include "sink.h"

#include <SDL_mixer.h>

#include "popup.h"
#include "sound.h"

// Runs of seven or more score silently.
static int match_sound(int32_t count) {
    if (count == 3) return SND_EXPLODE;
    if (count == 4) return SND_BONUS;
    if (count == 5 || count == 6) return SND_BONUS2;
    return -1;
}

void on_game_event(Game*, const GameEvent* event) {
    int slot = -1;
    switch (event->kind) {
        case EV_NEW_GAME: slot = SND_START; break;
        case EV_MATCH: slot = match_sound(event->count); break;
        case EV_SCORE_STEP: slot = SND_SCORE; break;
        case EV_NEW_BLOCK: slot = SND_NEW_BLOCK; break;
        case EV_FALL: slot = SND_FALL; break;
        case EV_GAME_OVER: slot = SND_GAME_OVER; break;
        case EV_HURRY: slot = SND_HURRY; break;
        case EV_QUAKE: slot = SND_EARTHQUAKE; break;
        default: break;
    }
    if (event->kind == EV_MATCH) arm_popup(event);
    if (audio_on != 0 && slot >= 0) Mix_PlayChannelTimed(-1, sounds[slot].chunk, 0, -1);
}
