#include "debug.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "debug_911_on.h"
#include "os.h"

void* gFaultContext = nullptr;

namespace {
std::vector<StackPrinter*>& dbgstack() {
  static std::vector<StackPrinter*>* s = new std::vector<StackPrinter*>();
  return *s;
}
// Set on the first entry into HandleCrash; a second entry means the crash road itself failed.
volatile bool gCrashing = false;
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

void HandleCrash(const char* file, int line) {
  if (gCrashing) {
    LOG("Error in crash handling somewhere, terminating extremely abruptly");
  } else {
    gCrashing = true;
    PrintDebugStack();
    ReportCrash(file, line);
  }
  fflush(stdout);
  fflush(stderr);
  _exit(1);
}
