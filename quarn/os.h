// The engine layer's OS services: executable path, per-user directories, temporary files,
// child processes and native stack traces.
#pragma once

#include <string>
#include <vector>

std::string GetExePath();
int GetExeSize();
std::string GetConfigDirectory();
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
extern std::string directory_delimiter;
// Resolves the executable path (the start-up initialiser at priority -100).
void ResolveExePath(int* argc, char*** argv);

// SIGTERM and SIGINT end the host the way TriggerExit does: the handler only notes the signal,
// which the frame loop reads once per pass. A second one while the first waits (scripts stuck in
// a loop never reach the end of the pass) ends the process at once, as without the handler.
void InstallTerminationSignals();
// The signal noted, or 0.
int TerminationSignalReceived();
