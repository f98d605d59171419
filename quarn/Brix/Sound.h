// The sound system: one audio device, samples decoded into memory and voices that play them.
// When the device cannot be started every operation is a silent no-op: loading gives null,
// playing gives a null SoundSource.
#pragma once

#include <cstdint>
#include <string>

#include "Brix/InputStream.h"

class SoundSample;
class SoundPlayer;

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
  // Stops every player (the voices of samples play on).
  void StopPlayers();
  // Voices started and not yet stopped or finished.
  int GetNumBusyVoices() const;
  // Players that exist (held by their owner, or let go while still playing).
  int GetNumPlayers() const { return num_players_; }

 private:
  friend class SoundSample;
  friend class SoundSource;
  friend class SoundPlayer;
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
  SoundPlayer* players_ = nullptr;  // every player of this system, linked through next_
  int num_players_ = 0;
  class RefillThread;
  RefillThread* refill_thread_ = nullptr;  // started with the first stream
};

// A sound under its owner's full control, on a voice of its own: either decoded whole into
// memory (Load, for effects) or streamed from its file (Stream, for music), which keeps only a
// few short buffers decoded ahead, refilled by the sound system's refill thread (so that a long
// frame of the main thread does not starve it). Players are used from the main thread; their
// calls take the lock they share with that thread. A new player is stopped at the start. Once stopped, finished or released by the sound system's
// shutdown, every call answers harmlessly.
class SoundPlayer {
 public:
  // The sound in the file at `path` (WAV, Ogg Vorbis, Opus, FLAC, MP3 ..., mono or stereo).
  // Null when the file cannot be used, with the reason in *reason (nothing is logged here).
  static SoundPlayer* Stream(const std::string& path, std::string* reason);
  static SoundPlayer* Load(const std::string& path, std::string* reason);
  // Frames decoded ahead per buffer of a stream, and buffers per stream: about 1.5 s ahead at
  // 44.1 kHz, far more than the refill thread's period, so that a machine too busy to run that
  // thread for a while still plays on (256 KB of stereo).
  static constexpr int kStreamFrames = 8192;
  static constexpr int kStreamBuffers = 8;

  ~SoundPlayer();
  // The owner lets go: deleted at once unless it plays, else by the sound system's Update
  // once it has finished (a looping one plays until the sound system shuts down).
  void Release();

  void Play();   // from where it stands: the start, a Seek position or where Pause held it
  void Pause();
  void Stop();   // and back to the start
  bool IsPlaying() const;
  bool IsPaused() const { return state_ == kPaused; }
  // Volume 0 ... 1 (NaN is 0), pitch 1/16 ... 16 as a factor of speed (NaN is 1), pan from -1
  // (left) over 0 (centre) to 1 (right); values outside are clamped.
  void SetVolume(float volume);
  float GetVolume() const { return volume_; }
  void SetPitch(float pitch);
  float GetPitch() const { return pitch_; }
  void SetPan(float pan);
  float GetPan() const { return pan_; }
  void SetLooping(bool on);
  bool IsLooping() const { return looping_; }
  // Position in seconds from the start of the sound, and a jump to one (clamped to the sound).
  double Tell() const;
  void Seek(double seconds);
  // Seconds, or -1 when the file does not tell.
  double GetDuration() const;
  bool IsStreamed() const { return file_ != nullptr; }
  int GetSampleRate() const { return rate_; }
  int GetNumChannels() const { return channels_; }

 private:
  enum State { kStopped, kPlaying, kPaused };
  SoundPlayer() {}
  bool Attach(std::string* reason);  // a voice of its own on the running system
  void Detach();                      // gives the voice (and a stream's buffers) back
  bool Alive() const;
  void Refill();        // a stream: requeues played buffers, notices the end
  bool FillBuffer(unsigned buffer);
  void ClearQueue();
  void SeekFrame(long long frame);
  void StartVoice();
  bool Finished() const;
  friend class SoundSystem;

  SoundSystem* system_ = nullptr;
  uint32_t owner_ = 0;  // the device generation the voice belongs to
  SoundPlayer* next_ = nullptr;
  bool released_ = false;
  unsigned source_ = 0;
  unsigned sample_buffer_ = 0;  // a loaded sound's whole buffer
  State state_ = kStopped;
  float volume_ = 1.0f, pitch_ = 1.0f, pan_ = 0.0f;
  bool looping_ = false;
  int rate_ = 0, channels_ = 0;
  long long frames_ = -1;  // length, -1 when unknown
  // A stream: the open file, its buffers on the device, which of them are free, where the
  // buffers in the queue start in the file (oldest first) and where decoding goes on.
  void* file_ = nullptr;
  int fd_ = -1;
  unsigned buffers_[kStreamBuffers] = {};
  unsigned free_[kStreamBuffers] = {};
  int num_free_ = 0;
  long long queue_starts_[kStreamBuffers] = {};
  int num_queued_ = 0;
  long long decode_frame_ = 0;
  bool at_end_ = false;  // decoding reached the end and no loop goes on
  short* pcm_ = nullptr;  // one buffer's worth of decoded frames
};

// Whether a sound system has been started and is running (samples can load and play).
bool IsSoundRunning();
