// Window size fitting, frame pacing, frame-rate sampling and log lines of the game library's
// base.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include <unistd.h>

#include "Brix/Base.h"
#include "Brix/BrixWindow.h"
#include "Brix/Font.h"
#include "Brix/Input.h"
#include "Brix/InputStream.h"
#include "Brix/Sound.h"

namespace {
std::vector<std::string> gLines;

class LogEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { LogToFunction([](const std::string& line) { gLines.push_back(line); }, false); }
};
::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new LogEnvironment);

// Classes that own an OS or library resource: a copy would free it twice.
template <typename T>
constexpr bool kNotCopyable = !std::is_copy_constructible<T>::value && !std::is_copy_assignable<T>::value;
static_assert(kNotCopyable<System> && kNotCopyable<BrixWindow> && kNotCopyable<TextRenderer> &&
                  kNotCopyable<Input> && kNotCopyable<FileInputStreamController> && kNotCopyable<SoundSystem>,
              "resource owners cannot be copied");
}  // namespace

TEST(ChooseValidSize, FitsMinimumSizeAndAspect) {
  BrixWindowSettings defaults;
  BrixWindowSettings host;
  host.is_resizable = false;
  host.min_aspect_ratio = 1024.0f / 768;
  host.min_inverse_aspect_ratio = 768.0f / 1024;
  struct Case {
    const BrixWindowSettings* settings;
    int w, h, want_w, want_h;
  } cases[] = {
      {&defaults, 1024, 768, 1024, 768},
      {&defaults, 100, 100, 128, 128},
      {&defaults, 1000, 100, 754, 170},  // aspect 10 limited to 1 / 0.225, area kept
      {&host, 1024, 768, 1024, 768},
      {&host, 100, 100, 171, 128},
      {&host, 800, 800, 924, 693},
  };
  for (const Case& c : cases) {
    int w = 0, h = 0;
    ChooseValidSize(*c.settings, c.w, c.h, w, h);
    EXPECT_EQ(w, c.want_w) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.want_h) << c.w << "x" << c.h;
  }
}

TEST(FramePacing, TargetAddsSwapAndRefreshInterval) {
  EXPECT_EQ(FramePacingTarget(1000, 3, 60), 1000 + 3 + 16);
  EXPECT_EQ(FramePacingTarget(1000, 3, 0), 1003);  // unknown refresh rate adds nothing
}

// Seconds since this process started, from the kernel's own books.
double ProcessAgeSeconds() {
  double uptime = 0;
  std::ifstream("/proc/uptime") >> uptime;
  std::ifstream stat_file("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
  // Field 22 is the start time in clock ticks after boot; the command name (field 2) may hold
  // spaces, so the count starts after its closing parenthesis.
  std::istringstream rest(stat.substr(stat.rfind(')') + 2));
  std::string field;
  for (int i = 3; i < 22; ++i) rest >> field;
  long long start_ticks = 0;
  rest >> start_ticks;
  return uptime - (double)start_ticks / sysconf(_SC_CLK_TCK);
}

TEST(Clock, CountsFromTheProcessStartNotFromBoot) {
  // Measured from boot, the millisecond clock would wrap after 24.9 days of machine uptime and
  // frame pacing would then wait for a time that never comes.
  double age = ProcessAgeSeconds();
  int64_t micro = RawClockMicro();
  int ms = RawClockMs();
  EXPECT_GE(micro, 0);
  EXPECT_LE(micro / 1e6, age + 0.5) << "process age " << age << " s";
  EXPECT_GE(ms, 0);
  EXPECT_LE(ms, RawClockMicro() / 1000);
  EXPECT_GE(ms + 1000, micro / 1000);
}

TEST(FpsHistory, NeedsTwoSamplesFiftyMillisecondsApart) {
  System::FpsHistory h;
  h.Sample(1000, 10);
  EXPECT_EQ(h.fps, 0);
  h.Sample(1040, 12);  // too soon: no sample
  EXPECT_EQ(h.fps, 0);
  EXPECT_EQ(h.index, 1);
  h.Sample(1100, 16);
  EXPECT_FLOAT_EQ(h.fps, 60);
}

TEST(FpsHistory, RingCoversLastNineteenIntervals) {
  System::FpsHistory h;
  for (int i = 0; i < 20; ++i) h.Sample(i * 100, i * 10);  // 100 fps
  EXPECT_TRUE(h.full);
  h.Sample(2000, 200 + 60);  // the newest interval ran at 600 fps
  // Oldest kept sample is (100 ms, 10 frames): (260 - 10) frames over 1.9 s.
  EXPECT_NEAR(h.fps, 250 * 1000.0 / 1900, 1e-3);
}

// The crash road formats with SafeFormat; every format it is given must read as printf reads it.
TEST(SafeFormat, AgreesWithPrintfOnTheLogsFormats) {
  char safe[256], libc[256];
#define SAME(...)                                             \
  do {                                                        \
    int n = SafeFormat(safe, sizeof(safe), __VA_ARGS__);      \
    snprintf(libc, sizeof(libc), __VA_ARGS__);                \
    EXPECT_STREQ(safe, libc);                                 \
    EXPECT_EQ(n, (int)strlen(libc));                          \
  } while (0)
  SAME("[%3df %7.3fs %10s:%4d] %s\n", 5, 1.25, "core.cpp", 42, "Crash");
  SAME("[%3df %7.3fs %10s:%4d] %s\n", 12345, 12345.678, "averyveryverylongname.cpp", 12345, "x");
  SAME("%7.3f|%.0f|%f|%.2f|%08.3f", 0.0005, 2.4, -3.75, 0.999, 1.5);
  SAME("Error at %s:%d - %s\n", "quarn/os.cpp", -7, "0");
  SAME("  %08lx|%lx|%x|%X|%u|%lu", 0x401a2bUL, 0x7ffd12345678UL, 255u, 0xBEEFu, 4000000000u, 18446744073709551615UL);
  SAME("%lld|%ld|%d|%zu|%i", -9223372036854775807LL - 1, -5L, -2147483647 - 1, (size_t)77, 3);
  SAME("%-6s|%6s|%.2s|%.*s|%c|%%|%5d|%-5d|", "ab", "cd", "xyz", 3, "abcdef", 'q', 42, 42);
  SAME("%s", "");
#undef SAME
}

TEST(SafeFormat, CutsToTheBufferAndTerminates) {
  char out[8];
  memset(out, 'z', sizeof(out));
  int n = SafeFormat(out, sizeof(out), "%s-%d", "abcdef", 12345);
  EXPECT_EQ(n, 7);
  EXPECT_STREQ(out, "abcdef-");
  char none[1] = {'z'};
  EXPECT_EQ(SafeFormat(none, sizeof(none), "%d", 5), 0);
  EXPECT_EQ(none[0], 0);
}

// A runaway message (thousands of file names in one line, a script printing a huge string) is
// cut to 4 KB with a marker saying how much was left out; the cut never splits a UTF-8
// character. Shorter messages pass whole.
TEST(Log, LongMessagesAreCutWithAMarker) {
  const std::string e_acute = "\xC3\xA9", euro = "\xE2\x82\xAC";
  struct Case {
    std::string message;
    std::string kept;  // what the line holds before any marker
    size_t dropped;    // 0: no marker
  };
  const Case cases[] = {
      {std::string(4096, 'a'), std::string(4096, 'a'), 0},
      {std::string(4097, 'b'), std::string(4096, 'b'), 1},
      {std::string(111315, 'c'), std::string(4096, 'c'), 111315 - 4096},
      // A two-byte character across the cut goes whole to the dropped part.
      {std::string(4095, 'd') + e_acute + "tail", std::string(4095, 'd'), 2 + 4},
      {std::string(4094, 'e') + euro + "z", std::string(4094, 'e'), 3 + 1},
      {std::string(4093, 'f') + euro + "z", std::string(4093, 'f') + euro, 1},
  };
  for (const Case& c : cases) {
    gLines.clear();
    LogWrite("Brix/Probe.cpp", 12, "%s", c.message.c_str());
    ASSERT_EQ(gLines.size(), 1u);
    std::string expected = "[Probe.cpp:12] " + c.kept;
    if (c.dropped) expected += " [... " + std::to_string(c.dropped) + " more bytes]";
    EXPECT_EQ(gLines[0], expected + "\n") << c.message.size();
  }
}
