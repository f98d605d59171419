/*
 * Unit tests for the helpers in util.h. They cover printf-style formatting into a shared buffer
 * that grows and never shrinks, the hex text of a float's raw bits, compact number text, Roman
 * numerals and linear interpolation. The death tests run a malformed call in a child process and
 * expect exit code 1 with the CHECK log line from util.cpp.
 */
#include "util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Regex for the log line of a failed CHECK in util.cpp with the given condition text.
std::string CheckFailure(const std::string& condition) {
  std::string escaped;
  for (char c : condition) {
    // Regex metacharacters are escaped so the condition matches literally; "x.size() == 8" becomes
    // "x\.size\(\) == 8".
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) escaped += '\\';
    escaped += c;
  }
  // The source line number of the CHECK is matched as any digits, so the tests survive edits to
  // util.cpp.
  return "Error at quarn/util\\.cpp:[0-9]+ - " + escaped;
}

TEST(StringPrintf, Formats) {
  EXPECT_EQ("", StringPrintf("%s", ""));
  EXPECT_EQ("42-ab-0.50", StringPrintf("%d-%s-%.2f", 42, "ab", 0.5));
  EXPECT_EQ("100%", StringPrintf("%d%%", 100));
}

TEST(StringPrintf, GrowsToFitAndNeverShrinks) {
  const std::string big(5000, 'x');
  EXPECT_EQ(big, StringPrintf("%s", big.c_str()));
  EXPECT_GE(StringPrintfBufferSize(), 5002u);
  // The size is read after the 5000-character call, so the short call that follows must leave the
  // grown buffer untouched.
  const size_t size = StringPrintfBufferSize();
  EXPECT_EQ("short", StringPrintf("%s", "short"));
  EXPECT_EQ(size, StringPrintfBufferSize());
}

TEST(StringPrintf, EveryLengthAroundTheGrowthSteps) {
  // Each length is formatted from a fresh small request up, so the doubling and the exact-size
  // retry both meet texts one shorter than, equal to and one longer than the buffer.
  for (size_t n = 0; n <= 300; ++n) {
    const std::string text(n, 'a' + n % 26);
    ASSERT_EQ(text, StringPrintf("%s", text.c_str())) << n;
  }
  // Lengths straddle 1024 and 8192; the two angle brackets make the output n + 2 characters, e.g.
  // 1024 becomes 1026.
  for (size_t n : {1022u, 1023u, 1024u, 1025u, 8190u, 8191u, 8192u, 8193u, 100000u}) {
    const std::string text(n, 'q');
    ASSERT_EQ(text, StringPrintf("<%s>", text.c_str()).substr(1, n)) << n;
    ASSERT_EQ(n + 2, StringPrintf("<%s>", text.c_str()).size()) << n;
  }
}

TEST(Rawstr, KnownEncodings) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {1.0f, "0000803f"}, {-0.0f, "00000080"}, {0.0f, "00000000"}, {12.0f, "00004041"}, {-2.5f, "000020c0"},
  };
  // Each text is the float's four bytes lowest first in lowercase hex: 1.0f has bits 0x3f800000,
  // which gives "0000803f".
  for (const auto& c : cases) {
    EXPECT_EQ(c.text, rawstrFromFloat(c.value)) << c.value;
    const float back = FloatFromRawstr(c.text);
    // The bits are compared with memcmp rather than ==, so -0.0 differs from 0.0 and a NaN can
    // match itself.
    EXPECT_EQ(0, memcmp(&back, &c.value, sizeof(float))) << c.text;
  }
}

TEST(Rawstr, RoundTripIsBitExact) {
  const float values[] = {
      3.14159265f, -1e-30f, 1e30f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(),
      std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
      std::numeric_limits<float>::quiet_NaN(),
  };
  for (float v : values) {
    const std::string text = rawstrFromFloat(v);
    ASSERT_EQ(8u, text.size());
    const float back = FloatFromRawstr(text);
    EXPECT_EQ(0, memcmp(&back, &v, sizeof(float))) << text;
  }
}

TEST(RawstrDeathTest, MalformedTextIsFatal) {
  const struct {
    std::string text;
    const char* condition;
  } cases[] = {
      {"0000803F", "rawstrFromFloat(rv) == x"},
      {" 000803f", "rawstrFromFloat(rv) == x"},
      {"0000803", "x.size() == 8"},
      {"0000803f0", "x.size() == 8"},
      {"", "x.size() == 8"},
      {"zz00803f", "sscanf(x.c_str() + i * 2, \"%2x\", &v)"},
      {std::string("0000\0\0\0\0", 8), "v >= 0 && v < 256"},
  };
  // Uppercase hex or a leading space can still parse, but encoding the result again does not give
  // back the same text, so the round-trip CHECK is the one that fails.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EXIT(FloatFromRawstr(c.text), ::testing::ExitedWithCode(1), CheckFailure(c.condition));
  }
}

TEST(CompactNumberText, Table) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {1.25f, "1.25"},   {12.5f, "12.5"},         {99.99f, "99.9"},       {100.0f, "100"},
      {999.99f, "999"},  {1000.0f, "1,000"},      {1234.5f, "1,234"},     {12345.678f, "12,345"},
      {1234567, "1,234,567"}, {-123.0f, "-123"},  {-1234.0f, "-1,234"},   {-123456.0f, "-123,456"},
      {-3.5f, "-3.5"},   {0.004f, "0.00"},        {0.0f, "0.00"},         {7.0f, "7.00"},
  };
  // The table expects values below 100 to be truncated, not rounded (99.99 gives "99.9"). From 100
  // up they become whole numbers with comma groups, and values below 10 get two decimals (7 gives
  // "7.00").
  for (const auto& c : cases) EXPECT_EQ(c.text, CompactNumberText(c.value)) << c.value;
}

TEST(RomanNumeral, Table) {
  const char* expected[39] = {
      "I",      "II",      "III",      "IV",     "V",     "VI",     "VII",     "VIII",     "IX",      "X",
      "XI",     "XII",     "XIII",     "XIV",    "XV",    "XVI",    "XVII",    "XVIII",    "XIX",     "XX",
      "XXI",    "XXII",    "XXIII",    "XXIV",   "XXV",   "XXVI",   "XXVII",   "XXVIII",   "XXIX",    "XXX",
      "XXXI",   "XXXII",   "XXXIII",   "XXXIV",  "XXXV",  "XXXVI",  "XXXVII",  "XXXVIII",  "XXXIX",
  };
  // Index i yields the numeral for i + 1, so 0 is "I" and 38 is "XXXIX".
  for (int i = 0; i < 39; ++i) EXPECT_EQ(expected[i], RomanNumeral(i)) << i;
}

TEST(RomanNumeralDeathTest, OutOfRangeIsFatal) {
  EXPECT_EXIT(RomanNumeral(-1), ::testing::ExitedWithCode(1), CheckFailure("rid >= 0"));
  EXPECT_EXIT(RomanNumeral(39), ::testing::ExitedWithCode(1), CheckFailure("rid < 40"));
}

TEST(Lerp, InterpolatesAndExtrapolates) {
  const struct {
    float a, b, t, result;
  } cases[] = {
      {2, 4, 0, 2}, {2, 4, 1, 4}, {2, 4, 0.25f, 2.5f}, {2, 4, 2, 6}, {2, 4, -1, 0}, {-1, 1, 0.5f, 0},
  };
  // A t outside [0, 1] extrapolates: with a = 2, b = 4 and t = -1, 2 + (4 - 2) * -1 = 0.
  for (const auto& c : cases) EXPECT_FLOAT_EQ(c.result, Lerp(c.a, c.b, c.t)) << c.t;
}

}  // namespace
