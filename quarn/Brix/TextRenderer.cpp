// The text renderer: measuring and drawing text in one font, size and style.
#include "Brix/Font.h"

#include <algorithm>
#include <climits>

#include "Brix/Base.h"
#include "Brix/FontLimits.h"
#include "Brix/OpenGl.h"

namespace {
bool InRange(int ch) { return ch >= 0 && ch < FontBitmap::kNumChars; }
}  // namespace


TextRenderer::TextRenderer(Font* font, FontBitmap* bitmap, int pixel_size, int flags)
    : font_(font), bitmap_(bitmap), pixel_size_(pixel_size), flags_(flags) {}

TextRenderer::~TextRenderer() = default;

void TextRenderer::Release() { font_->Release(pixel_size_, flags_); }

int TextRenderer::GetAscent() const { return font_->GetAscent(bitmap_); }
int TextRenderer::GetDescent() const { return font_->GetDescent(bitmap_); }

namespace {
// How far the ink of the text's glyphs beyond ASCII reaches above (-y1) or below (y2) the
// baseline past the atlas's ascent or descent (0 for ASCII text).
int BeyondAscii(const FontBitmap* bm, const std::string& text, bool above) {
  int most = 0;
  for (size_t pos = 0; pos < text.size();) {
    if ((unsigned char)text[pos] < 0x80) {
      ++pos;
      continue;
    }
    const int cp = DecodeUtf8(text, &pos);
    if (!bm->HasBitmap(cp) && bm->Extra(cp).width == 0) continue;
    most = std::max(most, above ? -bm->Y1(cp) - bm->ascent : bm->Y2(cp) - bm->descent);
  }
  return most;
}
}  // namespace

int TextRenderer::GetTextAscent(const std::string& text) const {
  for (size_t pos = 0; pos < text.size();) {
    const int cp = DecodeUtf8(text, &pos);
    if (cp >= FontBitmap::kNumChars) Glyph(cp);
  }
  return GetAscent() + BeyondAscii(bitmap_, text, true);
}

int TextRenderer::GetTextDescent(const std::string& text) const {
  for (size_t pos = 0; pos < text.size();) {
    const int cp = DecodeUtf8(text, &pos);
    if (cp >= FontBitmap::kNumChars) Glyph(cp);
  }
  return GetDescent() + BeyondAscii(bitmap_, text, false);
}

const FontGlyph& TextRenderer::Glyph(int cp) const { return font_->face()->AddGlyph(bitmap_, cp); }

int TextRenderer::GetCharWidth(int ch, bool trim_left, bool extend_right) const {
  if (!InRange(ch)) return 0;
  return GetCodePointWidth(ch, trim_left, extend_right);
}

int TextRenderer::GetCodePointWidth(int cp, bool trim_left, bool extend_right) const {
  if (!IsDrawnCodePoint(cp)) return 0;
  if (cp >= FontBitmap::kNumChars) Glyph(cp);
  int w = font_->GetCharAdvance(bitmap_, cp);
  if (extend_right) w = std::max(w, font_->GetCharX2(bitmap_, cp) + 1);
  if (trim_left) w -= font_->GetCharX1(bitmap_, cp);
  return w;
}

int TextRenderer::GetTextWidth(const std::string& text, bool trim_left, bool extend_right) const {
  const size_t n = text.size();
  // Long text of wide glyphs can pass what an int holds: the width stops at INT_MAX.
  long long w = 0;
  bool first = true;
  for (size_t pos = 0; pos < n;) {
    const int cp = DecodeUtf8(text, &pos);
    w += GetCodePointWidth(cp, trim_left && first, extend_right && pos == n);
    first = false;
  }
  return (int)std::max<long long>(INT_MIN, std::min<long long>(w, INT_MAX));
}

void TextRenderer::Print(int x, int y, const std::string& text, const Color& color) const {
  if (text.empty()) return;
  // Glyphs beyond ASCII are added to the atlas before anything is drawn, so the pages they
  // land on are uploaded first.
  bool all_ascii = true;
  for (size_t pos = 0; pos < text.size();) {
    if ((unsigned char)text[pos] < 0x80) {
      ++pos;
      continue;
    }
    all_ascii = false;
    const int cp = DecodeUtf8(text, &pos);
    if (IsDrawnCodePoint(cp)) Glyph(cp);
  }
  font_->face()->UsePixels(bitmap_);
  // Pages that took glyphs since they were last drawn: a new page (or one that grew) gets its
  // texture, the others only the rows written.
  for (FontPage& page : bitmap_->pages) {
    if (!page.texture) {
      page.texture = std::make_unique<Texture>(page.image.get(), GL_LINEAR, GL_LINEAR);
    } else if (page.dirty_bottom > page.dirty_top) {
      page.texture->UploadRows(page.dirty_top, page.dirty_bottom);
    }
    page.dirty_top = page.dirty_bottom = 0;
  }

  size_t first_pos = 0;
  const int first = DecodeUtf8(text, &first_pos);
  const int dx = IsDrawnCodePoint(first) ? font_->GetCharX1(bitmap_, first) : 0;
  const int baseline = y + (all_ascii ? GetAscent() : GetTextAscent(text));
  GlSetColor(color);
  const long quads_before = GlGetCounters().quads;
  if (flags_ & kFontUnderline) {
    // Under exactly the measured text: from its first ink (x) over the trimmed, extended width.
    font_->AddUnderlineQuads(bitmap_, x, baseline, GetTextWidth(text, true, true), color);
  }
  const Texture* texture = bitmap_->texture.get();
  GlQuadState state;
  state.texturing = GlTexturing::kOn;
  state.text_fog = font_->UsesDepth();
  state.no_fog = !state.text_fog;
  float pen = (float)(x - dx);
  const float pen_y = (float)baseline;
  // Bytes that are no UTF-8 and the C1 controls draw nothing and do not move the pen.
  for (size_t pos = 0; pos < text.size();) {
    const int cp = DecodeUtf8(text, &pos);
    if (InRange(cp)) {
      ASSERT(texture->gl_id_);
      state.texture = texture->gl_id_;
    } else if (IsDrawnCodePoint(cp)) {
      const FontGlyph& g = bitmap_->Extra(cp);
      state.texture = g.page >= 0 ? bitmap_->pages[g.page].texture->gl_id_ : texture->gl_id_;
    } else {
      continue;
    }
    font_->AddCharQuads(bitmap_, cp, pen, pen_y, state, color);
    pen += (float)font_->GetCharAdvance(bitmap_, cp);
  }
  // Text leaves texturing off, even text that had no ink.
  if (GlGetCounters().quads == quads_before) GlTexturingOff();
}
