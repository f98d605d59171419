// The engine layer's fatal road: CHECK, the debug context stack and HandleCrash.
#pragma once

#include <deque>
#include <string>

#include "Brix/Base.h"

[[noreturn]] void HandleCrash(const char* file, int line);
[[noreturn]] void CheckFailed(const char* file, int line, const char* condition);

#define CHECK(cond) \
  do { if (!(cond)) CheckFailed(VEX_SOURCE_FILE, __LINE__, #cond); } while (0)

class StackPrinter {
 public:
  StackPrinter();
  virtual void Print() const = 0;
  virtual ~StackPrinter();
  StackPrinter(const StackPrinter&) = delete;
  StackPrinter& operator=(const StackPrinter&) = delete;
};

class StackString : public StackPrinter {
 public:
  explicit StackString(const std::string& text) : text_(text) {}
  void Print() const override;
 private:
  std::string text_;
};

void PrintDebugStack();
std::deque<std::string>& RecentLogLines();
// Appends a finished log line, keeping only the newest 10,000.
void RememberLogLine(const std::string& line);
// The processor context of the fault being handled (a ucontext_t*), or null.
extern void* gFaultContext;

// Puts the process on the crash road without allocating: the log switches to its emergency
// form and the lines logged from now on are kept for the dump beside RecentLogLines. The fault
// handler calls it before its check fails, so that a fault inside the allocator cannot stall
// the road. Idempotent.
void EnterCrashLogging();
// Lines logged since EnterCrashLogging, each ending in a newline (a fixed store: the newest
// lines are dropped once it is full).
const char* CrashLogLines(size_t* length);
// The crash road never takes longer than this: a watchdog ends the process with exit code 1
// when it has not finished (a reporter that hangs, a deadlock inside a broken process).
extern int gCrashRoadSeconds;
