#include "Brix/Base.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <pthread.h>
#include <unistd.h>

#include "Brix/OsSdl.h"

// ----- Log configuration -----
namespace {
std::string gLogFileName;
bool gEcho = true;
LogListener gListener;
LogFormatter gFormatter;          // empty = default formatter
FatalErrorHook gFatalHook;        // empty = default hook
time_t gProgramStartTime = time(nullptr);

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

void CutLongMessage(std::string* message) {
  if (message->size() <= kMaxLogMessageBytes) return;
  size_t keep = kMaxLogMessageBytes;
  // Back up to the start of a character, so that the cut leaves valid UTF-8 behind.
  for (int i = 0; i < 3 && keep > 0 && ((unsigned char)(*message)[keep] & 0xC0) == 0x80; ++i) --keep;
  const size_t dropped = message->size() - keep;
  message->resize(keep);
  *message += " [... " + std::to_string(dropped) + " more bytes]";
}

const char* BaseName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  return base;
}
}  // namespace

bool gLoggingStarted = false;
FILE* gLogFile = nullptr;
System* gSystem = nullptr;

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

// ----- Formatting without allocation -----
namespace {
struct SafeOut {
  char* out;
  size_t size;
  size_t used;
  void Put(char c) {
    if (used + 1 < size) out[used++] = c;
  }
  void Pad(int n, char c) {
    for (; n > 0; --n) Put(c);
  }
};

// Writes the digits of v in the given base into the end of buf; returns where they start.
char* Digits(unsigned long long v, unsigned base, bool upper, char* end) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char* p = end;
  do {
    *--p = set[v % base];
    v /= base;
  } while (v);
  return p;
}

// One converted field: optional sign, the body text, padding to the width.
void PutField(SafeOut* o, const char* sign, const char* body, size_t length, int width, bool left, bool zero) {
  int pad = width - (int)(strlen(sign) + length);
  if (!left && !zero) o->Pad(pad, ' ');
  for (const char* p = sign; *p; ++p) o->Put(*p);
  if (!left && zero) o->Pad(pad, '0');
  for (size_t i = 0; i < length; ++i) o->Put(body[i]);
  if (left) o->Pad(pad, ' ');
}
}  // namespace

int SafeVFormat(char* out, size_t size, const char* format, va_list args) {
  SafeOut o{out, size, 0};
  for (const char* f = format; *f; ++f) {
    if (*f != '%') {
      o.Put(*f);
      continue;
    }
    ++f;
    bool left = false, zero = false;
    for (;; ++f) {
      if (*f == '-') left = true;
      else if (*f == '0') zero = true;
      else break;
    }
    int width = 0;
    if (*f == '*') {
      width = va_arg(args, int);
      ++f;
    } else {
      while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
    }
    int precision = -1;
    if (*f == '.') {
      ++f;
      precision = 0;
      if (*f == '*') {
        precision = va_arg(args, int);
        ++f;
      } else {
        while (*f >= '0' && *f <= '9') precision = precision * 10 + (*f++ - '0');
      }
    }
    int longs = 0;
    bool size_type = false;
    for (;; ++f) {
      if (*f == 'l') ++longs;
      else if (*f == 'z') size_type = true;
      else if (*f != 'h') break;
    }
    char buf[80];
    char* end = buf + sizeof(buf);
    switch (*f) {
      case 'd':
      case 'i': {
        long long v = longs >= 2 ? va_arg(args, long long) : longs == 1 || size_type ? va_arg(args, long) : va_arg(args, int);
        unsigned long long magnitude = v < 0 ? 0ull - (unsigned long long)v : (unsigned long long)v;
        char* p = Digits(magnitude, 10, false, end);
        PutField(&o, v < 0 ? "-" : "", p, end - p, width, left, zero);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        unsigned long long v = longs >= 2 ? va_arg(args, unsigned long long)
                               : longs == 1 || size_type ? va_arg(args, unsigned long) : va_arg(args, unsigned);
        char* p = Digits(v, *f == 'u' ? 10 : 16, *f == 'X', end);
        PutField(&o, "", p, end - p, width, left, zero);
        break;
      }
      case 'p': {
        char* p = Digits((unsigned long long)(uintptr_t)va_arg(args, void*), 16, false, end);
        *--p = 'x';
        *--p = '0';
        PutField(&o, "", p, end - p, width, left, false);
        break;
      }
      case 'c':
        buf[0] = (char)va_arg(args, int);
        PutField(&o, "", buf, 1, width, left, false);
        break;
      case 's': {
        const char* text = va_arg(args, const char*);
        if (!text) text = "(null)";
        size_t length = 0;
        while (text[length] && (precision < 0 || length < (size_t)precision)) ++length;
        PutField(&o, "", text, length, width, left, false);
        break;
      }
      case 'f': {
        double v = va_arg(args, double);
        if (precision < 0) precision = 6;
        if (precision > 9) precision = 9;
        const char* sign = v < 0 ? "-" : "";
        if (v < 0) v = -v;
        if (!(v == v)) {
          PutField(&o, "", "nan", 3, width, left, false);
        } else if (v >= 1.8e19) {
          PutField(&o, sign, "inf", 3, width, left, false);
        } else {
          unsigned long long scale = 1;
          for (int i = 0; i < precision; ++i) scale *= 10;
          unsigned long long whole = (unsigned long long)v;
          unsigned long long fraction = (unsigned long long)((v - (double)whole) * (double)scale + 0.5);
          if (fraction >= scale) {
            ++whole;
            fraction -= scale;
          }
          char* p = end;
          if (precision > 0) {
            for (int i = 0; i < precision; ++i) {
              *--p = (char)('0' + fraction % 10);
              fraction /= 10;
            }
            *--p = '.';
          }
          p = Digits(whole, 10, false, p);
          PutField(&o, sign, p, end - p, width, left, zero);
        }
        break;
      }
      case '%':
        o.Put('%');
        break;
      default:  // an unknown conversion is copied as it stands
        o.Put('%');
        if (*f) o.Put(*f);
        else --f;
        break;
    }
  }
  if (size > 0) out[o.used] = 0;
  return (int)o.used;
}

int SafeFormat(char* out, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = SafeVFormat(out, size, format, args);
  va_end(args);
  return n;
}

// ----- Emergency log -----
bool WriteFully(int fd, const char* text, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, text, length);
    if (n <= 0) return false;
    text += n;
    length -= (size_t)n;
  }
  return true;
}

namespace {
EmergencyLogSink volatile gEmergencySink = nullptr;
pthread_t gEmergencyThread;


void EmergencyLogWrite(const char* file, int line, const char* format, va_list args) {
  if (!pthread_equal(pthread_self(), gEmergencyThread)) {
    // Another thread logs while the process is on its way down: park it, so that it cannot
    // mix its lines into the crash report or change the stores that the dump reads.
    for (;;) pause();
  }
  static char message[8192];
  static char finished[8192 + 256];
  SafeVFormat(message, sizeof(message), format, args);
  const char* base = BaseName(file);
  int n;
  if (!gFormatter) {
    n = SafeFormat(finished, sizeof(finished), "[%s:%d] %s\n", base, line, message);
  } else if (gSystem) {
    n = SafeFormat(finished, sizeof(finished), "[%3df %7.3fs %10s:%4d] %s\n", gSystem->GetFrameCount(),
                   (double)(float)(gSystem->GetTime() / 1000.0f), base, line, message);
  } else {
    n = SafeFormat(finished, sizeof(finished), "[(sys uninit)  %10s:%4d] %s\n", base, line, message);
  }
  if (gLogFile) WriteFully(fileno(gLogFile), finished, (size_t)n);
  if (gEcho) WriteFully(2, finished, (size_t)n);
  EmergencyLogSink sink = gEmergencySink;
  if (sink) sink(finished, (size_t)n);
}

void IgnoreLine(const char*, size_t) {}
}  // namespace

void LogEnterEmergencyMode(EmergencyLogSink sink) {
  if (!gEmergencySink) gEmergencyThread = pthread_self();
  gEmergencySink = sink ? sink : &IgnoreLine;
}

void LogWrite(const char* file, int line, const char* format, ...) {
  if (gEmergencySink) {
    va_list args;
    va_start(args, format);
    EmergencyLogWrite(file, line, format, args);
    va_end(args);
    return;
  }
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
  CutLongMessage(&message);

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

// ----- System: the clock half (System.cpp builds it and runs its frames) -----
System* system() { return gSystem; }
BrixWindow* window() { return gSystem ? gSystem->window() : nullptr; }
SoundSystem* sound_system() { return gSystem ? gSystem->sound_system() : nullptr; }
void InstallFrameTimeLogFormat() { SetLogFormatter(&FrameTimeFormatter, true); }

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
