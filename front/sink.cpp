// The game's event sink: it plays the sound the sound table gives each event
// (sound.h) and arms the floating points for a scored run. It never changes the game.
#include "sink.h"

#include <SDL_mixer.h>

#include "popup.h"
#include "sound.h"

void on_game_event(Game*, const GameEvent* event) {
    if (event->kind == EV_MATCH) arm_popup(event);
    const int slot = effect_for(*event);
    if (audio_on != 0 && slot >= 0) Mix_PlayChannelTimed(-1, sounds[slot].chunk, 0, -1);
}
