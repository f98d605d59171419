// Files opened for reading by path (pictures, sounds and fonts through file streams, and the
// settings file) on a FIFO, a directory, /dev/zero and a UNIX socket: each is a missing file
// (the same answer and the same log lines), and none of them holds the caller.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "Brix/Base.h"
#include "Brix/Font.h"
#include "Brix/Image.h"
#include "Brix/InputStream.h"
#include "Brix/Sound.h"
#include "args.h"
#include "unit_env.h"

namespace {

std::vector<std::string> gLines;

// A silent but working sound device, so that a sound's stream is read and decoded, and the
// log collected.
::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new SilentSoundEnvironment(&gLines, false));

int gProbe = 0;
int gProbeSource = -1;
const OptionDeclaration gProbeOption("probe", &gProbe, &gProbeSource, 7, "A value the settings file may set");

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, f) << path;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

std::string ReadFile(const std::string& path) {
  std::string out;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  fclose(f);
  return out;
}

// A 2 x 1 raw 24-bit TGA.
std::string Tga() {
  const unsigned char b[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0, 1, 2, 3, 4, 5, 6};
  return std::string((const char*)b, sizeof b);
}

// A short 16-bit mono WAV of silence.
std::string Wav() {
  std::string out = "RIFF";
  auto u32 = [&out](uint32_t v) { out.append((const char*)&v, 4); };
  auto u16 = [&out](uint16_t v) { out.append((const char*)&v, 2); };
  const uint32_t frames = 1000;
  u32(36 + frames * 2);
  out += "WAVEfmt ";
  u32(16), u16(1), u16(1), u32(22050), u32(44100), u16(2), u16(16);
  out += "data";
  u32(frames * 2);
  out.append(frames * 2, '\0');
  return out;
}

// One way of reading a file by path: what it answered ("null", "loaded", or the settings
// value), to compare across kinds of file.
struct Opener {
  const char* name;
  std::string (*open)(const std::string& path);
  std::string contents;  // a regular file that this opener reads
};

std::string OpenPicture(const std::string& path) {
  return Image::Load(OpenFileStream(path)) ? "loaded" : "null";
}

std::string OpenSound(const std::string& path) {
  SoundSample* sample = SoundSample::Load(OpenFileStream(path), false, 1.0f);
  std::string answer = sample ? "loaded" : "null";
  delete sample;
  return answer;
}

std::string OpenFont(const std::string& path) {
  Font* font = Font::Load(OpenFileStream(path));
  std::string answer = font ? "loaded" : "null";
  delete font;
  return answer;
}

std::string ReadSettings(const std::string& path) {
  char program[] = "vex";
  char* args[] = {program, nullptr};
  char** argv = args;
  int argc = 1;
  ParseOptions(&argc, &argv, path);
  return "probe=" + std::to_string(gProbe) + " source=" + std::to_string(gProbeSource);
}

// The special files, each made at `path`. /dev/zero is reached through a symbolic link, the
// way a game directory can hold one.
struct Kind {
  const char* name;
  std::function<bool(const std::string& path)> make;
};

// The writer end the test holds open on a FIFO: a reader then waits for bytes, not for a writer.
int gHeldWriter = -1;

const Kind kKinds[] = {
    {"FIFO", [](const std::string& p) { return mkfifo(p.c_str(), 0644) == 0; }},
    {"FIFO with a writer",
     [](const std::string& p) {
       if (mkfifo(p.c_str(), 0644) != 0) return false;
       gHeldWriter = open(p.c_str(), O_RDWR | O_NONBLOCK);  // a FIFO opened both ways never waits
       return gHeldWriter >= 0;
     }},
    {"directory", [](const std::string& p) { return mkdir(p.c_str(), 0755) == 0; }},
    {"/dev/zero", [](const std::string& p) { return symlink("/dev/zero", p.c_str()) == 0; }},
    {"socket",
     [](const std::string& p) {
       int fd = socket(AF_UNIX, SOCK_STREAM, 0);
       sockaddr_un addr = {};
       addr.sun_family = AF_UNIX;
       if (fd < 0 || p.size() >= sizeof addr.sun_path) return false;
       memcpy(addr.sun_path, p.c_str(), p.size() + 1);
       bool ok = bind(fd, (sockaddr*)&addr, sizeof addr) == 0 && listen(fd, 1) == 0;
       // The socket file stays after its descriptor is closed; it can no longer be connected
       // to, but it is still a socket to open.
       close(fd);
       return ok;
     }},
};

struct Outcome {
  std::string answer;
  std::vector<std::string> lines;
  bool blocked = false;
};

// Runs the opener on a thread. If it is still waiting after the deadline, a writer opens the
// FIFO at the path (which lets a reader that waits for one go on) and the held writer closes
// (which ends a read that waits for bytes), so that the test fails rather than hangs.
Outcome OpenAt(const Opener& opener, const std::string& path) {
  gLines.clear();
  Outcome out;
  auto done = std::async(std::launch::async, opener.open, path);
  if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    out.blocked = true;
    int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
    if (gHeldWriter >= 0) close(gHeldWriter);
    gHeldWriter = -1;
  }
  out.answer = done.get();
  out.lines = gLines;
  return out;
}

void Remove(const std::string& path) {
  if (gHeldWriter >= 0) close(gHeldWriter);
  gHeldWriter = -1;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) rmdir(path.c_str());
  else unlink(path.c_str());
}

TEST(SpecialFiles, EveryOpenerTakesThemForMissingFilesWithoutWaiting) {
  SoundSystem sound;
  ASSERT_TRUE(sound.IsRunning());
  const Opener openers[] = {
      {"picture", &OpenPicture, Tga()},
      {"sound", &OpenSound, Wav()},
      {"font", &OpenFont, ReadFile("../../data/Sansation_Regular.ttf")},
      {"settings", &ReadSettings, "probe=3\n"},
  };
  const std::string dir = MakeTempDir("vex_special");
  const std::string path = dir + "/x";
  for (const Opener& opener : openers) {
    SCOPED_TRACE(opener.name);
    ASSERT_FALSE(opener.contents.empty());
    // The opener reads a regular file at the path, so its answers below are not for want of
    // reading anything.
    WriteFile(path, opener.contents);
    Outcome regular = OpenAt(opener, path);
    unlink(path.c_str());
    Outcome missing = OpenAt(opener, path);
    EXPECT_NE(regular.answer, missing.answer);
    for (const Kind& kind : kKinds) {
      SCOPED_TRACE(kind.name);
      ASSERT_TRUE(kind.make(path)) << strerror(errno);
      Outcome special = OpenAt(opener, path);
      Remove(path);
      EXPECT_FALSE(special.blocked);
      EXPECT_EQ(missing.answer, special.answer);
      EXPECT_EQ(missing.lines, special.lines);
    }
  }
  sound.Release();
  ReleaseFontLibrary();
  rmdir(dir.c_str());
}

}  // namespace
