#include "Brix/Base.h"

#include <cerrno>
#include <climits>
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

// The layouts of a log line, held once for the ordinary road (which formats with printf) and
// the emergency road (SafeFormat): `format` gets a printf format and its arguments.
template <typename Format>
auto LayoutLogLine(const Format& format, bool frame_time, const char* file, int line, const char* message) {
  if (!frame_time) return format("[%s:%d] %s\n", file, line, message);
  if (gSystem)
    return format("[%3df %7.3fs %10s:%4d] %s\n", gSystem->GetFrameCount(), (double)(float)(gSystem->GetTime() / 1000.0f),
                  file, line, message);
  return format("[(sys uninit)  %10s:%4d] %s\n", file, line, message);
}

const auto kStringFormat = [](const char* format, auto... args) { return StringFormat(format, args...); };

std::string DefaultFormatter(const char* file, int line, const std::string& message) {
  return LayoutLogLine(kStringFormat, false, file, line, message.c_str());
}

std::string FrameTimeFormatter(const char* file, int line, const std::string& message) {
  return LayoutLogLine(kStringFormat, true, file, line, message.c_str());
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

// ----- Formatting -----
size_t VFormatInto(std::vector<char>* buffer, const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int n = vsnprintf(buffer->data(), buffer->size(), format, copy);
  va_end(copy);
  if (n < 0) {
    if (!buffer->empty()) (*buffer)[0] = 0;
    return 0;
  }
  if ((size_t)n >= buffer->size()) {
    buffer->resize((size_t)n + 2);
    vsnprintf(buffer->data(), buffer->size(), format, args);
  }
  return (size_t)n;
}

std::string StringVFormat(const char* format, va_list args) {
  std::vector<char> text;
  const size_t n = VFormatInto(&text, format, args);
  return std::string(text.data() ? text.data() : "", n);
}

std::string StringFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = StringVFormat(format, args);
  va_end(args);
  return text;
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

namespace {
// What one conversion asks for: "%-08.3lx" is left, zero, width 8, precision 3, one 'l', 'x'.
struct Conversion {
  bool left = false, zero = false;
  int width = 0;
  int precision = -1;  // none given
  int longs = 0;       // how many 'l'
  bool size_type = false;
  char conversion = 0;
};

// A run of decimal digits, or '*' for the next int argument.
int ReadCount(const char** f, va_list* args) {
  if (**f == '*') {
    ++*f;
    return va_arg(*args, int);
  }
  int n = 0;
  while (**f >= '0' && **f <= '9') n = n * 10 + (*(*f)++ - '0');
  return n;
}

// Reads flags, width, precision and length modifiers from just after a '%'; returns where the
// conversion character stands (also stored in conv->conversion).
const char* ReadConversion(const char* f, va_list* args, Conversion* conv) {
  for (;; ++f) {
    if (*f == '-') conv->left = true;
    else if (*f == '0') conv->zero = true;
    else break;
  }
  conv->width = ReadCount(&f, args);
  if (*f == '.') {
    ++f;
    conv->precision = ReadCount(&f, args);
  }
  for (;; ++f) {
    if (*f == 'l') ++conv->longs;
    else if (*f == 'z') conv->size_type = true;
    else if (*f != 'h') break;
  }
  conv->conversion = *f;
  return f;
}

void PutSigned(SafeOut* o, const Conversion& conv, va_list* args) {
  const long long v = conv.longs >= 2                      ? va_arg(*args, long long)
                      : conv.longs == 1 || conv.size_type ? va_arg(*args, long)
                                                           : va_arg(*args, int);
  const unsigned long long magnitude = v < 0 ? 0ull - (unsigned long long)v : (unsigned long long)v;
  char buf[32];
  char* end = buf + sizeof(buf);
  char* p = Digits(magnitude, 10, false, end);
  PutField(o, v < 0 ? "-" : "", p, end - p, conv.width, conv.left, conv.zero);
}

void PutUnsigned(SafeOut* o, const Conversion& conv, va_list* args) {
  const unsigned long long v = conv.longs >= 2                      ? va_arg(*args, unsigned long long)
                               : conv.longs == 1 || conv.size_type ? va_arg(*args, unsigned long)
                                                                   : va_arg(*args, unsigned);
  char buf[32];
  char* end = buf + sizeof(buf);
  char* p = Digits(v, conv.conversion == 'u' ? 10 : 16, conv.conversion == 'X', end);
  PutField(o, "", p, end - p, conv.width, conv.left, conv.zero);
}

void PutPointer(SafeOut* o, const Conversion& conv, const void* pointer) {
  char buf[32];
  char* end = buf + sizeof(buf);
  char* p = Digits((unsigned long long)(uintptr_t)pointer, 16, false, end);
  *--p = 'x';
  *--p = '0';
  PutField(o, "", p, end - p, conv.width, conv.left, false);
}

void PutString(SafeOut* o, const Conversion& conv, const char* text) {
  if (!text) text = "(null)";
  size_t length = 0;
  while (text[length] && (conv.precision < 0 || length < (size_t)conv.precision)) ++length;
  PutField(o, "", text, length, conv.width, conv.left, false);
}

// Fixed-point with at most 9 decimals (6 when none are asked for); values beyond the range of
// a 64-bit whole part print as "inf".
void PutFloat(SafeOut* o, const Conversion& conv, double v) {
  const int precision = conv.precision < 0 ? 6 : conv.precision > 9 ? 9 : conv.precision;
  const char* sign = v < 0 ? "-" : "";
  if (v < 0) v = -v;
  if (!(v == v)) return PutField(o, "", "nan", 3, conv.width, conv.left, false);
  if (v >= 1.8e19) return PutField(o, sign, "inf", 3, conv.width, conv.left, false);
  unsigned long long scale = 1;
  for (int i = 0; i < precision; ++i) scale *= 10;
  unsigned long long whole = (unsigned long long)v;
  unsigned long long fraction = (unsigned long long)((v - (double)whole) * (double)scale + 0.5);
  if (fraction >= scale) {
    ++whole;
    fraction -= scale;
  }
  char buf[48];
  char* end = buf + sizeof(buf);
  char* p = end;
  if (precision > 0) {
    for (int i = 0; i < precision; ++i) {
      *--p = (char)('0' + fraction % 10);
      fraction /= 10;
    }
    *--p = '.';
  }
  p = Digits(whole, 10, false, p);
  PutField(o, sign, p, end - p, conv.width, conv.left, conv.zero);
}

// One conversion with its arguments; false for a conversion it does not know (nothing taken).
bool PutConversion(SafeOut* o, const Conversion& conv, va_list* args) {
  switch (conv.conversion) {
    case 'd':
    case 'i': PutSigned(o, conv, args); return true;
    case 'u':
    case 'x':
    case 'X': PutUnsigned(o, conv, args); return true;
    case 'p': PutPointer(o, conv, va_arg(*args, void*)); return true;
    case 'c': {
      const char c = (char)va_arg(*args, int);
      PutField(o, "", &c, 1, conv.width, conv.left, false);
      return true;
    }
    case 's': PutString(o, conv, va_arg(*args, const char*)); return true;
    case 'f': PutFloat(o, conv, va_arg(*args, double)); return true;
    case '%': o->Put('%'); return true;
    default: return false;
  }
}
}  // namespace

int SafeVFormat(char* out, size_t size, const char* format, va_list args) {
  SafeOut o{out, size, 0};
  // A copy that the steps below can take arguments from by pointer.
  va_list rest;
  va_copy(rest, args);
  for (const char* f = format; *f; ++f) {
    if (*f != '%') {
      o.Put(*f);
      continue;
    }
    Conversion conv;
    f = ReadConversion(f + 1, &rest, &conv);
    if (PutConversion(&o, conv, &rest)) continue;
    // An unknown conversion is copied as it stands; a format that ends after '%' ends there.
    o.Put('%');
    if (*f) o.Put(*f);
    else --f;
  }
  va_end(rest);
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
    OsWaitForever();
  }
  static char message[8192];
  static char finished[8192 + 256];
  SafeVFormat(message, sizeof(message), format, args);
  const auto safe_format = [](const char* format, auto... args) {
    return SafeFormat(finished, sizeof(finished), format, args...);
  };
  // The formatter itself may allocate: a set one is taken for the System's, which is what the
  // host sets.
  const int n = LayoutLogLine(safe_format, (bool)gFormatter, BaseName(file), line, message);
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
      // Through the platform layer, so that a UTF-8 name reaches the system as it is.
      const int fd = OsCreateFileFd(gLogFileName.c_str(), false);
      gLogFile = fd >= 0 ? fdopen(fd, "w") : nullptr;
      ASSERT(gLogFile != 0);
    }
    std::string start = std::string("Program started at: ") + ctime(&gProgramStartTime);
    if (gLogFile) fputs(start.c_str(), gLogFile);
    if (gEcho) fputs(start.c_str(), stderr);
  }
  gLoggingStarted = true;

  va_list args;
  va_start(args, format);
  std::string message = StringVFormat(format, args);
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
  FatalError(StringFormat("Assertion failed on line #%d of file %s:\n\n%s.", line, file, condition));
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

const FileSizeLimit kPictureFileLimit = {256 << 20, "picture"};
const FileSizeLimit kFontFileLimit = {64 << 20, "font"};
const FileSizeLimit kScriptFileLimit = {64 << 20, "script"};
const FileSizeLimit kSoundFileLimit = {256 << 20, "sound"};
const FileSizeLimit kAnyFileLimit = {INT_MAX, "file"};

bool FileSizeWithin(const std::string& path, int64_t size, const FileSizeLimit& limit) {
  if (size <= limit.bytes) return true;
  if (limit.bytes % (1 << 20) == 0)
    LOG("%s not read: its %lld bytes pass the limit of %lld MB for a %s", path.c_str(), (long long)size,
        (long long)(limit.bytes >> 20), limit.kind);
  else
    LOG("%s not read: its %lld bytes pass the limit of %lld bytes for a %s", path.c_str(), (long long)size,
        (long long)limit.bytes, limit.kind);
  errno = EFBIG;
  return false;
}
