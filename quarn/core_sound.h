// Sound effects for scripts: samples found under data/ by name, cached per (name, volume),
// played once (fire and forget) or under the script's control.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Brix/Sound.h"
#include "core.h"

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

// ----- Sounds under a script's control (Sound_Stream, Sound_Load) -----
// When a script's last reference to a player goes, the player is let go at the end of the pass
// rather than deleted: one that still plays plays to its end (a looping one until shutdown),
// as a sound started and forgotten by a game is expected to.
template <>
struct QueueKill<SoundPlayer> {
  void operator()(SoundPlayer* player) const {
    gKillList.push_back({player, [](void* p) { static_cast<SoundPlayer*>(p)->Release(); }});
  }
};

// The player for `file` (the path as given from the game directory, else under data/), stopped,
// streamed from the file or decoded whole; null with one log line naming the script function,
// the file and the reason.
SoundPlayer* OpenScriptSound(const char* function, const std::string& file, bool stream);
// Stops every source the scripts made: they belong to the script state that is closing, and a
// looping one would otherwise play on under the next state (every F12 or saved file would add a
// copy of the music).
void StopScriptSounds();
