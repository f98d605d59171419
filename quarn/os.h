// The engine layer's OS services: executable path, per-user directories, temporary files,
// child processes and native stack traces.
#pragma once

#include <string>
#include <vector>

#include "Brix/InputStream.h"

std::string GetExePath();
int GetExeSize();
std::string GetConfigDirectory();
// The config_name a packaged game sets (in its settings or on the command line), or null
// when it was not given.
const std::string* GetGivenConfigName();
std::string GetDesktopDirectory();
void MakeConfigDirectory();
std::string MakeTempFileName();
// Creates a new file named like MakeTempFileName's, writes its path into `path` (of `size`
// bytes) and returns its open descriptor, or -1. Does not allocate (the crash road uses it).
int MakeTempFile(char* path, size_t size);
void LaunchProcess(const std::string& program, const std::vector<std::string>& params);
// LaunchProcess without allocating, for the crash road: n parameters, each a C string.
void LaunchProcess(const char* program, const char* const* params, int n);
void PrintNativeStackTrace();
// The crash road's last resort: when it has not ended the process after `seconds`, this ends it
// ("Crash handling took too long, ..."). Async-signal-safe.
void StartCrashWatchdog(int seconds);
extern std::string directory_delimiter;
// Resolves the executable path (the start-up initialiser at priority -100).
void ResolveExePath(int* argc, char*** argv);

// ----- Files the scripts' pictures come from and the screenshots go to -----
// What tells one version of a file from another: a save that rewrites it in place changes the
// time or the size, one that renames a new file over it changes the inode.
struct FileIdentity {
  unsigned long long device = 0, inode = 0;
  long long size = 0, mtime_ns = 0;
  bool operator==(const FileIdentity& o) const {
    return device == o.device && inode == o.inode && size == o.size && mtime_ns == o.mtime_ns;
  }
  bool operator!=(const FileIdentity& o) const { return !(*this == o); }
};
// The identity of the regular file at path; false when there is none (missing, or another kind
// of file, which readers treat as missing).
bool GetRegularFileIdentity(const std::string& path, FileIdentity* identity);
// The whole of the regular file at path and the identity of the very file read (taken from the
// open descriptor, so a rename over it meanwhile cannot mix two versions); false as above, and
// (with a log line) when the file passes the limit or memory runs out. `exists` tells a file
// that is there but was not read from a missing one.
bool ReadRegularFileWithIdentity(const std::string& path, std::string* bytes, FileIdentity* identity,
                                 const FileSizeLimit& limit, bool* exists);
// Whether a file could be written at path: path is not a directory nor an existing file this
// process may not write, and its directory takes new files or path is an existing writable
// regular file. Nothing is created or truncated (a probe file is made and removed at once).
bool CanReplaceFile(const std::string& path);
// Writes the bytes to a new file beside path, flushes it to the disk and renames it over path
// (keeping the permissions of the file it replaces). Where no file can be made beside it, an
// existing writable regular file is overwritten in place instead. An existing file this process
// may not write is left alone. On any failure the temporary is removed, whatever was at path
// stays as it was (short of a failed write in place), and *reason says what failed. Holds no
// descriptor after it returns.
bool ReplaceFileWith(const std::string& path, const void* data, size_t size, std::string* reason);
// SIGTERM and SIGINT end the host the way TriggerExit does: the handler only notes the signal,
// which the frame loop reads once per pass. A second one while the first waits (scripts stuck in
// a loop never reach the end of the pass) ends the process at once, as without the handler.
void InstallTerminationSignals();
// The signal noted, or 0.
int TerminationSignalReceived();
