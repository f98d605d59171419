// Text drawn in a real window and GL context (the test runs under a virtual X server): where
// the ink lands, the shadow's offset and shade, the gradient's brightness, underlines, the
// caller's fog, and text drawn again after the context is replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Brix/Base.h"
#include "Brix/BrixWindow.h"
#include "Brix/Font.h"
#include "Brix/OpenGl.h"

namespace {

const char kFontPath[] = "../../data/Sansation_Regular.ttf";
const int kWidth = 320, kHeight = 160;

struct Rgb {
  int r, g, b;
};

// The back buffer, top row first.
class Frame {
 public:
  Frame() : pixels_((size_t)kWidth * kHeight * 4) {
    GlBeforeOtherGl();  // what the library batched is drawn first
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
  }
  Rgb At(int x, int y) const {
    const unsigned char* p = &pixels_[((size_t)(kHeight - 1 - y) * kWidth + x) * 4];
    return {p[0], p[1], p[2]};
  }
  bool IsBackground(int x, int y) const {
    Rgb c = At(x, y);
    return c.r == 0 && c.g == 0 && c.b == 0;
  }
  // The bounding box of everything not black: x1, y1, x2, y2 (x1 > x2 when empty).
  std::vector<int> InkBox() const {
    std::vector<int> box = {kWidth, kHeight, -1, -1};
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (!IsBackground(x, y)) {
          box[0] = std::min(box[0], x);
          box[1] = std::min(box[1], y);
          box[2] = std::max(box[2], x);
          box[3] = std::max(box[3], y);
        }
    return box;
  }
  bool operator==(const Frame& o) const { return pixels_ == o.pixels_; }

 private:
  std::vector<unsigned char> pixels_;
};

void Clear() {
  GlBeforeOtherGl();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kWidth, kHeight, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_CULL_FACE);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
}

class FontGlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    System::Init();
    ASSERT_TRUE(window()->Create(kWidth, kHeight, false, BrixWindowSettings()));
    ASSERT_EQ(kWidth, window()->GetWidth());
    ASSERT_EQ(kHeight, window()->GetHeight());
  }
  static void TearDownTestSuite() { System::Shutdown(); }
  void SetUp() override {
    if (!window()->IsCreated()) GTEST_SKIP() << "no window";
    font_ = Font::Load(OpenFileStream(kFontPath));
    ASSERT_NE(nullptr, font_);
  }
  void TearDown() override { delete font_; }
  Font* font_ = nullptr;
};

// The ink of a string lies inside the box its measurements give, reaches its edges, and is
// drawn in the colour given wherever a glyph covers a whole pixel.
TEST_F(FontGlTest, InkFillsTheMeasuredBoxInTheGivenColour) {
  for (int flags : {0, (int)kFontBold, (int)kFontItalic}) {
    SCOPED_TRACE(flags);
    TextRenderer* r = font_->AddRef(40, flags);
    const std::string text = "HIxg";
    const int x = 30, y = 20;
    Clear();
    r->Print(x, y, text, Color(1, 0.5f, 0, 1));
    Frame f;
    std::vector<int> box = f.InkBox();
    const FontBitmap* bm = r->GetBitmap();
    const int width = r->GetTextWidth(text, true, true);
    const int height = r->GetAscent() + r->GetDescent() + 1;
    // The first glyph's ink starts at x; the last one's ends where its pen and ink say, which
    // the measured width reaches. (A glyph's edge column may be too faint to show: 1 pixel.)
    const int ink_right = x - bm->x1['H'] + bm->advance['H'] + bm->advance['I'] + bm->advance['x'] + bm->x2['g'];
    EXPECT_NEAR(x, box[0], 1);
    EXPECT_NEAR(ink_right, box[2], 1);
    EXPECT_LE(box[2], x + width - 1);
    const int baseline = y + r->GetAscent();
    EXPECT_GE(box[1], y);
    EXPECT_LE(box[3], y + height - 1);
    EXPECT_NEAR(baseline + std::min(bm->y1['H'], bm->y1['I']), box[1], 1);
    EXPECT_NEAR(baseline + bm->y2['g'], box[3], 1);
    int full = 0;
    for (int py = box[1]; py <= box[3]; ++py)
      for (int px = box[0]; px <= box[2]; ++px) {
        Rgb c = f.At(px, py);
        if (c.r == 255) {
          ++full;
          EXPECT_EQ(c.g, 128 - (c.g < 128)) << px << "," << py;  // 0.5 of 255, either rounding
          EXPECT_EQ(0, c.b);
        }
        EXPECT_LE(c.g, 128);  // never brighter than the colour
      }
    EXPECT_GT(full, 100);
    r->Release();
  }
}

// Characters outside 0-127 draw nothing and move nothing.
TEST_F(FontGlTest, BytesBeyondAsciiDrawNothing) {
  TextRenderer* r = font_->AddRef(30, 0);
  Clear();
  r->Print(10, 10, "A\xff\x80" "B", Color(1, 1, 1, 1));
  Frame with_high;
  Clear();
  r->Print(10, 10, "AB", Color(1, 1, 1, 1));
  Frame plain;
  EXPECT_TRUE(with_high == plain);
  Clear();
  r->Print(10, 10, "\xff\xfe\x80", Color(1, 1, 1, 1));
  r->Print(10, 10, "", Color(1, 1, 1, 1));
  Frame none;
  EXPECT_GT(none.InkBox()[0], none.InkBox()[2]);
  r->Release();
}

// Offsets of 0 still shift the shadow one pixel right and down; the shadow has the text's
// colour times its brightness.
TEST_F(FontGlTest, ShadowIsOffsetAndDarkened) {
  ShadowFont shadow(font_->face(), 0, 0, 0.5f);
  TextRenderer* plain = font_->AddRef(40, 0);
  TextRenderer* shaded = shadow.AddRef(40, 0);
  Clear();
  plain->Print(20, 20, "I", Color(1, 1, 1, 1));
  std::vector<int> p = Frame().InkBox();
  Clear();
  shaded->Print(20, 20, "I", Color(1, 1, 1, 1));
  Frame f;
  std::vector<int> s = f.InkBox();
  EXPECT_EQ(p[0], s[0]);
  EXPECT_EQ(p[1], s[1]);
  EXPECT_EQ(p[2] + 1, s[2]);
  EXPECT_EQ(p[3] + 1, s[3]);
  // Below the stem's last row only the shadow shows: grey at half the text's brightness.
  int grey = 0;
  for (int x = s[0]; x <= s[2]; ++x) {
    Rgb c = f.At(x, s[3]);
    EXPECT_EQ(c.r, c.g);
    EXPECT_EQ(c.g, c.b);
    EXPECT_LE(c.r, 128);
    if (c.r >= 126) ++grey;
  }
  EXPECT_GT(grey, 0);
  EXPECT_EQ(shaded->GetAscent(), plain->GetAscent());
  EXPECT_EQ(shaded->GetDescent(), plain->GetDescent() + 1);
  shaded->Release();
  plain->Release();
}

// Brightness 1 at the top of the ascent falling to 0.2 at the bottom of the descent.
TEST_F(FontGlTest, GradientDarkensDownTheGlyph) {
  GradientFont gradient(font_->face(), 1.0f, 0.2f, {}, {});
  TextRenderer* r = gradient.AddRef(60, 0);
  Clear();
  r->Print(20, 20, "I", Color(1, 1, 1, 1));
  Frame f;
  std::vector<int> box = f.InkBox();
  ASSERT_LE(box[0], box[2]);
  const int mid_x = (box[0] + box[2]) / 2;
  const int top = box[1] + 1, bottom = box[3] - 1;
  Rgb t = f.At(mid_x, top), b = f.At(mid_x, bottom);
  // The expected brightness at a row: linear from the top of the ascent (row -ascent) to the
  // bottom of the descent (row +descent), relative to the baseline.
  const int baseline = 20 + r->GetAscent();
  auto expected = [&](int y) {
    const float row = y - baseline + 0.5f;
    const float a = (float)r->GetAscent(), d = (float)r->GetDescent();
    return 255 * (1.0f + (0.2f - 1.0f) * (row + a) / (a + d));
  };
  EXPECT_NEAR(expected(top), t.r, 12);
  EXPECT_NEAR(expected(bottom), b.r, 12);
  EXPECT_GT(t.r, b.r + 40);
  EXPECT_EQ(t.r, t.g);
  r->Release();
}

// The bar lies under the measured text exactly, from its first ink to its last.
TEST_F(FontGlTest, UnderlineRunsUnderTheWholeText) {
  TextRenderer* r = font_->AddRef(30, kFontUnderline);
  const FontBitmap* bm = r->GetBitmap();
  Clear();
  r->Print(20, 20, "a b", Color(0, 1, 0, 1));
  Frame f;
  const int row = 20 + r->GetAscent() + bm->underline_offset;
  const int width = r->GetTextWidth("a b", true, true);
  for (int x = 20; x < 20 + width; ++x) EXPECT_EQ(255, f.At(x, row).g) << x;
  EXPECT_TRUE(f.IsBackground(20 + width, row));
  EXPECT_TRUE(f.IsBackground(19, row));
  r->Release();
}

// Print sets up its own fog and gives the caller's back.
TEST_F(FontGlTest, CallersFogIsRestored) {
  TextRenderer* r = font_->AddRef(20, 0);
  const GLfloat color[4] = {0.25f, 0.5f, 0.75f, 1};
  glFogi(GL_FOG_MODE, GL_EXP2);
  glFogfv(GL_FOG_COLOR, color);
  glFogf(GL_FOG_START, 3);
  glFogf(GL_FOG_END, 7);
  glEnable(GL_FOG);
  Clear();
  r->Print(5, 5, "fog", Color(1, 1, 1, 1));
  GlBeforeOtherGl();  // the text is drawn now, with its own fog
  EXPECT_TRUE(glIsEnabled(GL_FOG));
  GLint mode = 0;
  GLfloat got[4], start = 0, end = 0;
  glGetIntegerv(GL_FOG_MODE, &mode);
  glGetFloatv(GL_FOG_COLOR, got);
  glGetFloatv(GL_FOG_START, &start);
  glGetFloatv(GL_FOG_END, &end);
  EXPECT_EQ(GL_EXP2, mode);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(color[i], got[i]);
  EXPECT_FLOAT_EQ(3, start);
  EXPECT_FLOAT_EQ(7, end);
  glDisable(GL_FOG);
  r->Print(5, 5, "fog", Color(1, 1, 1, 1));
  GlBeforeOtherGl();
  EXPECT_FALSE(glIsEnabled(GL_FOG));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  r->Release();
}

// A new context (the window made again) gets the atlas uploaded again and the glyph lists
// compiled again: the same text gives the same pixels.
TEST_F(FontGlTest, TextIsDrawnAgainInANewContext) {
  TextRenderer* r = font_->AddRef(36, kFontBold);
  Clear();
  r->Print(10, 30, "Again!", Color(1, 1, 0.5f, 1));
  Frame before;
  ASSERT_LE(before.InkBox()[0], before.InkBox()[2]);
  window()->Destroy();
  EXPECT_EQ(0u, r->GetBitmap()->texture->GetGlId());
  ASSERT_TRUE(window()->Create(kWidth, kHeight, false, BrixWindowSettings()));
  EXPECT_NE(0u, r->GetBitmap()->texture->GetGlId());
  Clear();
  r->Print(10, 30, "Again!", Color(1, 1, 0.5f, 1));
  Frame after;
  EXPECT_TRUE(before == after);
  r->Release();
}

}  // namespace
