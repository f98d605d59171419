#include "debug_911_on.h"

#include <cstdio>
#include <vector>

#include "args.h"
#include "debug.h"
#include "os.h"
#include "util.h"

namespace {
bool gReport = true;
int gReportSource = 0;
const bool gReportDeclared = (AddOption("report", &gReport, &gReportSource, true, "Attempt to report errors"), true);
}  // namespace

std::string WriteDebugDump() {
  std::string path = MakeTempFileName();
  if (path.empty()) return "";
  FILE* f = fopen(path.c_str(), "w");
  if (!f) return "";
  bool ok = true;
  for (const std::string& line : RecentLogLines()) {
    size_t end = line.size();
    while (end > 0 && (line[end - 1] == '\n' || line[end - 1] == '\r')) --end;
    if (fwrite(line.data(), 1, end, f) != end) ok = false;
    if (fputc('\n', f) == EOF) ok = false;
  }
  if (fclose(f) != 0) ok = false;
  return ok ? path : "";
}

void ReportCrash(const char* file, int line) {
  if (!gReport) return;
  std::string path = WriteDebugDump();
  if (path.empty()) {
    LOG("Failed to write file, aborting with a vengeance\n");
    return;
  }
  LOG("Wrote debug dump to %s\n", path.c_str());
  std::vector<std::string> params;
  params.push_back("vex");
  params.push_back(path);
  params.push_back(std::string("vex") + "-" + "1.0" + "-" + "cygwin");
  params.push_back(file);
  params.push_back(StringPrintf("%d", line));
  params.push_back(StringPrintf("%d", GetExeSize()));
  LaunchProcess("data/reporter", params);
}
