// The POSIX half of the game library's OS layer: the allocator, opening files, the clock,
// threads' signal stacks and sleeping. Windows builds take OsWin32.cpp in its place.
#include "Brix/OsSdl.h"

#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "Brix/Base.h"

void OsTuneAllocator() {
  // The software GL driver allocates and frees blocks of megabytes many times a frame (one per
  // batch of draws), and vertex buffers of 64 KB and more at every change of state between
  // draws. With the C library's default 128 KB trim threshold every free shrinks the heap and
  // every allocation faults the pages in again: the copying into fresh pages took most of a
  // frame of text. 8 MB kept for reuse (twice the largest of those blocks) ends that. Setting
  // it also fixes the size from which blocks get pages of their own (and are given back at
  // once) at 128 KB: raised to 4 MB, the driver's buffers come from the heap and are reused
  // (240 steady widgets: 52 ms of a frame before, 11 ms after).
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TRIM_THRESHOLD, 8 << 20);
}

void OsGiveBackFreedMemory() { malloc_trim(0); }

void OsInitClock() {}

int OsOpenRegularFd(const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    errno = EINVAL;
    return -1;
  }
  // O_NONBLOCK: opening a FIFO with no writer would otherwise wait for one forever.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st = {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    // A directory says so, as reading one would; a FIFO or a device is refused as such.
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  // Regular files never block; reads go back to the ordinary mode all the same.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int OsCreateFileFd(const char* path, bool exclusive) {
  return open(path, O_WRONLY | O_CREAT | (exclusive ? O_EXCL : O_TRUNC) | O_CLOEXEC, 0644);
}

namespace {
int64_t MonotonicMicro() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}
// The monotonic clock counts from boot: in milliseconds as an int it would wrap after 24.9 days
// of machine uptime, whatever the age of the process. Counting from the process start leaves
// the whole range to the process itself.
const int64_t gClockOrigin = MonotonicMicro();
}  // namespace

int64_t OsClockMicro() { return MonotonicMicro() - gClockOrigin; }

namespace {
thread_local char* tAltStack = nullptr;
const size_t kAltStackSize = 256 * 1024;
}  // namespace

void OsThreadBegin() {
  tAltStack = new char[kAltStackSize];
  stack_t ss;
  ss.ss_sp = tAltStack;
  ss.ss_size = kAltStackSize;
  ss.ss_flags = 0;
  sigaltstack(&ss, nullptr);
}

void OsThreadEnd() {
  stack_t ss;
  memset(&ss, 0, sizeof(ss));
  ss.ss_flags = SS_DISABLE;
  sigaltstack(&ss, nullptr);
  delete[] tAltStack;
  tAltStack = nullptr;
}

void OsSleep(int ms) {
  if (ms <= 0) {
    sched_yield();
    return;
  }
  timespec ts;
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = (long)(ms % 1000) * 1000000;
  while (nanosleep(&ts, &ts) != 0) {
  }
}

void OsWaitForever() {
  for (;;) pause();
}

bool OsHasDisplay() { return getenv("DISPLAY") != nullptr || getenv("WAYLAND_DISPLAY") != nullptr; }

bool OsSoundLibraryPresent() { return true; }
