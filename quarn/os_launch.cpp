// Starting a program the game names (the reporter among them), on every system through Spawn.
#include "os.h"
#include "os_process.h"

#include <algorithm>
#include <string_view>

#include "debug.h"

void LaunchProcess(const char* program, const char* const* args, int n) {
  LOG("%s\n", program);
  const int kMaxParams = 32;
  CHECK(n <= kMaxParams);
  std::string_view params[kMaxParams];
  for (int i = 0; i < n; ++i) params[i] = args[i];
  using std::count;
  for (int i = 0; i < n; ++i) CHECK(count(params[i].begin(), params[i].end(), '"') == 0);
  char* argv[kMaxParams + 2];
  argv[0] = const_cast<char*>(program);
  for (int i = 0; i < n; ++i) argv[i + 1] = const_cast<char*>(args[i]);
  argv[n + 1] = nullptr;
  pid_t pid = Spawn(program, argv, -1);
  CHECK(pid >= 0);
  // The child is not waited for: it runs on by itself (on Linux the system reaps it once this
  // process has ended).
}

void LaunchProcess(const std::string& program, const std::vector<std::string>& params) {
  std::vector<const char*> args;
  for (const std::string& p : params) args.push_back(p.c_str());
  LaunchProcess(program.c_str(), args.data(), (int)args.size());
}
