// The engine layer's fatal road: check lines, the debug context stack and the log store.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include "args.h"
#include "debug.h"

namespace {
// Feeds a two-argument command line with --report=false to ParseOptions. The arrays are static so
// that argv still points at live storage after this returns.
void NoReport() {
  static char prog[] = "test", opt[] = "--report=false";
  static char* args[] = {prog, opt, nullptr};
  int argc = 2;
  char** argv = args;
  ParseOptions(&argc, &argv, "");
}

// Printing this stack entry during a crash fails a second check, which the test at 48 uses to
// reach the abrupt exit.
class FailingPrinter : public StackPrinter {
 public:
  void Print() const override { CHECK(1 == 2); }
};
}  // namespace

TEST(RecentLogLines, KeepsTheNewestTenThousand) {
  RecentLogLines().clear();
  for (int i = 1; i <= 10001; ++i) RememberLogLine("line " + std::to_string(i) + "\n");
  ASSERT_EQ(RecentLogLines().size(), 10000u);
  EXPECT_EQ(RecentLogLines().front(), "line 2\n");
  EXPECT_EQ(RecentLogLines().back(), "line 10001\n");
}

// Each StackString pushes one entry. The dump lists the innermost entry, B, before A, and then the
// process exits with code 1.
TEST(CheckDeathTest, FailedCheckLogsConditionAndStackThenExitsWithOne) {
  EXPECT_EXIT(
      {
        NoReport();
        StackString outer("A");
        StackString inner("B");
        int two = 2;
        CHECK(two == 3);
      },
      ::testing::ExitedWithCode(1),
      "Error at tests/unit/test_debug.cpp:[0-9]+ - two == 3\n(.|\n)*Stack entry:\n(.|\n)*  B\n(.|\n)*"
      "Stack entry:\n(.|\n)*  A\n(.|\n)*End of stack");
}

TEST(CheckDeathTest, FailureWhileCrashingEndsAbruptly) {
  EXPECT_EXIT(
      {
        NoReport();
        FailingPrinter p;
        CHECK(0);
      },
      ::testing::ExitedWithCode(1), "terminating extremely abruptly");
}

// Deleting a while b, built later, is still alive breaks the rule that only the newest entry may
// be destroyed.
TEST(CheckDeathTest, StackPrintersMustBeDestroyedInReverseOrder) {
  EXPECT_EXIT(
      {
        NoReport();
        StackString* a = new StackString("a");
        StackString b("b");
        delete a;
      },
      ::testing::ExitedWithCode(1), "dbgstack.back\\(\\) == this");
}

// Unlike CHECK, this assertion reaches the hook that was installed and exits with code 255.
TEST(AssertDeathTest, GameLibraryAssertionGoesThroughTheFatalHook) {
  EXPECT_EXIT(
      {
        SetFatalErrorHandler([](const std::string& m) { fprintf(stderr, "hook got: %s\n", m.c_str()); }, false);
        ASSERT(1 + 1 == 3);
      },
      ::testing::ExitedWithCode(255),
              "hook got: Assertion failed on line #[0-9]+ of file tests/unit/test_debug.cpp:\n\n1 \\+ 1 == 3\\.");
}

namespace {
// Print never returns, so only the crash road's watchdog can end it.
class HangingPrinter : public StackPrinter {
 public:
  void Print() const override {
    for (;;) pause();
  }
};
}  // namespace

// Setting gCrashRoadSeconds to 1 lets the watchdog fire after one second instead of waiting on the
// hang.
TEST(CheckDeathTest, CrashRoadThatHangsIsEndedByItsWatchdog) {
  EXPECT_EXIT(
      {
        NoReport();
        gCrashRoadSeconds = 1;
        HangingPrinter p;
        CHECK(0);
      },
      ::testing::ExitedWithCode(1), "Crash handling took too long, terminating extremely abruptly");
}

// A fault reaches the road through the signal handler, whose log must not allocate: the lines
// it logs are kept apart for the dump.
TEST(CheckDeathTest, FaultIsReportedWithTheDumpFromTheSignalHandler) {
  // The error line names the signal handler's file with condition 0, and the dump is written after
  // the stack.
  EXPECT_EXIT(
      {
        raise(SIGSEGV);
      },
      ::testing::ExitedWithCode(1), "Error at quarn/os.cpp:[0-9]+ - 0\n(.|\n)*End of stack\n(.|\n)*Wrote debug dump to ");
}
