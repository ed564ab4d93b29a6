// Where the game's files live. VELTO_DATADIR is given by the build (with a trailing
// slash): this one file is compiled once for each place a binary looks in.
#include <array>
#include <cstddef>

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

// The effects' full paths, joined at compile time from the files the sound
// table names (sound.h); a file name too long for its room stops the build.
constexpr char wav_dir[] = VELTO_DATADIR "wav/";
struct EffectPath { char text[sizeof wav_dir + 32]; };

constexpr EffectPath effect_path(const char* file) {
    EffectPath path{};
    size_t n = 0;
    for (const char* part : {static_cast<const char*>(wav_dir), file})
        for (const char* c = part; *c != '\0'; ++c) path.text[n++] = *c;
    return path;
}

constexpr std::array<EffectPath, SOUND_COUNT> join_effect_paths() {
    std::array<EffectPath, SOUND_COUNT> paths{};
    for (int i = 0; i < SOUND_COUNT; ++i) paths[i] = effect_path(effects[i].file);
    return paths;
}
constexpr std::array<EffectPath, SOUND_COUNT> effect_paths = join_effect_paths();

constexpr std::array<SoundSlot, SOUND_COUNT> unloaded_sounds() {
    std::array<SoundSlot, SOUND_COUNT> slots{};
    for (int i = 0; i < SOUND_COUNT; ++i) slots[i] = SoundSlot{effect_paths[i].text, nullptr};
    return slots;
}
constinit std::array<SoundSlot, SOUND_COUNT> sounds = unloaded_sounds();
