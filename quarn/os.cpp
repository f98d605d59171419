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

extern char** environ;

namespace {
bool gAddr2line = false;
int gAddr2lineSource = 0;
const OptionDeclaration gAddr2lineOption("addr2line", &gAddr2line, &gAddr2lineSource, false,
                                          "Call addr2line for stack traces");
// A packaged game names its own per-user directory in its settings file, so that two games
// made with this host keep their files apart; a game that does not set it shares the host's.
std::string gConfigName = "VEX.";
int gConfigNameSource = 0;
const OptionDeclaration gConfigNameOption("config_name", &gConfigName, &gConfigNameSource, std::string("VEX."),
                                          "Name of the per-user configuration directory", kPathPart);
std::string loc_exename;
const StartupInitializer gExePathInitializer(&ResolveExePath, -100);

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

std::string directory_delimiter = "/";
static const bool gCrashFilterInstalled = InstallCrashFilter();

void ResolveExePath(int* argc, char*** argv) {
  CHECK(*argc >= 1);
  struct stat st;
  loc_exename = "/proc/self/exe";
  // The link names whichever process reads it, so it is resolved here: addr2line, started
  // later with this path, must read this executable and not itself.
  char resolved[PATH_MAX];
  if (realpath(loc_exename.c_str(), resolved)) loc_exename = resolved;
  if (stat(loc_exename.c_str(), &st) != 0) {
    loc_exename = (*argv)[0];
    if (stat(loc_exename.c_str(), &st) != 0) loc_exename += ".exe";
  }
  GetExeSize();
}

std::string GetExePath() { return loc_exename; }

int GetExeSize() {
  CHECK(loc_exename.size());
  struct stat st;
  if (stat(loc_exename.c_str(), &st) != 0) {
    LOG("Couldn't stat file %s\n", loc_exename.c_str());
    CHECK(0);
  }
  return (int)st.st_size;
}

const std::string* GetGivenConfigName() {
  return gConfigNameSource == kFromDefault ? nullptr : &gConfigName;
}

std::string GetConfigDirectory() {
  std::string base;
  const char* xdg = getenv("XDG_CONFIG_HOME");
  const char* home = getenv("HOME");
  if (xdg && *xdg) base = xdg;
  else if (home && *home) base = std::string(home) + "/.config";
  else base = ".";
  // The name is one directory below the base, never a way out of it.
  CHECK(!gConfigName.empty() && gConfigName != "." && gConfigName != ".." &&
        gConfigName.find(directory_delimiter) == std::string::npos);
  return base + directory_delimiter + gConfigName + directory_delimiter;
}

std::string GetDesktopDirectory() {
  const char* desk = getenv("XDG_DESKTOP_DIR");
  if (desk && *desk) return desk;
  const char* home = getenv("HOME");
  if (home && *home) return std::string(home) + "/Desktop";
  return "";
}

void MakeConfigDirectory() {
  CHECK(directory_delimiter.size() == 1);
  std::string path = GetConfigDirectory();
  std::vector<std::string> parts = Tokenize(path, directory_delimiter);
  std::string built = (!path.empty() && path[0] == directory_delimiter[0]) ? directory_delimiter : "";
  for (const std::string& part : parts) {
    if (!built.empty() && built != directory_delimiter) built += directory_delimiter;
    built += part;
    mkdir(built.c_str(), 0777);  // existing directories simply fail
  }
}

int MakeTempFile(char* path, size_t size) {
  const char* tmp = getenv("TMPDIR");
  if (!tmp || !*tmp) tmp = "/tmp";
  int n = SafeFormat(path, size, "%s/dndXXXXXX", tmp);
  if (n <= 0 || (size_t)n + 1 >= size) return -1;
  return mkstemp(path);
}

std::string MakeTempFileName() {
  char path[4096];
  int fd = MakeTempFile(path, sizeof(path));
  if (fd < 0) return "";
  close(fd);
  return path;
}

namespace {
// execve of `program`, looked up on PATH when it names no directory, as execvp would, but
// with a fixed buffer: it runs in a child forked from a crashing process.
void ExecSearchingPath(const char* program, char* const* argv) {
  if (strchr(program, '/')) {
    execve(program, argv, environ);
    return;
  }
  const char* path = getenv("PATH");
  if (!path || !*path) path = "/usr/local/bin:/usr/bin:/bin";
  char candidate[4096];
  for (const char* dir = path;; ) {
    const char* end = strchr(dir, ':');
    size_t length = end ? (size_t)(end - dir) : strlen(dir);
    if (length == 0) SafeFormat(candidate, sizeof(candidate), "%s", program);
    else SafeFormat(candidate, sizeof(candidate), "%.*s/%s", (int)length, dir, program);
    execve(candidate, argv, environ);
    if (!end) return;
    dir = end + 1;
  }
}

// Starts a program with an argument vector (no shell) and returns the child's pid, or -1
// when it could not be started. The child gets an empty signal mask (the caller may be a
// signal handler with signals blocked) and, when out_fd >= 0, standard output on out_fd.
// Allocation-free and async-signal-safe (_Fork, execve), so the crash road can use it; an
// exec failure comes back through a close-on-exec pipe.
pid_t Spawn(const char* program, char* const* argv, int out_fd) {
  int status_pipe[2];
  if (pipe2(status_pipe, O_CLOEXEC) != 0) return -1;
  pid_t pid = _Fork();
  if (pid < 0) {
    close(status_pipe[0]);
    close(status_pipe[1]);
    return -1;
  }
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (out_fd >= 0) dup2(out_fd, 1);
    ExecSearchingPath(program, argv);
    int error = errno;
    ssize_t ignored = write(status_pipe[1], &error, sizeof(error));
    (void)ignored;
    _exit(127);
  }
  close(status_pipe[1]);
  int error = 0;
  ssize_t n;
  do {
    n = read(status_pipe[0], &error, sizeof(error));
  } while (n < 0 && errno == EINTR);
  close(status_pipe[0]);
  if (n == (ssize_t)sizeof(error)) {
    waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

// Runs a program to its end with its standard output read into out (terminated; the rest
// is dropped when it does not fit). Returns the length read, or -1 when the program could
// not be started, failed, or did not finish within a few seconds.
int RunToBuffer(char* const* argv, char* out, size_t size) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  pid_t pid = Spawn(argv[0], argv, fds[1]);
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return -1;
  }
  size_t used = 0;
  bool timed_out = false;
  int64_t deadline = RawClockMs() + 5000;
  for (;;) {
    int left = (int)(deadline - RawClockMs());
    pollfd pfd = {fds[0], POLLIN, 0};
    if (left <= 0 || poll(&pfd, 1, left) == 0) {
      timed_out = true;
      break;
    }
    char chunk[4096];
    ssize_t n = read(fds[0], chunk, sizeof(chunk));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    size_t keep = std::min((size_t)n, size - 1 - used);
    memcpy(out + used, chunk, keep);
    used += keep;
  }
  close(fds[0]);
  if (timed_out) kill(pid, SIGKILL);
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  out[used] = 0;
  if (timed_out || waited != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return (int)used;
}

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

void LaunchProcess(const char* program, const char* const* args, int n) {
  LOG("%s\n", program);
  const int kMaxParams = 32;
  CHECK(n <= kMaxParams);
  std::string_view params[kMaxParams];
  for (int i = 0; i < n; ++i) params[i] = args[i];
  using std::count;
  for (int i = 0; i < n; ++i) CHECK(count(params[i].begin(), params[i].end(), '"') == 0);
  char* argv[kMaxParams + 2];
  argv[0] = const_cast<char*>(program);
  for (int i = 0; i < n; ++i) argv[i + 1] = const_cast<char*>(args[i]);
  argv[n + 1] = nullptr;
  pid_t pid = Spawn(program, argv, -1);
  CHECK(pid >= 0);
  // The child is not waited for; it is reaped by the system when this process ends.
}

void LaunchProcess(const std::string& program, const std::vector<std::string>& params) {
  std::vector<const char*> args;
  for (const std::string& p : params) args.push_back(p.c_str());
  LaunchProcess(program.c_str(), args.data(), (int)args.size());
}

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

// ----- Files the scripts' pictures come from and the screenshots go to -----
namespace {
FileIdentity IdentityOf(const struct stat& st) {
  FileIdentity id;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = st.st_size;
  id.mtime_ns = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
  return id;
}

// Splits path into its directory ("." when it names none) and its last component.
void SplitPath(const std::string& path, std::string* dir, std::string* base) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    *dir = ".";
    *base = path;
  } else {
    *dir = slash == 0 ? "/" : path.substr(0, slash);
    *base = path.substr(slash + 1);
  }
}

// Creates a new file beside path (same directory, so a rename moves it over path in one step),
// with the ordinary permissions a new file gets. Returns the descriptor or -1 (errno set).
int CreateFileBeside(const std::string& path, std::string* made) {
  std::string dir, base;
  SplitPath(path, &dir, &base);
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    *made = StringPrintf("%s/.%s.%d.%u.tmp", dir.c_str(), base.c_str(), (int)getpid(), counter++);
    int fd = open(made->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}
}  // namespace

bool GetRegularFileIdentity(const std::string& path, FileIdentity* identity) {
  struct stat st;
  if (path.find('\0') != std::string::npos || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *identity = IdentityOf(st);
  return true;
}

bool ReadRegularFileWithIdentity(const std::string& path, std::string* bytes, FileIdentity* identity,
                                 const FileSizeLimit& limit, bool* exists) {
  // Without blocking, and only a regular file: a FIFO or a device counts as missing.
  FILE* file = OsOpenRegularFile(path);
  *exists = file != nullptr;
  if (!file) return false;
  struct stat st;
  bool ok = fstat(fileno(file), &st) == 0;
  if (ok) {
    *identity = IdentityOf(st);
    ok = OsReadOpenFile(file, path, bytes, limit);
  }
  fclose(file);
  return ok;
}

namespace {
// What is at path now: nothing, a file this process may write, or one it must leave alone (its
// permissions, a read-only file system, a directory).
enum class Target { kMissing, kWritable, kRefused };
Target LookAtTarget(const std::string& path, struct stat* st, int* error) {
  if (stat(path.c_str(), st) != 0) return Target::kMissing;
  if (S_ISDIR(st->st_mode)) {
    *error = EISDIR;
    return Target::kRefused;
  }
  if (access(path.c_str(), W_OK) != 0) {
    *error = errno;
    return Target::kRefused;
  }
  return Target::kWritable;
}

// Writes all the bytes to fd, flushes them to the disk and closes it. Returns the step that
// failed (with *error), or null.
const char* WriteAllAndClose(int fd, const void* data, size_t size, int* error) {
  const char* p = static_cast<const char*>(data);
  size_t left = size;
  const char* failed = nullptr;
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed = "write";
      *error = n < 0 ? errno : ENOSPC;
      break;
    }
    p += n;
    left -= (size_t)n;
  }
  if (!failed && fsync(fd) != 0) {
    failed = "fsync";
    *error = errno;
  }
  // A failed close can report a write the disk refused after all.
  if (close(fd) != 0 && !failed) {
    failed = "close";
    *error = errno;
  }
  return failed;
}

// Where no file can be made beside it, the existing regular file itself is overwritten.
bool WriteInPlace(const std::string& path, const void* data, size_t size, std::string* reason) {
  // Not truncated on opening: only once it is known to be a regular file (a FIFO or a device
  // put there meanwhile is neither waited on nor written).
  int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *reason = std::string("open: ") + strerror(errno);
    return false;
  }
  struct stat st;
  int error = 0;
  const char* failed = nullptr;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    failed = "open";
    error = EINVAL;
  } else if (ftruncate(fd, 0) != 0) {
    failed = "truncate";
    error = errno;
  }
  if (failed) {
    close(fd);
  } else {
    failed = WriteAllAndClose(fd, data, size, &error);
  }
  if (failed) {
    *reason = std::string(failed) + ": " + strerror(error);
    return false;
  }
  return true;
}
}  // namespace

bool CanReplaceFile(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  struct stat st;
  int error = 0;
  const Target target = LookAtTarget(path, &st, &error);
  if (target == Target::kRefused) return false;
  std::string probe;
  int fd = CreateFileBeside(path, &probe);
  if (fd >= 0) {
    close(fd);
    unlink(probe.c_str());
    return true;
  }
  return target == Target::kWritable && S_ISREG(st.st_mode);
}

bool ReplaceFileWith(const std::string& path, const void* data, size_t size, std::string* reason) {
  if (path.find('\0') != std::string::npos) {
    *reason = "the name holds a NUL byte";
    return false;
  }
  struct stat st;
  int error = 0;
  const Target target = LookAtTarget(path, &st, &error);
  if (target == Target::kRefused) {
    *reason = strerror(error);
    return false;
  }
  std::string temp;
  int fd = CreateFileBeside(path, &temp);
  if (fd < 0) {
    if (target == Target::kWritable && S_ISREG(st.st_mode)) return WriteInPlace(path, data, size, reason);
    *reason = std::string("cannot create a file beside it: ") + strerror(errno);
    return false;
  }
  // The new file takes the place of the old one with the old one's permissions (a private
  // file stays private).
  const char* failed = nullptr;
  if (target == Target::kWritable && fchmod(fd, st.st_mode & 07777) != 0) {
    failed = "chmod";
    error = errno;
    close(fd);
  }
  if (!failed) failed = WriteAllAndClose(fd, data, size, &error);
  if (!failed && rename(temp.c_str(), path.c_str()) != 0) {
    failed = "rename";
    error = errno;
  }
  if (failed) {
    unlink(temp.c_str());
    *reason = std::string(failed) + ": " + strerror(error);
    return false;
  }
  return true;
}
