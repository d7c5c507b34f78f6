// The program's sounds (the App's side; the wave images and the player are links/sound.h): the
// bank of SOUND ON and the one voice they play on, as the App holds them. Every call tests SOUND
// itself, so that a sound switched off plays nothing whoever asks.
#pragma once
#include <cstdint>
#include <string_view>

#include "links/sound.h"

struct App;

// Reads the images once, when SOUND is on: the current folder first, then the program folder.
void app_snd_load(App& app);
// Stops the voice, closes the device and frees the images (program end).
void app_snd_free(App& app);
// Plays a slot; returns true when a sound played (SOUND on and the slot holds an image).
bool app_snd_play(App& app, int32_t slot, SoundMode mode);
// The same by file name ("toolchg.wav").
bool app_snd_play_file(App& app, std::string_view file, SoundMode mode);
// Stops what plays (a tool change purges, which on one voice is the same).
void app_snd_stop(App& app);
void app_snd_purge(App& app);
// The alarm of an interference or an NC alarm, waited for.
void app_snd_alarm(App& app);

