// The sound layer over OpenAL (device, voices, master volume) and libsndfile (decoding from a
// memory copy of the stream). Nothing outside this file sees either library.
#include "Brix/Sound.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Brix/Base.h"
#include "Brix/OsSdl.h"
#include "Brix/Thread.h"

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
// Guards the players (their list and every player's state) between the main thread and the
// refill thread. Recursive: the system's operations over all players call the players' own.
std::recursive_mutex gPlayersLock;
typedef std::lock_guard<std::recursive_mutex> PlayersLock;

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

// Tops up every stream's queue a few dozen times a second.
class SoundSystem::RefillThread : public Thread {
 public:
  explicit RefillThread(SoundSystem* sys) : sys_(sys) {}

 protected:
  void Run() override {
    while (!IsStopRequested()) {
      {
        PlayersLock hold(gPlayersLock);
        for (SoundPlayer* p = sys_->players_; p; p = p->next_) p->Refill();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

 private:
  SoundSystem* sys_;
};

// ----- SoundSystem -----

SoundSystem::SoundSystem() {
  generation_ = ++gNextGeneration;
  // Without the sound library (a Windows machine without OpenAL32.dll) it fails like a driver.
  const bool library = OsSoundLibraryPresent();
  ALCdevice* device = library ? alcOpenDevice(nullptr) : nullptr;
  if (!device) {
    LOG("Sound driver initialization failed, result %d\n", library ? (int)alcGetError(nullptr) : 0);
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
  // OpenAL mixes on its own thread and streams are refilled on another: what is left is to
  // delete the players let go by their owners once they have finished.
  PlayersLock hold(gPlayersLock);
  for (SoundPlayer** link = &players_; *link;) {
    SoundPlayer* p = *link;
    if (p->released_ && !p->IsPlaying()) {
      delete p;  // unlinks itself: *link is the next one now
      continue;
    }
    link = &p->next_;
  }
}

void SoundSystem::Release() {
  if (refill_thread_) {
    refill_thread_->RequestStop();
    refill_thread_->Join();
    delete refill_thread_;
    refill_thread_ = nullptr;
  }
  PlayersLock hold(gPlayersLock);
  // Players outlive the device only as silent shells; the ones nobody holds go now.
  while (players_) {
    SoundPlayer* p = players_;
    p->Detach();
    if (p->released_) delete p;
  }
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
  PlayersLock hold(gPlayersLock);
  master_paused_ = true;
  for (int i = 0; i < num_voices_; i++)
    if (voices_[i].serial != 0 && SourceState(voices_[i].source) == AL_PLAYING) alSourcePause(voices_[i].source);
  for (SoundPlayer* p = players_; p; p = p->next_)
    if (SourceState(p->source_) == AL_PLAYING) alSourcePause(p->source_);
}

void SoundSystem::ResumeAll() {
  if (!device_) return;
  PlayersLock hold(gPlayersLock);
  master_paused_ = false;
  for (int i = 0; i < num_voices_; i++) {
    Voice& v = voices_[i];
    if (IsBusy(v) && !v.paused) {
      alSourcePlay(v.source);
      v.held = false;
    }
  }
  for (SoundPlayer* p = players_; p; p = p->next_)
    if (p->state_ == SoundPlayer::kPlaying && !p->Finished()) p->StartVoice();
}

void SoundSystem::StopAll() {
  PlayersLock hold(gPlayersLock);
  for (int i = 0; i < num_voices_; i++) {
    alSourceStop(voices_[i].source);
    voices_[i].held = voices_[i].paused = false;
  }
  StopPlayers();
}

void SoundSystem::StopPlayers() {
  PlayersLock hold(gPlayersLock);
  for (SoundPlayer* p = players_; p; p = p->next_) p->Stop();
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

// ----- SoundPlayer -----

namespace {
// Opens a sound file for reading without ever blocking: a FIFO or a device would hang the
// frame loop (a FIFO's open waits for a writer), so only regular files are taken.
int OpenRegularFile(const std::string& path, std::string* reason) {
  if (path.find('\0') != std::string::npos) {
    *reason = "the name holds a NUL byte";
    return -1;
  }
  int fd = OsOpenRegularFd(path);
  if (fd < 0) {
    *reason = errno == EISDIR ? "it is a directory" : errno == EINVAL ? "not a regular file" : strerror(errno);
    return -1;
  }
  return fd;
}

std::string DecodeErrorText(int code) {
  if (code >= AL_INVALID_NAME && code <= AL_OUT_OF_MEMORY) return "the sound device refused the data";
  if (code == SF_ERR_UNSUPPORTED_ENCODING) return "not mono or stereo, or not a format that can be decoded";
  if (code == SF_ERR_MALFORMED_FILE) return "no sound in it, or too long to decode whole";
  return sf_error_number(code);
}

float Clamp(float v, float low, float high, float nan_value) {
  if (std::isnan(v)) return nan_value;
  return v < low ? low : v > high ? high : v;
}
}  // namespace

SoundPlayer* SoundPlayer::Load(const std::string& path, std::string* reason) {
  if (!IsSoundRunning()) {
    *reason = "there is no sound device";
    return nullptr;
  }
  int fd = OpenRegularFile(path, reason);
  if (fd < 0) return nullptr;
  // Decoded whole, so a file past the sound limit is refused before a byte of it is read.
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_size > kSoundFileLimit.bytes) {
    *reason = "its " + std::to_string((long long)st.st_size) + " bytes pass the limit of " +
              std::to_string((long long)(kSoundFileLimit.bytes >> 20)) + " MB for a sound";
    close(fd);
    return nullptr;
  }
  std::vector<unsigned char> bytes;
  unsigned char chunk[65536];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof(chunk));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *reason = strerror(errno);
      close(fd);
      return nullptr;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
    if (bytes.size() > (size_t)kSoundFileLimit.bytes) {  // it grew while read
      *reason = "too long to decode whole";
      close(fd);
      return nullptr;
    }
  }
  close(fd);
  ALuint buffer = 0;
  int frames = 0, rate = 0, channels = 0;
  int result = DecodeToBuffer(bytes.data(), (int)bytes.size(), &buffer, &frames, &rate, &channels);
  if (result != 0) {
    *reason = DecodeErrorText(result);
    return nullptr;
  }
  SoundPlayer* p = new SoundPlayer();
  p->sample_buffer_ = buffer;
  p->frames_ = frames;
  p->rate_ = rate;
  p->channels_ = channels;
  if (!p->Attach(reason)) {
    delete p;
    return nullptr;
  }
  alSourcei(p->source_, AL_BUFFER, (ALint)buffer);
  return p;
}

SoundPlayer* SoundPlayer::Stream(const std::string& path, std::string* reason) {
  if (!IsSoundRunning()) {
    *reason = "there is no sound device";
    return nullptr;
  }
  int fd = OpenRegularFile(path, reason);
  if (fd < 0) return nullptr;
  SF_INFO info;
  memset(&info, 0, sizeof(info));
  SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
  if (!file) {
    *reason = sf_strerror(nullptr);
    close(fd);
    return nullptr;
  }
  SoundPlayer* p = new SoundPlayer();
  p->file_ = file;
  p->fd_ = fd;
  p->rate_ = info.samplerate;
  p->channels_ = info.channels;
  p->frames_ = info.frames > 0 && info.frames != SF_COUNT_MAX ? info.frames : -1;
  if (info.channels < 1 || info.channels > 2 || info.samplerate <= 0) {
    *reason = "not mono or stereo";
    delete p;
    return nullptr;
  }
  if (!p->Attach(reason)) {
    delete p;
    return nullptr;
  }
  p->pcm_ = new short[(size_t)kStreamFrames * p->channels_];
  alGetError();
  alGenBuffers(kStreamBuffers, p->buffers_);
  if (alGetError() != AL_NO_ERROR) {
    memset(p->buffers_, 0, sizeof(p->buffers_));
    *reason = "the sound device has no room for its buffers";
    delete p;
    return nullptr;
  }
  PlayersLock hold(gPlayersLock);
  for (int i = 0; i < kStreamBuffers; i++) p->free_[i] = p->buffers_[i];
  p->num_free_ = kStreamBuffers;
  // The first buffer is decoded now: a file that opens but does not decode is refused here
  // rather than found silent later.
  if (!p->FillBuffer(p->free_[--p->num_free_])) {
    const char* error = sf_strerror(file);
    *reason = sf_error(file) ? error : "no sound in it";
    delete p;
    return nullptr;
  }
  SoundSystem* sys = p->system_;
  if (!sys->refill_thread_) {
    sys->refill_thread_ = new SoundSystem::RefillThread(sys);
    sys->refill_thread_->Start();
  }
  return p;
}

bool SoundPlayer::Attach(std::string* reason) {
  PlayersLock hold(gPlayersLock);
  SoundSystem* sys = gActive;
  alGetError();
  ALuint source = 0;
  alGenSources(1, &source);
  if (alGetError() != AL_NO_ERROR) {
    *reason = "no free voice";
    return false;
  }
  source_ = source;
  system_ = sys;
  owner_ = sys->generation_;
  next_ = sys->players_;
  sys->players_ = this;
  sys->num_players_++;
  // Placed on a unit circle around the listener, without distance attenuation: the position
  // is the pan.
  alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
  alSourcef(source_, AL_ROLLOFF_FACTOR, 0.0f);
  SetPan(0.0f);
  return true;
}

void SoundPlayer::Detach() {
  PlayersLock hold(gPlayersLock);
  if (!system_) return;
  if (Alive()) {
    alSourceStop(source_);
    alSourcei(source_, AL_BUFFER, 0);
    alDeleteSources(1, &source_);
    for (unsigned& b : buffers_)
      if (b) alDeleteBuffers(1, &b);
    if (sample_buffer_) alDeleteBuffers(1, &sample_buffer_);
  }
  memset(buffers_, 0, sizeof(buffers_));
  sample_buffer_ = source_ = 0;
  num_free_ = num_queued_ = 0;
  for (SoundPlayer** link = &system_->players_; *link; link = &(*link)->next_) {
    if (*link == this) {
      *link = next_;
      system_->num_players_--;
      break;
    }
  }
  system_ = nullptr;
  next_ = nullptr;
  state_ = kStopped;
}

SoundPlayer::~SoundPlayer() {
  PlayersLock hold(gPlayersLock);
  if (system_) {
    Detach();
  } else if (sample_buffer_ && IsSoundRunning()) {
    alDeleteBuffers(1, &sample_buffer_);  // decoded, but no voice could be had for it
  }
  if (file_) sf_close(static_cast<SNDFILE*>(file_));
  if (fd_ >= 0) close(fd_);
  delete[] pcm_;
}

void SoundPlayer::Release() {
  PlayersLock hold(gPlayersLock);
  released_ = true;
  if (!IsPlaying()) delete this;
}

bool SoundPlayer::Alive() const {
  return system_ && gActive == system_ && system_->generation_ == owner_ && source_ != 0;
}

bool SoundPlayer::Finished() const {
  if (state_ != kPlaying || !Alive()) return false;
  ALint state = SourceState(source_);
  if (file_) return at_end_ && (num_queued_ == 0 || state == AL_STOPPED);
  return state == AL_STOPPED;
}

bool SoundPlayer::IsPlaying() const {
  PlayersLock hold(gPlayersLock);
  return Alive() && state_ == kPlaying && !Finished();
}

void SoundPlayer::StartVoice() {
  if (!system_->master_paused_) alSourcePlay(source_);
}

bool SoundPlayer::FillBuffer(unsigned buffer) {
  SNDFILE* file = static_cast<SNDFILE*>(file_);
  const long long start = decode_frame_;
  sf_count_t got = 0;
  while (got < kStreamFrames) {
    sf_count_t n = sf_readf_short(file, pcm_ + got * channels_, kStreamFrames - got);
    if (n > 0) {
      got += n;
      decode_frame_ += n;
      continue;
    }
    // The end (or undecodable data, which ends the sound the same way). A loop goes on with
    // the first frame in the same buffer, so that no gap opens at the loop point; a file that
    // gives nothing from its start cannot loop.
    if (!looping_ || decode_frame_ == 0 || sf_seek(file, 0, SEEK_SET) != 0) {
      at_end_ = true;
      break;
    }
    if (frames_ < 0) frames_ = decode_frame_;
    decode_frame_ = 0;
  }
  if (got == 0) return false;
  alBufferData(buffer, channels_ == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm_,
               (ALsizei)(got * channels_ * sizeof(short)), rate_);
  alSourceQueueBuffers(source_, 1, &buffer);
  queue_starts_[num_queued_++] = start;
  return true;
}

void SoundPlayer::ClearQueue() {
  alSourceStop(source_);
  alSourcei(source_, AL_BUFFER, 0);
  // Back to the initial state: a stopped voice would read as one that has played to its end.
  alSourceRewind(source_);
  num_queued_ = 0;
  for (int i = 0; i < kStreamBuffers; i++) free_[i] = buffers_[i];
  num_free_ = kStreamBuffers;
}

void SoundPlayer::SeekFrame(long long frame) {
  ClearQueue();
  SNDFILE* file = static_cast<SNDFILE*>(file_);
  sf_count_t at = sf_seek(file, frame, SEEK_SET);
  decode_frame_ = at < 0 ? 0 : at;
  if (at < 0) sf_seek(file, 0, SEEK_SET);
  at_end_ = false;
  if (state_ == kStopped) return;  // decoded when it plays
  while (num_free_ > 0 && !at_end_ && FillBuffer(free_[num_free_ - 1])) num_free_--;
  if (state_ == kPlaying) StartVoice();
}

void SoundPlayer::Refill() {
  if (!file_ || state_ != kPlaying || !Alive()) return;
  ALint processed = 0;
  alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
  for (; processed > 0 && num_queued_ > 0; processed--) {
    ALuint b = 0;
    alSourceUnqueueBuffers(source_, 1, &b);
    memmove(queue_starts_, queue_starts_ + 1, sizeof(queue_starts_[0]) * (num_queued_ - 1));
    num_queued_--;
    free_[num_free_++] = b;
  }
  while (num_free_ > 0 && !at_end_ && FillBuffer(free_[num_free_ - 1])) num_free_--;
  if (num_queued_ == 0) {
    // Played to its end: stopped, and back at the start for the next Play.
    state_ = kStopped;
    SeekFrame(0);
    return;
  }
  // The queue ran dry before this refill (a frame longer than the sound queued ahead): the
  // voice stopped, and starts again with what is queued now.
  ALint state = SourceState(source_);
  if (state != AL_PLAYING && state != AL_PAUSED) StartVoice();
}

void SoundPlayer::Play() {
  PlayersLock hold(gPlayersLock);
  if (!Alive()) return;
  if (Finished()) Stop();
  if (state_ == kPlaying) return;
  if (state_ == kStopped && file_) {
    while (num_free_ > 0 && !at_end_ && FillBuffer(free_[num_free_ - 1])) num_free_--;
  }
  state_ = kPlaying;
  StartVoice();
}

void SoundPlayer::Pause() {
  PlayersLock hold(gPlayersLock);
  if (!IsPlaying()) return;
  alSourcePause(source_);
  state_ = kPaused;
}

void SoundPlayer::Stop() {
  PlayersLock hold(gPlayersLock);
  if (!Alive()) return;
  state_ = kStopped;
  if (file_) {
    SeekFrame(0);
  } else {
    alSourceStop(source_);
    alSourceRewind(source_);
  }
}

void SoundPlayer::SetVolume(float volume) {
  PlayersLock hold(gPlayersLock);
  volume_ = Clamp(volume, 0.0f, 1.0f, 0.0f);
  if (Alive()) alSourcef(source_, AL_GAIN, volume_);
}

void SoundPlayer::SetPitch(float pitch) {
  PlayersLock hold(gPlayersLock);
  pitch_ = Clamp(pitch, 1.0f / 16, 16.0f, 1.0f);
  if (Alive()) alSourcef(source_, AL_PITCH, pitch_);
}

void SoundPlayer::SetPan(float pan) {
  PlayersLock hold(gPlayersLock);
  pan_ = Clamp(pan, -1.0f, 1.0f, 0.0f);
  if (!Alive()) return;
  // A mono sound is placed at the angle of the pan, in front of the listener; a stereo one
  // turns both of its channels, from their usual +-30 degrees to both at one side.
  const float kQuarter = (float)M_PI / 2, kSixth = (float)M_PI / 6;
  alSource3f(source_, AL_POSITION, std::sin(pan_ * kQuarter), 0.0f, -std::cos(pan_ * kQuarter));
  if (channels_ == 2 && alIsExtensionPresent("AL_EXT_STEREO_ANGLES")) {
    auto left_angle = [&](float p) { return p <= 0 ? kSixth - p * (kQuarter - kSixth) : kSixth - p * (kQuarter + kSixth); };
    ALfloat angles[2] = {left_angle(pan_), -left_angle(-pan_)};
    alSourcefv(source_, AL_STEREO_ANGLES, angles);
  }
}

void SoundPlayer::SetLooping(bool on) {
  PlayersLock hold(gPlayersLock);
  looping_ = on;
  if (!Alive()) return;
  if (file_) {
    if (on) at_end_ = false;  // decoding goes on over the end into the start
  } else {
    alSourcei(source_, AL_LOOPING, on ? AL_TRUE : AL_FALSE);
  }
}

double SoundPlayer::Tell() const {
  PlayersLock hold(gPlayersLock);
  if (!Alive() || rate_ <= 0 || Finished()) return 0.0;
  long long frame = 0;
  if (file_) {
    if (num_queued_ == 0) return (double)decode_frame_ / rate_;
    ALint offset = 0;
    alGetSourcei(source_, AL_SAMPLE_OFFSET, &offset);
    frame = queue_starts_[0] + offset;
    if (frames_ > 0) frame %= frames_;
  } else {
    ALint offset = 0;
    alGetSourcei(source_, AL_SAMPLE_OFFSET, &offset);
    frame = offset;
  }
  return (double)frame / rate_;
}

void SoundPlayer::Seek(double seconds) {
  PlayersLock hold(gPlayersLock);
  if (!Alive() || rate_ <= 0 || std::isnan(seconds)) return;
  double limit = frames_ > 0 ? (double)frames_ : 1e15;
  double at = seconds * rate_;
  long long frame = (long long)(at < 0 ? 0 : at > limit ? limit : at);
  if (file_) {
    SeekFrame(frame);
  } else {
    if (frame >= frames_) frame = frames_ - 1;
    alSourcei(source_, AL_SAMPLE_OFFSET, (ALint)frame);
  }
}

double SoundPlayer::GetDuration() const { return frames_ > 0 && rate_ > 0 ? (double)frames_ / rate_ : -1.0; }
