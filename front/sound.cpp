// The sound: the audio device, the music and its volume, and loading the
// effects the sound table names (sound.h).
#include "sound.h"

#include <SDL_mixer.h>

#include <cstdio>

#include "shutdown.h"

uint8_t audio_on = 0;

// Kept for the whole process: the mixer plays it on a loop.
static Mix_Music* music = nullptr;

// Half the mixer's range: seven steps of 10 either way reach silence or full volume.
constexpr int MUSIC_START_VOLUME = 64;
constexpr int MUSIC_VOLUME_STEP = 10;

void start_audio() {
    if (Mix_OpenAudio(22050, AUDIO_S16LSB, 1, 1024) != 0) {
        std::printf("No audio: %s\n", SDL_GetError());
        return;
    }
    audio_on = 1;
    music = Mix_LoadMUS(music_path);
    if (music != nullptr) {
        Mix_VolumeMusic(MUSIC_START_VOLUME);
        Mix_PlayMusic(music, -1);
    } else {
        std::printf("Can't load music: %s\n", SDL_GetError());
    }
    Mix_AllocateChannels(16);
    for (SoundSlot& slot : sounds) {
        slot.chunk = Mix_LoadWAV_RW(SDL_RWFromFile(slot.path, "rb"), 1);
        if (slot.chunk == nullptr) {
            std::fprintf(stderr, "Error loading wav: %s\n", SDL_GetError());
            end_process(1);
        }
        Mix_VolumeChunk(slot.chunk, MIX_MAX_VOLUME);
    }
}

void music_volume_down() {
    const int volume = Mix_VolumeMusic(-1);
    Mix_VolumeMusic(volume <= MUSIC_VOLUME_STEP ? 0 : volume - MUSIC_VOLUME_STEP);
}

void music_volume_up() {
    const int volume = Mix_VolumeMusic(-1);
    Mix_VolumeMusic(volume >= MIX_MAX_VOLUME - MUSIC_VOLUME_STEP ? MIX_MAX_VOLUME : volume + MUSIC_VOLUME_STEP);
}

void music_mute() { Mix_VolumeMusic(0); }
