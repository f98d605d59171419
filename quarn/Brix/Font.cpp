// The font kinds: plain, shadowed and gradient fonts over one face, and their underlines.
#include "Brix/Font.h"

#include <algorithm>
#include <set>

#include "Brix/Base.h"
#include "Brix/FontLimits.h"
#include "Brix/OpenGl.h"

namespace {
// Allocated once and never freed, so the set outlives every static object and a Font destroyed
// late during exit can still erase itself from it.
std::set<const Font*>& LiveFonts() {
  static std::set<const Font*>* fonts = new std::set<const Font*>();
  return *fonts;
}
}  // namespace

// ----- Font -----

Font* Font::Load(InputStream stream) {
  FontFace* face = FontFace::Load(stream);
  if (!face) return nullptr;
  return new Font(face, true);
}

// Registers the font's address in the live set that IsLive consults; the destructor removes it.
Font::Font(FontFace* face, bool owns_face) : face_(face), owns_face_(owns_face) { LiveFonts().insert(this); }

// Every renderer taken with AddRef must have been released first. The face is deleted only when
// this font owns it, so fonts sharing a face leave it to its owner.
Font::~Font() {
  const std::map<std::pair<int, int>, TextRenderer*>* rend_map = &rend_map_;
  ASSERT(rend_map->size() == 0);
  LiveFonts().erase(this);
  if (owns_face_) delete face_;
}

// The check is by address alone. Null is never live, and a new font made at the address of a
// deleted one counts as live.
bool Font::IsLive(const Font* font) { return font && LiveFonts().count(font) > 0; }

int Font::GetCharX1(const FontBitmap* bm, int ch) const { return bm->X1(ch); }
int Font::GetCharX2(const FontBitmap* bm, int ch) const { return bm->X2(ch); }
int Font::GetCharAdvance(const FontBitmap* bm, int ch) const { return bm->Advance(ch); }
int Font::GetAscent(const FontBitmap* bm) const { return bm->ascent; }
int Font::GetDescent(const FontBitmap* bm) const { return bm->descent; }

// Codes of kNumChars and above take their rectangle from the extra glyph's page, using its bitmap
// width and rows. Lower codes use the main atlas, whose glyph rectangles are inclusive, hence the
// +1. For example, atlas_x 10, x1 0 and x2 5 on a 64-wide atlas give s1 = 10/64 and s2 = 16/64.
// Callers check HasBitmap first, so negative codes never get here.
void Font::GetTexCoords(const FontBitmap* bm, int ch, float* s1, float* t1, float* s2, float* t2) {
  if (ch >= FontBitmap::kNumChars) {
    const FontGlyph& g = bm->Extra(ch);
    const FontPage& page = bm->pages[g.page];
    const float w = (float)page.width, h = (float)page.height;
    *s1 = g.atlas_x / w;
    *t1 = g.atlas_y / h;
    *s2 = (g.atlas_x + g.width) / w;
    *t2 = (g.atlas_y + g.rows) / h;
    return;
  }
  const float w = (float)bm->width, h = (float)bm->height;
  *s1 = bm->atlas_x[ch] / w;
  *t1 = bm->atlas_y[ch] / h;
  *s2 = (bm->atlas_x[ch] + bm->x2[ch] - bm->x1[ch] + 1) / w;
  *t2 = (bm->atlas_y[ch] + bm->y2[ch] - bm->y1[ch] + 1) / h;
}

namespace {
void Corner(LayerVertex* v, float x, float y, float z, float s, float t, const Color& c) {
  *v = LayerVertex{x, y, z, s, t, c.r, c.g, c.b, c.a};
}

// One glyph quad with its pen at (px, py), shifted by (dx, dy), at depth z.
void GlyphQuad(LayerVertex* v, const FontBitmap* bm, int ch, float px, float py, int dx, int dy, float z,
               const float* st, const Color& c) {
  // st holds left, top, right and bottom, as GetTexCoords fills them.
  const float s1 = st[0], t1 = st[1], s2 = st[2], t2 = st[3];
  // The glyph rectangle is inclusive, so the right and bottom edges get +1. For example, X1 1 and
  // X2 6 at pen 100 give a quad from 101 to 107, six pixels wide.
  const float x1 = px + (float)(bm->X1(ch) + dx), x2 = px + (float)(bm->X2(ch) + 1 + dx);
  const float y1 = py + (float)(bm->Y1(ch) + dy), y2 = py + (float)(bm->Y2(ch) + 1 + dy);
  // Corners go top-left, top-right, bottom-right, bottom-left, with y growing downwards.
  Corner(v, x1, y1, z, s1, t1, c);
  Corner(v + 1, x2, y1, z, s2, t1, c);
  Corner(v + 2, x2, y2, z, s2, t2, c);
  Corner(v + 3, x1, y2, z, s1, t2, c);
}

// Turns an inclusive integer rectangle into an untextured quad by pushing its right and bottom
// edges one pixel out.
void BarQuad(LayerVertex* v, int x1, int y1, int x2, int y2, float z, const Color& c) {
  Corner(v, (float)x1, (float)y1, z, 0, 0, c);
  Corner(v + 1, (float)(x2 + 1), (float)y1, z, 0, 0, c);
  Corner(v + 2, (float)(x2 + 1), (float)(y2 + 1), z, 0, 0, c);
  Corner(v + 3, (float)x1, (float)(y2 + 1), z, 0, 0, c);
}

// Underlines: untextured, under the text fog where the font darkens by depth.
GlQuadState UnderlineState(bool depth) {
  // Fonts that use depth put their underline under the text fog so it darkens like the glyphs;
  // others draw it without fog.
  GlQuadState state;
  state.texturing = GlTexturing::kOff;
  state.text_fog = depth;
  state.no_fog = !depth;
  return state;
}
}  // namespace

void Font::AddCharQuads(const FontBitmap* bm, int ch, float pen_x, float pen_y, const GlQuadState& state,
                        const Color& color) const {
  // Glyphs without a bitmap (such as the space, or invalid bytes) add no quad; advancing the pen
  // is left to the caller.
  if (!bm->HasBitmap(ch)) return;
  float st[4];
  GetTexCoords(bm, ch, &st[0], &st[1], &st[2], &st[3]);
  GlyphQuad(GlAddQuads(state, 1), bm, ch, pen_x, pen_y, 0, 0, 0, st, color);
}

void Font::AddUnderlineQuads(const FontBitmap* bm, int x, int baseline_y, int width, const Color& color) const {
  const int top = baseline_y + bm->underline_offset;
  // The bar starts underline_offset rows below the baseline and is underline_thickness rows tall
  // and width pixels wide. The inclusive right edge is x + width - 1, which BarQuad widens back.
  BarQuad(GlAddQuads(UnderlineState(UsesDepth()), 1), x, top, x + width - 1, top + bm->underline_thickness - 1, 0, color);
}

TextRenderer* Font::AddRef(int pixel_size, int flags, bool pixels) {
  // Sizes that clamp to the same value share one key, so they share one renderer and one atlas.
  pixel_size = ClampPixelSize(pixel_size);
  const std::pair<int, int> key(pixel_size, flags);
  auto it = rend_map_.find(key);
  if (it != rend_map_.end()) {
    // An existing renderer is reused as it is, and the pixels argument is ignored for it.
    it->second->ref_count_++;
    return it->second;
  }
  // A new renderer starts with one reference and holds one reference to the face's atlas of the
  // same key.
  TextRenderer* r = new TextRenderer(this, face_->AddRefBitmap(pixel_size, flags, pixels), pixel_size, flags);
  rend_map_[key] = r;
  return r;
}

void Font::Release(int pixel_size, int flags) {
  // Clamping again finds the key AddRef stored, so callers may pass the unclamped size.
  pixel_size = ClampPixelSize(pixel_size);
  const std::pair<int, int> key(pixel_size, flags);
  const std::map<std::pair<int, int>, TextRenderer*>* rend_map = &rend_map_;
  ASSERT(rend_map->count(key) > 0);
  TextRenderer* r = rend_map_[key];
  // Only the last release removes the renderer, deletes it and then drops its atlas reference.
  if (--r->ref_count_ > 0) return;
  rend_map_.erase(key);
  delete r;
  face_->ReleaseBitmap(pixel_size, flags);
}

// ----- ShadowFont -----

ShadowFont* ShadowFont::Load(InputStream stream, float horizontal_offset, float vertical_offset, float brightness) {
  FontFace* face = FontFace::Load(stream);
  if (!face) return nullptr;
  return new ShadowFont(face, horizontal_offset, vertical_offset, brightness, true);
}

ShadowFont::ShadowFont(FontFace* face, float horizontal_offset, float vertical_offset, float brightness,
                       bool owns_face)
    : Font(face, owns_face),
      horizontal_offset_(horizontal_offset),
      vertical_offset_(vertical_offset),
      brightness_(brightness) {}

namespace {
// At least one pixel away from the glyph, even for an offset of 0.
int ShadowOffset(int ascent, float fraction) {
  // The offset is truncated toward zero and pushed one pixel further out. For example, ascent 20
  // with fraction 0.1 gives 3, fraction 0 gives 1, and -0.1 gives -3.
  const float p = ascent * fraction;
  return p >= 0 ? (int)(p + 1) : (int)(p - 1);
}
}  // namespace

int ShadowFont::GetShadowX(const FontBitmap* bm) const { return ShadowOffset(bm->ascent, horizontal_offset_); }
int ShadowFont::GetShadowY(const FontBitmap* bm) const { return ShadowOffset(bm->ascent, vertical_offset_); }

// The glyph box widens only on the side the shadow falls: a negative shadow x extends it left, a
// positive one right. Ascent and descent grow the same way for an upward or downward shadow.
int ShadowFont::GetCharX1(const FontBitmap* bm, int ch) const { return bm->X1(ch) + std::min(GetShadowX(bm), 0); }
int ShadowFont::GetCharX2(const FontBitmap* bm, int ch) const { return bm->X2(ch) + std::max(GetShadowX(bm), 0); }
int ShadowFont::GetAscent(const FontBitmap* bm) const { return bm->ascent + std::max(-GetShadowY(bm), 0); }
int ShadowFont::GetDescent(const FontBitmap* bm) const { return bm->descent + std::max(GetShadowY(bm), 0); }

void ShadowFont::AddCharQuads(const FontBitmap* bm, int ch, float pen_x, float pen_y, const GlQuadState& state,
                              const Color& color) const {
  if (!bm->HasBitmap(ch)) return;
  float st[4];
  GetTexCoords(bm, ch, &st[0], &st[1], &st[2], &st[3]);
  // The shadow quad is added before the glyph quad, at depth 1 - brightness so the text fog
  // darkens it. Brightness 1 gives depth 0, the text's own colour.
  LayerVertex* v = GlAddQuads(state, 2);
  GlyphQuad(v, bm, ch, pen_x, pen_y, GetShadowX(bm), GetShadowY(bm), 1 - brightness_, st, color);
  GlyphQuad(v + 4, bm, ch, pen_x, pen_y, 0, 0, 0, st, color);
}

void ShadowFont::AddUnderlineQuads(const FontBitmap* bm, int x, int baseline_y, int width, const Color& color) const {
  const int top = baseline_y + bm->underline_offset;
  const int bottom = top + bm->underline_thickness - 1;
  const int sx = GetShadowX(bm), sy = GetShadowY(bm);
  LayerVertex* v = GlAddQuads(UnderlineState(UsesDepth()), 2);
  // The shadow bar is the text bar moved by the same offsets and at the same depth as glyph
  // shadows.
  BarQuad(v, x + sx, top + sy, x + width - 1 + sx, bottom + sy, 1 - brightness_, color);
  BarQuad(v + 4, x, top, x + width - 1, bottom, 0, color);
}

// ----- GradientFont -----

GradientFont* GradientFont::Load(InputStream stream, float top_brightness, float bottom_brightness) {
  // With no middle points, the gradient runs straight from top to bottom brightness.
  return Load(stream, top_brightness, bottom_brightness, std::vector<float>(), std::vector<float>());
}

GradientFont* GradientFont::Load(InputStream stream, float top_brightness, float bottom_brightness, float mid_pos,
                                 float mid_brightness) {
  return Load(stream, top_brightness, bottom_brightness, std::vector<float>(1, mid_pos),
              std::vector<float>(1, mid_brightness));
}

GradientFont* GradientFont::Load(InputStream stream, float top_brightness, float bottom_brightness,
                                 const std::vector<float>& mid_pos, const std::vector<float>& mid_brightness) {
  FontFace* face = FontFace::Load(stream);
  if (!face) return nullptr;
  return new GradientFont(face, top_brightness, bottom_brightness, mid_pos, mid_brightness, true);
}

// pos_ runs -1, then the middle positions, then 1, each middle one strictly inside (-1, 1) and
// above the previous one; brightness_ pairs with it index by index.
GradientFont::GradientFont(FontFace* face, float top_brightness, float bottom_brightness,
                           const std::vector<float>& mid_pos, const std::vector<float>& mid_brightness, bool owns_face)
    : Font(face, owns_face) {
  ASSERT(mid_pos.size() == mid_brightness.size());
  pos_.push_back(-1);
  brightness_.push_back(top_brightness);
  for (size_t i = 0; i < mid_pos.size(); ++i) {
    ASSERT(mid_pos[i] > -1 && mid_pos[i] < 1 && mid_pos[i] > pos_.back());
    pos_.push_back(mid_pos[i]);
    brightness_.push_back(mid_brightness[i]);
  }
  pos_.push_back(1);
  brightness_.push_back(bottom_brightness);
}

std::vector<GradientFont::Point> GradientFont::GetStrip(const FontBitmap* bm, int y_start, int y_end) const {
  const size_t n = pos_.size();
  std::vector<int> rows(n);
  for (size_t i = 0; i < n; ++i)
    rows[i] = pos_[i] < 0 ? (int)(pos_[i] * bm->ascent) : (int)(pos_[i] * bm->descent);
  // Brightness at any row: linear between the neighbouring gradient rows, the end values
  // beyond them.
  auto at = [&](int y) {
    if (y <= rows[0]) return brightness_[0];
    for (size_t i = 0; i + 1 < n; ++i) {
      if (y <= rows[i + 1]) {
        const int span = rows[i + 1] - rows[i];
        // Two positions that round to one row give a zero span; the later brightness is used
        // rather than dividing by zero.
        if (span <= 0) return brightness_[i + 1];
        return brightness_[i] + (brightness_[i + 1] - brightness_[i]) * (float)(y - rows[i]) / span;
      }
    }
    return brightness_[n - 1];
  };
  std::vector<Point> points;
  bool started = false;
  // Adds an interpolated start point once the first gradient row passes y_start, then each
  // gradient row inside the span, then an interpolated end point at the first row beyond y_end.
  // For example, rows {-10, 0, 4} over -7..2 give points -7 (30% of the way to the middle
  // brightness), 0 and 2.
  for (size_t i = 0; i < n; ++i) {
    if (!started && rows[i] > y_start) {
      points.push_back({y_start, at(y_start)});
      started = true;
    }
    if (rows[i] > y_end) {
      points.push_back({y_end, at(y_end)});
      return points;
    }
    if (rows[i] >= y_start) {
      points.push_back({rows[i], brightness_[i]});
      started = true;
    }
  }
  // The gradient ends above the span's end (only for spans beyond the descent).
  if (!started) points.push_back({y_start, at(y_start)});
  // Adds the end point when the gradient stopped above it, and keeps at least two points so there
  // is one quad. For example, span 5..7 with rows ending at 4 gives 5 and 7, both at the bottom
  // brightness.
  if (points.back().row != y_end || points.size() == 1) points.push_back({y_end, at(y_end)});
  return points;
}

namespace {
// A strip of rows (top to bottom) as quads: each quad's corners start at the lower left, so
// the quad is split into triangles along the diagonal a quad strip would use.
void StripQuads(const GlQuadState& state, const std::vector<LayerVertex>& left, const std::vector<LayerVertex>& right) {
  // n points make n - 1 quads; fewer than two points add nothing.
  const int quads = (int)left.size() - 1;
  if (quads <= 0) return;
  LayerVertex* v = GlAddQuads(state, quads);
  for (int k = 0; k < quads; ++k, v += 4) {
    v[0] = left[k + 1];
    v[1] = left[k];
    v[2] = right[k];
    v[3] = right[k + 1];
  }
}
}  // namespace

void GradientFont::AddCharQuads(const FontBitmap* bm, int ch, float pen_x, float pen_y, const GlQuadState& state,
                                const Color& color) const {
  if (!bm->HasBitmap(ch)) return;
  float s1, t1, s2, t2;
  GetTexCoords(bm, ch, &s1, &t1, &s2, &t2);
  const int y1 = bm->Y1(ch), y2 = bm->Y2(ch);
  const float x1 = pen_x + (float)bm->X1(ch), x2 = pen_x + (float)(bm->X2(ch) + 1);
  const std::vector<Point> points = GetStrip(bm, y1, y2);
  std::vector<LayerVertex> left(points.size()), right(points.size());
  for (size_t k = 0; k < points.size(); ++k) {
    // The first point marks the top edge of its row and later points the bottom edge of theirs, so
    // the strip covers rows y1 through y2 inclusive.
    const float y = pen_y + (float)(k == 0 ? points[k].row : points[k].row + 1);
    // t follows the row linearly from t1 at y1 to t2 at y2; a one-row glyph uses t1 throughout.
    const float t = y1 == y2 ? t1 : t1 + (t2 - t1) * (float)(points[k].row - y1) / (float)(y2 - y1);
    // Brightness 1 gives depth 0, untouched by the fog; brightness 0 gives depth 1, the darkest.
    const float z = 1 - points[k].brightness;
    Corner(&left[k], x1, y, z, s1, t, color);
    Corner(&right[k], x2, y, z, s2, t, color);
  }
  StripQuads(state, left, right);
}

void GradientFont::AddUnderlineQuads(const FontBitmap* bm, int x, int baseline_y, int width,
                                     const Color& color) const {
  // The strip is found on rows relative to the baseline and moved by baseline_y below. The right
  // edge x + width matches BarQuad's widened edge.
  const int top = bm->underline_offset;
  const int bottom = top + bm->underline_thickness - 1;
  const std::vector<Point> points = GetStrip(bm, top, bottom);
  std::vector<LayerVertex> left(points.size()), right(points.size());
  for (size_t k = 0; k < points.size(); ++k) {
    const float y = (float)(baseline_y + (k == 0 ? points[k].row : points[k].row + 1));
    const float z = 1 - points[k].brightness;
    Corner(&left[k], (float)x, y, z, 0, 0, color);
    Corner(&right[k], (float)(x + width), y, z, 0, 0, color);
  }
  StripQuads(UnderlineState(UsesDepth()), left, right);
}
