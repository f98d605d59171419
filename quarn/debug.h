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
