// Reading and replacing the files the scripts' pictures come from and the screenshots go to,
// on Windows: identities from the file's volume and index, replacement by a new file beside the
// old one moved over it with MoveFileExW (one step on the same volume, written through).
#include "os.h"

#include <windows.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Brix/OsSdl.h"
#include "OsWin32.h"
#include "util.h"

namespace {
FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  FileIdentity id;
  id.device = info.dwVolumeSerialNumber;
  id.inode = ((unsigned long long)info.nFileIndexHigh << 32) | info.nFileIndexLow;
  id.size = (long long)(((unsigned long long)info.nFileSizeHigh << 32) | info.nFileSizeLow);
  // 100 ns steps since 1601: as nanoseconds, which is all an identity needs.
  unsigned long long t = ((unsigned long long)info.ftLastWriteTime.dwHighDateTime << 32) |
                         info.ftLastWriteTime.dwLowDateTime;
  id.mtime_ns = (long long)(t * 100);
  return id;
}

std::string ErrorText(DWORD error) { return strerror(OsErrnoOf(error)); }

// Splits path into its directory ("." when it names none) and its last component.
void SplitPath(const std::string& path, std::string* dir, std::string* base) {
  size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) {
    *dir = ".";
    *base = path;
  } else {
    *dir = slash == 0 ? "/" : path.substr(0, slash);
    *base = path.substr(slash + 1);
  }
}

// A new file beside path (same folder, so that moving it over path is one step).
HANDLE CreateFileBeside(const std::string& path, std::string* made) {
  std::string dir, base;
  SplitPath(path, &dir, &base);
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    *made = StringPrintf("%s/.%s.%lu.%u.tmp", dir.c_str(), base.c_str(), GetCurrentProcessId(), counter++);
    HANDLE h = CreateFileW(OsWide(*made).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
  }
  return INVALID_HANDLE_VALUE;
}

// What is at path now: nothing, a file this process may write, or one it must leave alone (a
// read-only file, a folder, a device).
enum class Target { kMissing, kWritable, kRefused };
Target LookAtTarget(const std::string& path, std::string* why) {
  DWORD attributes = GetFileAttributesW(OsWide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Target::kMissing;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    *why = strerror(EISDIR);
    return Target::kRefused;
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    *why = strerror(EACCES);
    return Target::kRefused;
  }
  // Opened for writing without truncating, to learn that it is a file on a disk that this
  // process may write.
  HANDLE h = CreateFileW(OsWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *why = ErrorText(GetLastError());
    return Target::kRefused;
  }
  bool disk = GetFileType(h) == FILE_TYPE_DISK;
  CloseHandle(h);
  if (!disk) {
    *why = strerror(EINVAL);
    return Target::kRefused;
  }
  return Target::kWritable;
}

// Writes all the bytes, flushes them to the disk and closes the handle. The step that failed,
// or null.
const char* WriteAllAndClose(HANDLE h, const void* data, size_t size, DWORD* error) {
  const char* p = static_cast<const char*>(data);
  const char* failed = nullptr;
  while (size > 0) {
    DWORD n = 0;
    DWORD chunk = size > (1u << 30) ? (1u << 30) : (DWORD)size;
    if (!WriteFile(h, p, chunk, &n, nullptr) || n == 0) {
      failed = "write";
      *error = GetLastError();
      break;
    }
    p += n;
    size -= n;
  }
  if (!failed && !FlushFileBuffers(h)) {
    failed = "flush";
    *error = GetLastError();
  }
  if (!CloseHandle(h) && !failed) {
    failed = "close";
    *error = GetLastError();
  }
  return failed;
}

bool WriteInPlace(const std::string& path, const void* data, size_t size, std::string* reason) {
  HANDLE h = CreateFileW(OsWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *reason = "open: " + ErrorText(GetLastError());
    return false;
  }
  DWORD error = 0;
  const char* failed = nullptr;
  if (GetFileType(h) != FILE_TYPE_DISK) {
    failed = "open";
    error = ERROR_INVALID_PARAMETER;
  } else if (!SetEndOfFile(h)) {
    failed = "truncate";
    error = GetLastError();
  }
  if (failed) CloseHandle(h);
  else failed = WriteAllAndClose(h, data, size, &error);
  if (failed) {
    *reason = std::string(failed) + ": " + (error == ERROR_INVALID_PARAMETER ? strerror(EINVAL) : ErrorText(error));
    return false;
  }
  return true;
}
}  // namespace

bool GetRegularFileIdentity(const std::string& path, FileIdentity* identity) {
  if (path.find('\0') != std::string::npos) return false;
  int fd = OsOpenRegularFd(path);
  if (fd < 0) return false;
  BY_HANDLE_FILE_INFORMATION info;
  bool ok = GetFileInformationByHandle((HANDLE)_get_osfhandle(fd), &info);
  _close(fd);
  if (ok) *identity = IdentityOf(info);
  return ok;
}

bool ReadRegularFileWithIdentity(const std::string& path, std::string* bytes, FileIdentity* identity,
                                 const FileSizeLimit& limit, bool* exists) {
  FILE* file = OsOpenRegularFile(path);
  *exists = file != nullptr;
  if (!file) return false;
  BY_HANDLE_FILE_INFORMATION info;
  bool ok = GetFileInformationByHandle((HANDLE)_get_osfhandle(_fileno(file)), &info);
  if (ok) {
    *identity = IdentityOf(info);
    ok = OsReadOpenFile(file, path, bytes, limit);
  }
  fclose(file);
  return ok;
}

bool CanReplaceFile(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  std::string why;
  const Target target = LookAtTarget(path, &why);
  if (target == Target::kRefused) return false;
  std::string probe;
  HANDLE h = CreateFileBeside(path, &probe);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    DeleteFileW(OsWide(probe).c_str());
    return true;
  }
  return target == Target::kWritable;
}

bool ReplaceFileWith(const std::string& path, const void* data, size_t size, std::string* reason) {
  if (path.find('\0') != std::string::npos) {
    *reason = "the name holds a NUL byte";
    return false;
  }
  const Target target = LookAtTarget(path, reason);
  if (target == Target::kRefused) return false;
  std::string temp;
  HANDLE h = CreateFileBeside(path, &temp);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (target == Target::kWritable) return WriteInPlace(path, data, size, reason);
    *reason = "cannot create a file beside it: " + ErrorText(error);
    return false;
  }
  DWORD error = 0;
  const char* failed = WriteAllAndClose(h, data, size, &error);
  if (!failed && !MoveFileExW(OsWide(temp).c_str(), OsWide(path).c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    failed = "rename";
    error = GetLastError();
  }
  if (failed) {
    DeleteFileW(OsWide(temp).c_str());
    *reason = std::string(failed) + ": " + ErrorText(error);
    return false;
  }
  return true;
}
