// Input streams (file and memory), whole-stream reading, typed reads and the text conversions.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Brix/Base.h"
#include "Brix/InputStream.h"
#include "Brix/Utils.h"

namespace {

// Prints each fatal message with a newline on stderr, which is the text the death tests below
// match their patterns against.
void FatalToStderr(const std::string& message) { fprintf(stderr, "%s\n", message.c_str()); }

// A stream over bytes that cannot tell its length, like a pipe.
class UnknownLengthController : public MemoryInputStreamController {
 public:
  UnknownLengthController(const void* data, int length) : MemoryInputStreamController(data, length, false) {}
  // Reporting -1 makes ReadAll take its growing path instead of allocating the length up front, as
  // the unknown-length test relies on.
  int GetLength() const override { return -1; }
};

// Serves the three bytes "abc" and sets the flag it was given when it is destroyed, so a test can
// see the moment the last handle lets the controller go.
class CountingController : public MemoryInputStreamController {
 public:
  explicit CountingController(bool* deleted) : MemoryInputStreamController("abc", 3, false), deleted_(deleted) {}
  ~CountingController() override { *deleted_ = true; }
 private:
  bool* deleted_;
};

// mkstemp rewrites the XXXXXX of the template in place, so the returned string is the name
// actually created; TMPDIR is used when set and non-empty. The caller unlinks the file. EXPECT
// rather than ASSERT is used because ASSERT macros can only appear in functions returning void.
std::string TempFileWith(const std::string& bytes) {
  const char* tmp = getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/vex_stream_XXXXXX";
  char* path = &templ[0];
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ((ssize_t)bytes.size(), write(fd, bytes.data(), bytes.size()));
  close(fd);
  return path;
}

// Tests pass a length of 10, so the terminating NUL is never read; TempFileWith also gets just the
// ten digits, since the std::string conversion stops at the NUL.
const char kTen[] = "0123456789";

// ReadData(size, count, buf) returns how many whole elements it read and moves only past those. At
// position 8 two bytes remain, so a 4-byte element gives 0 and leaves the position at 8, while
// five 1-byte elements give 2.
TEST(MemoryStream, ReadsAreBoundedByTheEnd) {
  InputStream s = OpenMemoryStream(kTen, 10, false);
  ASSERT_TRUE(s.IsValid());
  EXPECT_EQ(10, s->GetLength());
  ASSERT_TRUE(s->SkipBytes(8));
  EXPECT_EQ(8, s->GetPosition());
  char buf[8] = {0};
  EXPECT_EQ(0, s->ReadData(4, 1, buf));  // only 2 bytes left: no whole 4-byte element
  EXPECT_EQ(8, s->GetPosition());
  EXPECT_EQ(2, s->ReadData(1, 5, buf));
  EXPECT_EQ(0, memcmp(buf, "89", 2));
  EXPECT_EQ(10, s->GetPosition());
  EXPECT_EQ(0, s->ReadData(1, 1, buf));
}

// A skip past the end still moves to the end (8 + 5 is clamped to 10) but reports failure; a
// negative skip moves back, 10 - 4 = 6.
TEST(MemoryStream, SkipPastTheEndStopsAtTheEndAndFails) {
  InputStream s = OpenMemoryStream(kTen, 10, false);
  ASSERT_TRUE(s->SkipBytes(8));
  EXPECT_FALSE(s->SkipBytes(5));
  EXPECT_EQ(10, s->GetPosition());
  EXPECT_TRUE(s->SkipBytes(-4));
  EXPECT_EQ(6, s->GetPosition());
}

TEST(MemoryStream, PeekLeavesThePosition) {
  InputStream s = OpenMemoryStream(kTen, 10, false);
  s->SkipBytes(3);
  char buf[4] = {0};
  // PeekData(offset, size, count, buf) starts at position plus offset, 3 + 2 = 5, where five bytes
  // remain: two whole 2-byte elements, and the third would be short.
  EXPECT_EQ(2, s->PeekData(2, 2, 3, buf));  // from 5: "56", "78", "9" is not whole
  EXPECT_EQ(0, memcmp(buf, "5678", 4));
  EXPECT_EQ(3, s->GetPosition());
  EXPECT_EQ(0, s->PeekData(20, 1, 1, buf));
  EXPECT_EQ(3, s->GetPosition());
}

// Both a null memory block and a default-constructed handle count as no stream.
TEST(MemoryStream, NullDataIsInvalid) {
  EXPECT_FALSE(OpenMemoryStream(nullptr, 0, false).IsValid());
  EXPECT_FALSE(InputStream().IsValid());
}

TEST(FileStream, ReadSkipPeekAndLength) {
  std::string path = TempFileWith(kTen);
  {
    InputStream s = OpenFileStream(path);
    ASSERT_TRUE(s.IsValid());
    EXPECT_EQ(10, s->GetLength());
    char buf[8] = {0};
    EXPECT_EQ(3, s->ReadData(1, 3, buf));
    EXPECT_EQ(0, memcmp(buf, "012", 3));
    EXPECT_EQ(3, s->GetPosition());
    EXPECT_EQ(10, s->GetLength());  // measuring the length does not move the position
    EXPECT_EQ(3, s->GetPosition());
    // From 3 + 2 = 5 one 4-byte element "5678" fits, and the position stays at 3.
    EXPECT_EQ(1, s->PeekData(2, 4, 1, buf));
    EXPECT_EQ(0, memcmp(buf, "5678", 4));
    EXPECT_EQ(3, s->GetPosition());
    EXPECT_TRUE(s->SkipBytes(4));
    EXPECT_EQ(7, s->GetPosition());
    // From 7 only "789" remains, so the second 2-byte element would be short and is not read.
    EXPECT_EQ(1, s->ReadData(2, 5, buf));  // "78", then only "9"
    EXPECT_EQ(0, memcmp(buf, "78", 2));
  }
  unlink(path.c_str());
}

// An unopenable path yields an invalid handle rather than a fatal error, and ReadAll on it returns
// 0; the block it gives back is released the same way as any other.
TEST(FileStream, MissingFileIsInvalidNotAnError) {
  InputStream s = OpenFileStream("/nonexistent/vex/file.bin");
  EXPECT_FALSE(s.IsValid());
  unsigned char* data = nullptr;
  EXPECT_EQ(0, ReadAll(s, &data));
  ReleaseReadAll(data);
}

// ref_count_ counts live handles: a, b and c make 3, and leaving the inner scope brings it back to
// 1. Self-assignment must not drop the count to zero first, or the controller would be deleted
// while a still uses it.
TEST(StreamHandle, ControllerLivesWhileAnyHandleDoes) {
  bool deleted = false;
  {
    InputStream a(new CountingController(&deleted));
    {
      InputStream b = a;
      InputStream c;
      c = b;
      EXPECT_EQ(3, a->ref_count_);
    }
    EXPECT_FALSE(deleted);
    EXPECT_EQ(1, a->ref_count_);
    a = a;  // self-assignment keeps the controller
    EXPECT_FALSE(deleted);
    EXPECT_EQ('a', a.ReadChar());
  }
  EXPECT_TRUE(deleted);
}

// With a known length, ReadAll reads from the current position to the end: 10 - 4 = 6 bytes,
// "456789".
TEST(ReadAll, KnownLengthReadsTheRestFromThePosition) {
  std::string path = TempFileWith(kTen);
  InputStream s = OpenFileStream(path);
  s->SkipBytes(4);
  unsigned char* data = nullptr;
  ASSERT_EQ(6, ReadAll(s, &data));
  EXPECT_EQ(0, memcmp(data, "456789", 6));
  ReleaseReadAll(data);
  unlink(path.c_str());

  // An exhausted stream still gives a block to release.
  InputStream m = OpenMemoryStream(kTen, 10, false);
  m->SkipBytes(10);
  data = nullptr;
  EXPECT_EQ(0, ReadAll(m, &data));
  EXPECT_NE(nullptr, data);
  ReleaseReadAll(data);
}

TEST(ReadAll, UnknownLengthGrowsUntilTheEnd) {
  // Sizes around the 256-byte start block and its doublings.
  for (int size : {0, 1, 255, 256, 257, 512, 1000, 5000}) {
    std::vector<unsigned char> bytes(size);
    for (int i = 0; i < size; i++) bytes[i] = (unsigned char)(i * 7 + 3);
    // Size 0 points at kTen so the controller is never given the possibly null data() of an empty
    // vector; its length 0 still leaves nothing to read.
    InputStream s(new UnknownLengthController(size ? (const void*)bytes.data() : (const void*)kTen, size));
    unsigned char* data = nullptr;
    ASSERT_EQ(size, ReadAll(s, &data)) << size;
    ASSERT_NE(nullptr, data);
    // memcmp must not be given the null data() of an empty vector, even for no bytes.
    if (size > 0) {
      EXPECT_EQ(0, memcmp(data, bytes.data(), size)) << size;
    }
    ReleaseReadAll(data);
  }
}

// Offsets in b: bool 0, char 1, short 2, int 4, int64 8, float 16, double 20, string length 28,
// text 30. The peeks below use those offsets without moving the position.
TEST(TypedReads, LittleEndianValuesAndStrings) {
  std::vector<unsigned char> b;
  auto put = [&b](const void* p, size_t n) { b.insert(b.end(), (const unsigned char*)p, (const unsigned char*)p + n); };
  unsigned char t = 1;
  char c = 'x';
  int16_t sh = -1234;
  int32_t in = 0x12345678;
  int64_t i64 = -5000000000LL;
  float f = 1.5f;
  double d = -2.25;
  int16_t len = 5;
  put(&t, 1); put(&c, 1); put(&sh, 2); put(&in, 4); put(&i64, 8); put(&f, 4); put(&d, 8); put(&len, 2);
  put("hello", 5);
  // Little-endian layout on disk, independent of how the test put it there.
  EXPECT_EQ(0x78, b[4]);
  EXPECT_EQ(0x12, b[7]);

  InputStream s = OpenMemoryStream(b.data(), (int)b.size(), false);
  EXPECT_EQ(0x12345678, s.PeekInt(4));
  EXPECT_EQ("hello", s.PeekString(28));
  EXPECT_EQ(-2.25, s.PeekDouble(20));
  EXPECT_EQ(0, s->GetPosition());
  EXPECT_TRUE(s.ReadBool());
  EXPECT_EQ('x', s.ReadChar());
  EXPECT_EQ(-1234, s.ReadShort());
  EXPECT_EQ(0x12345678, s.ReadInt());
  EXPECT_EQ(-5000000000LL, s.ReadInt64());
  EXPECT_EQ(1.5f, s.ReadFloat());
  EXPECT_EQ(-2.25, s.ReadDouble());
  EXPECT_EQ("hello", s.ReadString());
  EXPECT_EQ((int)b.size(), s->GetPosition());

  // A string is a 16-bit length followed by that many bytes; length 0 reads nothing, so the next
  // char is the 7.
  const unsigned char empty_string[] = {0, 0, 7};
  InputStream e = OpenMemoryStream(empty_string, 3, false);
  EXPECT_EQ("", e.ReadString());
  EXPECT_EQ(7, e.ReadChar());
}

// A short read ends the program with the message of its type and the stream position
// (for peeks, the position plus the offset).
TEST(TypedReadsDeathTest, ShortReadsAreFatalWithTheirMessage) {
  // Each case first skips to position 1 of three bytes. The reported position is where the read
  // began, plus the offset for a peek: PeekInt(1) gives 2 and PeekShort(3) gives 4. ReadString at
  // 1 takes the length 2 + 3 * 256 = 770, with no bytes after it.
  static const unsigned char bytes[3] = {1, 2, 3};
  struct Case {
    const char* message;
    void (*read)(InputStream& s);
  };
  const Case cases[] = {
      {"Error reading double value from input stream at position 1\\.", [](InputStream& s) { s.ReadDouble(); }},
      {"Error reading float value from input stream at position 1\\.", [](InputStream& s) { s.ReadFloat(); }},
      {"Error reading int64 value from input stream at position 1\\.", [](InputStream& s) { s.ReadInt64(); }},
      {"Error reading int value from input stream at position 1\\.", [](InputStream& s) { s.ReadInt(); }},
      {"Error reading short value from input stream at position 2\\.", [](InputStream& s) { s->SkipBytes(1); s.ReadShort(); }},
      {"Error reading char value from input stream at position 3\\.", [](InputStream& s) { s->SkipBytes(2); s.ReadChar(); }},
      {"Error reading bool value from input stream at position 3\\.", [](InputStream& s) { s->SkipBytes(2); s.ReadBool(); }},
      {"Error reading string value from input stream at position 1\\.", [](InputStream& s) { s.ReadString(); }},
      {"Error reading int value from input stream at position 2\\.", [](InputStream& s) { s.PeekInt(1); }},
      {"Error reading short value from input stream at position 4\\.", [](InputStream& s) { s.PeekShort(3); }},
      {"Error reading string value from input stream at position 3\\.", [](InputStream& s) { s.PeekString(2); }},
      {"Error reading double value from input stream at position 1\\.", [](InputStream& s) { s.PeekDouble(0); }},
  };
  // EXPECT_EXIT runs each case in a child process, so the handler is set inside the statement and
  // every case can end its own process; the "\\." matches a literal period.
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          SetFatalErrorHandler(&FatalToStderr, false);
          InputStream s = OpenMemoryStream(bytes, 3, false);
          s->SkipBytes(1);
          c.read(s);
        },
        ::testing::ExitedWithCode(255), c.message);
  }
}

// 0xff 0xff is the length -1, and 9 asks for more bytes than the two that follow; both are
// reported at position 0, where the string began.
TEST(TypedReadsDeathTest, NegativeOrOverlongStringLengthIsFatal) {
  static const unsigned char negative[] = {0xff, 0xff, 'a', 'b'};
  static const unsigned char overlong[] = {9, 0, 'a', 'b'};
  for (const unsigned char* bytes : {negative, overlong}) {
    EXPECT_EXIT(
        {
          SetFatalErrorHandler(&FatalToStderr, false);
          InputStream s = OpenMemoryStream(bytes, 4, false);
          s.ReadString();
        },
        ::testing::ExitedWithCode(255), "Error reading string value from input stream at position 0\\.");
  }
}

// ----- Conversions -----

// The one digit reader behind ToInt, ToPointer, HexDigitValue and the text markup's colours:
// the edges of each range and the characters right beside them.
TEST(Conversions, DigitValue) {
  // Letters count case-insensitively from 10 up to 35, so 'g' is 16 even though it is no hex
  // digit; each neighbour of a range and each byte above 0x7f gives -1.
  const struct {
    char c;
    int value;
  } cases[] = {
      {'0', 0},   {'9', 9},   {'a', 10},  {'A', 10},  {'f', 15},  {'F', 15},        {'g', 16},  {'G', 16},
      {'z', 35},  {'Z', 35},  {'/', -1},  {':', -1},  {'@', -1},  {'[', -1},        {'`', -1},  {'{', -1},
      {'\0', -1}, {' ', -1},  {'-', -1},  {'.', -1},  {'\x7f', -1}, {(char)0xC3, -1}, {(char)0xFF, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value, DigitValue(c.c)) << "character " << (int)(unsigned char)c.c;
}

TEST(Conversions, ToInt) {
  struct Case {
    const char* s;
    int base;
    bool leading_zero;
    bool ok;
    int value;
  };
  // Leading zeros pass only when the flag allows them, and a minus sign before a zero never does.
  // A digit must be below the base (so '8' fails in base 8), there is no '+' and no spaces, and
  // values outside the int range fail.
  const Case cases[] = {
      {"0", 10, false, true, 0},
      {"42", 10, false, true, 42},
      {"-17", 10, false, true, -17},
      {"2147483647", 10, false, true, 2147483647},
      {"-2147483648", 10, false, true, -2147483647 - 1},
      {"2147483648", 10, false, false, 0},
      {"-2147483649", 10, false, false, 0},
      {"99999999999999999999", 10, false, false, 0},
      {"-0", 10, true, false, 0},
      {"-07", 10, true, false, 0},
      {"007", 10, false, false, 0},
      {"007", 10, true, true, 7},
      {"ff", 16, false, true, 255},
      {"FF", 16, false, true, 255},
      {"fg", 16, false, false, 0},
      {"7fffffff", 16, false, true, 2147483647},
      {"z", 36, false, true, 35},
      {"8", 8, false, false, 0},
      {"a", 10, false, false, 0},
      {"", 10, false, false, 0},
      {"-", 10, false, false, 0},
      {"+5", 10, false, false, 0},
      {" 5", 10, false, false, 0},
      {"5 ", 10, false, false, 0},
  };
  for (const Case& c : cases) {
    int n = 12345;
    EXPECT_EQ(c.ok, ToInt(c.s, &n, c.base, c.leading_zero)) << '"' << c.s << "\" base " << c.base;
    // The sentinel 12345 shows that a failed conversion leaves its output unchanged.
    EXPECT_EQ(c.ok ? c.value : 12345, n) << c.s;  // untouched on failure
  }
}

TEST(Conversions, ToShortRange) {
  short n = 1;
  EXPECT_TRUE(ToShort("-32768", &n));
  EXPECT_EQ(-32768, n);
  EXPECT_TRUE(ToShort("7fff", &n, 16));
  EXPECT_EQ(32767, n);
  // Both out-of-range values fail and leave n at 32767 from the previous success.
  EXPECT_FALSE(ToShort("32768", &n));
  EXPECT_FALSE(ToShort("-32769", &n));
  EXPECT_EQ(32767, n);
}

TEST(Conversions, ToDoubleAndToFloat) {
  struct Case {
    const char* s;
    bool ok;
    double value;
  };
  // A single 0 may come before the point, but other leading zeros, negative zero, exponents, signs
  // other than '-', commas, nan and inf are all rejected.
  const Case cases[] = {
      {".5", true, 0.5},     {"0.5", true, 0.5},   {"0", true, 0},        {"0.", true, 0},
      {"12.25", true, 12.25}, {"-3.5", true, -3.5}, {"-0.5", true, -0.5}, {"100", true, 100},
      {"05", false, 0},      {"-05", false, 0},    {"00.5", false, 0},    {"1.2.3", false, 0},
      {"-0.0", false, 0},    {"-0", false, 0},     {"-", false, 0},       {"", false, 0},
      {"1e5", false, 0},     {"+1", false, 0},     {" 1", false, 0},      {"1,5", false, 0},
      {"nan", false, 0},     {"inf", false, 0},
  };
  for (const Case& c : cases) {
    double d = 77;
    EXPECT_EQ(c.ok, ToDouble(c.s, &d)) << '"' << c.s << '"';
    EXPECT_EQ(c.ok ? c.value : 77, d) << c.s;
    float f = 77;
    EXPECT_EQ(c.ok, ToFloat(c.s, &f)) << '"' << c.s << '"';
    EXPECT_EQ(c.ok ? (float)c.value : 77.0f, f) << c.s;
  }
}

// ToBool takes only the exact lowercase words. ToPointer reads up to eight hex digits of either
// case with no prefix or sign, and an empty string gives null. ToChar takes one quoted character
// literally, even a backslash or a quote, or a decimal value from 0 to 255.
TEST(Conversions, ToBoolToPointerToChar) {
  bool b = false;
  EXPECT_TRUE(ToBool("true", &b));
  EXPECT_TRUE(b);
  EXPECT_TRUE(ToBool("false", &b));
  EXPECT_FALSE(b);
  for (const char* s : {"True", "1", "", "yes", "true "}) EXPECT_FALSE(ToBool(s, &b)) << s;

  void* p = reinterpret_cast<void*>(1);
  EXPECT_TRUE(ToPointer("", &p));
  EXPECT_EQ(nullptr, p);
  EXPECT_TRUE(ToPointer("DeadBeef", &p));
  EXPECT_EQ(reinterpret_cast<void*>(0xdeadbeefu), p);
  EXPECT_TRUE(ToPointer("12345678", &p));
  EXPECT_EQ(reinterpret_cast<void*>(0x12345678u), p);
  EXPECT_FALSE(ToPointer("123456789", &p));
  EXPECT_FALSE(ToPointer("0x12", &p));
  EXPECT_FALSE(ToPointer("-1", &p));
  EXPECT_EQ(reinterpret_cast<void*>(0x12345678u), p);

  char c = 0;
  const std::pair<const char*, char> good[] = {
      {"'a'", 'a'}, {"'\\'", '\\'}, {"'''", '\''}, {"'\n'", '\n'}, {"'\r'", '\r'}, {"'\t'", '\t'},
      {"65", 'A'},  {"0", 0},       {"255", (char)255},
  };
  for (const auto& g : good) {
    EXPECT_TRUE(ToChar(g.first, &c)) << g.first;
    EXPECT_EQ(g.second, c) << g.first;
  }
  for (const char* s : {"256", "-1", "'ab'", "'a", "a", "", "065"}) EXPECT_FALSE(ToChar(s, &c)) << s;
  EXPECT_TRUE(ToChar("065", &c, true));
  EXPECT_EQ('A', c);
}

// The single-argument forms return the value directly and accept leading zeros, so "007" gives 7
// and "065" gives 'A'.
TEST(Conversions, AssertingForms) {
  EXPECT_TRUE(ToBool(std::string("true")));
  EXPECT_EQ(reinterpret_cast<void*>(0xabcu), ToPointer(std::string("abc")));
  EXPECT_EQ(7, ToInt("007"));
  EXPECT_EQ(-255, ToInt("-ff", 16));
  EXPECT_EQ('A', ToChar("065"));
}

// The message names the failing check; for ToInt it is preceded by the file and line of the
// assertion.
TEST(ConversionsDeathTest, AssertingFormsEndTheProgram) {
  SetFatalErrorHandler(&FatalToStderr, false);
  EXPECT_EXIT(ToBool(std::string("maybe")), ::testing::ExitedWithCode(255), "ToBool\\(s, &result\\)\\.");
  EXPECT_EXIT(ToPointer(std::string("xyz")), ::testing::ExitedWithCode(255), "ToPointer\\(s, &result\\)\\.");
  EXPECT_EXIT(ToInt("12a"), ::testing::ExitedWithCode(255), "Assertion failed on line #[0-9]+ of file Brix/Utils.cpp:\n\nToInt\\(s, &result, base, true\\)\\.");
  EXPECT_EXIT(ToChar("300"), ::testing::ExitedWithCode(255), "ToChar\\(s, &result, true\\)\\.");
}

}  // namespace
