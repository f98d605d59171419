// The save files' own file operations on Windows: the folder under the local application data,
// a temporary file written, flushed to the disk and moved over the old one with MoveFileExW
// (replacing it in one step, written through), names through the wide-character API.
#include "core_save.h"

#include <windows.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Brix/OsSdl.h"
#include "OsWin32.h"

namespace {
// The reason text is the step, a colon, and strerror's text for the errno value that OsErrnoOf
// gives for the Windows code.
std::string ErrorText(const char* step, DWORD error) { return std::string(step) + ": " + strerror(OsErrnoOf(error)); }

// Every missing folder of `path`.
bool MakeDirectories(const std::string& path, DWORD* error) {
  // The search starts at index 3 to pass over a drive prefix. For "C:/a/b/" it makes "C:/a" and
  // then "C:/a/b". Callers join dir straight to file names, so dir ends in '/', and that trailing
  // slash is what makes the last folder get created too.
  for (size_t at = path.find('/', 3); at != std::string::npos; at = path.find('/', at + 1)) {
    // ERROR_ALREADY_EXISTS counts as success. Any other failure is accepted only if the folder
    // turns out to exist.
    if (!CreateDirectoryW(OsWide(path.substr(0, at)).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      *error = GetLastError();
      // A drive's root or a folder this user may not make may well exist already.
      DWORD attributes = GetFileAttributesW(OsWide(path.substr(0, at)).c_str());
      // The error kept is CreateDirectoryW's, not the failed attribute lookup's.
      if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    }
  }
  // The whole path must end up a directory. ERROR_PATH_NOT_FOUND is written even on success, but
  // callers read error only when false is returned.
  DWORD attributes = GetFileAttributesW(OsWide(path).c_str());
  *error = ERROR_PATH_NOT_FOUND;
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
}  // namespace

// An empty folder lookup falls back to the current directory.
std::string SaveBaseDirectory() {
  std::string base = OsKnownFolderPath(OsFolder::kLocalAppData);
  return base.empty() ? "." : base;
}

// A return of 32768 or more means the buffer was too small. Trailing separators are trimmed,
// keeping at least one character: "C:\games\vex\" gives "vex", and "C:\" gives "C:" because
// find_last_of returns npos and npos + 1 wraps to 0.
std::string WorkingDirectoryName() {
  wchar_t cwd[32768];
  DWORD n = GetCurrentDirectoryW(32768, cwd);
  if (n == 0 || n >= 32768) return "";
  std::string dir = OsUtf8(cwd);
  while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  return dir.substr(dir.find_last_of("/\\") + 1);
}

bool WriteFileAtomically(const std::string& dir, const std::string& name, const std::string& text,
                         std::string* reason) {
  DWORD error = 0;
  if (!MakeDirectories(dir, &error)) {
    *reason = ErrorText("cannot make the save directory", error);
    return false;
  }
  std::string temp;
  HANDLE h = INVALID_HANDLE_VALUE;
  for (unsigned attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
    // The temporary file sits in the target folder, so the move stays on one volume. The process
    // id and attempt number keep the names apart.
    temp = dir + "." + name + "." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(attempt);
    h = CreateFileW(OsWide(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (h == INVALID_HANDLE_VALUE) {
    *reason = ErrorText("cannot create a temporary file", GetLastError());
    return false;
  }
  const char* step = nullptr;
  const char* p = text.data();
  size_t left = text.size();
  while (!step && left > 0) {
    DWORD n = 0;
    // Each WriteFile call writes at most 1 GiB, since the count is a DWORD. A zero-byte write
    // counts as failure so the loop cannot spin.
    if (!WriteFile(h, p, left > (1u << 30) ? (1u << 30) : (DWORD)left, &n, nullptr) || n == 0) step = "cannot write";
    p += n;
    left -= n;
  }
  // Flushing before the move keeps a renamed file from holding unwritten data.
  if (!step && !FlushFileBuffers(h)) step = "cannot flush to the disk";
  if (step) error = GetLastError();
  // The handle is always closed. A close error is reported only when nothing failed earlier, so
  // the first failing step's error wins.
  if (!CloseHandle(h) && !step) {
    step = "cannot close";
    error = GetLastError();
  }
  // The move is what makes the new file the save; written through, it is on the disk when done.
  if (!step && !MoveFileExW(OsWide(temp).c_str(), OsWide(dir + name).c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    step = "cannot replace the old file";
    error = GetLastError();
  }
  // On any failure the temporary file is deleted, and the old save is left as it was.
  if (step) {
    DeleteFileW(OsWide(temp).c_str());
    *reason = ErrorText(step, error);
    return false;
  }
  return true;
}

bool ReadWholeFile(const std::string& path, std::string* text, std::string* reason, bool* missing) {
  *missing = false;
  int fd = OsOpenRegularFd(path);
  if (fd < 0) {
    *missing = errno == ENOENT;
    *reason = errno == EISDIR || errno == EINVAL ? "not a regular file" : std::string("cannot open: ") + strerror(errno);
    return false;
  }
  text->clear();
  char chunk[65536];
  for (;;) {
    int n = _read(fd, chunk, sizeof(chunk));
    if (n < 0) {
      *reason = std::string("cannot read: ") + strerror(errno);
      _close(fd);
      return false;
    }
    if (n == 0) break;
    text->append(chunk, (size_t)n);
  }
  _close(fd);
  return true;
}

std::vector<std::string> ListSaveFiles(const std::string& dir) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW data;
  // The pattern dir + "*" needs dir to end in a separator. A missing or unreadable folder gives an
  // empty list.
  HANDLE find = FindFirstFileW(OsWide(dir + "*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    std::string name = OsUtf8(data.cFileName);
    // Names that BadSaveNameReason flags, folders and reparse points are skipped. The sort gives
    // callers a stable order.
    if (BadSaveNameReason(name) || (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
      continue;
    names.push_back(name);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

bool RemoveSaveFile(const std::string& dir, const std::string& name, std::string* reason) {
  if (!DeleteFileW(OsWide(dir + name).c_str())) {
    *reason = ErrorText("cannot remove", GetLastError());
    return false;
  }
  return true;
}
