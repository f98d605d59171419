#include "os.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <setjmp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "Brix/OsSdl.h"
#include "args.h"
#include "debug.h"
#include "parse.h"
#include "util.h"
#include "os_paths.h"
#include "os_process.h"

extern char** environ;

namespace {
bool gAddr2line = false;
int gAddr2lineSource = 0;
const OptionDeclaration gAddr2lineOption("addr2line", &gAddr2line, &gAddr2lineSource, false,
                                          "Call addr2line for stack traces");

// Set while the stack walk runs: a fault inside the walk (a jump to a bad address leaves
// nothing it can unwind through) comes back here instead of ending the road.
sigjmp_buf gTraceJump;
volatile sig_atomic_t gTraceGuard = 0;

// Faults end on the same road as failed checks. The handler runs on its own stack, so that a
// stack overflow can still be reported, and with SA_NODEFER, so that a fault inside the road
// reaches the handler again and ends the process instead of killing it without a word.
void CrashFilter(int, siginfo_t*, void* context) {
  if (gTraceGuard) {
    gTraceGuard = 0;
    siglongjmp(gTraceJump, 1);
  }
  if (!gFaultContext) gFaultContext = context;
  EnterCrashLogging();
  CHECK(0);
}

bool InstallCrashFilter() {
  // The first backtrace loads the unwinder, which allocates: do it now, not inside a fault.
  void* warm[4];
  backtrace(warm, 4);
  static char alt_stack[256 * 1024];
  stack_t ss;
  ss.ss_sp = alt_stack;
  ss.ss_size = sizeof(alt_stack);
  ss.ss_flags = 0;
  sigaltstack(&ss, nullptr);
  struct sigaction sa;
  memset(&sa, 0, sizeof(sa));
  sa.sa_sigaction = &CrashFilter;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(sig, &sa, nullptr);
  return true;
}
}  // namespace

namespace {
volatile sig_atomic_t gTerminationSignal = 0;

void NoteTermination(int sig) {
  if (gTerminationSignal) {
    // Asked twice: the loop did not get round to it. End as the default action would.
    signal(sig, SIG_DFL);
    raise(sig);
    return;
  }
  gTerminationSignal = sig;
}
}  // namespace

void InstallTerminationSignals() {
  struct sigaction sa;
  memset(&sa, 0, sizeof(sa));
  sa.sa_handler = &NoteTermination;
  // No SA_RESTART: a sleep of the frame pacing ends early, so the loop sees the signal at once.
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGTERM, SIGINT}) sigaction(sig, &sa, nullptr);
}

int TerminationSignalReceived() { return gTerminationSignal; }

namespace {
void CrashRoadTimedOut(int) {
  static const char kLine[] = "Crash handling took too long, terminating extremely abruptly\n";
  WriteFully(2, kLine, sizeof(kLine) - 1);
  _exit(1);
}
}  // namespace

void StartCrashWatchdog(int seconds) {
  struct sigaction sa;
  memset(&sa, 0, sizeof(sa));
  sa.sa_handler = &CrashRoadTimedOut;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGALRM, &sa, nullptr);
  sigset_t alarm_only;
  sigemptyset(&alarm_only);
  sigaddset(&alarm_only, SIGALRM);
  pthread_sigmask(SIG_UNBLOCK, &alarm_only, nullptr);
  alarm((unsigned)seconds);
}

static const bool gCrashFilterInstalled = InstallCrashFilter();

namespace {
// Reads a word of memory that may not be mapped; false when reading it faulted.
bool ReadWordGuarded(const void* address, void** out) {
  if (sigsetjmp(gTraceJump, 1) == 0) {
    gTraceGuard = 1;
    *out = *static_cast<void* const volatile*>(address);
    gTraceGuard = 0;
    return true;
  }
  return false;
}

// The call stack as return addresses, starting at the faulting instruction when a fault is
// being handled. Writes at most `max` entries into out and returns their count.
int CaptureAddresses(void** out, int max) {
  static void* raw[128];
  volatile int n = 0;
  if (sigsetjmp(gTraceJump, 1) == 0) {
    gTraceGuard = 1;
    n = backtrace(raw, 128);
  }
  gTraceGuard = 0;
  int count = 0;
  if (!gFaultContext) {
    for (int i = 0; i < n && count < max; ++i) out[count++] = raw[i];
    return count;
  }
  // Drop the frames of the signal handler and the crash road above the fault.
  ucontext_t* uc = static_cast<ucontext_t*>(gFaultContext);
  void* pc = reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_RIP]);
  out[count++] = pc;
  int from = -1;
  for (int i = 0; i < n; ++i) {
    if (raw[i] == pc) {
      from = i + 1;
      break;
    }
  }
  if (from < 0 && n == 0) {
    // The walk itself faulted: a call through a bad pointer still left its return address
    // on top of the stack, which names the caller.
    void* ret = nullptr;
    if (ReadWordGuarded(reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_RSP]), &ret) && count < max)
      out[count++] = ret;
    return count;
  }
  for (int i = from < 0 ? 0 : from; i < n && count < max; ++i) out[count++] = raw[i];
  return count;
}

// Splits text into lines in place; returns the count.
int SplitLines(char* text, char** lines, int max) {
  int count = 0;
  char* p = text;
  while (*p && count < max) {
    lines[count++] = p;
    char* nl = strchr(p, '\n');
    if (!nl) break;
    *nl = 0;
    p = nl + 1;
  }
  return count;
}
}  // namespace

// Runs on the crash road: fixed buffers only, and the symbolising tools' output comes back
// through pipes (no files in the game directory that a link could redirect).
void PrintNativeStackTrace() {
  const int kMax = 128;
  static void* addresses[kMax];
  int n = CaptureAddresses(addresses, kMax);
  if (!gAddr2line) {
    for (int i = 0; i < n; ++i) LOG("  %08lx", (unsigned long)(uintptr_t)addresses[i]);
    LOG("\n");
    return;
  }
  static char address_text[kMax][24];
  static char* argv[kMax + 8];
  static char output[256 * 1024];
  int a = 0;
  argv[a++] = const_cast<char*>("addr2line");
  argv[a++] = const_cast<char*>("-f");
  argv[a++] = const_cast<char*>("-e");
  argv[a++] = const_cast<char*>(loc_exename.c_str());
  for (int i = 0; i < n; ++i) {
    SafeFormat(address_text[i], sizeof(address_text[i]), "%08lx", (unsigned long)(uintptr_t)addresses[i]);
    argv[a++] = address_text[i];
  }
  argv[a] = nullptr;
  if (RunToBuffer(argv, output, sizeof(output)) < 0) {
    LOG("Couldn't call addr2line\n");
    return;
  }
  // Pairs of lines: function name, then source location.
  static char* lines[2 * kMax + 2];
  int line_count = SplitLines(output, lines, 2 * kMax + 2);
  static char* places[kMax];
  int pairs = 0;
  a = 0;
  argv[a++] = const_cast<char*>("c++filt");
  argv[a++] = const_cast<char*>("-n");
  argv[a++] = const_cast<char*>("-s");
  argv[a++] = const_cast<char*>("gnu-v3");
  for (int i = 0; i < line_count && pairs < kMax; i += 2) {
    argv[a++] = lines[i];
    places[pairs++] = i + 1 < line_count ? lines[i + 1] : const_cast<char*>("");
  }
  argv[a] = nullptr;
  static char filtered[256 * 1024];
  if (RunToBuffer(argv, filtered, sizeof(filtered)) < 0) {
    LOG("Couldn't call c++filt\n");
    return;
  }
  static char* names[kMax + 1];
  int name_count = SplitLines(filtered, names, kMax + 1);
  for (int i = 0; i < name_count; ++i) {
    const char* name = names[i][0] == '_' ? names[i] + 1 : names[i];
    LOG("  %s - %s", i < pairs ? places[i] : "??", name);
  }
  LOG("\n");
}
