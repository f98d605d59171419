// The options parser: settings-file lines and leading "--" arguments.
// Input: the settings file text up to the first NUL byte, then the command-line arguments
// separated by NUL bytes.
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <vector>

#include "args.h"
#include "fuzz_support.h"

namespace {
// These are filled by ParseOptions, and the Source variables record where each value came from.
bool gFlag;
std::string gName;
int gCount;
float gRatio;
int gFlagSource, gNameSource, gCountSource, gRatioSource;
std::string gSettingsPath;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSetUp();
  // The names mix case, hyphens and underscores, so lookups go through name normalization.
  AddOption("Fuzz-Flag", &gFlag, &gFlagSource, true, "a flag");
  AddOption("fuzz_name", &gName, &gNameSource, "none", "a text");
  AddOption("FuzzCount", &gCount, &gCountSource, 7, "a count");
  AddOption("fuzzratio", &gRatio, &gRatioSource, 0.5f, "a ratio");
  const char* tmp = getenv("TMPDIR");
  // The process id keeps parallel fuzzing processes from sharing one settings file.
  gSettingsPath = std::string(tmp && *tmp ? tmp : "/tmp") + "/vex-fuzz-settings-" + std::to_string(getpid());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  // For "a=1\0--fuzzcount=3\0x", the settings are "a=1" and the arguments are "vex",
  // "--fuzzcount=3", "x". Input without a NUL gives only "vex".
  size_t nul = input.find('\0');
  std::string settings = input.substr(0, nul);
  {
    std::ofstream out(gSettingsPath, std::ios::binary | std::ios::trunc);
    out << settings;
  }
  std::vector<std::string> args = {"vex"};
  if (nul != std::string::npos) {
    size_t pos = nul + 1;
    for (;;) {
      size_t end = input.find('\0', pos);
      args.push_back(input.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
      if (end == std::string::npos) break;
      pos = end + 1;
    }
  }
  std::vector<char*> argv;
  // argv points into args' strings, so args must stay unchanged until the checks end.
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  int argc = (int)args.size();
  char** argvp = argv.data();

  // What the parser must leave: the arguments after the leading "--" ones, in order.
  size_t options = 0;
  while (1 + options < args.size() && strncmp(args[1 + options].c_str(), "--", 2) == 0) ++options;
  // In that example one leading "--" argument is counted, so expected is {"x"}.
  std::vector<std::string> expected(args.begin() + 1 + options, args.end());

  try {
    ParseOptions(&argc, &argvp, gSettingsPath);
  } catch (const FuzzRejected&) {
    // The settings file is removed on both paths, so runs never see each other's file.
    unlink(gSettingsPath.c_str());
    return 0;  // a malformed entry: fatal by design
  }
  unlink(gSettingsPath.c_str());

  // The parser must shrink argc to the program name plus the non-option arguments, keep the null
  // terminator, and keep their order.
  FUZZ_EXPECT(argc == (int)(1 + expected.size()));
  FUZZ_EXPECT(argvp[argc] == nullptr);
  for (size_t i = 0; i < expected.size(); ++i) FUZZ_EXPECT(expected[i] == argvp[1 + i]);
  for (int source : {gFlagSource, gNameSource, gCountSource, gRatioSource})
    FUZZ_EXPECT(source == kFromDefault || source == kFromSettingsFile || source == kFromCommandLine);
  if (gCountSource == kFromDefault) FUZZ_EXPECT(gCount == 7);
  if (gNameSource == kFromDefault) FUZZ_EXPECT(gName == "none");

  // Normalizing arbitrary text must yield only lowercase letters, and normalizing twice must
  // change nothing.
  std::string normal = NormalizeOptionName(settings);
  for (char c : normal) FUZZ_EXPECT(islower((unsigned char)c));
  FUZZ_EXPECT(NormalizeOptionName(normal) == normal);
  return 0;
}
