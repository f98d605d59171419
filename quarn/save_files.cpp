// The save files' own file operations on Linux: a private directory, a temporary file flushed and
// renamed over the old one, the directory flushed after. Windows builds take win32/save_files.cpp.
#include "core_save.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {
// Reads errno when called, so a caller must call it before any other call that could change errno.
std::string ErrnoText(const char* step) { return std::string(step) + ": " + strerror(errno); }

// Flushes a directory's entries (a rename or an unlink in it) to the disk.
bool SyncDirectory(const std::string& dir) {
  // O_DIRECTORY makes the open fail on anything but a directory. The result is false when the
  // directory cannot be opened or the fsync fails.
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

// Every missing directory of `path`, the last one private to the user.
bool MakeDirectories(const std::string& path) {
  // Creates each prefix of the path in turn. For "/a/b" the prefixes are "/a" then "/a/b"; for
  // "a/b" they are "a" then "a/b". Each directory it creates gets mode 0700.
  std::string built;
  size_t pos = 0;
  while (pos < path.size()) {
    size_t next = path.find('/', pos + 1);
    if (next == std::string::npos) next = path.size();
    built = path.substr(0, next);
    pos = next;
    if (built.empty() || built == "/") continue;
    if (mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  // EEXIST is also returned when a plain file has the name, so the final stat confirms the whole
  // path is a directory.
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns zero is reported as ENOSPC, so ErrnoText has a reason to give.
      if (n == 0) errno = ENOSPC;
      return false;
    }
    data += n;
    size -= (size_t)n;
  }
  return true;
}
}  // namespace

std::string SaveBaseDirectory() {
  const char* xdg = getenv("XDG_DATA_HOME");
  const char* home = getenv("HOME");
  // XDG_DATA_HOME is used only when it is an absolute path. Otherwise HOME/.local/share is used,
  // and the current directory as a last resort.
  if (xdg && *xdg == '/') return xdg;
  if (home && *home) return std::string(home) + "/.local/share";
  return ".";
}

std::string WorkingDirectoryName() {
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof(cwd))) return "";
  // Trailing slashes are stripped first, so only the last component is returned. The root
  // directory gives an empty name.
  std::string dir = cwd;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir.substr(dir.rfind('/') + 1);
}

bool WriteFileAtomically(const std::string& dir, const std::string& name, const std::string& text,
                         std::string* reason) {
  if (!MakeDirectories(dir)) {
    *reason = ErrnoText("cannot make the save directory");
    return false;
  }
  // The name is appended to dir with no separator, so dir must end in '/'. The temporary file sits
  // in the same directory, so the rename stays on one filesystem. mkostemp fills in the six X's in
  // place.
  std::string temp = dir + "." + name + ".XXXXXX";
  int fd = mkostemp(&temp[0], O_CLOEXEC);
  if (fd < 0) {
    *reason = ErrnoText("cannot create a temporary file");
    return false;
  }
  const char* step = nullptr;
  if (!WriteAll(fd, text.data(), text.size())) step = "cannot write";
  else if (fsync(fd) != 0) step = "cannot flush to the disk";
  // Keeps the errno of the first failing step, so a later close error cannot replace it.
  int saved = errno;
  if (close(fd) != 0 && !step) {
    step = "cannot close";
    saved = errno;
  }
  if (!step && rename(temp.c_str(), (dir + name).c_str()) != 0) {
    step = "cannot replace the old file";
    saved = errno;
  }
  // On any failure the temporary file is removed and the old save stays as it was.
  if (step) {
    unlink(temp.c_str());
    errno = saved;
    *reason = ErrnoText(step);
    return false;
  }
  // The rename is what makes the new file the save; it lasts once the directory is on disk.
  if (!SyncDirectory(dir)) {
    *reason = ErrnoText("written, but the directory could not be flushed to the disk");
    // Returns false even though the new file is already in place.
    return false;
  }
  return true;
}

bool ReadWholeFile(const std::string& path, std::string* text, std::string* reason, bool* missing) {
  *missing = false;
  // O_NONBLOCK keeps the open from blocking on a FIFO, which fstat then rejects as not a regular
  // file. *missing is true only for ENOENT.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *missing = errno == ENOENT;
    *reason = ErrnoText("cannot open");
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *reason = "not a regular file";
    return false;
  }
  text->clear();
  char chunk[65536];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof(chunk));
    if (n < 0 && errno == EINTR) continue;
    // A read error can leave part of the file in *text.
    if (n < 0) {
      *reason = ErrnoText("cannot read");
      close(fd);
      return false;
    }
    if (n == 0) break;
    text->append(chunk, (size_t)n);
  }
  close(fd);
  return true;
}

std::vector<std::string> ListSaveFiles(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    struct stat st;
    // Skips names that BadSaveNameReason rejects and anything that is not a regular file, such as
    // "." and "..".
    if (BadSaveNameReason(name) || stat((dir + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    names.push_back(name);
  }
  closedir(d);
  // Sorting makes the order independent of readdir's order.
  std::sort(names.begin(), names.end());
  return names;
}

bool RemoveSaveFile(const std::string& dir, const std::string& name, std::string* reason) {
  if (unlink((dir + name).c_str()) != 0) {
    *reason = ErrnoText("cannot remove");
    return false;
  }
  // The result of the directory flush is ignored, so the removal counts as done once the unlink
  // succeeds.
  SyncDirectory(dir);
  return true;
}

