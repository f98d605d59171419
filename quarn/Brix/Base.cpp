#include "Brix/Base.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "Brix/BrixWindow.h"
#include "Brix/Input.h"
#include "Brix/OsSdl.h"
#include "Brix/Sound.h"
#include "Brix/BrixFrameWidgets.h"
#include "Brix/Font.h"

// ----- Log configuration -----
namespace {
std::string gLogFileName;
bool gEcho = true;
LogListener gListener;
LogFormatter gFormatter;          // empty = default formatter
FatalErrorHook gFatalHook;        // empty = default hook
time_t gProgramStartTime = time(nullptr);
System* gSystem = nullptr;

std::string DefaultFormatter(const char* file, int line, const std::string& message) {
  std::vector<char> out(message.size() + strlen(file) + 64);
  snprintf(out.data(), out.size(), "[%s:%d] %s\n", file, line, message.c_str());
  return out.data();
}

std::string FrameTimeFormatter(const char* file, int line, const std::string& message) {
  std::vector<char> out(message.size() + strlen(file) + 96);
  if (gSystem) {
    snprintf(out.data(), out.size(), "[%3df %7.3fs %10s:%4d] %s\n", gSystem->GetFrameCount(),
             (double)(float)(gSystem->GetTime() / 1000.0f), file, line, message.c_str());
  } else {
    snprintf(out.data(), out.size(), "[(sys uninit)  %10s:%4d] %s\n", file, line, message.c_str());
  }
  return out.data();
}

void MessageBoxHook(const std::string& message) { System::MessageBox("Fatal Error", message); }

const char* BaseName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  return base;
}
}  // namespace

bool gLoggingStarted = false;
FILE* gLogFile = nullptr;

bool IsLoggingStarted() { return gLoggingStarted; }

void LogToFile(const std::string& file_name, bool echo) {
  ASSERT(gLoggingStarted == false);
  gLogFileName = file_name;
  gEcho = echo;
}

void LogToFunction(const LogListener& listener, bool echo) {
  ASSERT(gLoggingStarted == false);
  gListener = listener;
  gEcho = echo;
}

void SetLogFormatter(const LogFormatter& formatter, bool only_if_default) {
  if (only_if_default && gFormatter) return;
  gFormatter = formatter;
}

void SetFatalErrorHandler(const FatalErrorHook& hook, bool only_if_default) {
  if (only_if_default && gFatalHook) return;
  gFatalHook = hook;
}

void LogWrite(const char* file, int line, const char* format, ...) {
  if (!gLoggingStarted) {
    if (!gLogFileName.empty()) {
      gLogFile = fopen(gLogFileName.c_str(), "wt");
      ASSERT(gLogFile != 0);
    }
    std::string start = std::string("Program started at: ") + ctime(&gProgramStartTime);
    if (gLogFile) fputs(start.c_str(), gLogFile);
    if (gEcho) fputs(start.c_str(), stderr);
  }
  gLoggingStarted = true;

  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int n = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string message;
  if (n > 0) {
    std::vector<char> text(n + 1);
    vsnprintf(text.data(), text.size(), format, args);
    message.assign(text.data(), n);
  }
  va_end(args);

  const char* base = BaseName(file);
  std::string finished = gFormatter ? gFormatter(base, line, message) : DefaultFormatter(base, line, message);
  if (gLogFile) {
    fputs(finished.c_str(), gLogFile);
    fflush(gLogFile);
  }
  if (gEcho) fputs(finished.c_str(), stderr);
  if (gListener) gListener(finished);
}

void FatalError(const std::string& message) {
  if (gFatalHook) gFatalHook(message);
  else puts(message.c_str());
  exit(-1);
}

void AssertFailed(int line, const char* file, const char* condition) {
  std::vector<char> text(strlen(file) + strlen(condition) + 64);
  snprintf(text.data(), text.size(), "Assertion failed on line #%d of file %s:\n\n%s.", line, file, condition);
  FatalError(text.data());
}

// ----- Clock -----
int RawClockMs() { return (int)(OsClockMicro() / 1000); }
int64_t RawClockMicro() { return OsClockMicro(); }

int FramePacingTarget(int last_frame_time, int last_swap_duration, int refresh_rate) {
  return last_frame_time + last_swap_duration + (refresh_rate > 0 ? 1000 / refresh_rate : 0);
}

// ----- System -----
System* system() { return gSystem; }
BrixWindow* window() { return gSystem ? gSystem->window() : nullptr; }
SoundSystem* sound_system() { return gSystem ? gSystem->sound_system() : nullptr; }
Input* input() { return gSystem ? gSystem->window()->input() : nullptr; }

System::System() {
  window_ = new BrixWindow();
  sound_system_ = new SoundSystem();
  start_time_ = RawClockMs();
  last_frame_time_ = start_time_;
  start_time_micro_ = RawClockMicro();
}

System::~System() {
  if (sound_system_) {
    sound_system_->Release();
    delete sound_system_;
    sound_system_ = nullptr;
  }
  delete window_;
  window_ = nullptr;
  ReleaseFontLibrary();
  FreeDefaultGuiStyle();
}

void System::Init() {
  ASSERT(gSystem == nullptr);
  OsInitClock();
  gSystem = new System();
  atexit(&System::Shutdown);
  AllocateBasicDerivedKeys();
  InitDefaultGuiStyle(nullptr);
  SetLogFormatter(&FrameTimeFormatter, true);
  SetFatalErrorHandler(&MessageBoxHook, true);
}

void System::Shutdown() {
  System* s = gSystem;
  if (!s) return;
  delete s;
  gSystem = nullptr;
}

int System::GetTime() const { return RawClockMs() - start_time_; }
int64_t System::GetTimeMicro() const { return RawClockMicro() - start_time_micro_; }
void System::Sleep(int ms) { OsSleep(ms); }
void System::MessageBox(const std::string& title, const std::string& text) { OsMessageBox(title, text); }
int System::GetRefreshRate() const { return OsGetRefreshRate(); }

void System::FpsHistory::Sample(int now, int frame_count) {
  if ((index != 0 || full) && times[(index + 19) % 20] + 50 > now) return;
  times[index] = now;
  frames[index] = frame_count;
  int oldest = full ? (index + 1) % 20 : 0;
  if (oldest != index) fps = (frames[index] - frames[oldest]) * 1000.0f / (times[index] - times[oldest]);
  index = (index + 1) % 20;
  if (index == 0) full = true;
}

int System::Think() {
  BrixWindow* w = window_;
  if (refresh_countdown_ <= 0 && w->IsVSyncWanted()) {
    refresh_rate_ = GetRefreshRate();
    refresh_countdown_ = 1000;
  }
  int now = RawClockMs();
  if (w->IsVSyncWanted()) {
    int target = FramePacingTarget(last_frame_time_, last_swap_duration_, refresh_rate_);
    while (now < target) {
      Sleep(target - now);
      now = RawClockMs();
    }
  }
  int dt = now - last_frame_time_;
  last_frame_time_ = now;
  refresh_countdown_ -= dt;
  history_.Sample(now, frame_count_);
  fps_ = history_.fps;
  w->PumpMessages();
  sound_system_->Update();
  last_swap_duration_ = w->Think(dt);
  frame_count_++;
  return dt;
}
