// Line breaking of the error screen's text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_screen.h"

namespace {
// One pixel per character.
int Chars(const std::string& s) { return (int)s.size(); }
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
  };
  for (const Case& c : cases) EXPECT_EQ(c.lines, WrapErrorText(c.text, c.width, Chars)) << c.text;
}

TEST(WrapErrorText, EveryLineFitsAndNothingIsLost) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "level" + std::to_string(i) + (i % 7 == 0 ? "\n" : " ");
  for (int width : {1, 3, 8, 30}) {
    std::vector<std::string> lines = WrapErrorText(text, width, Chars);
    std::string joined;
    for (const std::string& line : lines) {
      EXPECT_LE((int)line.size(), width) << line;
      joined += line;
    }
    std::string without_breaks;
    for (char ch : text)
      if (ch != '\n') without_breaks += ch;
    EXPECT_EQ(without_breaks, joined) << width;
  }
}
