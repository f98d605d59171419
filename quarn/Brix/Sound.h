// The sound system: one audio device, samples decoded into memory and voices that play them.
// When the device cannot be started every operation is a silent no-op: loading gives null,
// playing gives a null SoundSource.
#pragma once

#include <cstdint>

#include "Brix/InputStream.h"

class SoundSample;

// One playing instance of a sample. A plain value: copying it copies the handle, dropping it
// leaves the sound playing. A null handle (nothing was started) and a handle whose sound has
// ended are both stopped; calls on them do nothing.
class SoundSource {
 public:
  SoundSource() {}
  void Stop();
  bool IsStopped() const;
  void Pause();
  void Resume();
  bool IsPaused() const;
  bool IsNull() const { return serial_ == 0; }

 private:
  friend class SoundSample;
  friend class SoundSystem;
  SoundSource(int voice, uint32_t serial) : voice_(voice), serial_(serial) {}
  int voice_ = -1;
  uint32_t serial_ = 0;  // which start on that voice this handle names; 0 = null handle
};

class SoundSample {
 public:
  // Decodes the rest of the stream (WAV, Ogg Vorbis, FLAC or CAF). Null when the stream is not
  // valid, the sound system is not running or the data cannot be decoded. Samples are always
  // held decoded; keep_compressed is accepted for callers that ask for it.
  // A sound that declares or decodes to more than kMaxFrames frames (about six minutes at
  // 44.1 kHz, 64 MB of stereo) is refused like undecodable data, with a log line.
  static SoundSample* Load(InputStream stream, bool keep_compressed, float volume);
  static constexpr int kMaxFrames = 1 << 24;
  // Lowers the bound (0 restores it), so that tests need not decode minutes of sound.
  static void SetMaxFramesForTesting(int frames);
  ~SoundSample();

  // Starts the sample on a free voice (the oldest voice when all are busy) at the sample's
  // volume, once or looping for ever, optionally held paused until Resume.
  SoundSource Play(bool loop, bool start_paused);
  // Stops every voice playing this sample and frees its audio data.
  void Release();
  float GetVolume() const { return volume_; }
  int GetNumFrames() const { return frames_; }
  int GetSampleRate() const { return sample_rate_; }
  int GetNumChannels() const { return channels_; }

 private:
  SoundSample(unsigned buffer, uint32_t owner, float volume, int frames, int rate, int channels)
      : buffer_(buffer), owner_(owner), volume_(volume), frames_(frames), sample_rate_(rate),
        channels_(channels) {}
  unsigned buffer_;  // audio buffer on the device, 0 once released
  uint32_t owner_;   // the device generation that owns the buffer
  float volume_;
  int frames_, sample_rate_, channels_;
};

class SoundSystem {
 public:
  // Voices available to play at once.
  static constexpr int kMaxVoices = 128;

  SoundSystem();  // starts the sound driver at once; failure leaves the system silent
  ~SoundSystem();
  SoundSystem(const SoundSystem&) = delete;
  SoundSystem& operator=(const SoundSystem&) = delete;
  void Update();   // once per frame
  void Release();  // shuts the driver down; the system stays silent afterwards
  bool IsRunning() const { return device_ != nullptr; }

  // Master volume over every voice, 1.0 initially; kept while silent.
  void SetVolume(float volume);
  float GetVolume() const { return volume_; }
  // Master pause holds every voice (and voices started meanwhile) without changing their own
  // paused state; resume lets the ones not paused on their own continue.
  void PauseAll();
  void ResumeAll();
  bool IsPausedAll() const { return master_paused_; }
  void StopAll();
  // Voices started and not yet stopped or finished.
  int GetNumBusyVoices() const;

 private:
  friend class SoundSample;
  friend class SoundSource;
  struct Voice;
  bool IsBusy(const Voice& v) const;
  Voice* Find(const SoundSource& s) const;
  int TakeVoice();

  void* device_ = nullptr;
  void* context_ = nullptr;
  uint32_t generation_ = 0;
  float volume_ = 1.0f;
  bool master_paused_ = false;
  Voice* voices_ = nullptr;  // kMaxVoices entries, each source created on first use
  int num_voices_ = 0;
  uint64_t start_count_ = 0;
};

// Whether a sound system has been started and is running (samples can load and play).
bool IsSoundRunning();
