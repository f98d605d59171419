// Child processes on Windows: started with CreateProcessW from an argument vector, each
// argument quoted so that the child's C runtime splits the command line back into exactly those
// arguments (no shell). Fixed buffers only: the crash road starts the reporter with them.
#include "os.h"
#include "os_process.h"

#include <windows.h>
#include <io.h>

#include <algorithm>
#include <cstring>

#include "debug.h"

namespace {
// Appends s to out (of size wide characters, at *used), false when it does not fit.
bool Append(wchar_t* out, size_t size, size_t* used, const wchar_t* s, size_t n) {
  if (*used + n + 1 > size) return false;
  memcpy(out + *used, s, n * sizeof(wchar_t));
  *used += n;
  out[*used] = 0;
  return true;
}

// One argument in UTF-8 appended as a quoted UTF-16 argument: backslashes are doubled where
// they precede a quote (the closing one included), quotes are escaped.
bool AppendArgument(wchar_t* out, size_t size, size_t* used, const char* arg) {
  static wchar_t wide[8192];
  int n = MultiByteToWideChar(CP_UTF8, 0, arg, -1, wide, (int)(sizeof(wide) / sizeof(wide[0])));
  if (n <= 0) return false;
  --n;  // the terminator
  if (*used > 0 && !Append(out, size, used, L" ", 1)) return false;
  if (!Append(out, size, used, L"\"", 1)) return false;
  int backslashes = 0;
  for (int i = 0; i < n; ++i) {
    if (wide[i] == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    int copies = wide[i] == L'"' ? 2 * backslashes + 1 : backslashes;
    for (int b = 0; b < copies; ++b)
      if (!Append(out, size, used, L"\\", 1)) return false;
    backslashes = 0;
    if (!Append(out, size, used, &wide[i], 1)) return false;
  }
  for (int b = 0; b < 2 * backslashes; ++b)
    if (!Append(out, size, used, L"\\", 1)) return false;
  return Append(out, size, used, L"\"", 1);
}

// Starts program with the arguments; the process handle (and its id) on success, else null.
// Standard output goes to out (when given); every other handle stays with this process.
HANDLE StartProcess(const char* program, char* const* argv, HANDLE out, DWORD* id) {
  static wchar_t command[32768];
  static wchar_t application[MAX_PATH * 4];
  size_t used = 0;
  command[0] = 0;
  for (int i = 0; argv[i]; ++i)
    if (!AppendArgument(command, sizeof(command) / sizeof(command[0]), &used, argv[i])) return nullptr;
  if (MultiByteToWideChar(CP_UTF8, 0, program, -1, application, MAX_PATH * 4 - 5) <= 0) return nullptr;
  // A program named with a folder is that file (or the same name with ".exe"); a bare name is
  // looked up as the system does (the program's folder, the system folders, PATH).
  bool has_folder = strchr(program, '/') || strchr(program, '\\');
  STARTUPINFOW si;
  memset(&si, 0, sizeof(si));
  si.cb = sizeof(si);
  if (out) {
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  }
  PROCESS_INFORMATION pi;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt == 1) {
      size_t length = wcslen(application);
      if (length >= 4 && _wcsicmp(application + length - 4, L".exe") == 0) break;
      wcscat(application, L".exe");
    }
    if (CreateProcessW(has_folder ? application : nullptr, command, nullptr, nullptr, out != nullptr,
                       CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
      CloseHandle(pi.hThread);
      *id = pi.dwProcessId;
      return pi.hProcess;
    }
    if (!has_folder) break;
  }
  return nullptr;
}
}  // namespace

pid_t Spawn(const char* program, char* const* argv, int out_fd) {
  HANDLE out = out_fd >= 0 ? (HANDLE)_get_osfhandle(out_fd) : nullptr;
  DWORD id = 0;
  HANDLE process = StartProcess(program, argv, out == INVALID_HANDLE_VALUE ? nullptr : out, &id);
  if (!process) return -1;
  CloseHandle(process);
  return (pid_t)id;
}

int RunToBuffer(char* const* argv, char* out, size_t size) {
  SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
  HANDLE read_end, write_end;
  if (!CreatePipe(&read_end, &write_end, &sa, 0)) return -1;
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  DWORD id = 0;
  HANDLE process = StartProcess(argv[0], argv, write_end, &id);
  CloseHandle(write_end);
  if (!process) {
    CloseHandle(read_end);
    return -1;
  }
  size_t used = 0;
  bool timed_out = false;
  int64_t deadline = RawClockMs() + 5000;
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr)) break;  // the writer is gone
    if (available == 0) {
      if (RawClockMs() >= deadline) {
        timed_out = true;
        break;
      }
      Sleep(5);
      continue;
    }
    char chunk[4096];
    DWORD n = 0;
    if (!ReadFile(read_end, chunk, sizeof(chunk), &n, nullptr) || n == 0) break;
    size_t keep = std::min((size_t)n, size - 1 - used);
    memcpy(out + used, chunk, keep);
    used += keep;
  }
  CloseHandle(read_end);
  if (timed_out) TerminateProcess(process, 1);
  DWORD code = 1;
  bool ended = WaitForSingleObject(process, timed_out ? 1000 : 5000) == WAIT_OBJECT_0 &&
               GetExitCodeProcess(process, &code);
  CloseHandle(process);
  out[used] = 0;
  if (timed_out || !ended || code != 0) return -1;
  return (int)used;
}
