// Sound effects for scripts: samples found under data/ by name, cached per (name, volume),
// played once (fire and forget) or under the script's control.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Brix/Sound.h"

// Loaded samples by (name, quantised volume); a null entry is a sound that could not be
// loaded while the sound driver was off, tried again on the next play.
extern std::map<std::pair<std::string, float>, SoundSample*> sounds;
// Handles of fire-and-forget sounds, in start order; finished ones are dropped on each play.
extern std::vector<SoundSource> gPlayingSounds;

// Volumes are clamped to 0 ... 1 (NaN as 0) and come in steps of 1/16, rounded up.
float QuantizeSoundVolume(float volume);

void PlaySound_Core(const std::string& name, float volume);
SoundSource ControlSound_Core(const std::string& name, float volume, bool loop);
SoundSource PlaySoundCore(const std::string& name, float volume, bool loop);
SoundSample* FindSoundSample(const std::string& name, float volume);
void ReleaseSounds();
