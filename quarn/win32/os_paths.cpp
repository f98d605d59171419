// Where the host lives and keeps its files on Windows: the executable, the per-user (roaming
// application data) and desktop folders, and temporary files, all named through the
// wide-character API and handed on as UTF-8.
#include "os.h"
#include "os_paths.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdlib>

#include "OsWin32.h"
#include "args.h"
#include "debug.h"
#include "parse.h"
#include "util.h"

namespace {
std::string gConfigName = "VEX.";
int gConfigNameSource = 0;
const OptionDeclaration gConfigNameOption("config_name", &gConfigName, &gConfigNameSource, std::string("VEX."),
                                          "Name of the per-user configuration directory", kPathPart);
const StartupInitializer gExePathInitializer(&ResolveExePath, -100);

}  // namespace

std::string loc_exename;
// Windows takes '/' as well as '\': one delimiter keeps every path the host builds alike.
std::string directory_delimiter = "/";

void ResolveExePath(int* argc, char*** argv) {
  CHECK(*argc >= 1);
  (void)argv;
  std::wstring buffer(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, &buffer[0], (DWORD)buffer.size());
  CHECK(n > 0 && n < buffer.size());
  buffer.resize(n);
  loc_exename = OsUtf8(buffer);
  GetExeSize();
}

std::string GetExePath() { return loc_exename; }

int GetExeSize() {
  CHECK(loc_exename.size());
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(OsWide(loc_exename).c_str(), GetFileExInfoStandard, &data)) {
    LOG("Couldn't stat file %s\n", loc_exename.c_str());
    CHECK(0);
  }
  return (int)data.nFileSizeLow;
}

const std::string* GetGivenConfigName() {
  return gConfigNameSource == kFromDefault ? nullptr : &gConfigName;
}

std::string GetConfigDirectory() {
  std::string base = OsKnownFolderPath(OsFolder::kRoamingAppData);
  if (base.empty()) {
    const char* appdata = getenv("APPDATA");
    base = appdata && *appdata ? appdata : ".";
  }
  CHECK(!gConfigName.empty() && gConfigName != "." && gConfigName != ".." &&
        gConfigName.find(directory_delimiter) == std::string::npos && gConfigName.find('\\') == std::string::npos);
  return base + directory_delimiter + gConfigName + directory_delimiter;
}

std::string GetDesktopDirectory() { return OsKnownFolderPath(OsFolder::kDesktop); }

void MakeConfigDirectory() {
  std::string path = GetConfigDirectory();
  // Every missing folder on the way; existing ones simply fail.
  for (size_t at = path.find('/', 3); at != std::string::npos; at = path.find('/', at + 1))
    CreateDirectoryW(OsWide(path.substr(0, at)).c_str(), nullptr);
}

// Runs on the crash road: no allocation (fixed buffers, the wide API on the stack).
int MakeTempFile(char* path, size_t size) {
  wchar_t dir[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, dir);
  if (n == 0 || n > MAX_PATH) return -1;
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    wchar_t name[MAX_PATH + 64];
    unsigned serial = (unsigned)GetCurrentProcessId() * 131u + counter++;
    _snwprintf(name, sizeof(name) / sizeof(name[0]), L"%lsdnd%04X.tmp", dir, serial & 0xffff);
    name[sizeof(name) / sizeof(name[0]) - 1] = 0;
    HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return -1;
    }
    int length = WideCharToMultiByte(CP_UTF8, 0, name, -1, path, (int)size, nullptr, nullptr);
    for (int i = 0; i < length; ++i)
      if (path[i] == '\\') path[i] = '/';
    int fd = length > 0 ? _open_osfhandle((intptr_t)h, _O_RDWR | _O_BINARY) : -1;
    if (fd < 0) {
      CloseHandle(h);
      DeleteFileW(name);
    }
    return fd;
  }
  return -1;
}

std::string MakeTempFileName() {
  char path[4096];
  int fd = MakeTempFile(path, sizeof(path));
  if (fd < 0) return "";
  _close(fd);
  return path;
}
