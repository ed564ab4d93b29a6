// Where the game's files live. VELTO_DATADIR is given by the build (with a trailing
// slash): this one file is compiled once for each place a binary looks in.
#include "assets.h"
#include "sound.h"

#ifndef VELTO_DATADIR
#error "VELTO_DATADIR must name the data directory"
#endif

const char icon_path[] = VELTO_DATADIR "img/icon.png";
const char sprites_path[] = VELTO_DATADIR "img/game.png";
const char background_path[] = VELTO_DATADIR "img/background.png";
const char help_path[] = VELTO_DATADIR "img/help.png";
const char music_path[] = VELTO_DATADIR "mp3/track-01.mp3";

// In loading order.
SoundSlot sounds[SOUND_COUNT] = {
    {VELTO_DATADIR "wav/start.wav", nullptr},     {VELTO_DATADIR "wav/explode.wav", nullptr},
    {VELTO_DATADIR "wav/new_block.wav", nullptr}, {VELTO_DATADIR "wav/fall.wav", nullptr},
    {VELTO_DATADIR "wav/score.wav", nullptr},     {VELTO_DATADIR "wav/bonus.wav", nullptr},
    {VELTO_DATADIR "wav/bonus2.wav", nullptr},    {VELTO_DATADIR "wav/hurry.wav", nullptr},
    {VELTO_DATADIR "wav/pause.wav", nullptr},     {VELTO_DATADIR "wav/game_over.wav", nullptr},
    {VELTO_DATADIR "wav/earthquake.wav", nullptr},
};
