// The sound layer on OpenAL Soft's silent "null" device (which still plays in real time) and
// the sound-effect cache of the host on top of it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Brix/Base.h"
#include "Brix/InputStream.h"
#include "Brix/Sound.h"
#include "core_sound.h"
#include "unit_env.h"

namespace {

// Filled by the environment from every log line; tests clear it right before the step they check,
// so that lines from earlier loads cannot satisfy a match.
std::vector<std::string> gLines;

// Every process of this test gets a silent but working device and collects the log.
::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new SilentSoundEnvironment(&gLines, true));

// Substring match on any line: "SSLB " matches every SSLB line, while checks that must hit one
// exact line include the trailing newline.
bool Logged(const std::string& text) {
  for (const std::string& l : gLines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

// Counts matching lines, not occurrences, so a line holding the text twice still adds one.
int CountLogged(const std::string& text) {
  int n = 0;
  for (const std::string& l : gLines) n += l.find(text) != std::string::npos ? 1 : 0;
  return n;
}

// 16-bit PCM WAV with a sine tone.
std::string MakeWav(double seconds, int rate = 22050, int channels = 1, double freq = 440) {
  // Frames are rounded, not truncated: 0.25 s at 22050 Hz is 5512.5, which lround turns into the
  // 5513 that the first test expects.
  int frames = (int)std::lround(seconds * rate);
  std::string out;
  // Both helpers append the value's bytes in host order, which gives WAV's little-endian fields on
  // a little-endian machine.
  auto u32 = [&out](uint32_t v) { out.append((const char*)&v, 4); };
  auto u16 = [&out](uint16_t v) { out.append((const char*)&v, 2); };
  // Two bytes per 16-bit sample and channel; with the 44-byte header written below, the RIFF size
  // field is 36 + data_bytes, the file length minus its first 8 bytes.
  uint32_t data_bytes = frames * channels * 2;
  out += "RIFF";
  u32(36 + data_bytes);
  out += "WAVEfmt ";
  u32(16);
  // Format tag 1 is plain PCM; the next fields are channels, sample rate, byte rate (rate x
  // channels x 2), block align (channels x 2) and 16 bits per sample.
  u16(1);
  u16(channels);
  u32(rate);
  u32(rate * channels * 2);
  u16(channels * 2);
  u16(16);
  out += "data";
  u32(data_bytes);
  // Frames are interleaved and every channel gets the same sample; an amplitude of 12000 stays
  // well inside the 16-bit range.
  for (int i = 0; i < frames; i++)
    for (int c = 0; c < channels; c++) u16((uint16_t)(int16_t)(12000 * std::sin(2 * M_PI * freq * i / rate)));
  return out;
}

// ASSERT_NE in a void helper only returns from the helper, so the caller goes on after a failed
// open with the failure recorded.
void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, f) << path;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// Copies the bytes into a malloc'd block of at least one byte, so the empty case still passes a
// non-null pointer with size 0.
InputStream StreamOf(const std::string& bytes) {
  void* copy = malloc(bytes.size() ? bytes.size() : 1);
  memcpy(copy, bytes.data(), bytes.size());
  return OpenMemoryStream(copy, (int)bytes.size(), true);
}

// True only when sox starts and exits with 0; its output is discarded.
bool HaveSox() { return system("sox --version >/dev/null 2>&1") == 0; }

// Converts a WAV file with sox into another format; the extension picks the format.
bool Convert(const std::string& wav, const std::string& out) {
  // Runs quietly (-q); sox chooses both formats from the file extensions.
  return system(("sox -q '" + wav + "' '" + out + "'").c_str()) == 0;
}

// Polls until the source stops; false if it still plays after the limit.
bool WaitStopped(const SoundSource& s, int limit_ms = 3000) {
  // Measures against a steady_clock deadline in 5 ms steps, so a wall-clock change cannot cut the
  // wait short or stretch it.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (!s.IsStopped()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class SoundTest : public ::testing::Test {
 protected:
  // The log is cleared before the system starts, so the system's own start-up lines stay visible
  // to the test.
  void SetUp() override {
    gLines.clear();
    system_ = new SoundSystem();
    ASSERT_TRUE(system_->IsRunning());
    ASSERT_TRUE(IsSoundRunning());
  }
  // The host's cache is emptied before the system goes, and no sound may still be running once the
  // system is released and deleted.
  void TearDown() override {
    ReleaseSounds();
    system_->Release();
    delete system_;
    EXPECT_FALSE(IsSoundRunning());
  }
  SoundSample* Load(const std::string& bytes, float volume = 1.0f) {
    return SoundSample::Load(StreamOf(bytes), false, volume);
  }
  SoundSystem* system_ = nullptr;
};

// 0.25 s of stereo at 22050 Hz gives 5513 frames; the volume passed to Load comes back unchanged.
TEST_F(SoundTest, LoadDecodesAndLogsBothSteps) {
  SoundSample* s = Load(MakeWav(0.25, 22050, 2), 0.5f);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(5513, s->GetNumFrames());
  EXPECT_EQ(22050, s->GetSampleRate());
  EXPECT_EQ(2, s->GetNumChannels());
  EXPECT_EQ(0.5f, s->GetVolume());
  EXPECT_TRUE(Logged("SSLA 1, 1\n"));
  EXPECT_TRUE(Logged("SSLB 0, 0\n"));
  delete s;
}

// Each bad case still gets past the first step (SSLA 1, 1) and fails in the second with an SSLB
// line other than 0, 0. The truncated case stops short of the 44-byte header; the header-only case
// declares data it lacks.
TEST_F(SoundTest, BadDataLoadsAsNullWithItsCode) {
  std::string wav = MakeWav(0.2);
  std::string bad_header = wav;
  bad_header.replace(8, 4, "XXXX");  // RIFF, but not WAVE
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"text", "this is not a sound file at all, just some words"},
      {"truncated header", wav.substr(0, 30)},
      {"header only", wav.substr(0, 44)},
      {"not wave", bad_header},
  };
  for (const auto& c : cases) {
    gLines.clear();
    EXPECT_EQ(nullptr, Load(c.second)) << c.first;
    EXPECT_TRUE(Logged("SSLA 1, 1\n")) << c.first;
    EXPECT_TRUE(Logged("SSLB ")) << c.first;
    EXPECT_FALSE(Logged("SSLB 0, 0")) << c.first;
  }
  // A file that cannot be opened logs a different SSLA line and never reaches the SSLB step.
  gLines.clear();
  EXPECT_EQ(nullptr, SoundSample::Load(OpenFileStream("/nonexistent/sound.wav"), false, 1));
  EXPECT_TRUE(Logged("SSLA 0, 1\n"));
  EXPECT_FALSE(Logged("SSLB"));
}

TEST_F(SoundTest, DecodesOggFlacAndCaf) {
  // 0.5 s at 44100 Hz is 22050 frames; the 1100-frame tolerance allows for encoder padding, but
  // the sample rate must survive each conversion exactly.
  if (!HaveSox()) GTEST_SKIP() << "sox is needed to make the test files";
  std::string dir = MakeTempDir("vex_sound");
  WriteFile(dir + "/tone.wav", MakeWav(0.5, 44100, 1));
  for (const char* ext : {".ogg", ".flac", ".caf"}) {
    std::string path = dir + "/tone" + ext;
    ASSERT_TRUE(Convert(dir + "/tone.wav", path)) << ext;
    SoundSample* s = SoundSample::Load(OpenFileStream(path), true, 1);
    ASSERT_NE(nullptr, s) << ext;
    EXPECT_NEAR(22050, s->GetNumFrames(), 1100) << ext;
    EXPECT_EQ(44100, s->GetSampleRate()) << ext;
    delete s;
    unlink(path.c_str());
  }
  unlink((dir + "/tone.wav").c_str());
  rmdir(dir.c_str());
}

// A FLAC file's STREAMINFO block (always first, right after "fLaC" and its 4-byte header)
// holds the total frame count in 36 bits starting at bit 108 of the block.
void SetFlacDeclaredFrames(std::string* flac, uint64_t frames) {
  ASSERT_EQ("fLaC", flac->substr(0, 4));
  // The top bit of the block header byte is the last-block flag, so only the low seven bits give
  // the block type.
  ASSERT_EQ(0, (*flac)[4] & 0x7f);  // block type 0: STREAMINFO
  // STREAMINFO starts at offset 8, and its byte 13 holds bits 104 to 111, whose low nibble carries
  // the top 4 bits of the count. The next four bytes carry the low 32 bits. Example: 11025 is
  // 0x2B11, giving a nibble of 0 and then 00 00 2B 11.
  unsigned char* p = reinterpret_cast<unsigned char*>(&(*flac)[8 + 13]);
  p[0] = (unsigned char)((p[0] & 0xf0) | ((frames >> 32) & 0x0f));
  for (int i = 0; i < 4; i++) p[1 + i] = (unsigned char)(frames >> (24 - 8 * i));
}

// Returns an empty string when the file cannot be opened; SetFlacDeclaredFrames then fails its
// "fLaC" check.
std::string ReadFile(const std::string& path) {
  std::string out;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) out.append(buffer, n);
  fclose(f);
  return out;
}

TEST_F(SoundTest, SoundsLongerThanTheBoundAreBadFiles) {
  if (!HaveSox()) GTEST_SKIP() << "sox is needed to make the test files";
  std::string dir = MakeTempDir("vex_sound");
  // 0.5 s at 22050 Hz is 11025 frames, the length every loading case expects.
  WriteFile(dir + "/tone.wav", MakeWav(0.5, 22050, 1));
  ASSERT_TRUE(Convert(dir + "/tone.wav", dir + "/tone.flac"));
  const std::string flac = ReadFile(dir + "/tone.flac");
  const std::string wav = MakeWav(0.5, 22050, 1);
  std::string huge = flac, unknown = flac, exact = flac;
  SetFlacDeclaredFrames(&huge, 1ull << 28);  // 4 KB of file promising 1 GB of sound
  SetFlacDeclaredFrames(&unknown, 0);        // no count: only decoding tells
  SetFlacDeclaredFrames(&exact, 11025);
  struct Case {
    const char* what;
    const std::string* bytes;
    int max_frames;  // 0: the real bound
    bool loads;
    const char* line;
  };
  const Case cases[] = {
      {"FLAC declaring 2^28 frames", &huge, 0, false, "Sound too long: 268435456 frames, at most 16777216\n"},
      {"FLAC as long as the bound", &exact, 11025, true, nullptr},
      {"FLAC declaring more than the bound", &exact, 11024, false, "Sound too long: 11025 frames"},
      {"FLAC declaring nothing, decoding more", &unknown, 11024, false, "Sound too long: more than 11024"},
      {"FLAC declaring nothing, decoding less", &unknown, 11025, true, nullptr},
      {"WAV longer than the bound", &wav, 10000, false, "Sound too long: 11025 frames"},
  };
  for (const Case& c : cases) {
    gLines.clear();
    // The bound is restored right after Load, before any assertion can return, so a failing case
    // cannot leave the test bound on for later tests. With 0 the real bound applies, which the
    // first case's line shows as 16777216.
    SoundSample::SetMaxFramesForTesting(c.max_frames);
    SoundSample* sample = Load(*c.bytes);
    SoundSample::SetMaxFramesForTesting(0);
    if (c.loads) {
      ASSERT_NE(nullptr, sample) << c.what;
      EXPECT_EQ(11025, sample->GetNumFrames()) << c.what;
      EXPECT_TRUE(Logged("SSLB 0, 0")) << c.what;
      delete sample;
    } else {
      EXPECT_EQ(nullptr, sample) << c.what;
      delete sample;
      EXPECT_TRUE(Logged(c.line)) << c.what;
      EXPECT_TRUE(Logged("SSLB ")) << c.what;
      EXPECT_FALSE(Logged("SSLB 0, 0")) << c.what;
    }
  }
  EXPECT_EQ(0, system(("rm -rf '" + dir + "'").c_str()));
}

// The null device plays in real time: the 0.1 s sound must take at least 60 ms, and the loop is
// still playing 250 ms later while only its voice stays busy. Stopping a copy of a handle stops
// the original.
TEST_F(SoundTest, OnceStopsAtItsEndLoopPlaysUntilStopped) {
  SoundSample* s = Load(MakeWav(0.1));
  ASSERT_NE(nullptr, s);
  auto start = std::chrono::steady_clock::now();
  SoundSource once = s->Play(false, false);
  SoundSource loop = s->Play(true, false);
  EXPECT_FALSE(once.IsNull());
  EXPECT_FALSE(once.IsStopped());
  ASSERT_TRUE(WaitStopped(once));
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(60));  // it really played, not dropped at once
  Sleep(250);
  EXPECT_FALSE(loop.IsStopped());
  EXPECT_EQ(1, system_->GetNumBusyVoices());
  SoundSource copy = loop;
  copy.Stop();
  EXPECT_TRUE(loop.IsStopped());
  EXPECT_EQ(0, system_->GetNumBusyVoices());
  delete s;
}

TEST_F(SoundTest, NullHandleIsStoppedAndInert) {
  SoundSource none;
  EXPECT_TRUE(none.IsNull());
  EXPECT_TRUE(none.IsStopped());
  none.Stop();
  none.Pause();
  none.Resume();
  EXPECT_FALSE(none.IsPaused());
  EXPECT_TRUE(none.IsStopped());
}

// 300 ms is three times the sound's length, so neither sound can have ended unless pausing held
// it, whether paused after starting or started paused.
TEST_F(SoundTest, PauseHoldsTheSoundAndResumeFinishesIt) {
  SoundSample* s = Load(MakeWav(0.1));
  SoundSource a = s->Play(false, false);
  a.Pause();
  SoundSource b = s->Play(false, true);  // started paused
  EXPECT_TRUE(a.IsPaused());
  EXPECT_TRUE(b.IsPaused());
  Sleep(300);
  EXPECT_FALSE(a.IsStopped());
  EXPECT_FALSE(b.IsStopped());
  a.Resume();
  b.Resume();
  EXPECT_FALSE(a.IsPaused());
  EXPECT_TRUE(WaitStopped(a));
  EXPECT_TRUE(WaitStopped(b));
  EXPECT_FALSE(a.IsPaused());
  delete s;
}

// A stale handle to a finished sound must not stop or pause the new sound on the voice it used.
TEST_F(SoundTest, FinishedHandleDoesNotReachTheVoicesNextSound) {
  SoundSample* s = Load(MakeWav(0.05));
  SoundSource first = s->Play(false, false);
  ASSERT_TRUE(WaitStopped(first));
  SoundSource second = s->Play(true, false);  // takes the idle voice again
  EXPECT_TRUE(first.IsStopped());
  first.Stop();
  first.Pause();
  EXPECT_FALSE(second.IsStopped());
  EXPECT_FALSE(second.IsPaused());
  delete s;
}

// With every voice busy, the next Play stops the oldest sound, so only the first handle ends and
// the busy count stays at kMaxVoices.
TEST_F(SoundTest, AllVoicesBusyTakesTheOldest) {
  SoundSample* s = Load(MakeWav(0.05));
  std::vector<SoundSource> loops;
  for (int i = 0; i < SoundSystem::kMaxVoices + 1; i++) loops.push_back(s->Play(true, false));
  EXPECT_TRUE(loops[0].IsStopped());
  for (size_t i = 1; i < loops.size(); i++) EXPECT_FALSE(loops[i].IsStopped()) << i;
  EXPECT_EQ(SoundSystem::kMaxVoices, system_->GetNumBusyVoices());
  delete s;
}

// Release stops only the voices playing that sample, and Play on a released sample returns a null
// handle.
TEST_F(SoundTest, ReleasingASampleStopsItsVoices) {
  SoundSample* s = Load(MakeWav(0.05));
  SoundSample* other = Load(MakeWav(0.05));
  SoundSource a = s->Play(true, false);
  SoundSource b = other->Play(true, false);
  s->Release();
  EXPECT_TRUE(a.IsStopped());
  EXPECT_FALSE(b.IsStopped());
  EXPECT_TRUE(s->Play(false, false).IsNull());
  delete s;
  delete other;
}

// The master pause holds running voices and voices started after it without showing them as
// paused. ResumeAll leaves a voice paused on its own paused, and StopAll stops it even so.
TEST_F(SoundTest, MasterPauseHoldsEveryVoice) {
  SoundSample* s = Load(MakeWav(0.1));
  SoundSource own = s->Play(false, false);
  own.Pause();
  SoundSource a = s->Play(false, false);
  system_->PauseAll();
  SoundSource later = s->Play(false, false);  // started while everything is held
  Sleep(300);
  EXPECT_FALSE(a.IsStopped());
  EXPECT_FALSE(later.IsStopped());
  EXPECT_FALSE(a.IsPaused());
  system_->ResumeAll();
  EXPECT_TRUE(WaitStopped(a));
  EXPECT_TRUE(WaitStopped(later));
  EXPECT_TRUE(own.IsPaused());  // paused on its own: stays paused
  Sleep(200);
  EXPECT_FALSE(own.IsStopped());
  system_->StopAll();
  EXPECT_TRUE(own.IsStopped());
  delete s;
}

// The volume is stored even after the system is released.
TEST_F(SoundTest, MasterVolumeIsKeptWhileSilentToo) {
  system_->SetVolume(0.25f);
  EXPECT_EQ(0.25f, system_->GetVolume());
  system_->Release();
  system_->SetVolume(0.5f);
  EXPECT_EQ(0.5f, system_->GetVolume());
}

// After the system is released, a loop reads as stopped and nothing plays or loads. The failed
// load logs a distinct SSLA line.
TEST_F(SoundTest, HandlesAndSamplesOutliveTheirSystemHarmlessly) {
  SoundSample* s = Load(MakeWav(0.05));
  SoundSource loop = s->Play(true, false);
  system_->Release();
  EXPECT_TRUE(loop.IsStopped());
  EXPECT_TRUE(s->Play(false, false).IsNull());
  gLines.clear();
  EXPECT_EQ(nullptr, Load(MakeWav(0.05)));
  EXPECT_TRUE(Logged("SSLA 1, 0\n"));
  s->Release();
  delete s;
}

// ----- The host's sound-effect cache -----

TEST(SoundVolume, ClampedToZeroToOneThenQuantisedUpToSixteenths) {
  // Values go up to the next sixteenth: 0.51 x 16 = 8.16 rounds up to 9, giving 0.5625, and 0.001
  // becomes 0.0625. NaN and negative values become 0, and the signbit check requires that to be
  // +0, not -0.
  const float inf = INFINITY;
  const std::pair<float, float> cases[] = {
      {0.49f, 0.5f}, {0.5f, 0.5f}, {0.51f, 0.5625f}, {0.0f, 0.0f}, {1.0f, 1.0f},
      {0.001f, 0.0625f}, {1.01f, 1.0f}, {0.0625f, 0.0625f}, {7.0f, 1.0f}, {inf, 1.0f},
      {-0.25f, 0.0f}, {-inf, 0.0f}, {NAN, 0.0f}, {-NAN, 0.0f}, {-0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    float q = QuantizeSoundVolume(c.first);
    EXPECT_EQ(c.second, q) << c.first;
    EXPECT_FALSE(std::signbit(q)) << c.first;
  }
}

// Runs in a scratch directory holding data/, like a game directory.
class SoundCacheTest : public SoundTest {
 protected:
  // The working directory changes before the system starts, so the cache finds data/ relative to
  // the scratch directory.
  void SetUp() override {
    ASSERT_NE(nullptr, getcwd(old_cwd_, sizeof(old_cwd_)));
    dir_ = MakeTempDir("vex_sound");
    ASSERT_EQ(0, chdir(dir_.c_str()));
    mkdir("data", 0755);
    WriteFile("data/beep.wav", MakeWav(0.05));
    SoundTest::SetUp();
  }
  // Cached sounds are released while still in the scratch directory; only then is the old
  // directory restored and the scratch one removed.
  void TearDown() override {
    SoundTest::TearDown();
    EXPECT_EQ(0, chdir(old_cwd_));
    EXPECT_EQ(0, system(("rm -rf '" + dir_ + "'").c_str()));
  }
  char old_cwd_[4096];
  std::string dir_;
};

// 0.49 and 0.5 both quantise to 0.5 and share one sample, while 0.51 becomes 0.5625. That gives
// two cache entries and two loads, but three playing handles, one per call.
TEST_F(SoundCacheTest, OneSamplePerNameAndQuantisedVolume) {
  PlaySound_Core("beep", 0.49f);
  PlaySound_Core("beep", 0.5f);
  PlaySound_Core("beep", 0.51f);
  ASSERT_EQ(2u, sounds.size());
  auto half = sounds.find(std::make_pair(std::string("beep"), 0.5f));
  auto more = sounds.find(std::make_pair(std::string("beep"), 0.5625f));
  ASSERT_NE(sounds.end(), half);
  ASSERT_NE(sounds.end(), more);
  ASSERT_NE(nullptr, half->second);
  ASSERT_NE(nullptr, more->second);
  EXPECT_NE(half->second, more->second);
  EXPECT_EQ(0.5f, half->second->GetVolume());
  EXPECT_EQ(0.5625f, more->second->GetVolume());
  EXPECT_EQ(2, CountLogged("SSLB 0, 0"));  // loaded once per key
  EXPECT_EQ(3u, gPlayingSounds.size());
}

TEST_F(SoundCacheTest, OutOfRangeVolumesShareTheClampedSamples) {
  // A NaN key used to break the map's ordering, so that a later 0.5 found the NaN entry.
  for (float v : {NAN, 0.5f, -1.0f, -INFINITY, 2.0f, 0.0f, 1.0f, INFINITY, NAN}) PlaySound_Core("beep", v);
  std::vector<float> keys;
  // The map iterates in ascending key order. NaN, -1, -inf and 0 all map to 0; 2, 1 and inf map to
  // 1.
  for (const auto& entry : sounds) {
    keys.push_back(entry.first.second);
    ASSERT_NE(nullptr, entry.second);
    EXPECT_EQ(entry.first.second, entry.second->GetVolume());
  }
  EXPECT_EQ((std::vector<float>{0.0f, 0.5f, 1.0f}), keys);
  EXPECT_EQ(3, CountLogged("SSLB 0, 0"));
  SoundSample* half = sounds[std::make_pair(std::string("beep"), 0.5f)];
  ASSERT_NE(nullptr, half);
  EXPECT_EQ(0.5f, half->GetVolume());
}

TEST_F(SoundCacheTest, ExtensionOrderCafOggWavFlac) {
  if (!HaveSox()) GTEST_SKIP() << "sox is needed to make the test files";
  // Each format gets its own length, so the loaded sample tells which file won.
  const char* exts[] = {".caf", ".ogg", ".wav", ".flac"};
  const char* names[] = {"all4", "from_ogg", "from_wav", "only_flac"};
  // Name n gets files only for extensions n to 3, each 0.1 x (e + 1) s long. So all4 has all four
  // files and only_flac has only .flac.
  for (int n = 0; n < 4; n++) {
    for (int e = n; e < 4; e++) {
      std::string base = std::string("data/") + names[n];
      WriteFile(base + ".tmp.wav", MakeWav(0.1 * (e + 1), 44100));
      ASSERT_TRUE(Convert(base + ".tmp.wav", base + exts[e]));
      unlink((base + ".tmp.wav").c_str());
    }
  }
  for (int n = 0; n < 4; n++) {
    SoundSample* s = FindSoundSample(names[n], 1.0f);
    ASSERT_NE(nullptr, s) << names[n];
    // 4410 x (n + 1) frames is the length of the file with extension n, so each name must load the
    // first extension present in the order caf, ogg, wav, flac.
    EXPECT_NEAR(4410 * (n + 1), s->GetNumFrames(), 1100) << names[n];
    delete s;
  }
}

TEST_F(SoundCacheTest, FinishedFireAndForgetHandlesAreDropped) {
  for (int i = 0; i < 100; i++) PlaySound_Core("beep", 1.0f);
  ASSERT_EQ(100u, gPlayingSounds.size());
  for (const SoundSource& s : gPlayingSounds) ASSERT_TRUE(WaitStopped(s));
  // The next play drops every finished handle, leaving only the new one.
  PlaySound_Core("beep", 1.0f);
  ASSERT_EQ(1u, gPlayingSounds.size());
  EXPECT_FALSE(gPlayingSounds[0].IsStopped());
}

// The 2 s sound outlasts the 0.05 s beep. Dropping the finished beep keeps the long sound first
// and appends the new one after it.
TEST_F(SoundCacheTest, PlayingHandlesStayInStartOrder) {
  WriteFile("data/long.wav", MakeWav(2.0));
  PlaySound_Core("long", 1.0f);
  PlaySound_Core("beep", 1.0f);
  SoundSource first_long = gPlayingSounds[0];
  ASSERT_TRUE(WaitStopped(gPlayingSounds[1]));
  PlaySound_Core("long", 1.0f);
  ASSERT_EQ(2u, gPlayingSounds.size());
  EXPECT_EQ(first_long.IsStopped(), gPlayingSounds[0].IsStopped());
  EXPECT_FALSE(gPlayingSounds[0].IsStopped());
  gPlayingSounds[0].Stop();
  EXPECT_TRUE(first_long.IsStopped());  // the same sound, still first
  EXPECT_FALSE(gPlayingSounds[1].IsStopped());
}

TEST_F(SoundCacheTest, ControlledLoopOutlivesItsHandleUntilStopped) {
  SoundSource kept;
  {
    // Controlled sounds are not tracked in gPlayingSounds, so a loop keeps its voice busy with no
    // handle left in the host.
    SoundSource h = ControlSound_Core("beep", 1.0f, true);
    kept = h;
  }  // the script's value is gone; the loop goes on
  EXPECT_TRUE(gPlayingSounds.empty());
  Sleep(300);
  EXPECT_EQ(1, system_->GetNumBusyVoices());
  PlaySound_Core("beep", 1.0f);  // the clean-up of fire-and-forget sounds leaves it alone
  EXPECT_FALSE(kept.IsStopped());
  kept.Stop();
  EXPECT_TRUE(kept.IsStopped());
  SoundSource once = ControlSound_Core("beep", 1.0f, false);
  EXPECT_TRUE(WaitStopped(once));
}

TEST_F(SoundCacheTest, CachedSamplePlaysAfterItsFileIsGone) {
  PlaySound_Core("beep", 1.0f);
  unlink("data/beep.wav");
  gLines.clear();
  // The sample comes from the cache, so no file is opened and no SSLA line appears.
  SoundSource s = ControlSound_Core("beep", 1.0f, false);
  EXPECT_FALSE(s.IsNull());
  EXPECT_FALSE(Logged("SSLA"));
}

TEST_F(SoundCacheTest, ReleaseSoundsEmptiesEverything) {
  PlaySound_Core("beep", 1.0f);
  SoundSource loop = ControlSound_Core("beep", 0.25f, true);
  // The loop stops even though the test still holds its handle.
  ReleaseSounds();
  EXPECT_TRUE(sounds.empty());
  EXPECT_TRUE(gPlayingSounds.empty());
  EXPECT_TRUE(loop.IsStopped());  // its sample is gone with the cache
  EXPECT_EQ(0, system_->GetNumBusyVoices());
}

using SoundCacheDeathTest = SoundCacheTest;

TEST_F(SoundCacheDeathTest, MissingSoundWithWorkingDriverIsFatal) {
  // The threadsafe style re-runs the test binary for the child instead of only forking. The regex
  // expects the fatal message, any lines after it, then the error line with exit code 1.
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the device runs a mixing thread
  EXPECT_EXIT(PlaySound_Core("nosuch", 1.0f), ::testing::ExitedWithCode(1),
              "Cannot find sound effect nosuch\n(.|\n)*Error at quarn/core_sound.cpp:[0-9]+ - 0\n");
}

// Without a running driver nothing loads, nothing plays and nothing fails.
class SilentSoundCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No SoundSystem is made here, so no earlier test may leave sound running.
    ASSERT_FALSE(IsSoundRunning());
    ASSERT_NE(nullptr, getcwd(old_cwd_, sizeof(old_cwd_)));
    dir_ = MakeTempDir("vex_sound");
    ASSERT_EQ(0, chdir(dir_.c_str()));
    mkdir("data", 0755);
    WriteFile("data/beep.wav", MakeWav(0.05));
    gLines.clear();
  }
  void TearDown() override {
    ReleaseSounds();
    EXPECT_EQ(0, chdir(old_cwd_));
    EXPECT_EQ(0, system(("rm -rf '" + dir_ + "'").c_str()));
  }
  char old_cwd_[4096];
  std::string dir_;
};

// Each extension tried logs its own SSLA line, and the failure is cached as a null sample.
TEST_F(SilentSoundCacheTest, PlaysNothingAndRetriesEachTime) {
  PlaySound_Core("beep", 1.0f);
  EXPECT_TRUE(Logged("SSLA 0, 0\n"));  // .caf does not exist
  EXPECT_TRUE(Logged("SSLA 1, 0\n"));  // .wav does, but there is no driver
  EXPECT_EQ(1, CountLogged("Cannot find sound effect beep\n"));
  ASSERT_EQ(1u, sounds.size());
  EXPECT_EQ(nullptr, sounds.begin()->second);
  ASSERT_EQ(1u, gPlayingSounds.size());
  EXPECT_TRUE(gPlayingSounds[0].IsNull());

  // A null cache entry does not stop a second load attempt, and the null handle from the first
  // call is dropped like a finished one.
  PlaySound_Core("beep", 1.0f);
  EXPECT_EQ(2, CountLogged("Cannot find sound effect beep\n"));
  EXPECT_EQ(1u, gPlayingSounds.size());  // the old null handle was dropped

  // Without a driver, a name with no file is not fatal. It adds a second cache entry and gives a
  // null handle that reads as stopped.
  SoundSource h = ControlSound_Core("nosuch", 0.5f, true);
  EXPECT_TRUE(h.IsNull());
  h.Stop();
  EXPECT_TRUE(h.IsStopped());
  EXPECT_EQ(2u, sounds.size());
  ReleaseSounds();
  EXPECT_TRUE(sounds.empty());
  EXPECT_TRUE(gPlayingSounds.empty());
}

}  // namespace
