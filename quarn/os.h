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
void LaunchProcess(const std::string& program, const std::vector<std::string>& params);
void PrintNativeStackTrace();
extern std::string directory_delimiter;
// Resolves the executable path (the start-up initialiser at priority -100).
void ResolveExePath(int* argc, char*** argv);
