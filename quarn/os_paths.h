// The executable's resolved path, kept where the crash road can read it without copying.
#pragma once

#include <string>

extern std::string loc_exename;
