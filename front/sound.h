// The sound: every effect in one table (its id, its file and what plays it),
// the audio device, the music and its volume, and loading the effects.
// Without a device the game plays on in silence.
#pragma once

#include <SDL_mixer.h>

#include <array>
#include <cstdint>

#include "game.h"

enum SoundId : int {
    SND_START = 0,
    SND_EXPLODE = 1,
    SND_NEW_BLOCK = 2,
    SND_FALL = 3,
    SND_SCORE = 4,
    SND_BONUS = 5,
    SND_BONUS2 = 6,
    SND_HURRY = 7,
    SND_PAUSE = 8,
    SND_GAME_OVER = 9,
    SND_EARTHQUAKE = 10,
};
constexpr int SOUND_COUNT = 11;

// Played by no event, whatever its kind: render_frame plays it while the game is paused.
constexpr int32_t PLAYED_WHILE_PAUSED = -1;

// One effect: its file under the data directory's wav/, and the event kind
// that plays it; an EV_MATCH row holds for runs of first_run to last_run cells.
struct Effect {
    SoundId id;
    const char* file;
    int32_t played_by;
    int32_t first_run;
    int32_t last_run;
};

// Every effect, in loading order; a row's place is its id. Runs of seven or
// more cells score silently: no row holds them.
inline constexpr Effect effects[SOUND_COUNT] = {
    {SND_START, "start.wav", EV_NEW_GAME, 0, 0},
    {SND_EXPLODE, "explode.wav", EV_MATCH, 3, 3},
    {SND_NEW_BLOCK, "new_block.wav", EV_NEW_BLOCK, 0, 0},
    {SND_FALL, "fall.wav", EV_FALL, 0, 0},
    {SND_SCORE, "score.wav", EV_SCORE_STEP, 0, 0},
    {SND_BONUS, "bonus.wav", EV_MATCH, 4, 4},
    {SND_BONUS2, "bonus2.wav", EV_MATCH, 5, 6},
    {SND_HURRY, "hurry.wav", EV_HURRY, 0, 0},
    {SND_PAUSE, "pause.wav", PLAYED_WHILE_PAUSED, 0, 0},
    {SND_GAME_OVER, "game_over.wav", EV_GAME_OVER, 0, 0},
    {SND_EARTHQUAKE, "earthquake.wav", EV_QUAKE, 0, 0},
};

constexpr bool effects_in_id_order() {
    for (int i = 0; i < SOUND_COUNT; ++i)
        if (effects[i].id != i) return false;
    return true;
}
static_assert(effects_in_id_order(), "the sound table is indexed by SoundId");

// The effect an event plays, or -1 for none.
constexpr int effect_for(const GameEvent& event) {
    for (const Effect& effect : effects) {
        if (effect.played_by == PLAYED_WHILE_PAUSED || effect.played_by != event.kind) continue;
        if (event.kind != EV_MATCH || (event.count >= effect.first_run && event.count <= effect.last_run))
            return effect.id;
    }
    return -1;
}

struct SoundSlot { const char* path; Mix_Chunk* chunk; };

// The loaded effects, indexed by SoundId; their paths are joined from the
// table above and the data directory baked in at build time (datadir.cpp).
extern std::array<SoundSlot, SOUND_COUNT> sounds;
extern const char music_path[];
// Whether the audio device opened: without it nothing is played.
extern uint8_t audio_on;

// Opens the audio device, starts the music at half volume and loads every effect;
// says so on standard output and leaves the game silent when there is no device.
void start_audio();

// The music's volume keys: down and up by 10 (seven presses from the start
// to silence or to full volume), within the mixer's range, and off.
void music_volume_down();
void music_volume_up();
void music_mute();
