// The Windows half of the game library's OS layer (OsPosix.cpp's counterpart): opening files
// through the wide-character API, the performance counter, threads' stack reserve and sleeping.
#include "Brix/OsSdl.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <sys/stat.h>
#include <malloc.h>
#include <mmsystem.h>

#include <cerrno>
#include <cstdio>

#include "Brix/Base.h"
#include "OsWin32.h"

std::wstring OsWide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), nullptr, 0);
  std::wstring out((size_t)n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), &out[0], n);
  return out;
}

std::string OsUtf8(const wchar_t* wide) {
  int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string out((size_t)n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, &out[0], n, nullptr, nullptr);
  out.resize((size_t)n - 1);
  return out;
}

int OsErrnoOf(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    // What opening a device or a pipe that will not be read answers (a console without one, a
    // busy pipe): no file to read, as a FIFO is none on Linux.
    case ERROR_INVALID_HANDLE:
    case ERROR_INVALID_PARAMETER:
    case ERROR_NOT_SUPPORTED:
    case ERROR_BAD_PIPE:
    case ERROR_PIPE_BUSY:
      return EINVAL;
    default:
      return EIO;
  }
}

std::string OsKnownFolderPath(OsFolder folder) {
  REFKNOWNFOLDERID id = folder == OsFolder::kRoamingAppData  ? FOLDERID_RoamingAppData
                        : folder == OsFolder::kLocalAppData ? FOLDERID_LocalAppData
                                                            : FOLDERID_Desktop;
  PWSTR wide = nullptr;
  std::string out;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &wide)) && wide) out = OsUtf8(wide);
  CoTaskMemFree(wide);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

// The system heap keeps freed blocks for reuse by itself; there is nothing to tune.
void OsTuneAllocator() {}

void OsGiveBackFreedMemory() { _heapmin(); }

namespace {
// The C runtime buffers standard error whenever it is no console (a pipe, a file): the log would
// reach a reader only at exit, and a crash would lose it. Binary, so that lines end in "\n" as
// the log writes them.
const bool gLogUnbuffered = setvbuf(stderr, nullptr, _IONBF, 0) == 0 && _setmode(_fileno(stderr), _O_BINARY) != -1;

LARGE_INTEGER gFrequency;
LARGE_INTEGER gOrigin;
// Read before anything runs, so that every thread sees the same origin without a lock.
const bool gClockRead = (QueryPerformanceFrequency(&gFrequency), QueryPerformanceCounter(&gOrigin), true);
}  // namespace

// Sleep's granularity is the system timer's, 15.6 ms unless asked for finer: the frame pacing
// sleeps a few milliseconds at a time.
void OsInitClock() { timeBeginPeriod(1); }

int64_t OsClockMicro() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  int64_t ticks = now.QuadPart - gOrigin.QuadPart;
  // Whole seconds and the rest apart, so that the product cannot overflow.
  return ticks / gFrequency.QuadPart * 1000000 + ticks % gFrequency.QuadPart * 1000000 / gFrequency.QuadPart;
}

int OsOpenRegularFd(const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    errno = EINVAL;
    return -1;
  }
  // Backup semantics let a directory be opened, so that it is told apart from a missing file.
  HANDLE h = CreateFileW(OsWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    errno = OsErrnoOf(GetLastError());
    return -1;
  }
  // A console, a pipe or a device ("CON", "NUL", "\\.\pipe\x") is refused as a FIFO is.
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    bool dir = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
               (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(h);
    errno = dir ? EISDIR : EINVAL;
    return -1;
  }
  int fd = _open_osfhandle((intptr_t)h, _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    errno = EMFILE;
  }
  return fd;
}

int OsCreateFileFd(const char* path, bool exclusive) {
  // The name is converted on the stack: the crash road writes its files through here.
  wchar_t wide[4200];
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, (int)(sizeof(wide) / sizeof(wide[0]))) == 0) {
    errno = GetLastError() == ERROR_INSUFFICIENT_BUFFER ? ENAMETOOLONG : EINVAL;
    return -1;
  }
  return _wopen(wide, _O_WRONLY | _O_CREAT | (exclusive ? _O_EXCL : _O_TRUNC) | _O_BINARY | _O_NOINHERIT,
                _S_IREAD | _S_IWRITE);
}

// A stack overflow leaves the faulting thread no stack to report it on; the reserve kept here
// is what the crash road runs on then.
void OsThreadBegin() {
  ULONG reserve = 64 * 1024;
  SetThreadStackGuarantee(&reserve);
}

void OsThreadEnd() {}

void OsSleep(int ms) {
  if (ms <= 0) {
    SwitchToThread();
    return;
  }
  Sleep((DWORD)ms);
}

void OsWaitForever() {
  for (;;) Sleep(INFINITE);
}

bool OsHasDisplay() { return true; }

bool OsSoundLibraryPresent() {
  static const bool present = LoadLibraryW(L"OpenAL32.dll") != nullptr;
  return present;
}
