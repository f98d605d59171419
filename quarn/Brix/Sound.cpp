// The sound layer over OpenAL (device, voices, master volume) and libsndfile (decoding from a
// memory copy of the stream). Nothing outside this file sees either library.
#include "Brix/Sound.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <sndfile.h>

#include <cstring>
#include <vector>

#include "Brix/Base.h"

struct SoundSystem::Voice {
  ALuint source = 0;
  uint32_t serial = 0;  // serial of the last start on this voice
  ALuint buffer = 0;
  bool held = false;    // started but held back before its first play (start paused, master pause)
  bool paused = false;  // paused on its own (not by the master pause)
  uint64_t started = 0;
};

namespace {
// The running sound system that handles and samples talk to. Handles and samples carry serials
// and generations that are unique over the process, so that a stale one never names a voice or
// a buffer of a later start or of a later system.
SoundSystem* gActive = nullptr;
int gMaxFrames = SoundSample::kMaxFrames;
uint32_t gNextSerial = 0;
uint32_t gNextGeneration = 0;

ALint SourceState(ALuint source) {
  ALint state = AL_STOPPED;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  return state;
}

// Read-only virtual file over a memory block for libsndfile.
struct MemoryFile {
  const unsigned char* data;
  sf_count_t length;
  sf_count_t position;
};

sf_count_t MemLength(void* user) { return static_cast<MemoryFile*>(user)->length; }

sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
  MemoryFile* m = static_cast<MemoryFile*>(user);
  sf_count_t base = whence == SEEK_CUR ? m->position : whence == SEEK_END ? m->length : 0;
  sf_count_t target = base + offset;
  if (target < 0 || target > m->length) return -1;
  m->position = target;
  return target;
}

sf_count_t MemRead(void* ptr, sf_count_t count, void* user) {
  MemoryFile* m = static_cast<MemoryFile*>(user);
  sf_count_t n = m->length - m->position;
  if (count < n) n = count;
  if (n <= 0) return 0;
  memcpy(ptr, m->data + m->position, (size_t)n);
  m->position += n;
  return n;
}

sf_count_t MemWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t MemTell(void* user) { return static_cast<MemoryFile*>(user)->position; }

// Decodes a whole sound file held in memory into a new device buffer. Returns 0 on success or
// a non-zero code: libsndfile's error for data it cannot open or decode, SF_ERR_MALFORMED_FILE
// for a file without a single frame, SF_ERR_UNSUPPORTED_ENCODING for more than two channels,
// the OpenAL error when the device refuses the data.
int DecodeToBuffer(const unsigned char* data, int length, ALuint* buffer, int* frames_out,
                   int* rate_out, int* channels_out) {
  SF_VIRTUAL_IO io = {&MemLength, &MemSeek, &MemRead, &MemWrite, &MemTell};
  MemoryFile mem = {data, length, 0};
  SF_INFO info;
  memset(&info, 0, sizeof(info));
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &mem);
  if (!file) {
    int error = sf_error(nullptr);
    return error ? error : SF_ERR_UNRECOGNISED_FORMAT;
  }
  int result = 0;
  std::vector<short> pcm;
  const sf_count_t max_frames = gMaxFrames;
  if (info.channels < 1 || info.channels > 2 || info.samplerate <= 0) {
    result = SF_ERR_UNSUPPORTED_ENCODING;
  } else if (info.frames > max_frames && info.frames != SF_COUNT_MAX) {
    // A few bytes of FLAC or Ogg can declare gigabytes of sound: judged by what it declares,
    // such a file is refused before anything is decoded.
    LOG("Sound too long: %lld frames, at most %lld\n", (long long)info.frames, (long long)max_frames);
    result = SF_ERR_MALFORMED_FILE;
  } else {
    const sf_count_t chunk = 16384;
    if (info.frames > 0 && info.frames != SF_COUNT_MAX) pcm.reserve((size_t)info.frames * info.channels);
    sf_count_t total = 0;
    for (;;) {
      pcm.resize((size_t)(total + chunk) * info.channels);
      sf_count_t n = sf_readf_short(file, pcm.data() + total * info.channels, chunk);
      if (n <= 0) break;
      total += n;
      // Declarations can understate too (or be missing): what decodes is bounded as well.
      if (total > max_frames) {
        LOG("Sound too long: more than %lld frames\n", (long long)max_frames);
        result = SF_ERR_MALFORMED_FILE;
        break;
      }
    }
    if (result == 0) {
      pcm.resize((size_t)total * info.channels);
      result = sf_error(file);
      if (result == 0 && total == 0) result = SF_ERR_MALFORMED_FILE;
    }
  }
  sf_close(file);
  if (result != 0) return result;

  alGetError();
  ALuint id = 0;
  alGenBuffers(1, &id);
  ALenum error = alGetError();
  if (error != AL_NO_ERROR) return error;
  alBufferData(id, info.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.data(),
               (ALsizei)(pcm.size() * sizeof(short)), info.samplerate);
  error = alGetError();
  if (error != AL_NO_ERROR) {
    alDeleteBuffers(1, &id);
    return error;
  }
  *buffer = id;
  *frames_out = (int)(pcm.size() / info.channels);
  *rate_out = info.samplerate;
  *channels_out = info.channels;
  return 0;
}
}  // namespace

bool IsSoundRunning() { return gActive && gActive->IsRunning(); }

// ----- SoundSystem -----

SoundSystem::SoundSystem() {
  generation_ = ++gNextGeneration;
  ALCdevice* device = alcOpenDevice(nullptr);
  if (!device) {
    LOG("Sound driver initialization failed, result %d\n", (int)alcGetError(nullptr));
    return;
  }
  ALCint major = 0, minor = 0;
  alcGetIntegerv(device, ALC_MAJOR_VERSION, 1, &major);
  alcGetIntegerv(device, ALC_MINOR_VERSION, 1, &minor);
  if (alcGetError(device) != ALC_NO_ERROR || major < 1 || (major == 1 && minor < 1)) {
    LOG("Sound driver version checking failed\n");
    alcCloseDevice(device);
    return;
  }
  // Ask for room for every voice; a device that refuses the request gets its own defaults.
  const ALCint attributes[] = {ALC_MONO_SOURCES, kMaxVoices, ALC_STEREO_SOURCES, kMaxVoices, 0};
  ALCcontext* context = alcCreateContext(device, attributes);
  if (!context) context = alcCreateContext(device, nullptr);
  if (!context || !alcMakeContextCurrent(context)) {
    LOG("Sound driver system init set failed\n");
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    return;
  }
  device_ = device;
  context_ = context;
  voices_ = new Voice[kMaxVoices];
  gActive = this;
  SetVolume(volume_);
}

SoundSystem::~SoundSystem() { Release(); }

void SoundSystem::Update() {
  // OpenAL mixes on its own thread; nothing needs driving from the frame loop.
}

void SoundSystem::Release() {
  if (device_) {
    for (int i = 0; i < num_voices_; i++) {
      alSourceStop(voices_[i].source);
      alSourcei(voices_[i].source, AL_BUFFER, 0);
      alDeleteSources(1, &voices_[i].source);
    }
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(static_cast<ALCcontext*>(context_));
    alcCloseDevice(static_cast<ALCdevice*>(device_));
  }
  delete[] voices_;
  voices_ = nullptr;
  num_voices_ = 0;
  device_ = nullptr;
  context_ = nullptr;
  if (gActive == this) gActive = nullptr;
}

void SoundSystem::SetVolume(float volume) {
  volume_ = volume;
  if (device_) alListenerf(AL_GAIN, volume);
}

bool SoundSystem::IsBusy(const Voice& v) const {
  if (v.serial == 0) return false;
  ALint state = SourceState(v.source);
  return state == AL_PLAYING || state == AL_PAUSED || (state == AL_INITIAL && v.held);
}

SoundSystem::Voice* SoundSystem::Find(const SoundSource& s) const {
  if (s.serial_ == 0 || s.voice_ < 0 || s.voice_ >= num_voices_) return nullptr;
  Voice* v = &voices_[s.voice_];
  return v->serial == s.serial_ ? v : nullptr;
}

int SoundSystem::GetNumBusyVoices() const {
  int n = 0;
  for (int i = 0; i < num_voices_; i++) n += IsBusy(voices_[i]) ? 1 : 0;
  return n;
}

// A free voice: an idle existing one, else a new one, else the one started longest ago.
int SoundSystem::TakeVoice() {
  for (int i = 0; i < num_voices_; i++)
    if (!IsBusy(voices_[i])) return i;
  if (num_voices_ < kMaxVoices) {
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() == AL_NO_ERROR) {
      voices_[num_voices_].source = source;
      return num_voices_++;
    }
  }
  int oldest = -1;
  for (int i = 0; i < num_voices_; i++)
    if (oldest < 0 || voices_[i].started < voices_[oldest].started) oldest = i;
  return oldest;
}

void SoundSystem::PauseAll() {
  if (!device_) return;
  master_paused_ = true;
  for (int i = 0; i < num_voices_; i++)
    if (voices_[i].serial != 0 && SourceState(voices_[i].source) == AL_PLAYING) alSourcePause(voices_[i].source);
}

void SoundSystem::ResumeAll() {
  if (!device_) return;
  master_paused_ = false;
  for (int i = 0; i < num_voices_; i++) {
    Voice& v = voices_[i];
    if (IsBusy(v) && !v.paused) {
      alSourcePlay(v.source);
      v.held = false;
    }
  }
}

void SoundSystem::StopAll() {
  for (int i = 0; i < num_voices_; i++) {
    alSourceStop(voices_[i].source);
    voices_[i].held = voices_[i].paused = false;
  }
}

// ----- SoundSource -----

void SoundSource::Stop() {
  SoundSystem::Voice* v = gActive ? gActive->Find(*this) : nullptr;
  if (!v) return;
  alSourceStop(v->source);
  v->held = v->paused = false;
}

bool SoundSource::IsStopped() const {
  SoundSystem::Voice* v = gActive ? gActive->Find(*this) : nullptr;
  return !v || !gActive->IsBusy(*v);
}

void SoundSource::Pause() {
  SoundSystem::Voice* v = gActive ? gActive->Find(*this) : nullptr;
  if (!v || !gActive->IsBusy(*v)) return;
  v->paused = true;
  if (SourceState(v->source) == AL_PLAYING) alSourcePause(v->source);
}

void SoundSource::Resume() {
  SoundSystem::Voice* v = gActive ? gActive->Find(*this) : nullptr;
  if (!v || !gActive->IsBusy(*v)) return;
  v->paused = false;
  if (!gActive->master_paused_) {
    alSourcePlay(v->source);
    v->held = false;
  }
}

bool SoundSource::IsPaused() const {
  SoundSystem::Voice* v = gActive ? gActive->Find(*this) : nullptr;
  return v && gActive->IsBusy(*v) && v->paused;
}

// ----- SoundSample -----

SoundSample* SoundSample::Load(InputStream stream, bool keep_compressed, float volume) {
  (void)keep_compressed;  // decoded samples only: nothing to keep compressed
  bool valid = stream.IsValid();
  bool running = IsSoundRunning();
  LOG("SSLA %d, %d\n", valid ? 1 : 0, running ? 1 : 0);
  if (!valid || !running) return nullptr;

  unsigned char* data = nullptr;
  int length = ReadAll(stream, &data);
  ALuint buffer = 0;
  int frames = 0, rate = 0, channels = 0;
  int result = data ? DecodeToBuffer(data, length, &buffer, &frames, &rate, &channels) : SF_ERR_SYSTEM;
  LOG("SSLB %d, %d\n", result, 0);
  ReleaseReadAll(data);
  if (result != 0) return nullptr;
  return new SoundSample(buffer, gActive->generation_, volume, frames, rate, channels);
}

SoundSample::~SoundSample() { Release(); }

void SoundSample::SetMaxFramesForTesting(int frames) { gMaxFrames = frames > 0 ? frames : kMaxFrames; }

SoundSource SoundSample::Play(bool loop, bool start_paused) {
  SoundSystem* sys = gActive;
  if (!buffer_ || !sys || sys->generation_ != owner_) return SoundSource();
  int index = sys->TakeVoice();
  if (index < 0) return SoundSource();
  SoundSystem::Voice& v = sys->voices_[index];
  ALuint source = v.source;
  alSourceStop(source);
  alSourceRewind(source);
  alSourcei(source, AL_BUFFER, (ALint)buffer_);
  alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  alSourcef(source, AL_GAIN, volume_);
  if (++gNextSerial == 0) ++gNextSerial;
  v.serial = gNextSerial;
  v.buffer = buffer_;
  v.paused = start_paused;
  v.started = ++sys->start_count_;
  v.held = start_paused || sys->master_paused_;
  if (!v.held) alSourcePlay(source);
  return SoundSource(index, v.serial);
}

void SoundSample::Release() {
  if (!buffer_) return;
  SoundSystem* sys = gActive;
  // A buffer of a system that has shut down went with its device.
  if (sys && sys->generation_ == owner_) {
    for (int i = 0; i < sys->num_voices_; i++) {
      SoundSystem::Voice& v = sys->voices_[i];
      if (v.buffer != buffer_) continue;
      alSourceStop(v.source);
      alSourcei(v.source, AL_BUFFER, 0);
      v.buffer = 0;
      v.held = v.paused = false;
    }
    alDeleteBuffers(1, &buffer_);
  }
  buffer_ = 0;
}
