// The sound: the audio device, the music and its volume, and loading the
// effects. Without a device the game plays on in silence.
#pragma once

#include <SDL_mixer.h>

#include <cstdint>

enum SoundId : int {
    SND_START = 0, SND_EXPLODE = 1, SND_NEW_BLOCK = 2, SND_FALL = 3, SND_SCORE = 4, SND_BONUS = 5,
    SND_BONUS2 = 6, SND_HURRY = 7, SND_PAUSE = 8, SND_GAME_OVER = 9, SND_EARTHQUAKE = 10,
};
constexpr int SOUND_COUNT = 11;

struct SoundSlot { const char* path; Mix_Chunk* chunk; };

// The effects in loading order, and the music; the data directory is baked in at build time (datadir.cpp).
extern SoundSlot sounds[SOUND_COUNT];
extern const char music_path[];
// Whether the audio device opened: without it nothing is played.
extern uint8_t audio_on;

// Opens the audio device, starts the music at half volume and loads every effect;
// says so on standard output and leaves the game silent when there is no device.
void start_audio();

// The music's volume keys: down and up by ten steps, within the mixer's range, and off.
void music_volume_down();
void music_volume_up();
void music_mute();
