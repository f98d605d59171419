// Line breaking and the bounded layout of the error screen's text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_screen.h"

namespace {
// One pixel per character.
int Chars(int, bool, bool) { return 1; }

std::vector<std::string> Texts(const std::vector<ErrorTextLayout::Row>& rows) {
  std::vector<std::string> out;
  for (const ErrorTextLayout::Row& row : rows) out.push_back(row.text);
  return out;
}
}  // namespace

TEST(WrapErrorText, BreaksAtLineEndsThenBeforeTheWordThatOverflows) {
  struct Case {
    const char* text;
    int width;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"short", 20, {"short"}},
      {"", 20, {""}},
      {"a\nb\n", 20, {"a", "b", ""}},
      // A traceback's tabs become spaces before the width is measured.
      {"stack traceback:\n\tdata/wrap.lua:3: in main chunk", 40,
       {"stack traceback:", "    data/wrap.lua:3: in main chunk"}},
      {"attempt to call global 'x' (a nil value)", 16, {"attempt to call ", "global 'x' (a ", "nil value)"}},
      // A word longer than the line is cut where the line ends.
      {"data/very/long/path.lua:1: x", 10, {"data/very/", "long/path.", "lua:1: x"}},
      {"ab\r\ncd", 20, {"ab", "cd"}},
      // A space that starts a line is no place to break it.
      {" abcdef", 4, {" abc", "def"}},
      // Characters stay whole: "é" is two bytes and one character.
      {"\xc3\xa9\xc3\xa9\xc3\xa9", 2, {"\xc3\xa9\xc3\xa9", "\xc3\xa9"}},
      // A tab is four spaces wide.
      {"a\tb", 5, {"a    ", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.lines, WrapErrorText(c.text, c.width, Chars)) << c.text;
}

TEST(WrapErrorText, EveryLineFitsAndNothingIsLost) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "level" + std::to_string(i) + (i % 7 == 0 ? "\n" : " ");
  for (int width : {1, 3, 8, 30}) {
    std::vector<ErrorTextLine> lines = WrapErrorTextLines(text, width, Chars);
    std::string joined;
    for (const ErrorTextLine& line : lines) {
      EXPECT_LE((int)line.text.size(), width) << line.text;
      EXPECT_EQ(text.substr(line.begin, line.end - line.begin), line.text) << width;
      joined += line.text;
    }
    std::string without_breaks;
    for (char ch : text)
      if (ch != '\n') without_breaks += ch;
    EXPECT_EQ(without_breaks, joined) << width;
  }
}

// A renderer trims a line's first glyph on the left and lets its last overhang on the right:
// here every glyph is 10 wide, trimmed by 2 when first and 3 wider when last.
TEST(WrapErrorText, MeasuresALineAsTheRendererDoes) {
  auto bearings = [](int, bool first, bool last) { return 10 - (first ? 2 : 0) + (last ? 3 : 0); };
  // Three glyphs: 8 + 10 + 13 = 31.
  EXPECT_EQ((std::vector<std::string>{"abc", "def"}), WrapErrorText("abcdef", 31, bearings));
  EXPECT_EQ((std::vector<std::string>{"ab", "cd", "ef"}), WrapErrorText("abcdef", 30, bearings));
  // A leading tab: its first space trimmed, then three more; "x" ends the line: 8 + 30 + 13.
  EXPECT_EQ((std::vector<std::string>{"    x"}), WrapErrorText("\tx", 51, bearings));
  EXPECT_EQ((std::vector<std::string>{"    ", "x"}), WrapErrorText("\tx", 50, bearings));
}

TEST(ErrorTextLayout, ShowsEveryLineWhenTheyFit) {
  ErrorTextLayout layout("render failed:\nboom\nstack traceback:");
  std::vector<ErrorTextLayout::Row> rows = layout.Layout(80, 3, Chars);
  EXPECT_EQ((std::vector<std::string>{"render failed:", "boom", "stack traceback:"}), Texts(rows));
  for (const ErrorTextLayout::Row& row : rows) EXPECT_FALSE(row.left_out);
  EXPECT_EQ(0u, layout.skipped());
}

TEST(ErrorTextLayout, ShowsTheHeadAndTailOfWhatDoesNotFitWithTheBytesLeftOut) {
  // Ten lines of 2 characters in 5 rows: two at the start, one that counts the rest, two at
  // the end. Left out: the line break after l1, then "l2\n" ... "l7\n".
  std::string text;
  for (int i = 0; i < 10; ++i) text += "l" + std::to_string(i) + (i < 9 ? "\n" : "");
  std::vector<ErrorTextLayout::Row> rows = ErrorTextLayout(text).Layout(80, 5, Chars);
  EXPECT_EQ((std::vector<std::string>{"l0", "l1", "[... 19 bytes left out ...]", "l8", "l9"}), Texts(rows));
  EXPECT_TRUE(rows[2].left_out);
  EXPECT_FALSE(rows[1].left_out);
}

TEST(ErrorTextLayout, AHugeErrorIsWrappedOnlyAtItsEnds) {
  // 10 MB in one word between a head line and a tail line, one pixel a character, lines of
  // 100: the rows show the start and the end, and count every byte between them.
  const std::string middle(10 * 1024 * 1024, 'x');
  const std::string text = "UI_Loop failed:\n" + middle + "\nstack traceback:\n\tdata/wrap.lua:1: in main chunk";
  ErrorTextLayout layout(text);
  EXPECT_GT(layout.skipped(), middle.size() - 64 * 1024);
  std::vector<ErrorTextLayout::Row> rows = layout.Layout(100, 9, Chars);
  ASSERT_EQ(9u, rows.size());
  EXPECT_EQ("UI_Loop failed:", rows[0].text);
  EXPECT_EQ(std::string(100, 'x'), rows[1].text);
  EXPECT_TRUE(rows[4].left_out);
  EXPECT_EQ("stack traceback:", rows[7].text);
  EXPECT_EQ("    data/wrap.lua:1: in main chunk", rows[8].text);
  for (int i : {5, 6}) EXPECT_EQ(std::string(rows[i].text.size(), 'x'), rows[i].text);
  // Shown: the first line and its break, 300 x; then the two rows of x and the last 49 bytes.
  const size_t shown = 16 + 300 + rows[5].text.size() + rows[6].text.size() + 49;
  EXPECT_EQ("[... " + std::to_string(text.size() - shown) + " bytes left out ...]", rows[4].text);
}

TEST(ErrorTextLayout, TheTailOfAHugeErrorStartsOnACharacter) {
  // Two-byte characters and one byte at the end: the tail's cut, an odd number of bytes from
  // the end, falls inside a character, and the tail starts after it.
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "\xc3\xa9";
  text += "z";
  // Lines wide enough for all of the head and of the tail.
  std::vector<ErrorTextLayout::Row> rows = ErrorTextLayout(text).Layout(1 << 20, 3, Chars);
  ASSERT_EQ(3u, rows.size());
  const std::string& tail = rows[2].text;
  ASSERT_EQ('z', tail.back());
  std::string whole;
  for (size_t i = 0; i + 1 < tail.size(); i += 2) whole += "\xc3\xa9";
  EXPECT_EQ(whole + "z", tail);
}
