#include "os.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <climits>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "args.h"
#include "debug.h"
#include "parse.h"
#include "util.h"

extern char** environ;

namespace {
bool gAddr2line = false;
int gAddr2lineSource = 0;
const bool gAddr2lineDeclared =
    (AddOption("addr2line", &gAddr2line, &gAddr2lineSource, false, "Call addr2line for stack traces"), true);
std::string loc_exename;
const StartupInitializer gExePathInitializer(&ResolveExePath, -100);

// Faults end on the same road as failed checks; the handler runs on its own stack so that a
// stack overflow can still be reported.
void CrashFilter(int, siginfo_t*, void* context) {
  gFaultContext = context;
  CHECK(0);
}

bool InstallCrashFilter() {
  static char alt_stack[1 << 16];
  stack_t ss;
  ss.ss_sp = alt_stack;
  ss.ss_size = sizeof(alt_stack);
  ss.ss_flags = 0;
  sigaltstack(&ss, nullptr);
  struct sigaction sa;
  memset(&sa, 0, sizeof(sa));
  sa.sa_sigaction = &CrashFilter;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) sigaction(sig, &sa, nullptr);
  return true;
}
}  // namespace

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

std::string GetConfigDirectory() {
  std::string base;
  const char* xdg = getenv("XDG_CONFIG_HOME");
  const char* home = getenv("HOME");
  if (xdg && *xdg) base = xdg;
  else if (home && *home) base = std::string(home) + "/.config";
  else base = ".";
  return base + directory_delimiter + "VEX." + directory_delimiter;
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

std::string MakeTempFileName() {
  const char* tmp = getenv("TMPDIR");
  std::string dir = (tmp && *tmp) ? tmp : "/tmp";
  std::string templ = dir + "/dndXXXXXX";
  std::vector<char> name(templ.begin(), templ.end());
  name.push_back(0);
  int fd = mkstemp(name.data());
  if (fd < 0) return "";
  close(fd);
  return name.data();
}

namespace {
// Starts a program with an argument vector (no shell); returns the child's pid or -1.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args, const char* stdout_path) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdout_path)
    posix_spawn_file_actions_addopen(&actions, 1, stdout_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

bool RunToFile(const std::string& program, const std::vector<std::string>& args, const char* out) {
  pid_t pid = Spawn(program, args, out);
  if (pid < 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<void*> CaptureAddresses() {
  std::vector<void*> addresses(128);
  int n = backtrace(addresses.data(), (int)addresses.size());
  addresses.resize(n > 0 ? n : 0);
  // When a fault is being handled, start at the faulting instruction: drop the frames of the
  // signal handler and the crash road above it.
  if (gFaultContext) {
    ucontext_t* uc = static_cast<ucontext_t*>(gFaultContext);
    void* pc = reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_RIP]);
    std::vector<void*> from_fault;
    from_fault.push_back(pc);
    bool found = false;
    for (void* a : addresses) {
      if (found) from_fault.push_back(a);
      else if (a == pc) found = true;
    }
    if (!found) from_fault.insert(from_fault.end(), addresses.begin(), addresses.end());
    return from_fault;
  }
  return addresses;
}
}  // namespace

void LaunchProcess(const std::string& program, const std::vector<std::string>& params) {
  LOG("%s\n", program.c_str());
  for (size_t i = 0; i < params.size(); ++i)
    CHECK(count(params[i].begin(), params[i].end(), '"') == 0);
  pid_t pid = Spawn(program, params, nullptr);
  CHECK(pid >= 0);
  // The child is not waited for; it is reaped by the system when this process ends.
}

void PrintNativeStackTrace() {
  std::vector<void*> addresses = CaptureAddresses();
  if (!gAddr2line) {
    for (void* a : addresses) LOG("  %08lx", (unsigned long)(uintptr_t)a);
    LOG("\n");
    return;
  }
  std::vector<std::string> args = {"-f", "-e", loc_exename};
  for (void* a : addresses) args.push_back(StringPrintf("%08lx", (unsigned long)(uintptr_t)a));
  if (!RunToFile("addr2line", args, "addr2linetmp.txt")) {
    unlink("addr2linetmp.txt");
    LOG("Couldn't call addr2line\n");
    return;
  }
  std::vector<std::string> names, places;
  {
    std::ifstream in("addr2linetmp.txt");
    std::string name, place;
    while (std::getline(in, name)) {
      std::getline(in, place);
      names.push_back(name);
      places.push_back(place);
    }
  }
  unlink("addr2linetmp.txt");
  std::vector<std::string> filt_args = {"-n", "-s", "gnu-v3"};
  filt_args.insert(filt_args.end(), names.begin(), names.end());
  if (!RunToFile("c++filt", filt_args, "cppfilttmp.txt")) {
    unlink("cppfilttmp.txt");
    LOG("Couldn't call c++filt\n");
    return;
  }
  {
    std::ifstream in("cppfilttmp.txt");
    std::string line;
    size_t i = 0;
    while (std::getline(in, line)) {
      if (!line.empty() && line[0] == '_') line.erase(0, 1);
      LOG("  %s - %s", i < places.size() ? places[i].c_str() : "??", line.c_str());
      ++i;
    }
  }
  unlink("cppfilttmp.txt");
  LOG("\n");
}
