// Rich-text markup, word wrapping and the cutting of lines into pieces, measured with real
// glyph atlases at fixed pixel sizes (atlases need no window; only their textures do).
#include <gtest/gtest.h>

#include <cinttypes>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Brix/BrixFrameWidgets.h"
#include "Brix/Font.h"
#include "Brix/InputStream.h"

namespace {

const char kFontPath[] = "../../data/Sansation_Regular.ttf";
const float kBase = 0.025f;
// Sizes as if the window were 800 pixels high: the base size is 20 pixels.
int PixelSize(float fraction) { return (int)(800 * fraction); }

// Tests write tags in brackets: "[B]" is the tag 0x01 B 0x01.
std::string M(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c == '[' || c == ']') c = kTextTag;
  return out;
}
std::string Show(const std::string& s) {
  std::string out;
  for (char c : s) out += c == kTextTag ? '|' : c;
  return out;
}

class TextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    font_ = Font::Load(OpenFileStream(kFontPath));
    ASSERT_NE(nullptr, font_);
  }
  static void TearDownTestSuite() {
    delete font_;
    font_ = nullptr;
    ReleaseFontLibrary();
  }
  TextParseState Base(float justify = 0.5f) const {
    return TextParseState(TextStyle(Color(0, 0, 0, 1), kBase, font_, 0), justify);
  }
  bool Wrap(const std::string& text, int width, std::string* out) {
    TextMeasurer m(PixelSize);
    return WrapRichText(text, Base(), kBase, width, &m, out);
  }
  // Width of plain text in the base style, as the wrapper measures a line.
  int Width(const std::string& text, int flags = 0) {
    TextRenderer* r = font_->AddRef(20, flags);
    int w = r->GetTextWidth(text, true, true);
    r->Release();
    return w;
  }
  static Font* font_;
};
Font* TextTest::font_ = nullptr;

struct SplitCase {
  const char* markup;
  bool ok;
  // Lines; each piece as text and flags.
  std::vector<std::vector<std::pair<std::string, int> > > lines;
};

TEST_F(TextTest, MarkupCutsLinesIntoPiecesOfOneStyle) {
  const int B = kFontBold, I = kFontItalic, U = kFontUnderline;
  const std::vector<SplitCase> cases = {
      {"", true, {{{"", 0}}}},
      {"plain", true, {{{"plain", 0}}}},
      {"a[B]b[/B]c", true, {{{"a", 0}, {"b", B}, {"c", 0}}}},
      {"[BI]x", true, {{{"x", B | I}}}},
      {"[B][I]x", true, {{{"x", B | I}}}},
      {"x[U]y[/U]z", true, {{{"x", 0}, {"y", U}, {"z", 0}}}},
      {"[B]a[/B][B]b", true, {{{"ab", B}}}},  // a change and its undoing make no new piece
      {"[]x[]", true, {{{"x", 0}}}},          // empty tags change nothing
      {"ab\ncd", true, {{{"ab", 0}}, {{"cd", 0}}}},
      {"ab\n", true, {{{"ab", 0}}, {{"", 0}}}},  // a trailing newline adds an empty line
      {"\n\n", true, {{{"", 0}}, {{"", 0}}, {{"", 0}}}},
      {"a[B]\nb", true, {{{"a", 0}}, {{"b", B}}}},
      {"[U]\n", true, {{{"", U}}, {{"", U}}}},  // empty lines keep the style in effect
      {"\x7f\x80\xff", true, {{{"\x7f\x80\xff", 0}}}},
      {"[Bb]x", false, {}},
      {"[/X]x", false, {}},
      {"[/]x", false, {}},
      {"[B", false, {}},
      {"abc[", false, {}},
      {"[", false, {}},
      {"x[ ]", false, {}},
      {"[CFF0000]x", false, {}},
      {"[Cff00]x", false, {}},
      {"[Cff00000]x", false, {}},
      {"[Cff0000000]x", false, {}},
      {"[C]x", false, {}},
      {"[S]x", false, {}},
      {"[S1.2.3]x", false, {}},
      {"[S05]x", false, {}},
      {"[J]x", false, {}},
      {"[F]x", false, {}},
      {"[F10]x", false, {}},  // no font lives there
      {"[FABC]x", false, {}},
      {"ok\n[Bq]", false, {}},  // an error anywhere empties the whole text
  };
  for (const SplitCase& c : cases) {
    std::vector<RichTextLine> lines;
    const bool ok = SplitRichText(M(c.markup), Base(), kBase, &lines);
    ASSERT_EQ(c.ok, ok) << Show(M(c.markup));
    if (!ok) {
      EXPECT_TRUE(lines.empty()) << c.markup;
      continue;
    }
    ASSERT_EQ(c.lines.size(), lines.size()) << c.markup;
    for (size_t l = 0; l < lines.size(); ++l) {
      ASSERT_EQ(c.lines[l].size(), lines[l].pieces.size()) << c.markup << " line " << l;
      for (size_t k = 0; k < lines[l].pieces.size(); ++k) {
        EXPECT_EQ(c.lines[l][k].first, lines[l].pieces[k].text) << c.markup;
        EXPECT_EQ(c.lines[l][k].second, lines[l].pieces[k].style.flags) << c.markup;
        EXPECT_EQ(font_, lines[l].pieces[k].style.font) << c.markup;
      }
    }
  }
}

TEST_F(TextTest, ColourSizeFontAndJustificationCommands) {
  std::vector<RichTextLine> lines;
  ASSERT_TRUE(SplitRichText(M("[Cff000080]x[C00ff00]y"), Base(), kBase, &lines));
  ASSERT_EQ(2u, lines[0].pieces.size());
  const Color& red = lines[0].pieces[0].style.color;
  EXPECT_FLOAT_EQ(1, red.r);
  EXPECT_FLOAT_EQ(0, red.g);
  EXPECT_FLOAT_EQ(0, red.b);
  EXPECT_FLOAT_EQ(128 / 255.0f, red.a);
  const Color& green = lines[0].pieces[1].style.color;
  EXPECT_FLOAT_EQ(1, green.g);
  EXPECT_FLOAT_EQ(1, green.a);  // six digits: opaque

  ASSERT_TRUE(SplitRichText(M("a[S2]b[S0.5]c[S1]d"), Base(), kBase, &lines));
  ASSERT_EQ(4u, lines[0].pieces.size());
  EXPECT_FLOAT_EQ(kBase, lines[0].pieces[0].style.size);
  EXPECT_FLOAT_EQ(2 * kBase, lines[0].pieces[1].style.size);
  EXPECT_FLOAT_EQ(0.5f * kBase, lines[0].pieces[2].style.size);
  EXPECT_FLOAT_EQ(kBase, lines[0].pieces[3].style.size);

  // Uppercase digits end the run, so are no command.
  ASSERT_TRUE(SplitRichText(M("[Cabcdef]x"), Base(), kBase, &lines));
  EXPECT_FALSE(SplitRichText(M("[Cabcdeg]x"), Base(), kBase, &lines));

  // A font by the address of a live font, in as many digits as a pointer has (and no more).
  Font* other = new Font(font_->face());
  char address[64];
  snprintf(address, sizeof(address), "%" PRIxPTR, (uintptr_t)other);
  ASSERT_TRUE(SplitRichText(M(std::string("a[F") + address + "]b"), Base(), kBase, &lines));
  ASSERT_EQ(2u, lines[0].pieces.size());
  EXPECT_EQ(font_, lines[0].pieces[0].style.font);
  EXPECT_EQ(other, lines[0].pieces[1].style.font);
  const std::string padded = std::string(2 * sizeof(void*) - strlen(address), '0') + address;
  EXPECT_TRUE(SplitRichText(M("[F" + padded + "]b"), Base(), kBase, &lines));
  EXPECT_FALSE(SplitRichText(M("[F0" + padded + "]b"), Base(), kBase, &lines));
  delete other;
  // Gone: the same address is no font any more.
  EXPECT_FALSE(SplitRichText(M(std::string("[F") + address + "]b"), Base(), kBase, &lines));

  // Justification of a line is the one in effect at its first character.
  ASSERT_TRUE(SplitRichText(M("a[J1]b\nc\n[J0]d\ne[J0.25]"), Base(0.5f), kBase, &lines));
  ASSERT_EQ(4u, lines.size());
  EXPECT_FLOAT_EQ(0.5f, lines[0].justify);
  EXPECT_FLOAT_EQ(1, lines[1].justify);
  EXPECT_FLOAT_EQ(0, lines[2].justify);
  EXPECT_FLOAT_EQ(0, lines[3].justify);
}

TEST_F(TextTest, ParserStopsAtTheEndOfCutMarkup) {
  // Every prefix of a marked-up text either parses or is an error; none reads past its end.
  const std::string full = M("a[BCff00ffS1.5J0.5]b[/B/I/U]c\n");
  for (size_t n = 0; n <= full.size(); ++n) {
    const std::string cut(full, 0, n);
    TextParseState s = Base();
    unsigned char ch;
    TextParse r;
    int chars = 0;
    while ((r = ParseNextCharacter(cut, kBase, &s, &ch)) == TextParse::kChar) {
      ++chars;
      ASSERT_LE(s.pos, cut.size());
    }
    const bool open_tag = std::count(cut.begin(), cut.end(), kTextTag) % 2 == 1;
    EXPECT_EQ(open_tag ? TextParse::kError : TextParse::kEnd, r) << n;
  }
}

struct WrapCase {
  const char* text;
  std::string width_of;  // the width: that of this text in the base style...
  int extra;             // ... plus this many pixels
  const char* expected;
};

TEST_F(TextTest, WordWrapBreaksAtSpacesThenHyphensThenAnywhere) {
  // The hyphen rule below expects a letter wider than the hyphen, as in any usual font.
  TextRenderer* r = font_->AddRef(20, 0);
  ASSERT_GT(r->GetCharWidth('a', false, true), r->GetCharWidth('-', false, true));
  r->Release();
  const std::vector<WrapCase> cases = {
      {"hello hello", "hello", 0, "hello\nhello"},
      {"hello hello", "hello hello", 0, "hello hello"},
      {"hello hello", "hello h", 0, "hello\nhello"},  // the space wins over a hyphen
      {"hello   hello", "hello", 0, "hello\nhello"},  // the run of spaces goes
      {"one two three", "one two", 0, "one two\nthree"},
      {"hello  ", "hello", 0, "hello"},  // spaces that reach the end: no line of nothing follows
      {"aaaaaaaaaa", "aaa-", 0, "aaa-\naaa-\naaa-\na"},
      {"aaa", "a", 0, "a\na\na"},  // not even a hyphen fits after one letter
      {"cd\ncd ef", "cd", 0, "cd\ncd\nef"},
      {"ab\n", "ab", 0, "ab\n"},
      {"", "", 0, ""},
      {"[B]hello [/B]hello", "hello", 0, "[B]hello\n[/B]hello"},
      {"[B]hello[/B] hello", "hello", 0, "[B]hello\n[/B]hello"},  // tags among dropped spaces stay
  };
  for (const WrapCase& c : cases) {
    std::string out;
    // Bold text is wider: bold cases are measured bold.
    const bool bold = std::string(c.text).find("[B]") == 0;
    const int width = Width(c.width_of, bold ? kFontBold : 0) + c.extra;
    ASSERT_TRUE(Wrap(M(c.text), width, &out)) << c.text;
    EXPECT_EQ(Show(M(c.expected)), Show(out)) << c.text << " at width " << width;
  }
  // Narrower than any letter: one letter per line (the last without a break: no empty line
  // follows it), and the walk still ends.
  std::string out;
  ASSERT_TRUE(Wrap("abc", 1, &out));
  EXPECT_EQ("a\nb\nc", out);
  EXPECT_FALSE(Wrap(M("hello [Bx] world"), 10, &out));
  EXPECT_FALSE(Wrap(M("hello world[B"), 1000, &out));
}

TEST_F(TextTest, WrapMeasuresEachCharacterInItsOwnStyle) {
  // At twice the size, the second word no longer fits where it did.
  std::string out;
  const int width = Width("ab cd");
  ASSERT_TRUE(Wrap("ab cd", width, &out));
  EXPECT_EQ("ab cd", out);
  ASSERT_TRUE(Wrap(M("ab [S2]cd"), width, &out));
  EXPECT_EQ(Show(M("ab\n[S2]cd")), Show(out));
}

TEST_F(TextTest, AMegabyteOfAnyBytesIsWalkedToTheEnd) {
  // Every byte value but the tag byte, a megabyte of it: parsed, wrapped and split.
  std::string text(1 << 20, ' ');
  for (size_t i = 0; i < text.size(); ++i) {
    char c = (char)(i * 131 % 256);
    text[i] = c == kTextTag ? 'x' : c;
  }
  std::string out;
  ASSERT_TRUE(Wrap(text, 300, &out));
  EXPECT_GE(out.size(), text.size() / 2);
  std::vector<RichTextLine> lines;
  ASSERT_TRUE(SplitRichText(out, Base(), kBase, &lines));
  EXPECT_GT(lines.size(), 1000u);
  // With one tag byte left open somewhere it is an error, however long the text.
  text[text.size() / 2] = kTextTag;
  EXPECT_FALSE(Wrap(text, 300, &out));
  EXPECT_FALSE(SplitRichText(text, Base(), kBase, &lines));
}

}  // namespace
