// Child processes: started with an argument vector, no shell, without allocating (the crash
// road starts the symbolising tools with them).
#include "os.h"
#include "os_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "debug.h"

extern char** environ;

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
}  // namespace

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
