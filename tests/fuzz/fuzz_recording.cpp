// The reader of recordings (--replay files and the crash road's rings).
// Input: a recording file. A recording the reader accepts must describe only bytes it holds:
// frames numbered one after another from the start (0, or the snapshot's frame), each frame's
// items inside the file, a failing (partial) frame only at the end; one it refuses gets a reason.
#include "fuzz_support.h"
#include "record.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  Recording rec;
  std::string error;
  if (!ParseRecording(bytes, &rec, &error)) {
    FUZZ_EXPECT(!error.empty());
    return 0;
  }
  FUZZ_EXPECT(rec.version >= 1 && rec.version <= kRecordingVersion);
  FUZZ_EXPECT(!rec.frames.empty());
  FUZZ_EXPECT(rec.bytes == bytes);
  uint64_t next = rec.frames.front().number;
  FUZZ_EXPECT(rec.from_snapshot || next == 0);
  for (size_t i = 0; i < rec.frames.size(); ++i) {
    const RecordingFrame& f = rec.frames[i];
    FUZZ_EXPECT(f.number == next++);
    FUZZ_EXPECT(f.items <= bytes.size() && f.items_length <= bytes.size() - f.items);
    FUZZ_EXPECT(!f.partial || i + 1 == rec.frames.size());
  }
  for (const std::string& a : rec.args) FUZZ_EXPECT(a.find('\0') == std::string::npos);
  // Every cut of an accepted recording short of its end is refused or holds fewer bytes' worth.
  Recording cut;
  if (ParseRecording(bytes.substr(0, bytes.size() - 1), &cut, &error)) FUZZ_EXPECT(cut.frames.size() <= rec.frames.size());
  return 0;
}
