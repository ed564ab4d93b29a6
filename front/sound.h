// The sound: the audio device, the music and its volume, and loading the
// effects. Without a device the game plays on in silence.
#pragma once

// Opens the audio device, starts the music at half volume and loads every effect;
// says so on standard output and leaves the game silent when there is no device.
void start_audio();

// The music's volume keys: down and up by ten steps, within the mixer's range, and off.
void music_volume_down();
void music_volume_up();
void music_mute();
