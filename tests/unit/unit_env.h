// What unit tests share of their surroundings: private temporary directories, and, for tests
// that open sound, a silent but working sound device in every process of the test (death-test
// children run it again) with the log collected for the test to read.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Brix/Base.h"

// A new directory under the test run's own temporary directory (CTest sets TMPDIR for every
// unit test), named NAME_ and six random characters.
inline std::string MakeTempDir(const std::string& name) {
  const char* tmp = getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + "_XXXXXX";
  if (!mkdtemp(&templ[0])) abort();
  return templ;
}

// OpenAL Soft's null device, chosen by a configuration file outside the build tree (OpenAL
// Soft also reads one beside the executable); every log line goes to `lines`, and to standard
// error too when `echo` is set.
class SilentSoundEnvironment : public ::testing::Environment {
 public:
  SilentSoundEnvironment(std::vector<std::string>* lines, bool echo) : lines_(lines), echo_(echo) {}
  void SetUp() override {
    const std::string conf = MakeTempDir("vex_alsoft") + "/alsoft.conf";
    FILE* f = fopen(conf.c_str(), "w");
    if (!f) abort();
    fputs("[general]\ndrivers = null\n", f);
    fclose(f);
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    unsetenv("ALSOFT_DRIVERS");
    std::vector<std::string>* lines = lines_;
    LogToFunction([lines](const std::string& line) { lines->push_back(line); }, echo_);
  }

 private:
  std::vector<std::string>* lines_;
  bool echo_;
};
