#include "debug.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Brix/OsSdl.h"
#include "debug_911_on.h"
#include "os.h"

void* gFaultContext = nullptr;
int gCrashRoadSeconds = 10;

namespace {
std::vector<StackPrinter*>& dbgstack() {
  static std::vector<StackPrinter*>* s = new std::vector<StackPrinter*>();
  return *s;
}
// Set on the first entry into HandleCrash; a second entry on the same thread means the crash
// road itself failed.
std::atomic<bool> gCrashing{false};
pthread_t gCrashingThread;

// The road's own log lines. They cannot join RecentLogLines, which allocates.
char gCrashLines[256 * 1024];
size_t gCrashLinesUsed = 0;

// What the host's log listener does, without allocating: the line goes to the debugger output
// (standard error) and into the store the dump reads.
void RememberCrashLine(const char* line, size_t length) {
  WriteFully(2, line, length);
  size_t room = sizeof(gCrashLines) - gCrashLinesUsed;
  if (length > room) length = room;
  memcpy(gCrashLines + gCrashLinesUsed, line, length);
  gCrashLinesUsed += length;
}


}  // namespace

StackPrinter::StackPrinter() { dbgstack().push_back(this); }

StackPrinter::~StackPrinter() {
  std::vector<StackPrinter*>& stack = dbgstack();
  if (stack.empty() || stack.back() != this) {
    // An entry in the middle of its destruction can no longer print itself: take it out
    // before the crash road prints the stack.
    stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
    CheckFailed(VEX_SOURCE_FILE, __LINE__, "dbgstack.back() == this");
  }
  stack.pop_back();
}

void StackString::Print() const { LOG("  %s", text_.c_str()); }

std::deque<std::string>& RecentLogLines() {
  static std::deque<std::string> lines;
  return lines;
}

void RememberLogLine(const std::string& line) {
  std::deque<std::string>& lines = RecentLogLines();
  lines.push_back(line);
  if (lines.size() > 10000) lines.pop_front();
}

// Both stores exist before anything can fail: first use inside a fault handler would allocate.
const bool gStoresReady = (dbgstack(), RecentLogLines(), true);

void EnterCrashLogging() { LogEnterEmergencyMode(&RememberCrashLine); }

const char* CrashLogLines(size_t* length) {
  *length = gCrashLinesUsed;
  return gCrashLines;
}

void PrintDebugStack() {
  std::vector<StackPrinter*>& s = dbgstack();
  for (size_t i = s.size(); i-- > 0;) {
    LOG("Stack entry:\n");
    s[i]->Print();
  }
  LOG("End of stack\n");
  PrintNativeStackTrace();
}

void CheckFailed(const char* file, int line, const char* condition) {
  LogWrite(file, line, "Error at %s:%d - %s\n", file, line, condition);
  HandleCrash(file, line);
}

// Everything from here to the end of the process may run inside a signal handler, possibly
// interrupting the allocator or stdio with their locks held: it allocates nothing, takes no
// lock and writes with write(2).
void HandleCrash(const char* file, int line) {
  if (gCrashing.exchange(true)) {
    if (!pthread_equal(pthread_self(), gCrashingThread)) {
      // Another thread is already on the road; it ends the process.
      OsWaitForever();
    }
    EnterCrashLogging();
    LOG("Error in crash handling somewhere, terminating extremely abruptly");
    _exit(1);
  }
  gCrashingThread = pthread_self();
  EnterCrashLogging();
  StartCrashWatchdog(gCrashRoadSeconds);
  PrintDebugStack();
  ReportCrash(file, line);
  _exit(1);
}
