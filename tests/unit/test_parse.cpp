/*
 * Tests for the text-parsing helpers: meaningful-line reading, the two Tokenize forms, KVData
 * blocks (reading, writing, lookups), number conversions and hex digits. MeaningfulLines and
 * ReadBlock feed strings through istringstream so each case is one literal. Death tests run the
 * failing call in a child process and match the CHECK log line that CheckFailure turns into a
 * regex, so each fatal case is tied to the exact condition that failed.
 */
#include "parse.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

typedef std::vector<std::string> Strings;

// Regex for the log line of a failed CHECK in parse.cpp with the given condition text.
std::string CheckFailure(const std::string& condition) {
  std::string escaped;
  for (char c : condition) {
    // Regex metacharacters in the condition are escaped, so "kv.count(key)" is matched as the
    // literal text kv\.count\(key\).
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) escaped += '\\';
    escaped += c;
  }
  // The log line may carry any line number, so edits to parse.cpp do not break these expectations.
  return "Error at quarn/parse\\.cpp:[0-9]+ - " + escaped;
}

// All meaningful lines of `text` and the physical line count.
Strings MeaningfulLines(const std::string& text, int* linenum) {
  std::istringstream in(text);
  Strings lines;
  std::string line;
  while (ReadMeaningfulLine(in, line, linenum)) lines.push_back(line);
  // A false return must leave the stream failed, which shows that reading stopped at the end of
  // the input rather than partway through.
  EXPECT_TRUE(in.fail());
  return lines;
}

KVData ReadBlock(const std::string& text) {
  std::istringstream in(text);
  KVData kv;
  EXPECT_TRUE(kv.Read(in)) << text;
  return kv;
}

TEST(ReadMeaningfulLine, DropsCommentsBlanksAndEmptyLines) {
  const struct {
    const char* text;
    Strings lines;
    // count is the physical line counter after the last read, including blank and comment lines:
    // "\n\n\n# only a comment\n" yields no lines but a count of 4.
    int count;
  } cases[] = {
      {"\n\n\n# only a comment\n", {}, 4},
      {"", {}, 0},
      {"  size = 3  # a comment\n", {"size = 3"}, 1},
      {"\tabc\r\n\n  def", {"abc", "def"}, 3},
      {"a#b#c\n#\n   #x\nlast\n", {"a", "last"}, 4},
      {"one\n \t \ntwo\n", {"one", "two"}, 3},
  };
  for (const auto& c : cases) {
    int linenum = 0;
    EXPECT_EQ(c.lines, MeaningfulLines(c.text, &linenum)) << c.text;
    EXPECT_EQ(c.count, linenum) << c.text;
  }
}

TEST(ReadMeaningfulLine, CountsOnFromTheGivenNumberAndAcceptsNoCounter) {
  std::istringstream in("\nx\n\ny\n");
  std::string line;
  int linenum = 10;
  ASSERT_TRUE(ReadMeaningfulLine(in, line, &linenum));
  EXPECT_EQ("x", line);
  // Counting starts from the given 10: the blank line is 11 and x is on 12.
  EXPECT_EQ(12, linenum);
  ASSERT_TRUE(ReadMeaningfulLine(in, line, nullptr));
  EXPECT_EQ("y", line);
  // The line y was read with a null counter, and the final failed read finds no more lines, so the
  // counter stays at 12.
  EXPECT_FALSE(ReadMeaningfulLine(in, line, &linenum));
  EXPECT_EQ(12, linenum);
}

TEST(Tokenize, StringFormSkipsEmptyTokens) {
  const struct {
    std::string text, delimiters;
    Strings tokens;
  } cases[] = {
      {"a==b", "=", {"a", "b"}},
      {"=b", "=", {"b"}},
      {"a=", "=", {"a"}},
      {"===", "=", {}},
      {"", "=", {}},
      {"  two  words ", " ", {"two", "words"}},
      {"a,b;;c,", ",;", {"a", "b", "c"}},
      {"abc", "", {"abc"}},
      {"line 1\n\nline 2\n", "\n", {"line 1", "line 2"}},
  };
  // An empty delimiter set returns the whole text as a single token.
  for (const auto& c : cases) EXPECT_EQ(c.tokens, Tokenize(c.text, c.delimiters)) << c.text;
}

// Empty tokens between delimiters and at the start are kept, but one trailing empty token is
// dropped: "a=" gives {"a"}, while "a==" gives {"a", ""} and "=" gives {""}.
TEST(Tokenize, CharacterStringFormKeepsInnerEmptyTokens) {
  const struct {
    const char* text;
    std::string delimiters;
    Strings tokens;
  } cases[] = {
      {"a==b", "=", {"a", "", "b"}},
      {"=b", "=", {"", "b"}},
      {"a=", "=", {"a"}},
      {"a==", "=", {"a", ""}},
      {"=", "=", {""}},
      {"", "=", {}},
      {"/usr/lib/x", "/", {"", "usr", "lib", "x"}},
      {"a,b;c", ",;", {"a", "b", "c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.tokens, Tokenize(c.text, c.delimiters)) << c.text;
}

TEST(KVData, ReadsKeysValuesAndRepeatedKeys) {
  KVData kv = ReadBlock(
      "# a file of blocks\n"
      "\n"
      "  weapon {   # comment after the header\n"
      "  x=1\n"
      "  name=  long sword  \n"
      "  x=2\n"
      "  size = 3\n"
      "=b\n"
      "flag\n"
      "empty=\n"
      "}\n");
  EXPECT_EQ("weapon", kv.name);
  // Leading blanks of the key and trailing blanks of the value are trimmed, but the rest are kept
  // ("size " and " 3"). Repeated keys are joined with '\n'. A line with no '=', and the line "=b",
  // each give a key with an empty value.
  std::map<std::string, std::string> expected = {
      {"x", "1\n2"}, {"name", "  long sword"}, {"size ", " 3"}, {"b", ""}, {"flag", ""}, {"empty", ""}};
  EXPECT_EQ(expected, kv.kv);
}

TEST(KVData, TextRoundTrip) {
  KVData kv;
  kv.name = "unit";
  kv.kv = {{"x", "1\n2"}, {"hp", "  10"}, {"y", ""}, {"gaps", "a\n\nb\n"}, {"odd chars", "~!@$%^&*()[]{}<>?/\\|'\"`"}};
  const std::string text = kv.ToText();
  // Keys are written in map order. Each line of a value becomes its own "key=value" line, and
  // empty lines inside a value are skipped, so "a\n\nb\n" writes two gaps lines.
  EXPECT_EQ(
      "unit {\n"
      "  gaps=a\n"
      "  gaps=b\n"
      "  hp=  10\n"
      "  odd chars=~!@$%^&*()[]{}<>?/\\|'\"`\n"
      "  x=1\n"
      "  x=2\n"
      "}\n",
      text);

  KVData back = ReadBlock(text);
  EXPECT_EQ("unit", back.name);
  std::map<std::string, std::string> expected = {
      {"x", "1\n2"}, {"hp", "  10"}, {"gaps", "a\nb"}, {"odd chars", "~!@$%^&*()[]{}<>?/\\|'\"`"}};
  EXPECT_EQ(expected, back.kv);  // the empty value of y wrote nothing, so y is gone
}

TEST(KVData, ConsecutiveBlocksShareLineCounters) {
  std::istringstream in(
      "first {\n"   // 1
      "  a=1\n"     // 2
      "}\n"         // 3
      "\n"          // 4
      "# note\n"    // 5
      "second {\n"  // 6
      "  b=2\n"     // 7
      "\n"          // 8
      "}\n"         // 9
      "\n");        // 10
  int linenum = 0, endline = 0;
  KVData kv;
  ASSERT_TRUE(kv.Read(in, &linenum, &endline));
  EXPECT_EQ("first", kv.name);
  EXPECT_EQ(1, linenum);
  EXPECT_EQ(3, endline);

  ASSERT_TRUE(kv.Read(in, &linenum, &endline));
  EXPECT_EQ("second", kv.name);
  EXPECT_EQ(6, linenum);
  EXPECT_EQ(9, endline);
  EXPECT_EQ("2", kv.Get("b"));

  // The end of the file: the block is cleared and the stream fails.
  EXPECT_FALSE(kv.Read(in, &linenum, &endline));
  EXPECT_TRUE(kv.name.empty());
  EXPECT_TRUE(kv.isDone());
  EXPECT_EQ(10, linenum);
  EXPECT_EQ(10, endline);
}

TEST(KVData, Accessors) {
  KVData kv = ReadBlock("stats {\n  hp=10\n  mp=3\n}\n");
  // Each pair is printed as { "key" -> "value" }, followed by a comma and a space, in key order.
  EXPECT_EQ("\"stats\" : { \"hp\" -> \"10\" }, { \"mp\" -> \"3\" }, ", kv.DebugText());
  EXPECT_EQ("10", kv.Get("hp"));
  EXPECT_EQ("3", kv.GetOr("mp"));
  // GetOr returns placeholder text for a missing key instead of failing.
  EXPECT_EQ("(missing key xp)", kv.GetOr("xp"));
  EXPECT_FALSE(kv.isDone());
  // Take removes the key it returns. isDone becomes true once every key has been taken.
  EXPECT_EQ("10", kv.Take("hp"));
  EXPECT_EQ(0u, kv.kv.count("hp"));
  EXPECT_EQ("3", kv.Take("mp"));
  EXPECT_TRUE(kv.isDone());
  kv.CheckDone();
  EXPECT_EQ("\"stats\" : ", kv.DebugText());
}

TEST(KVDataDeathTest, MissingAndUnexpectedKeysAreFatal) {
  KVData kv = ReadBlock("stats {\n  hp=10\n  extra=1\n}\n");
  EXPECT_EXIT(kv.Get("xp"), ::testing::ExitedWithCode(1),
              "Couldn't find key xp in kvdata stats \\{\n  extra=1\n  hp=10\n\\}\n(.|\n)*" + CheckFailure("kv.count(key)"));
  EXPECT_EXIT(kv.Take("xp"), ::testing::ExitedWithCode(1),
              "Failed to read key \"xp\" in object \"stats\"\n(.|\n)*" + CheckFailure("kv.count(key) == 1"));
  kv.Take("hp");
  EXPECT_EXIT(kv.CheckDone(), ::testing::ExitedWithCode(1), CheckFailure("isDone()"));
}

TEST(KVDataDeathTest, MalformedBlocksAreFatal) {
  const struct {
    const char* text;
    const char* condition;
  } cases[] = {
      {"lonely\n", "tok.size() == 2"},
      {"two words {\n}\n", "tok.size() == 2"},
      {"block [\n}\n", "tok[1] == \"{\""},
      {"block {\n  a=b=c\n}\n", "tok.size() == 1 || tok.size() == 2"},
      {"block {\n  ==\n}\n", "tok.size() == 1 || tok.size() == 2"},
      {"block {\n  a=1\n", "0"},
      {"block {\n  a=1\n} # closing brace with a comment is fine\nnext {\n", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EXIT(
        {
          std::istringstream in(c.text);
          KVData kv;
          while (kv.Read(in)) {
          }
        },
        ::testing::ExitedWithCode(1), CheckFailure(c.condition));
  }
  EXPECT_EXIT(
      {
        std::istringstream in("b {\n}\n");
        int linenum = 0;
        KVData().Read(in, &linenum, nullptr);
      },
      ::testing::ExitedWithCode(1), CheckFailure("!linenum == !endline"));
}

TEST(KVDataDeathTest, UnwritableTextIsFatal) {
  const struct {
    const char* key;
    const char* value;
    const char* condition;
  } cases[] = {
      {"k", "a=b", "remu[i][j] != '='"},
      {"k", "ok\n#no", "remu[i][j] != '#'"},
      {"k", "tab\there", "0"},
      {"k", "del\x7f", "0"},
      {"k", "caf\xc3\xa9", "0"},
      // Keys that would read back as something else.
      {"a=b", "1", "key[j] != '='"},
      {"a#b", "1", "key[j] != '#'"},
      {"two\nlines", "1", "0"},
      {"", "1", "!key.empty()"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    KVData kv;
    kv.name = "block";
    kv.kv[c.key] = c.value;
    EXPECT_EXIT(kv.ToText(), ::testing::ExitedWithCode(1), CheckFailure(c.condition));
  }
}

TEST(Conversions, StringsToNumbers) {
  // Text with no leading number converts to 0, and "7abc" converts to 7.
  EXPECT_EQ((std::vector<int>{12, -3, 0, 7, 0}), StringsToInts({"12", "-3", "x", "7abc", ""}));
  EXPECT_EQ((std::vector<float>{1.5f, -2.0f, 0.0f, 0.25f}), StringsToFloats({"1.5", "-2", "abc", "2.5e-1"}));
  EXPECT_TRUE(StringsToInts({}).empty());
}

TEST(HexDigitValue, AllDigits) {
  const std::string digits = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(i, HexDigitValue(digits[i])) << digits[i];
    // Upper-case digits give the same values as lower-case ones.
    EXPECT_EQ(i, HexDigitValue((char)toupper(digits[i]))) << digits[i];
  }
}

TEST(HexDigitValueDeathTest, OtherCharactersAreFatal) {
  // Each of these characters sits next to a valid range or is otherwise not a hex digit, and each
  // is fatal.
  for (char c : {'g', 'G', ' ', '/', ':', '@', '`', 'x', '\0'})
    EXPECT_EXIT(HexDigitValue(c), ::testing::ExitedWithCode(1), CheckFailure("0")) << (int)c;
}

}  // namespace
