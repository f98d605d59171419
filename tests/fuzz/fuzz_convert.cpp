// Value conversions (Brix/Utils, quarn/util) and typed stream reads (Brix/InputStream).
// Input: the first byte selects the part; the rest is the text to convert, or the stream's
// bytes followed by nothing else (the stream operations are drawn from the same bytes, read
// from the end).
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "Brix/InputStream.h"
#include "Brix/Utils.h"
#include "fuzz_support.h"
#include "util.h"

namespace {
// The canonical decimal text of a 32-bit value, or false when the text is not one.
bool CanonicalInt(const std::string& s, long long* value) {
  if (s.empty() || s.size() > 12 || s.find('\0') != std::string::npos) return false;
  errno = 0;
  char* end = nullptr;
  long long v = strtoll(s.c_str(), &end, 10);
  if (errno || *end || v < INT32_MIN || v > INT32_MAX) return false;
  if (std::to_string(v) != s) return false;
  *value = v;
  return true;
}

void Conversions(const std::string& s, uint8_t selector) {
  bool b;
  if (ToBool(s, &b)) FUZZ_EXPECT(s == (b ? "true" : "false"));
  else FUZZ_EXPECT(s != "true" && s != "false");

  void* p = nullptr;
  if (ToPointer(s, &p)) FUZZ_EXPECT(s.size() <= 8 && (uintptr_t)p <= 0xffffffffu);

  // Decimal without leading zeros accepts exactly the canonical texts of 32-bit values.
  int i = 0;
  long long canonical = 0;
  bool is_canonical = CanonicalInt(s, &canonical);
  bool ok = ToInt(s, &i, 10, false);
  FUZZ_EXPECT(ok == is_canonical);
  if (ok) FUZZ_EXPECT(i == canonical);

  int base = 2 + selector % 35;
  if (ToInt(s, &i, base, true)) {
    errno = 0;
    char* end = nullptr;
    long long v = strtoll(s.c_str(), &end, base);
    FUZZ_EXPECT(errno == 0 && *end == 0 && v == i);
  }
  short sh = 0;
  if (ToShort(s, &sh, base, (selector & 0x80) != 0)) {
    FUZZ_EXPECT(ToInt(s, &i, base, true) && i == sh);
  }
  double d = 0;
  if (ToDouble(s, &d)) {
    FUZZ_EXPECT(!std::isnan(d));
    FUZZ_EXPECT(strtod(s.c_str(), nullptr) == d);
  }
  float f = 0;
  if (ToFloat(s, &f)) FUZZ_EXPECT(ToDouble(s, &d) && (float)d == f);
  char c = 0;
  if (ToChar(s, &c, (selector & 0x40) != 0))
    FUZZ_EXPECT((s.size() == 3 && s[0] == '\'' && s[2] == '\'' && c == s[1]) ||
                (ToInt(s, &i, 10, true) && i >= 0 && i <= 255 && (char)i == c));

  // The one-argument forms end through ASSERT on bad text.
  try { ToBool(s); } catch (const FuzzRejected&) {}
  try { ToPointer(s); } catch (const FuzzRejected&) {}
  try { ToInt(s, base); } catch (const FuzzRejected&) {}
  try { ToChar(s); } catch (const FuzzRejected&) {}
}

void Formatting(FuzzBytes& in) {
  uint32_t bits = in.U32();
  float x;
  memcpy(&x, &bits, sizeof(x));
  std::string raw = rawstrFromFloat(x);
  FUZZ_EXPECT(raw.size() == 8);
  float back = FloatFromRawstr(raw);
  FUZZ_EXPECT(memcmp(&back, &x, sizeof(x)) == 0);
  CompactNumberText(x);
  std::string text = in.Text(64);
  try {
    float y = FloatFromRawstr(text);  // only its own exact text reads back
    FUZZ_EXPECT(rawstrFromFloat(y) == text);
  } catch (const FuzzRejected&) {
  }
  int index = (int8_t)in.Byte();
  try {
    std::string roman = RomanNumeral(index);
    FUZZ_EXPECT(index >= 0 && index < 39 && !roman.empty());
  } catch (const FuzzRejected&) {
    FUZZ_EXPECT(index < 0 || index >= 39);
  }
  std::string s = in.Rest();
  std::string printed = StringPrintf("%s|%d|%.3f", s.c_str(), index, x);
  FUZZ_EXPECT(printed.compare(0, strlen(s.c_str()), s.c_str()) == 0);
  FUZZ_EXPECT(StringPrintfBufferSize() > printed.size());
}

// A memory stream over `stream_bytes` and a model of its position; each operation's outcome
// must match what the bytes and the position say.
void Streams(FuzzBytes& ops, const std::string& stream_bytes) {
  int length = (int)stream_bytes.size();
  void* copy = malloc(length > 0 ? length : 1);
  memcpy(copy, stream_bytes.data(), length);
  InputStream stream = OpenMemoryStream(copy, length, true);
  InputStream other = stream;
  InputStream& same = other;
  other = same;  // assignment to itself keeps the controller alive
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(stream_bytes.data());
  int pos = 0;
  for (int step = 0; step < 64 && !ops.empty(); ++step) {
    uint8_t op = ops.Byte();
    int offset = (int8_t)ops.Byte();
    static const int kSizes[] = {1, 1, 2, 4, 8, 4, 8};
    int kind = op % 7;
    int size = kSizes[kind];
    bool must_succeed = false;  // set where the bytes hold what the operation asks for
    try {
      switch (op / 7 % 6) {
        case 0: {  // typed read
          int64_t got = 0, want = 0;
          bool fits = pos + size <= length;
          must_succeed = fits;
          switch (kind) {
            case 0: got = stream.ReadBool(); break;
            case 1: got = stream.ReadChar(); break;
            case 2: got = stream.ReadShort(); break;
            case 3: got = stream.ReadInt(); break;
            case 4: got = stream.ReadInt64(); break;
            case 5: { float v = stream.ReadFloat(); uint32_t u; memcpy(&u, &v, 4); got = u; break; }
            case 6: { double v = stream.ReadDouble(); memcpy(&got, &v, 8); break; }
          }
          FUZZ_EXPECT(fits);
          switch (kind) {
            case 0: want = bytes[pos] != 0; break;
            case 1: want = (char)bytes[pos]; break;
            case 2: { int16_t v; memcpy(&v, bytes + pos, 2); want = v; break; }
            case 3: { int32_t v; memcpy(&v, bytes + pos, 4); want = v; break; }
            case 5: { uint32_t v; memcpy(&v, bytes + pos, 4); want = v; break; }
            default: memcpy(&want, bytes + pos, 8); break;
          }
          FUZZ_EXPECT(got == want);
          pos += size;
          break;
        }
        case 1: {  // typed peek, the position unchanged
          int64_t got = 0;
          must_succeed = pos + offset >= 0 && pos + offset + size <= length;
          switch (kind) {
            case 0: got = stream.PeekBool(offset); break;
            case 1: got = stream.PeekChar(offset); break;
            case 2: got = stream.PeekShort(offset); break;
            case 3: got = stream.PeekInt(offset); break;
            case 4: got = stream.PeekInt64(offset); break;
            case 5: stream.PeekFloat(offset); break;
            case 6: stream.PeekDouble(offset); break;
          }
          int at = pos + offset;
          FUZZ_EXPECT(at >= 0 && at + size <= length);
          if (kind == 3) {
            int32_t v;
            memcpy(&v, bytes + at, 4);
            FUZZ_EXPECT(got == v);
          }
          break;
        }
        case 2: {  // strings: a 16-bit length and that many bytes
          std::string s = (op & 1) ? stream.PeekString(offset) : stream.ReadString();
          int at = (op & 1) ? pos + offset : pos;
          FUZZ_EXPECT(at >= 0 && at + 2 + (int)s.size() <= length);
          FUZZ_EXPECT(memcmp(s.data(), bytes + at + 2, s.size()) == 0);
          if (!(op & 1)) pos += 2 + (int)s.size();
          break;
        }
        case 3: {  // skipping clamps to the stream and says whether it could go all the way
          bool went = stream->SkipBytes(offset);
          int target = pos + offset;
          FUZZ_EXPECT(went == (target >= 0 && target <= length));
          pos = target < 0 ? 0 : target > length ? length : target;
          break;
        }
        case 4: {  // raw reads of whole items
          unsigned char buf[8 * 128];
          int count = offset < 0 ? -offset : offset;
          int n = stream->ReadData(size, count, buf);
          int expect = count > 0 ? std::min(count, (length - pos) / size) : 0;
          FUZZ_EXPECT(n == expect);
          FUZZ_EXPECT(n == 0 || memcmp(buf, bytes + pos, (size_t)n * size) == 0);
          pos += n * size;
          break;
        }
        case 5: {  // the rest of the stream
          unsigned char* all = nullptr;
          int n = ReadAll(other, &all);
          FUZZ_EXPECT(n == length - pos);
          FUZZ_EXPECT(n == 0 || memcmp(all, bytes + pos, n) == 0);
          ReleaseReadAll(all);
          pos = length;
          break;
        }
      }
    } catch (const FuzzRejected&) {
      // A read past the end, fatal in the engine: typed values leave the position alone; a
      // string may have consumed its length field or part of its bytes first.
      FUZZ_EXPECT(!must_succeed);
      if (op / 7 % 6 == 2 && !(op & 1)) {
        FUZZ_EXPECT(stream->GetPosition() >= pos && stream->GetPosition() <= length);
        pos = stream->GetPosition();
      }
    }
    FUZZ_EXPECT(stream->GetPosition() == pos);
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t part = data[0];
  FuzzBytes in(data + 1, size - 1);
  switch (part % 3) {
    case 0:
      Conversions(in.Rest(), part);
      break;
    case 1:
      Formatting(in);
      break;
    case 2: {
      // The stream's length comes first; the operations follow the stream's bytes.
      std::string all = in.Rest();
      if (all.empty()) break;
      size_t length = (uint8_t)all[0];
      if (length > all.size() - 1) length = all.size() - 1;
      std::string stream_bytes = all.substr(1, length);
      std::string op_bytes = all.substr(1 + length);
      FuzzBytes ops(reinterpret_cast<const uint8_t*>(op_bytes.data()), op_bytes.size());
      Streams(ops, stream_bytes);
      break;
    }
  }
  return 0;
}
