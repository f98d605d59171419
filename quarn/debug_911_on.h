// Debug dump and the external error reporter, started on the crash road.
#pragma once

#include <cstddef>
#include <string>

void ReportCrash(const char* file, int line);
std::string WriteDebugDump();
// WriteDebugDump without allocating, for the crash road: writes the path into `path` (of
// `size` bytes) and returns true, or returns false when the dump could not be written.
bool WriteDebugDumpTo(char* path, size_t size);
