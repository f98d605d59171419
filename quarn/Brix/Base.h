// Base of the game library: the process log, the library's fatal road (ASSERT), the clock and
// formatting without allocation. It also declares the System singleton and its accessors, so
// that every layer can reach the one window and the frame clock; the System's set-up and frame
// step (which build and drive the window, the sound system, fonts and the GUI style) are the
// top of the library, in System.cpp. Base itself includes nothing above the OS layer.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class BrixWindow;
class Input;
class SoundSystem;

// ----- Logging -----
typedef std::function<void(const std::string& line)> LogListener;
typedef std::function<std::string(const char* file, int line, const std::string& message)> LogFormatter;
typedef std::function<void(const std::string& message)> FatalErrorHook;

void LogToFile(const std::string& file_name, bool echo);
void LogToFunction(const LogListener& listener, bool echo);
void SetLogFormatter(const LogFormatter& formatter, bool only_if_default);
void SetFatalErrorHandler(const FatalErrorHook& hook, bool only_if_default);
void LogWrite(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
// A message longer than this many bytes is cut (at a UTF-8 character boundary) and ends in
// " [... N more bytes]": one runaway line must not flood the log and the ring of recent lines.
const size_t kMaxLogMessageBytes = 4096;
[[noreturn]] void FatalError(const std::string& message);
bool IsLoggingStarted();

// ----- Formatting -----
// printf into `buffer` from its start; the buffer grows to fit the text (never shrinks) and
// holds it terminated. Returns the text's length (0 for a format printf refuses).
size_t VFormatInto(std::vector<char>* buffer, const char* format, va_list args);
std::string StringVFormat(const char* format, va_list args);
std::string StringFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// printf-style formatting into a fixed buffer that never allocates, locks or touches the
// locale, so that code running inside a fault handler can still format text. Knows the
// flags '-' and '0', widths, precisions, the length modifiers h, l, ll, z and the
// conversions d i u x X p s c f %. The output is always terminated (when size > 0) and cut to
// fit; returns the number of characters written.
int SafeVFormat(char* out, size_t size, const char* format, va_list args);
int SafeFormat(char* out, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Switches the log to its emergency form for the rest of the process: lines are formatted with
// SafeVFormat into a static buffer and written with write(2); the listener and the formatter
// (which may allocate) are no longer called, and each finished line goes to `sink` instead
// (besides the log file and, with echo on, standard error).
// Only the calling thread may log from then on: other threads that try are parked for good,
// since the process is about to end. Safe to call from a signal handler; later calls only
// change the sink.
typedef void (*EmergencyLogSink)(const char* line, size_t length);
// write(2) until all of text is written; false when a write fails. Async-signal-safe.
bool WriteFully(int fd, const char* text, size_t length);
void LogEnterEmergencyMode(EmergencyLogSink sink);

// Source paths are reported relative to the source root ("Brix/Input", "quarn/core").
#ifndef VEX_SOURCE_FILE
#define VEX_SOURCE_FILE __FILE__
#endif

#define LOG(...) LogWrite(VEX_SOURCE_FILE, __LINE__, __VA_ARGS__)

[[noreturn]] void AssertFailed(int line, const char* file, const char* condition);
#define ASSERT(cond) \
  do { if (!(cond)) AssertFailed(__LINE__, VEX_SOURCE_FILE, #cond); } while (0)

// ----- System -----
// Declared here, built at the top (System.cpp): Init, Shutdown, Think and the constructor and
// destructor live there; the clock and frame-rate members here.
class System {
 public:
  static void Init();
  static void Shutdown();  // destroys the singleton (the host calls it at shutdown)
  System(const System&) = delete;
  System& operator=(const System&) = delete;

  int Think();
  int GetTime() const;
  int64_t GetTimeMicro() const;
  int GetFrameCount() const { return frame_count_; }
  float GetFps() const { return fps_; }
  static void Sleep(int ms);
  static void MessageBox(const std::string& title, const std::string& text);
  int GetRefreshRate() const;

  BrixWindow* window() const { return window_; }
  SoundSystem* sound_system() const { return sound_system_; }

  // Frame-rate sampling over a ring of 20 samples, at most one per 50 ms (exposed for tests).
  struct FpsHistory {
    int frames[20] = {0};
    int times[20] = {0};
    int index = 0;
    bool full = false;
    float fps = 0;
    void Sample(int now, int frame_count);
  };

 private:
  System();
  ~System();

  BrixWindow* window_ = nullptr;
  SoundSystem* sound_system_ = nullptr;
  int frame_count_ = 0;
  int refresh_countdown_ = 0;
  int refresh_rate_ = 0;
  int last_swap_duration_ = 0;
  int start_time_ = 0;
  int last_frame_time_ = 0;
  int64_t start_time_micro_ = 0;
  float fps_ = 0;
  FpsHistory history_;
};

System* system();
BrixWindow* window();
Input* input();
SoundSystem* sound_system();
// The singleton, set by System::Init and cleared by System::Shutdown; everyone else asks
// system(). The frame-time log form reads it too.
extern System* gSystem;
// Installs (unless another formatter is) the log form of a running System:
// "[%3df %7.3fs %10s:%4d] %s\n" while one exists, "[(sys uninit)  %10s:%4d] %s\n" after.
void InstallFrameTimeLogFormat();

// Raw monotonic clocks (milliseconds and microseconds since the process started).
int RawClockMs();
int64_t RawClockMicro();
// Frame pacing target of System::Think, exposed for tests.
int FramePacingTarget(int last_frame_time, int last_swap_duration, int refresh_rate);

// The most bytes readers take from one file of a kind: far beyond what a game's files hold, so
// that a huge or runaway file is refused before anything is read, and within what an int counts.
struct FileSizeLimit {
  int64_t bytes;
  const char* kind;  // what the file was to be, for the log line: "picture"
};
extern const FileSizeLimit kPictureFileLimit;  // 256 MB
extern const FileSizeLimit kFontFileLimit;     // 64 MB
extern const FileSizeLimit kScriptFileLimit;   // 64 MB, scripts and settings
extern const FileSizeLimit kSoundFileLimit;    // 256 MB
extern const FileSizeLimit kAnyFileLimit;      // what a stream can count
// Whether a file of `size` bytes at path is within the limit; when not, one log line names the
// file, its size and the limit, and errno is EFBIG.
bool FileSizeWithin(const std::string& path, int64_t size, const FileSizeLimit& limit);
