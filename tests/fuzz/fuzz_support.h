// Shared pieces of the fuzz targets.
//
// The engine treats malformed settings, kvdata blocks and values as fatal: CHECK ends the
// process on the crash road and ASSERT ends it through FatalError. For a fuzzer those are
// expected answers to bad input, not findings, so the targets turn them into a C++ exception
// (FuzzRejected) that the entry point catches. CheckFailed is replaced at link time
// (-Wl,--wrap), FatalError through its hook. Everything else - sanitizer reports, a crash, a
// broken round trip - is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

struct FuzzRejected {
  std::string what;
};

// Silences the engine log and routes FatalError to FuzzRejected. Idempotent.
void FuzzSetUp();

// A property that must hold for every input: prints the message and aborts, which both
// libFuzzer and the replay runner report as a failure.
#define FUZZ_EXPECT(cond)                                                              \
  do {                                                                                 \
    if (!(cond)) {                                                                     \
      fprintf(stderr, "%s:%d: expectation failed: %s\n", __FILE__, __LINE__, #cond);   \
      abort();                                                                         \
    }                                                                                  \
  } while (0)

// Consumes the fuzzer's bytes front to back; reads past the end give zeros.
class FuzzBytes {
 public:
  FuzzBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  size_t remaining() const { return pos_ < size_ ? size_ - pos_ : 0; }
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= (uint32_t)Byte() << (8 * i);
    return v;
  }
  uint64_t U64() { return (uint64_t)U32() | ((uint64_t)U32() << 32); }
  // Up to max_length bytes, the length taken from one byte first.
  std::string Text(size_t max_length) {
    size_t n = Byte();
    if (n > max_length) n = max_length;
    if (n > remaining()) n = remaining();
    std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return s;
  }
  std::string Rest() {
    std::string s(reinterpret_cast<const char*>(data_ + pos_), remaining());
    pos_ = size_;
    return s;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
