#include "core_sound.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>

#include "Brix/InputStream.h"
#include "Brix/OsSdl.h"
#include "core.h"
#include "debug.h"

std::map<std::pair<std::string, float>, SoundSample*> sounds;
std::vector<SoundSource> gPlayingSounds;

float QuantizeSoundVolume(float volume) {
  // Out of range gains would be refused by the device (the voice keeps the gain it had) and a
  // NaN would break the ordering of the cache keys: clamp before anything sees the value.
  if (!(volume > 0.0f)) return 0.0f;  // NaN, -inf, negatives
  if (volume > 1.0f) return 1.0f;
  return std::ceil(volume * 16.0f) / 16.0f;
}

SoundSample* FindSoundSample(const std::string& name, float volume) {
  static const char* const kExtensions[] = {".caf", ".ogg", ".wav", ".flac"};
  for (const char* extension : kExtensions) {
    SoundSample* sample = SoundSample::Load(OpenFileStream("data/" + name + extension, kSoundFileLimit), false, volume);
    if (sample) return sample;
  }
  LOG("Cannot find sound effect %s\n", name.c_str());
  if (!IsSoundRunning()) {
    // Without a device no sample loads, whether the file is there or not.
    LOG("Sound effect %s not loaded: there is no sound device, so sound is off and nothing plays", name.c_str());
    return nullptr;
  }
  std::string tried;
  for (const char* extension : kExtensions) tried += std::string(tried.empty() ? "" : ", ") + "data/" + name + extension;
  LOG("Sound effect %s: none of %s exists and decodes (WAV, Ogg Vorbis, FLAC or CAF)", name.c_str(), tried.c_str());
  LogScriptCaller("the sound effect was asked for");
  CHECK(0);
  return nullptr;
}

SoundSource PlaySoundCore(const std::string& sname, float volume, bool loop) {
  float vol = QuantizeSoundVolume(volume);

  // Drop handles of sounds that have ended, keeping the playing ones in order.
  size_t kept = 0;
  for (size_t i = 0; i < gPlayingSounds.size(); i++) {
    SoundSource& s = gPlayingSounds[i];
    if (s.IsStopped()) {
      s.Stop();
    } else {
      gPlayingSounds[kept++] = s;
    }
  }
  gPlayingSounds.resize(kept);

  SoundSample*& entry = sounds[std::make_pair(sname, vol)];
  if (!entry) entry = FindSoundSample(sname, vol);
  if (!entry) {
    if (!IsSoundRunning()) return SoundSource();
    SaveScriptState();
    CHECK(sounds[make_pair(sname, vol)]);
  }
  return entry->Play(loop, false);
}

void PlaySound_Core(const std::string& name, float volume) {
  gPlayingSounds.push_back(PlaySoundCore(name, volume, false));
}

SoundSource ControlSound_Core(const std::string& name, float volume, bool loop) {
  return PlaySoundCore(name, volume, loop);
}

void ReleaseSounds() {
  for (SoundSource& s : gPlayingSounds) s.Stop();
  gPlayingSounds.clear();
  for (auto& entry : sounds) {
    if (entry.second) {
      entry.second->Release();
      delete entry.second;
    }
  }
  sounds.clear();
}

void StopScriptSounds() {
  if (SoundSystem* system = sound_system()) system->StopPlayers();
}

SoundPlayer* OpenScriptSound(const char* function, const std::string& file, bool stream) {
  // A name that is nowhere as given but is under data/ means the file there. Anything that is
  // there (a folder, a FIFO) stays, for the player to refuse by name.
  auto exists = [](const std::string& name) {
    const int fd = OsOpenRegularFd(name);
    if (fd >= 0) close(fd);
    return fd >= 0 || (errno != ENOENT && errno != ENOTDIR);
  };
  std::string path = file;
  if (!file.empty() && file[0] != '/' && !exists(file) && exists("data/" + file)) path = "data/" + file;
  std::string reason;
  SoundPlayer* player = stream ? SoundPlayer::Stream(path, &reason) : SoundPlayer::Load(path, &reason);
  if (!player) LOG("%s: cannot play \"%s\": %s", function, file.c_str(), reason.c_str());
  return player;
}
