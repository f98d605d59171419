// Windows helpers shared by the Windows files of the OS layer and the engine: names go to the
// system as UTF-16 through the wide-character API, whatever the process's code page.
#pragma once

#include <string>

// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::wstring OsWide(const std::string& utf8);
std::string OsUtf8(const wchar_t* wide);
inline std::string OsUtf8(const std::wstring& wide) { return OsUtf8(wide.c_str()); }
// errno's value closest to a Windows error code.
int OsErrnoOf(unsigned long windows_error);
// A folder of the user's: its path as UTF-8 with '/' between the parts, "" when there is none.
enum class OsFolder { kRoamingAppData, kLocalAppData, kDesktop };
std::string OsKnownFolderPath(OsFolder folder);
