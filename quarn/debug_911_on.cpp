#include "debug_911_on.h"

#include <unistd.h>

#include <cstring>

#include "args.h"
#include "debug.h"
#include "os.h"
#include "record.h"

namespace {
bool gReport = true;
int gReportSource = 0;
const OptionDeclaration gReportOption("report", &gReport, &gReportSource, true, "Attempt to report errors");

// Collects the dump's bytes and hands them to write(2) in large pieces.
class DumpWriter {
 public:
  explicit DumpWriter(int fd) : fd_(fd) {}
  // Writes one log line with its trailing newlines replaced by exactly one.
  void Line(const char* text, size_t length) {
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
    Put(text, length);
    Put("\n", 1);
  }
  bool Finish() {
    Flush();
    return ok_;
  }

 private:
  void Put(const char* text, size_t length) {
    while (length > 0) {
      if (used_ == sizeof(buffer_)) Flush();
      size_t n = std::min(length, sizeof(buffer_) - used_);
      memcpy(buffer_ + used_, text, n);
      used_ += n;
      text += n;
      length -= n;
    }
  }
  void Flush() {
    if (!WriteFully(fd_, buffer_, used_)) ok_ = false;
    used_ = 0;
  }
  int fd_;
  bool ok_ = true;
  size_t used_ = 0;
  static char buffer_[64 * 1024];
};
char DumpWriter::buffer_[64 * 1024];
}  // namespace

bool WriteDebugDumpTo(char* path, size_t size) {
  int fd = MakeTempFile(path, size);
  if (fd < 0) return false;
  DumpWriter out(fd);
  for (const std::string& line : RecentLogLines()) out.Line(line.data(), line.size());
  // Then the lines the crash road has logged so far (the check line, the stacks).
  size_t length = 0;
  const char* crash = CrashLogLines(&length);
  while (length > 0) {
    const char* nl = static_cast<const char*>(memchr(crash, '\n', length));
    size_t n = nl ? (size_t)(nl - crash) + 1 : length;
    out.Line(crash, n);
    crash += n;
    length -= n;
  }
  bool ok = out.Finish();
  if (close(fd) != 0) ok = false;
  return ok;
}

std::string WriteDebugDump() {
  char path[4096];
  return WriteDebugDumpTo(path, sizeof(path)) ? std::string(path) : std::string();
}

void ReportCrash(const char* file, int line) {
  RecCrashFlushFile();
  if (!gReport) return;
  static char path[4096];
  if (!WriteDebugDumpTo(path, sizeof(path))) {
    LOG("Failed to write file, aborting with a vengeance\n");
    return;
  }
  LOG("Wrote debug dump to %s\n", path);
  // The last minute of play that led here, to replay beside the dump.
  const char* replay = RecWriteCrashReplay(path);
  if (replay) LOG("Wrote replay to %s\n", replay);
  static char line_text[16], size_text[24];
  SafeFormat(line_text, sizeof(line_text), "%d", line);
  SafeFormat(size_text, sizeof(size_text), "%d", GetExeSize());
  // The reporter's command line stays the six arguments reporters are written for; the replay,
  // when there is one, is found beside the dump by its name.
  const char* params[] = {"vex", path, "vex-1.0-cygwin", file, line_text, size_text};
  LaunchProcess("data/reporter", params, 6);
}
