// UTF-8 text: decoding, the glyphs beyond 127 on extra atlas pages, measuring and wrapping
// mixed scripts, atlases made without pixels for layout, the atlas memory budget, and three
// measuring faults (the bold space, an empty last wrapped line, widths past INT_MAX). Fonts:
// DejaVu Sans (Latin, Greek, Cyrillic), WenQuanYi Micro Hei (CJK) and the host's font.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "Brix/BrixFrameWidgets.h"
#include "Brix/Font.h"
#include "Brix/InputStream.h"

namespace {

const char kHostFont[] = "../../data/Sansation_Regular.ttf";
const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char kCjk[] = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
const float kBase = 0.025f;
int PixelSize(float fraction) { return (int)(800 * fraction); }  // base size: 20 pixels

struct Decoded {
  int cp;
  size_t next;
};

// Every character of the text as DecodeUtf8 reads it.
std::vector<Decoded> DecodeAll(const std::string& s) {
  std::vector<Decoded> out;
  for (size_t pos = 0; pos < s.size();) {
    const int cp = DecodeUtf8(s, &pos);
    out.push_back({cp, pos});
  }
  return out;
}

TEST(Utf8, DecodesValidSequencesAndReadsAnythingElseByteByByte) {
  const int X = kInvalidByte;
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Decoded> want;
  };
  const Case cases[] = {
      {"ascii", "aZ~", {{'a', 1}, {'Z', 2}, {'~', 3}}},
      {"nul inside", std::string("a\0b", 3), {{'a', 1}, {0, 2}, {'b', 3}}},
      {"two bytes", "\xc3\xa9", {{0xe9, 2}}},
      {"smallest two-byte", "\xc2\x80", {{0x80, 2}}},
      {"three bytes", "\xe2\x82\xac", {{0x20ac, 3}}},
      {"four bytes", "\xf0\x9d\x84\x9e", {{0x1d11e, 4}}},
      {"largest", "\xf4\x8f\xbf\xbf", {{0x10ffff, 4}}},
      {"overlong two", "\xc0\x80", {{X, 1}, {X, 2}}},
      {"overlong C1", "\xc1\xbf", {{X, 1}, {X, 2}}},
      {"overlong three", "\xe0\x80\xaf", {{X, 1}, {X, 2}, {X, 3}}},
      {"overlong four", "\xf0\x8f\xbf\xbf", {{X, 1}, {X, 2}, {X, 3}, {X, 4}}},
      {"surrogate", "\xed\xa0\x80", {{X, 1}, {X, 2}, {X, 3}}},
      {"last surrogate", "\xed\xbf\xbf", {{X, 1}, {X, 2}, {X, 3}}},
      {"before surrogates", "\xed\x9f\xbf", {{0xd7ff, 3}}},
      {"past U+10FFFF", "\xf4\x90\x80\x80", {{X, 1}, {X, 2}, {X, 3}, {X, 4}}},
      {"lead F5", "\xf5\x80\x80\x80", {{X, 1}, {X, 2}, {X, 3}, {X, 4}}},
      {"cut at the end", "a\xe2\x82", {{'a', 1}, {X, 2}, {X, 3}}},
      {"cut by ascii", "\xe2\x82" "b", {{X, 1}, {X, 2}, {'b', 3}}},
      {"lone continuation", "\x80", {{X, 1}}},
      {"byte 255 alone", "\xff", {{X, 1}}},
      {"latin-1 e-acute alone", "caf\xe9", {{'c', 1}, {'a', 2}, {'f', 3}, {X, 4}}},
      {"stray byte before a character", "\xff\xc3\xa9", {{X, 1}, {0xe9, 3}}},
  };
  for (const Case& c : cases) {
    const std::vector<Decoded> got = DecodeAll(c.bytes);
    ASSERT_EQ(c.want.size(), got.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(c.want[i].cp, got[i].cp) << c.name << " character " << i;
      EXPECT_EQ(c.want[i].next, got[i].next) << c.name << " character " << i;
    }
    // Boundaries step over the same characters both ways.
    size_t pos = 0;
    for (const Decoded& d : got) {
      EXPECT_EQ(d.next, NextCharBoundary(c.bytes, pos)) << c.name;
      EXPECT_EQ(pos, PrevCharBoundary(c.bytes, d.next)) << c.name;
      pos = d.next;
    }
    EXPECT_EQ(got.size(), CountChars(c.bytes)) << c.name;
  }
  EXPECT_EQ(1u, CharBoundaryAtOrBefore("a\xe2\x82\xac", 2));
  EXPECT_EQ(4u, CharBoundaryAtOrBefore("a\xe2\x82\xac", 9));
}

class Utf8TextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    host_ = Font::Load(OpenFileStream(kHostFont));
    dejavu_ = Font::Load(OpenFileStream(kDejaVu));
    cjk_ = Font::Load(OpenFileStream(kCjk));
  }
  static void TearDownTestSuite() {
    delete host_;
    delete dejavu_;
    delete cjk_;
    host_ = dejavu_ = cjk_ = nullptr;
    ReleaseFontLibrary();
  }
  void SetUp() override {
    ASSERT_NE(nullptr, host_);
    ASSERT_NE(nullptr, dejavu_) << kDejaVu << " (fonts-dejavu-core)";
    ASSERT_NE(nullptr, cjk_) << kCjk << " (fonts-wqy-microhei)";
  }
  static int Width(Font* f, const std::string& s, int flags = 0, int size = 20) {
    TextRenderer* r = f->AddRef(size, flags);
    const int w = r->GetTextWidth(s, true, true);
    r->Release();
    return w;
  }
  static bool Wrap(Font* f, const std::string& text, int width, std::string* out) {
    TextMeasurer m(PixelSize);
    const TextParseState base(TextStyle(Color(0, 0, 0, 1), kBase, f, 0), 0.5f);
    return WrapRichText(text, base, kBase, width, &m, out);
  }
  static Font *host_, *dejavu_, *cjk_;
};
Font* Utf8TextTest::host_ = nullptr;
Font* Utf8TextTest::dejavu_ = nullptr;
Font* Utf8TextTest::cjk_ = nullptr;

// Characters beyond 127 are measured from the font; text that is no UTF-8 keeps the old rule.
TEST_F(Utf8TextTest, MeasuresCodePointsBeyondAscii) {
  TextRenderer* r = dejavu_->AddRef(20, 0);
  const std::string words[] = {"caf\xc3\xa9", "\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac",
                               "\xd0\xa0\xd1\x83\xd1\x81\xd1\x81\xd0\xba\xd0\xb8\xd0\xb9", "10\xe2\x82\xac"};
  for (const std::string& w : words) {
    // The sum of its characters, the first trimmed and the last extended.
    long long sum = 0;
    std::vector<Decoded> chars = DecodeAll(w);
    for (size_t i = 0; i < chars.size(); ++i) {
      EXPECT_NE(kInvalidByte, chars[i].cp);
      const int cw = r->GetCodePointWidth(chars[i].cp, i == 0, i + 1 == chars.size());
      EXPECT_GT(cw, 0) << w << " " << i;
      sum += cw;
    }
    EXPECT_EQ(sum, r->GetTextWidth(w, true, true)) << w;
  }
  // e-acute is wider than nothing and sits where the plain e does.
  EXPECT_EQ(r->GetCharWidth('e', false, false), r->GetCodePointWidth(0xe9, false, false));
  // Distinct code points are distinct glyphs; the same one is added once.
  r->GetCodePointWidth(0x416, false, false);
  const size_t added = r->GetBitmap()->extra.size();
  r->GetCodePointWidth(0x416, false, false);
  EXPECT_EQ(added, r->GetBitmap()->extra.size());
  // A code point the font lacks is its missing-glyph box, as wide as any other lacking one.
  const int box = r->GetCodePointWidth(0x10fffd, false, false);
  EXPECT_GT(box, 0);
  EXPECT_EQ(box, r->GetCodePointWidth(0x10fffc, false, false));
  // The C1 controls and bytes that are no UTF-8 have no width, byte by byte.
  EXPECT_EQ(0, r->GetCodePointWidth(0x85, false, false));
  EXPECT_EQ(0, r->GetCodePointWidth(kInvalidByte, true, true));
  EXPECT_EQ(r->GetTextWidth("ab", true, true), r->GetTextWidth("a\xe9\xff\xc0\x80" "b", true, true));
  EXPECT_EQ(r->GetTextWidth("ab", true, true), r->GetTextWidth("a\xe2\x82" "b", true, true));
  // ASCII measures as the 128 glyphs always did.
  EXPECT_EQ(r->GetCharWidth('W', true, true), r->GetTextWidth("W", true, true));
  r->Release();
}

// Glyphs added during play go on pages that grow from 64 x 64 and then follow one another;
// each glyph's ink is on its page inside its rectangle, and no two glyphs overlap.
TEST_F(Utf8TextTest, AddedGlyphsArePackedOnGrowingPages) {
  TextRenderer* r = cjk_->AddRef(24, kFontBold);
  FontBitmap* bm = const_cast<FontBitmap*>(r->GetBitmap());
  const int first = 0x4e00, count = 3000;
  for (int cp = first; cp < first + count; ++cp) EXPECT_GT(r->GetCodePointWidth(cp, false, false), 0);
  ASSERT_GE(bm->pages.size(), 2u);
  std::vector<std::vector<int> > owner(bm->pages.size());
  for (size_t p = 0; p < bm->pages.size(); ++p) {
    const FontPage& page = bm->pages[p];
    EXPECT_GE(page.width, 64);
    EXPECT_EQ(page.width, page.height);
    EXPECT_EQ(0, page.width & (page.width - 1));
    ASSERT_EQ(page.width, page.image->GetInternalWidth());
    owner[p].assign((size_t)page.width * page.height, -1);
  }
  for (int cp = first; cp < first + count; ++cp) {
    const FontGlyph& g = bm->Extra(cp);
    ASSERT_GE(g.page, 0) << cp;
    const FontPage& page = bm->pages[g.page];
    ASSERT_LE(g.atlas_x + g.width, page.width);
    ASSERT_LE(g.atlas_y + g.rows, page.height);
    EXPECT_EQ(g.x2 - g.x1 + 1, g.width);
    EXPECT_EQ(g.y2 - g.y1 + 1, g.rows);
    int ink = 0;
    for (int y = 0; y < g.rows; ++y)
      for (int x = 0; x < g.width; ++x) {
        int& o = owner[g.page][(size_t)(g.atlas_y + y) * page.width + g.atlas_x + x];
        ASSERT_EQ(-1, o) << cp << " overlaps " << o;
        o = cp;
        ink += page.image->Row(g.atlas_y + y)[g.atlas_x + x];
      }
    EXPECT_GT(ink, 0) << cp;
  }
  r->Release();
}

// Layout makes atlases without pixels; their metrics are exactly those of the atlas rendered.
TEST_F(Utf8TextTest, AtlasWithoutPixelsHasTheMetricsOfTheRenderedOne) {
  FontFace* rendered = FontFace::Load(OpenFileStream(kHostFont));
  FontFace* measured = FontFace::Load(OpenFileStream(kHostFont));
  ASSERT_TRUE(rendered && measured);
  for (int size : {6, 11, 16, 20, 33, 64, 151}) {
    for (int flags : {0, (int)kFontBold, (int)kFontItalic, kFontBold | kFontItalic}) {
      SCOPED_TRACE(testing::Message() << "size " << size << " flags " << flags);
      const FontBitmap* a = rendered->AddRefBitmap(size, flags, true);
      const FontBitmap* b = measured->AddRefBitmap(size, flags, false);
      EXPECT_NE(nullptr, a->image);
      EXPECT_EQ(nullptr, b->image);
      EXPECT_EQ(a->width, b->width);
      EXPECT_EQ(a->height, b->height);
      EXPECT_EQ(a->ascent, b->ascent);
      EXPECT_EQ(a->descent, b->descent);
      for (int ch = 0; ch < FontBitmap::kNumChars; ++ch) {
        ASSERT_EQ(a->x1[ch], b->x1[ch]) << ch;
        ASSERT_EQ(a->x2[ch], b->x2[ch]) << ch;
        ASSERT_EQ(a->y1[ch], b->y1[ch]) << ch;
        ASSERT_EQ(a->y2[ch], b->y2[ch]) << ch;
        ASSERT_EQ(a->advance[ch], b->advance[ch]) << ch;
        ASSERT_EQ(a->atlas_x[ch], b->atlas_x[ch]) << ch;
        ASSERT_EQ(a->atlas_y[ch], b->atlas_y[ch]) << ch;
      }
      rendered->ReleaseBitmap(size, flags);
      measured->ReleaseBitmap(size, flags);
    }
  }
  delete rendered;
  delete measured;
}

// Past the budget the least recently drawn atlases lose their pixels; drawn again, they get
// the very same pixels back, the added glyphs on their pages where they were.
TEST_F(Utf8TextTest, AtlasPixelsStayUnderTheBudgetAndComeBackTheSame) {
  const size_t budget = FontFace::GetAtlasBudget();
  FontFace* face = cjk_->face();
  FontBitmap* first = face->AddRefBitmap(40, 0);
  for (int cp : {0x65e5, 0x672c, 0x8a9e, 0xe9}) face->AddGlyph(first, cp);
  face->UsePixels(first);
  const std::vector<unsigned char> ascii(first->image->GetData(),
                                         first->image->GetData() + (size_t)first->width * first->height);
  const FontPage& page = first->pages[0];
  const int page_width = page.width;
  const std::vector<unsigned char> page_pixels(page.image->GetData(),
                                               page.image->GetData() + (size_t)page.width * page.height);
  const FontGlyph nichi = first->Extra(0x65e5);
  const int advance_a = first->advance['a'];

  // Room for about three atlases of this size: making ten drops the oldest.
  FontFace::SetAtlasBudget(first->PixelBytes() * 3);
  std::vector<FontBitmap*> others;
  for (int size = 41; size < 51; ++size) {
    others.push_back(face->AddRefBitmap(size, 0));
    EXPECT_LE(FontFace::GetAtlasBytes(), FontFace::GetAtlasBudget() + others.back()->PixelBytes());
  }
  EXPECT_FALSE(first->has_pixels);
  EXPECT_EQ(nullptr, first->image);
  EXPECT_TRUE(others.back()->has_pixels);
  // The ASCII metrics stay.
  EXPECT_EQ(advance_a, first->advance['a']);

  // The added glyphs went with the pixels; used again in the same order, they return the same.
  EXPECT_TRUE(first->extra.empty());
  for (int cp : {0x65e5, 0x672c, 0x8a9e, 0xe9}) face->AddGlyph(first, cp);
  face->UsePixels(first);
  ASSERT_TRUE(first->has_pixels);
  EXPECT_TRUE(std::equal(ascii.begin(), ascii.end(), first->image->GetData()));
  ASSERT_EQ(1u, first->pages.size());
  ASSERT_EQ(page_width, first->pages[0].width);
  EXPECT_TRUE(std::equal(page_pixels.begin(), page_pixels.end(), first->pages[0].image->GetData()));
  EXPECT_EQ(nichi.atlas_x, first->Extra(0x65e5).atlas_x);
  EXPECT_EQ(nichi.atlas_y, first->Extra(0x65e5).atlas_y);
  EXPECT_EQ(nichi.advance, first->Extra(0x65e5).advance);
  EXPECT_LE(FontFace::GetAtlasBytes(), FontFace::GetAtlasBudget() + first->PixelBytes());

  for (int size = 41; size < 51; ++size) face->ReleaseBitmap(size, 0);
  face->ReleaseBitmap(40, 0);
  EXPECT_EQ(0u, FontFace::GetAtlasBytes());
  FontFace::SetAtlasBudget(budget);
}

// Word wrap breaks at spaces between multi-byte characters and never inside one; a word too
// long for the width breaks between characters.
TEST_F(Utf8TextTest, WrapsMixedScriptsAtCharacterBoundaries) {
  const std::string greek = "\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac";
  const std::string russian = "\xd0\xa0\xd1\x83\xd1\x81\xd1\x81\xd0\xba\xd0\xb8\xd0\xb9";
  const std::string cafe = "caf\xc3\xa9";
  std::string out;
  ASSERT_TRUE(Wrap(dejavu_, greek + " " + russian + " " + cafe, Width(dejavu_, greek + " " + russian), &out));
  EXPECT_EQ(greek + " " + russian + "\n" + cafe, out);
  ASSERT_TRUE(Wrap(dejavu_, greek + " " + russian, Width(dejavu_, greek), &out));
  EXPECT_EQ(greek + "\n" + russian, out);

  // Japanese has no spaces: lines break between characters, each line whole characters.
  const std::string jp = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe6\x96\x87\xe7\xab\xa0\xe3\x81\xa7\xe3\x81\x99";
  for (int width : {5, 25, 45, 70}) {
    ASSERT_TRUE(Wrap(cjk_, jp, width, &out));
    std::string joined;
    size_t start = 0;
    while (start <= out.size()) {
      size_t end = out.find('\n', start);
      if (end == std::string::npos) end = out.size();
      std::string line = out.substr(start, end - start);
      if (line.size() > 1 && line.back() == '-') line.pop_back();
      for (const Decoded& d : DecodeAll(line)) EXPECT_NE(kInvalidByte, d.cp) << "width " << width << ": " << out;
      EXPECT_FALSE(line.empty()) << "width " << width;
      joined += line;
      start = end + 1;
    }
    EXPECT_EQ(jp, joined) << "width " << width;
  }
  // Stray bytes have no width and do not move a break.
  ASSERT_TRUE(Wrap(dejavu_, greek + "\xff " + russian, Width(dejavu_, greek), &out));
  EXPECT_EQ(greek + "\xff\n" + russian, out);
}

// Pieces of rich text keep their characters whole.
TEST_F(Utf8TextTest, SplitKeepsMultiByteCharactersInTheirPieces) {
  std::vector<RichTextLine> lines;
  const TextParseState base(TextStyle(Color(0, 0, 0, 1), kBase, dejavu_, 0), 0.5f);
  const std::string text = "\xc3\xa9\x01" "B\x01\xe2\x82\xac\x01/B\x01\xf0\x9d\x84\x9e\n\xd0\x96";
  ASSERT_TRUE(SplitRichText(text, base, kBase, &lines));
  ASSERT_EQ(2u, lines.size());
  ASSERT_EQ(3u, lines[0].pieces.size());
  EXPECT_EQ("\xc3\xa9", lines[0].pieces[0].text);
  EXPECT_EQ("\xe2\x82\xac", lines[0].pieces[1].text);
  EXPECT_EQ(kFontBold, lines[0].pieces[1].style.flags);
  EXPECT_EQ("\xf0\x9d\x84\x9e", lines[0].pieces[2].text);
  EXPECT_EQ("\xd0\x96", lines[1].pieces[0].text);
}

// A bold glyph without ink (the space) widens like every other: "a b" at size 16 is 33 pixels.
TEST_F(Utf8TextTest, BoldSpaceWidensLikeEveryGlyph) {
  TextRenderer* plain = host_->AddRef(16, 0);
  TextRenderer* bold = host_->AddRef(16, kFontBold);
  const int e = bold->GetBitmap()->advance['a'] - plain->GetBitmap()->advance['a'];
  ASSERT_GT(e, 0);
  EXPECT_EQ(plain->GetBitmap()->advance[' '] + e, bold->GetBitmap()->advance[' ']);
  EXPECT_EQ(33, bold->GetTextWidth("a b", true, true));
  plain->Release();
  bold->Release();
}

// Wrapping never ends the text with a break that holds nothing.
TEST_F(Utf8TextTest, WrapAddsNoEmptyLastLine) {
  const int ab = Width(host_, "ab");
  struct Case {
    std::string text;
    int width;
    std::string want;
  };
  const Case cases[] = {
      {"ab ", ab, "ab"},  // overflowing on trailing spaces
      {"ab    ", ab, "ab"},
      {"ab \x01" "B\x01 ", ab, "ab\x01" "B\x01"},  // tags among them stay
      {"W", 3, "W"},      // one character wider than the whole width
      {"aW", Width(host_, "a"), "a\nW"},
      {"aW\x01" "B\x01", Width(host_, "a"), "a\nW\x01" "B\x01"},
      {"ab cd", ab, "ab\ncd"},      // a break inside the text stays
      {"ab\n", 1000, "ab\n"},       // a newline of the text's own stays
  };
  for (const Case& c : cases) {
    std::string out;
    ASSERT_TRUE(Wrap(host_, c.text, c.width, &out)) << c.text;
    EXPECT_EQ(c.want, out) << "\"" << c.text << "\" at " << c.width;
  }
}

// Widths saturate instead of wrapping round to negative values.
TEST_F(Utf8TextTest, TextWidthsSaturate) {
  TextRenderer* r = host_->AddRef(512, 0, false);
  const std::string ws(6000000, 'W');
  ASSERT_GT((long long)r->GetCharWidth('W', false, false) * 6000000, (long long)INT_MAX);
  EXPECT_EQ(INT_MAX, r->GetTextWidth(ws, true, true));
  r->Release();
}

}  // namespace
