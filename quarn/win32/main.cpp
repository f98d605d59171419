// The Windows entry point: the arguments come from the wide-character command line as UTF-8,
// which is what every name the host handles is (the C runtime's argv uses the ANSI code page).
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "OsWin32.h"
#include "core.h"

int main(int, char**) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) args.push_back(OsUtf8(wide[i]));
  LocalFree(wide);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  RunHost("VEX.", "Sansation_Regular.ttf", 1024, 768, count, argv.data());
  return 0;
}
