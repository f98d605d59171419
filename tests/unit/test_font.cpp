// Font faces, glyph atlases, the two reference-counted caches, and the metrics of the plain,
// shadow and gradient fonts. No GL context is needed: atlases are made from FreeType's
// bitmaps, and their textures wait for a window to be uploaded.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <string>
#include <vector>

#include "Brix/Base.h"
#include "Brix/Font.h"
#include "Brix/InputStream.h"
#include "Brix/OpenGl.h"

namespace {

const char kFontPath[] = "../../data/Sansation_Regular.ttf";

class FontTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Library assertions go to stderr so death tests can match them.
    SetFatalErrorHandler([](const std::string& m) { fprintf(stderr, "%s\n", m.c_str()); }, false);
  }
  void SetUp() override {
    font_ = Font::Load(OpenFileStream(kFontPath));
    ASSERT_NE(nullptr, font_);
  }
  void TearDown() override {
    delete font_;
    ReleaseFontLibrary();
  }
  Font* font_ = nullptr;
};

bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// FreeType's shut-down frees every face it made: a font deleted afterwards must free only its
// own bytes, or the face is freed twice (which the sanitizer build reports).
TEST(FontLoadTest, FontsMayBeDeletedBeforeOrAfterTheLibraryShutsDown) {
  for (bool font_first : {true, false}) {
    Font* font = Font::Load(OpenFileStream(kFontPath));
    ASSERT_NE(nullptr, font) << font_first;
    FT_Face face = static_cast<FT_Face>(font->face()->ft_face());
    ASSERT_NE(nullptr, face);
    EXPECT_GT(face->num_glyphs, 0);
    if (font_first) {
      delete font;
      ReleaseFontLibrary();
    } else {
      ReleaseFontLibrary();
      delete font;
    }
  }
  // The library starts again for the next font, whose face is its own to free.
  Font* again = Font::Load(OpenFileStream(kFontPath));
  ASSERT_NE(nullptr, again);
  delete again;
  ReleaseFontLibrary();
  ReleaseFontLibrary();  // a second shut-down does nothing
}

TEST(FontLoadTest, UnreadableOrBadDataGivesNoFont) {
  EXPECT_EQ(nullptr, Font::Load(OpenFileStream("no-such-font.ttf")));
  static const char kText[] = "not a font at all";
  EXPECT_EQ(nullptr, Font::Load(OpenMemoryStream(kText, sizeof(kText), false)));
  EXPECT_EQ(nullptr, ShadowFont::Load(OpenFileStream("no-such-font.ttf"), 0, 0, 0));
  EXPECT_EQ(nullptr, GradientFont::Load(OpenFileStream("no-such-font.ttf"), 1, 0));
  ReleaseFontLibrary();
}

// Every atlas: sides are powers of two (the width at least 64), every glyph lies inside it
// without overlapping another, the height was halved as far as the glyphs allow, the image
// holds ink only where glyphs are, and the ascent, descent and underline follow the glyphs.
TEST_F(FontTest, AtlasesPackEveryGlyphInsideWithoutOverlap) {
  const int kSizes[] = {1, 6, 12, 16, 33, 64, 150};
  const int kFlags[] = {0, kFontBold, kFontItalic, kFontBold | kFontItalic};
  for (int size : kSizes) {
    for (int flags : kFlags) {
      SCOPED_TRACE("size " + std::to_string(size) + " flags " + std::to_string(flags));
      FontBitmap* bm = font_->face()->AddRefBitmap(size, flags);
      ASSERT_NE(nullptr, bm);
      EXPECT_EQ(1, bm->ref_count);
      EXPECT_TRUE(IsPowerOfTwo(bm->width) && bm->width >= 64) << bm->width;
      EXPECT_TRUE(IsPowerOfTwo(bm->height) && bm->height <= bm->width) << bm->height;
      ASSERT_NE(nullptr, bm->image);
      EXPECT_EQ(8, bm->image->GetBpp());
      EXPECT_EQ(bm->width, bm->image->GetInternalWidth());
      EXPECT_EQ(bm->height, bm->image->GetInternalHeight());
      std::vector<int> owner((size_t)bm->width * bm->height, -1);
      int used_height = 0, ascent = 0, descent = 0, glyphs = 0;
      for (int ch = 0; ch < FontBitmap::kNumChars; ++ch) {
        if (!bm->HasBitmap(ch)) {
          EXPECT_EQ(-1, bm->atlas_y[ch]);
          continue;
        }
        ++glyphs;
        const int w = bm->x2[ch] - bm->x1[ch] + 1, h = bm->y2[ch] - bm->y1[ch] + 1;
        ASSERT_GT(w, 0);
        ASSERT_GT(h, 0);
        ASSERT_GE(bm->atlas_x[ch], 0);
        ASSERT_LE(bm->atlas_x[ch] + w, bm->width) << ch;
        ASSERT_LE(bm->atlas_y[ch] + h, bm->height) << ch;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            int& o = owner[(size_t)(bm->atlas_y[ch] + y) * bm->width + bm->atlas_x[ch] + x];
            ASSERT_EQ(-1, o) << "glyphs " << o << " and " << ch << " overlap";
            o = ch;
          }
        used_height = std::max(used_height, bm->atlas_y[ch] + h);
        ascent = std::max(ascent, -bm->y1[ch]);
        descent = std::max(descent, bm->y2[ch]);
      }
      EXPECT_GE(glyphs, 90);  // the printable ASCII glyphs but the space
      EXPECT_TRUE(used_height > bm->height / 2 || bm->height == 4) << used_height << " of " << bm->height;
      for (size_t i = 0; i < owner.size(); ++i)
        if (owner[i] < 0) {
          ASSERT_EQ(0, bm->image->GetData()[i]) << "ink outside every glyph at " << i;
        }
      EXPECT_EQ(ascent, bm->ascent);
      EXPECT_EQ(descent, bm->descent);
      EXPECT_EQ(descent / 3, bm->underline_offset);
      EXPECT_EQ(std::max(descent / 2 - descent / 3, 1), bm->underline_thickness);
      font_->face()->ReleaseBitmap(size, flags);
    }
  }
  EXPECT_EQ(0, font_->face()->GetNumBitmaps());
}

TEST_F(FontTest, AtlasesGrowFromSixtyFourByPowersOfTwo) {
  FontBitmap* tiny = font_->face()->AddRefBitmap(4, 0);
  EXPECT_EQ(64, tiny->width);
  EXPECT_LT(tiny->height, 64);  // halved while the glyphs still fit
  FontBitmap* large = font_->face()->AddRefBitmap(100, 0);
  EXPECT_GE(large->width, 512);
  // Pixel sizes beyond a few hundred share the largest atlas instead of growing without end.
  FontBitmap* huge = font_->face()->AddRefBitmap(100000, 0);
  EXPECT_EQ(huge, font_->face()->AddRefBitmap(512, 0));
  EXPECT_LE(huge->width, (int)Image::kMaxSide);
  // Nonsense sizes are 1.
  FontBitmap* one = font_->face()->AddRefBitmap(-5, 0);
  EXPECT_EQ(one, font_->face()->AddRefBitmap(1, 0));
  EXPECT_EQ(2, one->ref_count);
  for (int s : {4, 100, 100000, 512, -5, 1}) font_->face()->ReleaseBitmap(s, 0);
  EXPECT_EQ(0, font_->face()->GetNumBitmaps());
}

TEST_F(FontTest, CharSizeIsFiveQuartersOfThePixelSize) {
  font_->face()->AddRefBitmap(16, 0);
  FT_Face face = static_cast<FT_Face>(font_->face()->ft_face());
  EXPECT_EQ(20, face->size->metrics.y_ppem);  // char height 16 x 80 / 64 points at 72 dpi
  font_->face()->ReleaseBitmap(16, 0);
}

// Bold widens every glyph by e = (tallest glyph) / 30 + 1 columns.
TEST_F(FontTest, BoldWidensEveryGlyphByTheSameColumns) {
  for (int size : {12, 30, 60}) {
    SCOPED_TRACE(size);
    const FontBitmap* plain = font_->face()->AddRefBitmap(size, 0);
    const FontBitmap* bold = font_->face()->AddRefBitmap(size, kFontBold);
    int tallest = 0;
    for (int ch = 0; ch < FontBitmap::kNumChars; ++ch)
      if (plain->HasBitmap(ch)) tallest = std::max(tallest, plain->y2[ch] - plain->y1[ch]);
    const int e = tallest / 30 + 1;
    if (size == 60) {
      EXPECT_GE(e, 3);
    }
    // Each bold pixel is the sum of the plain pixels i - e .. i of its row, capped at 255.
    const int w = plain->x2['M'] - plain->x1['M'] + 1, h = plain->y2['M'] - plain->y1['M'] + 1;
    for (int y = 0; y < h; ++y) {
      const unsigned char* in = plain->image->GetData() + (plain->atlas_y['M'] + y) * plain->width + plain->atlas_x['M'];
      const unsigned char* out = bold->image->GetData() + (bold->atlas_y['M'] + y) * bold->width + bold->atlas_x['M'];
      for (int i = 0; i < w + e; ++i) {
        int sum = 0;
        for (int j = std::max(0, i - e); j <= std::min(i, w - 1); ++j) sum += in[j];
        ASSERT_EQ(std::min(sum, 255), out[i]) << "row " << y << " column " << i;
      }
    }
    for (int ch = 0; ch < FontBitmap::kNumChars; ++ch) {
      if (!plain->HasBitmap(ch)) continue;
      EXPECT_EQ(plain->x1[ch], bold->x1[ch]) << ch;
      EXPECT_EQ(plain->x2[ch] + e, bold->x2[ch]) << ch;
      EXPECT_EQ(plain->advance[ch] + e, bold->advance[ch]) << ch;
      EXPECT_EQ(plain->y1[ch], bold->y1[ch]) << ch;
    }
    font_->face()->ReleaseBitmap(size, 0);
    font_->face()->ReleaseBitmap(size, kFontBold);
  }
}

TEST_F(FontTest, ItalicSlantsTallGlyphsToTheRight) {
  const FontBitmap* plain = font_->face()->AddRefBitmap(40, 0);
  const FontBitmap* italic = font_->face()->AddRefBitmap(40, kFontItalic);
  EXPECT_GT(italic->x2['l'] - italic->x1['l'], plain->x2['l'] - plain->x1['l'] + 5);
  EXPECT_EQ(plain->advance['l'], italic->advance['l']);
  font_->face()->ReleaseBitmap(40, 0);
  font_->face()->ReleaseBitmap(40, kFontItalic);
}

// One renderer per (size, flags), one atlas per (size, flags without underline), one texture
// each; everything goes when the last reference does.
TEST_F(FontTest, CachesShareRenderersAndAtlasesAndReleaseAtZero) {
  const int textures = GetNumTextures(), lists = GetNumDisplayLists();
  TextRenderer* a = font_->AddRef(20, 0);
  TextRenderer* b = font_->AddRef(20, 0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(2, a->GetRefCount());
  TextRenderer* u = font_->AddRef(20, kFontUnderline);
  EXPECT_NE(a, u);
  EXPECT_EQ(a->GetBitmap(), u->GetBitmap());  // underline is drawn, not rasterised
  EXPECT_EQ(2, a->GetBitmap()->ref_count);
  // A second font on the same face shares its atlases.
  ShadowFont shadow(font_->face(), 0, 0, 0.5f);
  TextRenderer* s = shadow.AddRef(20, 0);
  EXPECT_EQ(a->GetBitmap(), s->GetBitmap());
  EXPECT_EQ(3, a->GetBitmap()->ref_count);
  EXPECT_EQ(1, font_->face()->GetNumBitmaps());
  EXPECT_EQ(textures + 1, GetNumTextures());
  EXPECT_EQ(lists, GetNumDisplayLists());  // text is drawn as batched quads, without lists
  TextRenderer* other = font_->AddRef(21, 0);
  EXPECT_EQ(2, font_->face()->GetNumBitmaps());
  EXPECT_EQ(textures + 2, GetNumTextures());

  other->Release();
  s->Release();
  u->Release();
  a->Release();
  EXPECT_EQ(1, font_->GetNumRenderers());
  EXPECT_EQ(1, font_->face()->GetNumBitmaps());
  b->Release();
  EXPECT_EQ(0, font_->GetNumRenderers());
  EXPECT_EQ(0, shadow.GetNumRenderers());
  EXPECT_EQ(0, font_->face()->GetNumBitmaps());
  EXPECT_EQ(textures, GetNumTextures());
  EXPECT_EQ(lists, GetNumDisplayLists());
}

TEST_F(FontTest, LiveFontsAreKnownByAddress) {
  EXPECT_TRUE(Font::IsLive(font_));
  Font* other = new Font(font_->face());
  EXPECT_TRUE(Font::IsLive(other));
  delete other;  // a font made on another's face leaves the face alone
  EXPECT_FALSE(Font::IsLive(other));
  EXPECT_FALSE(Font::IsLive(nullptr));
  EXPECT_TRUE(Font::IsLive(font_));
}

TEST_F(FontTest, CacheMisuseAsserts) {
  EXPECT_EXIT(font_->Release(20, 0), ::testing::ExitedWithCode(255), "rend_map->count\\(key\\) > 0");
  EXPECT_EXIT(font_->face()->ReleaseBitmap(20, 0), ::testing::ExitedWithCode(255), "bm_map->count\\(key\\) > 0");
  EXPECT_EXIT(
      {
        Font* f = Font::Load(OpenFileStream(kFontPath));
        f->AddRef(10, 0);
        delete f;
      },
      ::testing::ExitedWithCode(255), "rend_map->size\\(\\) == 0");
  EXPECT_EXIT(
      {
        FontFace* face = FontFace::Load(OpenFileStream(kFontPath));
        face->AddRefBitmap(10, 0);
        delete face;
      },
      ::testing::ExitedWithCode(255), "bm_map->size\\(\\) == 0");
  EXPECT_EXIT(GradientFont(font_->face(), 1, 0, {0.5f}, {}), ::testing::ExitedWithCode(255),
              "mid_pos.size\\(\\) == mid_brightness.size\\(\\)");
  EXPECT_EXIT(GradientFont(font_->face(), 1, 0, {0.5f, 0.2f}, {1, 1}), ::testing::ExitedWithCode(255),
              "mid_pos");
  EXPECT_EXIT(GradientFont(font_->face(), 1, 0, {1.0f}, {1}), ::testing::ExitedWithCode(255), "mid_pos");
}

TEST_F(FontTest, WidthsTrimTheFirstInkAndExtendTheLast) {
  TextRenderer* r = font_->AddRef(30, kFontItalic);
  const FontBitmap* bm = r->GetBitmap();
  for (int ch = 32; ch < 127; ++ch) {
    SCOPED_TRACE(ch);
    EXPECT_EQ(bm->advance[ch], r->GetCharWidth(ch, false, false));
    EXPECT_EQ(bm->advance[ch] - bm->x1[ch], r->GetCharWidth(ch, true, false));
    EXPECT_EQ(std::max(bm->advance[ch], bm->x2[ch] + 1) - bm->x1[ch], r->GetCharWidth(ch, true, true));
  }
  // An italic f's ink reaches past its advance: alone, trimmed and extended, the width is its ink.
  ASSERT_GT(bm->x2['f'] + 1, bm->advance['f']);
  EXPECT_EQ(bm->x2['f'] - bm->x1['f'] + 1, r->GetTextWidth("f", true, true));
  // Trim applies to the first character only, extension to the last only.
  EXPECT_EQ(r->GetCharWidth('f', true, false) + r->GetCharWidth('a', false, false) +
                r->GetCharWidth('f', false, true),
            r->GetTextWidth("faf", true, true));
  EXPECT_EQ(0, r->GetTextWidth("", true, true));
  // Bytes outside 0-127 have no width.
  EXPECT_EQ(0, r->GetTextWidth("\x80\xff", true, true));
  EXPECT_EQ(0, r->GetCharWidth(-1, true, true));
  EXPECT_EQ(0, r->GetCharWidth(128, false, false));
  EXPECT_EQ(r->GetTextWidth("ab", true, false), r->GetTextWidth("a\xe9" "b", true, false));
  EXPECT_EQ(bm->ascent + bm->descent, r->GetLineHeight());
  r->Release();
}

TEST_F(FontTest, ShadowOffsetsAreAtLeastOnePixelAndWidenTheMetrics) {
  struct Case {
    float h, v;
    int sx, sy;  // for an ascent of 20
  } cases[] = {
      {0, 0, 1, 1},          // an offset of 0 still shifts the shadow right and down
      {0.1f, 0.1f, 3, 3},    // int(2 + 1)
      {-0.1f, 0.26f, -3, 6}, // int(-2 - 1), int(5.2 + 1)
      {-0.01f, 0, -1, 1},    // int(-0.2 - 1) truncates toward zero
  };
  FontBitmap bm;
  bm.ascent = 20;
  bm.descent = 6;
  bm.x1['A'] = 2;
  bm.x2['A'] = 9;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.h) + " " + std::to_string(c.v));
    ShadowFont f(font_->face(), c.h, c.v, 0.5f);
    EXPECT_EQ(c.sx, f.GetShadowX(&bm));
    EXPECT_EQ(c.sy, f.GetShadowY(&bm));
    EXPECT_EQ(2 + std::min(c.sx, 0), f.GetCharX1(&bm, 'A'));
    EXPECT_EQ(9 + std::max(c.sx, 0), f.GetCharX2(&bm, 'A'));
    EXPECT_EQ(20 + std::max(-c.sy, 0), f.GetAscent(&bm));
    EXPECT_EQ(6 + std::max(c.sy, 0), f.GetDescent(&bm));
  }
}

// The brightness strip over a span of rows: the span's ends with interpolated brightness and
// every gradient row between them. Ascent 10 and descent 4 put positions -1, 0, 1 at rows
// -10, 0 and 4.
TEST_F(FontTest, GradientStripsFollowTheGradientRows) {
  FontBitmap bm;
  bm.ascent = 10;
  bm.descent = 4;
  typedef std::vector<GradientFont::Point> Points;
  struct Case {
    std::vector<float> mid_pos, mid_brightness;
    int y_start, y_end;
    Points expected;
  } cases[] = {
      {{}, {}, -10, 4, {{-10, 1}, {4, 0}}},
      {{0}, {0.5f}, -10, 4, {{-10, 1}, {0, 0.5f}, {4, 0}}},
      {{0}, {0.5f}, -5, 2, {{-5, 0.75f}, {0, 0.5f}, {2, 0.25f}}},
      {{0}, {0.5f}, 1, 1, {{1, 0.375f}, {1, 0.375f}}},
      {{-0.5f, 0}, {0.2f, 0.5f}, -8, -1, {{-8, 0.68f}, {-5, 0.2f}, {-1, 0.44f}}},
      {{}, {}, -10, -10, {{-10, 1}, {-10, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.y_start) + ".." + std::to_string(c.y_end));
    GradientFont f(font_->face(), 1, 0, c.mid_pos, c.mid_brightness);
    Points got = f.GetStrip(&bm, c.y_start, c.y_end);
    ASSERT_EQ(c.expected.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(c.expected[i].row, got[i].row) << i;
      EXPECT_NEAR(c.expected[i].brightness, got[i].brightness, 1e-5) << i;
    }
  }
}

TEST(ShelfPackingTest, BoxesGoAlongShelvesOfTheSmallestAtlasThatHoldsThem) {
  struct Case {
    const char* name;
    std::vector<int> widths, heights;
    int max_side;
    int width, height;  // of the atlas
    std::vector<int> x, y;
  } cases[] = {
      {"one shelf; the height halves down to the shelf", {10, 10, 10}, {8, 8, 8}, 4096, 64, 8, {0, 10, 20}, {0, 0, 0}},
      {"a box that fills the row exactly", {64}, {4}, 4096, 64, 4, {0}, {0}},
      {"a new shelf starts under the tallest box of the row", {40, 20, 30}, {10, 12, 5}, 4096, 64, 32,
       {0, 40, 0}, {0, 0, 12}},
      {"empty boxes take no room", {0, 10, 5}, {7, 0, 6}, 4096, 64, 8, {-1, -1, 0}, {-1, -1, 0}},
      {"the square doubles when the shelves overflow it", {32, 32, 32, 32, 32, 32, 32}, {20, 20, 20, 20, 20, 20, 20},
       4096, 128, 64, {0, 32, 64, 96, 0, 32, 64}, {0, 0, 0, 0, 20, 20, 20}},
      {"a tall box doubles it too", {10}, {100}, 4096, 128, 128, {0}, {0}},
      // Measuring, the left-out box still started a shelf (the height is kept for it); placing
      // skips it, so the box after it stays on the first shelf.
      {"a box no allowed atlas holds is left out", {60, 70, 4}, {10, 10, 4}, 64, 64, 16, {0, -1, 60}, {0, -1, 0}},
      {"nothing packed leaves the smallest image", {100}, {5}, 64, 64, 4, {-1}, {-1}},
  };
  for (const Case& c : cases) {
    const ShelfPacking p = PackShelves(c.widths, c.heights, c.max_side);
    EXPECT_EQ(c.width, p.width) << c.name;
    EXPECT_EQ(c.height, p.height) << c.name;
    EXPECT_EQ(c.x, p.x) << c.name;
    EXPECT_EQ(c.y, p.y) << c.name;
  }
}

}  // namespace
