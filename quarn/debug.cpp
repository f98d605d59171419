#include "debug.h"

#include <unistd.h>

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
  CHECK(!dbgstack().empty() && dbgstack().back() == this);
  dbgstack().pop_back();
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
