// Reading and replacing the files the scripts' pictures come from and the screenshots go to.
#include "os.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Brix/OsSdl.h"
#include "util.h"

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
