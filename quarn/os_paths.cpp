// Where the host lives and keeps its files: the executable, the per-user and desktop
// directories and temporary files.
#include "os.h"
#include "os_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "args.h"
#include "debug.h"
#include "parse.h"
#include "util.h"

namespace {
// A packaged game names its own per-user directory in its settings file, so that two games
// made with this host keep their files apart; a game that does not set it shares the host's.
std::string gConfigName = "VEX.";
int gConfigNameSource = 0;
const OptionDeclaration gConfigNameOption("config_name", &gConfigName, &gConfigNameSource, std::string("VEX."),
                                          "Name of the per-user configuration directory", kPathPart);
const StartupInitializer gExePathInitializer(&ResolveExePath, -100);
}  // namespace

std::string loc_exename;
std::string directory_delimiter = "/";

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
