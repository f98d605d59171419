#include "fuzz_support.h"

#include "Brix/Base.h"

// Replaces the engine's CheckFailed in every object that calls it (linked with
// -Wl,--wrap=_Z11CheckFailedPKciS0_). The original logs and ends the process on the crash road.
extern "C" [[noreturn]] void __wrap__Z11CheckFailedPKciS0_(const char* file, int line, const char* condition) {
  throw FuzzRejected{std::string(file) + ":" + std::to_string(line) + ": " + condition};
}

void FuzzSetUp() {
  static bool done = false;
  if (done) return;
  done = true;
  LogToFunction([](const std::string&) {}, false);
  SetFatalErrorHandler([](const std::string& message) { throw FuzzRejected{message}; }, false);
}
