// Rich text frames laid out and drawn in a real window (pixel sizes come from the window's
// height), under a virtual X server.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "Brix/Base.h"
#include "Brix/BrixFrameWidgets.h"
#include "Brix/BrixWindow.h"
#include "Brix/Font.h"
#include "Brix/InputStream.h"
#include "Brix/OpenGl.h"

namespace {

// The font file is found relative to the working directory, so the tests must run from a directory
// two levels below the one holding data.
const char kFontPath[] = "../../data/Sansation_Regular.ttf";
const int kWindowHeight = 480;  // 0.05 of it is 24 pixels

// Lets tests write markup readably: every '[' and every ']' becomes the tag byte, so "[B]x" gives
// the tag B, then x; a literal bracket cannot be written through it.
std::string M(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c == '[' || c == ']') c = kTextTag;
  return out;
}

// Wraps any frame class, keeping its constructors, and counts calls to RecomputeSize before
// forwarding them, so a test can tell whether UpdateSize laid the frame out again or found it
// clean.
template <class Base>
struct Counting : Base {
  using Base::Base;
  void RecomputeSize(int w, int h) override {
    recomputes++;
    Base::RecomputeSize(w, h);
  }
  int recomputes = 0;
};

class TextGlTest : public ::testing::Test {
 protected:
  // Without a display this returns before anything is made, leaving font_ null; SetUp then skips
  // every test, so none of them touches the null font or the missing window.
  static void SetUpTestSuite() {
    if (!getenv("DISPLAY")) return;
    System::Init();
    ASSERT_TRUE(window()->Create(640, kWindowHeight, false, BrixWindowSettings()));
    // Pixel sizes of text follow the window's height, so every expected width below depends on
    // this being exactly 480.
    ASSERT_EQ(kWindowHeight, window()->GetHeight());
    font_ = Font::Load(OpenFileStream(kFontPath));
    ASSERT_NE(nullptr, font_);
  }
  // Runs after every test's frames, which are locals or deleted inside the test, are gone;
  // deleting a null font_ when there was no display does nothing.
  static void TearDownTestSuite() {
    delete font_;
    font_ = nullptr;
  }
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
  }
  // White text at 0.05 of the window's height, which is 24 pixels at 480.
  TextStyle Style(int flags = 0) const { return TextStyle(Color(1, 1, 1, 1), 0.05f, font_, flags); }
  // The renderer a piece of this style gets.
  TextRenderer* Renderer(int flags = 0) { return font_->AddRef(TextPixelSize(0.05f), flags); }
  // One line of the base style is ascent plus descent plus one pixel; the renderer is released at
  // once so the helper leaves the font's renderer count as it found it.
  int LineHeight(int flags = 0) {
    TextRenderer* r = Renderer(flags);
    const int h = r->GetAscent() + r->GetDescent() + 1;
    r->Release();
    return h;
  }
  // The trim and extend flags are passed through: tests measure a line's first piece trimmed and
  // its last one extended, as the layout does.
  int Width(const std::string& s, bool trim, bool extend, int flags = 0) {
    TextRenderer* r = Renderer(flags);
    const int w = r->GetTextWidth(s, trim, extend);
    r->Release();
    return w;
  }
  static Font* font_;
};
Font* TextGlTest::font_ = nullptr;

TEST_F(TextGlTest, PiecesSitOnOneBaselineSideBySide) {
  FancyTextFrame f(M("a[B]b[/B]c"), false, 0, Style());
  f.UpdateSize(1000, 1000);
  ASSERT_EQ(3, f.GetNumChildren());
  ASSERT_EQ(1u, f.GetLines().size());
  const auto& line = f.GetLines()[0];
  ASSERT_EQ(3u, line.size());
  // Each piece's x is the sum of the widths before it: a trimmed at 0, bold b after it, and c, the
  // last, measured extended, ending the frame's width.
  const int wa = Width("a", true, false), wb = Width("b", false, false, kFontBold), wc = Width("c", false, true);
  EXPECT_EQ(0, line[0].x);
  EXPECT_EQ(wa, line[1].x);
  EXPECT_EQ(wa + wb, line[2].x);
  EXPECT_EQ(wa + wb + wc, f.GetWidth());
  int bottom = 0;
  int baseline = -1;
  for (const auto& p : line) {
    const TextFrame* piece = static_cast<const TextFrame*>(f.GetChild(p.id));
    // Pieces of different styles share one baseline: y plus the piece's ascent must be the same
    // for every piece.
    const int b = p.y + piece->GetRenderer()->GetAscent();
    if (baseline < 0) baseline = b;
    EXPECT_EQ(baseline, b) << piece->GetText();
    bottom = std::max(bottom, p.y + piece->GetHeight());
  }
  EXPECT_EQ(bottom, f.GetHeight());
  EXPECT_EQ("b", static_cast<const TextFrame*>(f.GetChild(line[1].id))->GetText());

  // Placing the frame places each piece at its offset.
  f.SetPosition(100, 50, 0, 0, 639, 479);
  // SetPosition(100, 50, ...) puts each child at the frame's corner plus its offset, for example
  // 100 + line[1].x.
  for (const auto& p : line) {
    EXPECT_EQ(100 + p.x, f.GetChild(p.id)->GetX());
    EXPECT_EQ(50 + p.y, f.GetChild(p.id)->GetY());
  }
}

TEST_F(TextGlTest, LinesStackAndJustifyToTheWidestLine) {
  struct Case {
    const char* text;
    bool wrap;
    int rec_width;
    int lines;
    // The expected height is this count times LineHeight(), the base style's line height.
    int height;  // in base line heights
  };
  // Recommending exactly the width of "hello" forces "hello hello" onto two lines when wrapping is
  // on.
  const int hello = Width("hello", true, true);
  const Case cases[] = {
      {"hello hello", true, hello, 2, 2},
      {"hello hello", false, hello, 1, 1},
      {"hello hello", true, 1000, 1, 1},
      {"ab\n", false, 1000, 2, 2},  // a trailing newline adds a line of the base height
      {"ab\n\ncd", true, 1000, 3, 3},
      {"", true, 1000, 1, 1},  // empty text: one empty line, the font's height
  };
  for (const Case& c : cases) {
    FancyTextFrame f(c.text, c.wrap, 0, Style());
    f.UpdateSize(c.rec_width, 1000);
    EXPECT_EQ(c.lines, (int)f.GetLines().size()) << c.text;
    EXPECT_EQ(c.height * LineHeight(), f.GetHeight()) << c.text;
  }

  // Justification 1 right-aligns a line to the widest line, not to the recommended width.
  FancyTextFrame f(M("[J1]ab\n[J0]abcdef\n[J0.5]abc"), true, 0, Style());
  f.UpdateSize(1000, 1000);
  ASSERT_EQ(3u, f.GetLines().size());
  const int widest = Width("abcdef", true, true);
  EXPECT_EQ(widest, f.GetWidth());
  // Justification 1 pushes "ab" right by the leftover: widest minus its own width.
  EXPECT_EQ(widest - Width("ab", true, true), f.GetLines()[0][0].x);
  EXPECT_EQ(0, f.GetLines()[1][0].x);
  // Justification 0.5 moves by half the leftover, truncated by the int cast, as the layout
  // computes it.
  EXPECT_EQ((int)((widest - Width("abc", true, true)) * 0.5f), f.GetLines()[2][0].x);
  // The second line starts one base line height below the first.
  EXPECT_EQ(LineHeight(), f.GetLines()[1][0].y);
}

TEST_F(TextGlTest, BadMarkupLeavesTheFrameEmptyUntilTheTextIsGood) {
  FancyTextFrame f("fine", Style());
  f.UpdateSize(500, 500);
  EXPECT_GT(f.GetWidth(), 0);
  f.SetText(M("bad [Bb] markup"));
  f.UpdateSize(500, 500);
  EXPECT_EQ(0, f.GetWidth());
  EXPECT_EQ(0, f.GetHeight());
  EXPECT_EQ(0, f.GetNumChildren());
  EXPECT_TRUE(f.GetLines().empty());
  // Uppercase hex digits are an error, so this text also leaves the frame with no height.
  f.SetText(M("[CFF0000]x"));
  f.UpdateSize(500, 500);
  EXPECT_EQ(0, f.GetHeight());
  f.SetText("fine again");
  f.UpdateSize(500, 500);
  EXPECT_EQ(LineHeight(), f.GetHeight());
  EXPECT_EQ(1, f.GetNumChildren());
  // Renderers of the bad layouts are all given back: only this frame's style is held.
  EXPECT_EQ(1, font_->GetNumRenderers());
}

// Setting the same text keeps the frame clean (one recompute); SetTextSize with an unchanged size
// still marks it dirty (two); new text makes three.
TEST_F(TextGlTest, SameTextStaysCleanButSameSizeDirties) {
  Counting<TextFrame> t("x", Style());
  t.UpdateSize(10, 10);
  t.SetText("x");
  t.UpdateSize(10, 10);
  EXPECT_EQ(1, t.recomputes);
  t.SetTextSize(0.05f);
  t.UpdateSize(10, 10);
  EXPECT_EQ(2, t.recomputes);
  t.SetText("y");
  t.UpdateSize(10, 10);
  EXPECT_EQ(3, t.recomputes);

  Counting<FancyTextFrame> f("x", Style());
  f.UpdateSize(10, 10);
  f.SetText("x");
  f.UpdateSize(10, 10);
  EXPECT_EQ(1, f.recomputes);
  f.SetText("y");
  f.UpdateSize(10, 10);
  EXPECT_EQ(2, f.recomputes);
  // A fancy frame also lays out again when the recommended width changes, even with the same text.
  f.UpdateSize(11, 10);  // another width may wrap differently
  EXPECT_EQ(3, f.recomputes);
}

// After new text in an unchanged style the piece gets the very same atlas and texture, and the
// face holds only one bitmap.
TEST_F(TextGlTest, RelayoutKeepsTheAtlasOfAnUnchangedStyle) {
  FancyTextFrame f("abc", Style());
  f.UpdateSize(500, 500);
  const FontBitmap* atlas = static_cast<const TextFrame*>(f.GetChild(f.GetFirstChildId()))->GetRenderer()->GetBitmap();
  const Texture* texture = atlas->texture.get();
  f.SetText("abcd");
  f.UpdateSize(500, 500);
  const FontBitmap* again = static_cast<const TextFrame*>(f.GetChild(f.GetFirstChildId()))->GetRenderer()->GetBitmap();
  EXPECT_EQ(atlas, again);
  EXPECT_EQ(texture, again->texture.get());
  EXPECT_EQ(1, font_->face()->GetNumBitmaps());
}

// Sizes and justification far beyond float's usual range and a position near INT_MAX must still
// give a positive height and a Render call that returns.
TEST_F(TextGlTest, HugeSizesAndPositionsAreHeldInRange) {
  FancyTextFrame f(M("a[S99999999999999999999999999999999999999999]b[J99999999999]\nc"), false, 0, Style());
  f.UpdateSize(500, 500);
  EXPECT_GT(f.GetHeight(), 0);
  f.SetPosition(2147483000, 2147483000, 0, 0, 639, 479);
  f.Render();
  TextFrame t("x", TextStyle(Color(1, 1, 1, 1), 1e30f, font_, 0));
  t.UpdateSize(1, 1);
  EXPECT_GT(t.GetHeight(), 0);
}

TEST_F(TextGlTest, FramesGiveTheirMemoryBack) {
  // One frame of each style stays, so the atlases and renderers are made once.
  const std::string markup = M("plain [B]bold[/B] [Cff0000]red [S2]big[S1] [U]under");
  FancyTextFrame keep(markup, Style());
  keep.UpdateSize(150, 500);
  TextFrame keep_plain("x", Style());
  keep_plain.UpdateSize(1, 1);
  // uordblks is the heap's bytes in use; frames of every style in the markup are kept alive above
  // so their atlases exist before this count is taken.
  const size_t before = mallinfo2().uordblks;
  for (int i = 0; i < 3000; ++i) {
    FancyTextFrame* f = new FancyTextFrame(markup + std::to_string(i), Style());
    f->UpdateSize(150, 500);
    f->SetPosition(i % 300, 10, 0, 0, 639, 479);
    f->SetText(markup);
    f->UpdateSize(100, 500);
    delete f;
    TextFrame* t = new TextFrame("churn " + std::to_string(i), Style());
    t->UpdateSize(1, 1);
    delete t;
  }
  const size_t after = mallinfo2().uordblks;
  // 3000 rounds of making, laying out, re-texting and deleting frames may grow the heap by less
  // than 64 KiB.
  EXPECT_LT((long)after - (long)before, 64 * 1024) << before << " -> " << after;
}

// The back buffer's pixel at window coordinates (origin top-left) as 0xRRGGBB.
unsigned Pixel(int x, int y) {
  unsigned char p[4];
  GlBeforeOtherGl();  // what the library batched is drawn first
  glReadBuffer(GL_BACK);
  // GL's rows count from the bottom, so window row y is read at height - 1 - y.
  glReadPixels(x, window()->GetHeight() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  // Packs red, green and blue into 0xRRGGBB; alpha is dropped.
  return (unsigned)p[0] << 16 | (unsigned)p[1] << 8 | p[2];
}

TEST_F(TextGlTest, EachPieceDrawsInItsColourInsideItsBox) {
  GlBeforeOtherGl();
  glViewport(0, 0, window()->GetWidth(), window()->GetHeight());
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // An orthographic projection with the origin top-left makes GL coordinates match the window
  // coordinates that frame positions use.
  glOrtho(0, window()->GetWidth(), window()->GetHeight(), 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Clearing to black means any nonzero pixel read back is ink from the text.
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);

  FancyTextFrame f(M("[Cff0000]HHH[C0000ff]MMM"), false, 0, Style());
  f.UpdateSize(640, 480);
  f.SetPosition(40, 30, 0, 0, 639, 479);
  f.Render();
  const auto& line = f.GetLines().at(0);
  ASSERT_EQ(2u, line.size());
  const BrixFrame* red = f.GetChild(line[0].id);
  const BrixFrame* blue = f.GetChild(line[1].id);
  int red_pixels = 0, blue_pixels = 0, stray = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 400; ++x) {
      const unsigned p = Pixel(x, y);
      if (!p) continue;
      auto inside = [x, y](const BrixFrame* b) {
        return x >= b->GetX() && x < b->GetX() + b->GetWidth() && y >= b->GetY() && y < b->GetY() + b->GetHeight();
      };
      const unsigned r = p >> 16, g = (p >> 8) & 255, b = p & 255;
      // Red blended over black keeps green and blue at zero, so a red pixel counts only inside the
      // red piece's box; any other lit pixel is stray.
      if (g == 0 && b == 0 && inside(red)) ++red_pixels;
      else if (g == 0 && r == 0 && inside(blue)) ++blue_pixels;
      else ++stray;
    }
  EXPECT_GT(red_pixels, 50);
  EXPECT_GT(blue_pixels, 50);
  EXPECT_EQ(0, stray);
}

}  // namespace

namespace {
// SetFont swaps the base font of both kinds of frame at the next layout; markup's F command
// still switches within the text.
TEST_F(TextGlTest, SetFontChangesTheFontAtTheNextLayout) {
  Font* mono = Font::Load(OpenFileStream("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
  // The message names the package that provides this font when it is missing.
  ASSERT_NE(nullptr, mono) << "fonts-dejavu-core";
  TextRenderer* r = mono->AddRef(TextPixelSize(0.05f), 0);
  const int mono_width = r->GetTextWidth("Wide iii", true, true);
  r->Release();
  // The two fonts must measure this text differently, or the width checks below could not tell
  // them apart.
  ASSERT_NE(Width("Wide iii", true, true), mono_width);
  {
    TextFrame t("Wide iii", Style());
    t.UpdateSize(0, 0);
    EXPECT_EQ(Width("Wide iii", true, true), t.GetWidth());
    t.SetFont(mono);
    // A null font is ignored, so mono stays the frame's font.
    t.SetFont(nullptr);  // changes nothing
    t.UpdateSize(0, 0);
    EXPECT_EQ(mono_width, t.GetWidth());
    EXPECT_EQ(mono, t.GetFont());

    FancyTextFrame f("Wide iii", false, 0, Style());
    // Set before the first layout, the font is used by that layout.
    f.SetFont(mono);
    f.UpdateSize(1000, 1000);
    EXPECT_EQ(mono_width, f.GetWidth());
    char tag[40];
    // Builds an F tag holding font_'s address in hex, so the markup switches back to the first
    // font despite SetFont.
    snprintf(tag, sizeof(tag), "%cF%llx%c", kTextTag, (unsigned long long)reinterpret_cast<uintptr_t>(font_), kTextTag);
    f.SetText(std::string(tag) + "Wide iii");
    f.UpdateSize(1000, 1000);
    EXPECT_EQ(Width("Wide iii", true, true), f.GetWidth());
  }
  // The block's end destroys both frames first, so they are gone before the font they used is
  // deleted.
  delete mono;
}
}  // namespace
