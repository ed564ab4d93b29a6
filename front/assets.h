// The game's files and what is loaded from them for the whole process: where
// each file is, the pictures and loading them, and the effects' table that the
// sound's start-up fills (sound.cpp).
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdint>

enum SoundId : int {
    SND_START = 0, SND_EXPLODE = 1, SND_NEW_BLOCK = 2, SND_FALL = 3, SND_SCORE = 4, SND_BONUS = 5,
    SND_BONUS2 = 6, SND_HURRY = 7, SND_PAUSE = 8, SND_GAME_OVER = 9, SND_EARTHQUAKE = 10,
};
constexpr int SOUND_COUNT = 11;

struct SoundSlot { const char* path; Mix_Chunk* chunk; };

// Where the files are; the data directory is baked in at build time (datadir.cpp).
extern SoundSlot sounds[SOUND_COUNT];
extern const char icon_path[];
extern const char sprites_path[];
extern const char background_path[];
extern const char help_path[];
extern const char music_path[];

extern SDL_Surface* screen;
extern SDL_Surface* sprites;
extern SDL_Surface* background;
extern SDL_Surface* help_image;
// Whether the audio device opened (sound.cpp): without it nothing is played.
extern uint8_t audio_on;

constexpr int SCREEN_WIDTH = 195;
constexpr int SCREEN_HEIGHT = 515;

// Returns the picture converted to the screen's format with alpha; ends the process on failure.
SDL_Surface* load_image(const char* path);
void set_window_icon();
void load_pictures();
