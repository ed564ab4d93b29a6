// The sound's start-up on SDL's dummy audio driver, with the real music and
// effects: the music plays on a loop at half volume and every effect is loaded.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdlib>

#include "sound.h"

namespace {

TEST(Sound, MusicStartsAtHalfVolumeAndEveryEffectIsLoaded) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);  // never a real sound card, whatever the environment holds
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    start_audio();
    ASSERT_EQ(audio_on, 1) << "the dummy device opens";
    // Every player hears this one: a louder start drowns the effects.
    EXPECT_EQ(Mix_VolumeMusic(-1), MIX_MAX_VOLUME / 2);
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    EXPECT_EQ(Mix_AllocateChannels(-1), 16);
    for (const SoundSlot& slot : sounds) {
        ASSERT_NE(slot.chunk, nullptr) << slot.path;
        EXPECT_EQ(Mix_VolumeChunk(slot.chunk, -1), MIX_MAX_VOLUME) << slot.path;
    }
    Mix_HaltMusic();
    for (SoundSlot& slot : sounds) {
        Mix_FreeChunk(slot.chunk);
        slot.chunk = nullptr;
    }
    Mix_CloseAudio();
    audio_on = 0;
}

}  // namespace
