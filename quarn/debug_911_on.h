// Debug dump and the external error reporter, started on the crash road.
#pragma once

#include <string>

void ReportCrash(const char* file, int line);
std::string WriteDebugDump();
