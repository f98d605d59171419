#include "Brix/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstring>
#include <set>

#include "Brix/Base.h"
#include "Brix/OpenGl.h"

namespace {
FT_Library gFreeType = nullptr;
// Counts FreeType shut-downs: the shut-down frees every face of the library, so a face made
// before one must not be freed again by its FontFace.
int gLibraryGeneration = 0;

FT_Library FreeTypeLibrary() {
  if (!gFreeType && FT_Init_FreeType(&gFreeType) != 0) gFreeType = nullptr;
  return gFreeType;
}

// Pixel sizes are clamped to this: a text size of a whole window height is 768 pixels here,
// and beyond a few hundred pixels one atlas of 95 glyphs reaches hundreds of megabytes.
const int kMaxPixelSize = 512;
int ClampPixelSize(int pixel_size) { return std::max(1, std::min(pixel_size, kMaxPixelSize)); }

std::set<const Font*>& LiveFonts() {
  static std::set<const Font*>* fonts = new std::set<const Font*>();
  return *fonts;
}

bool InRange(int ch) { return ch >= 0 && ch < FontBitmap::kNumChars; }

// One rendered glyph before packing.
struct GlyphPixels {
  std::vector<unsigned char> pixels;  // rows x width
  int width = 0, rows = 0;
};

// Copies FreeType's bitmap (8-bit grey or 1-bit) into rows x width bytes; false for other
// pixel modes.
bool CopyGlyphBitmap(const FT_Bitmap& b, GlyphPixels* out) {
  if (b.pixel_mode != FT_PIXEL_MODE_GRAY && b.pixel_mode != FT_PIXEL_MODE_MONO) return false;
  out->width = (int)b.width;
  out->rows = (int)b.rows;
  out->pixels.assign((size_t)out->width * out->rows, 0);
  if (out->pixels.empty()) return true;  // an empty glyph (rows without columns, or none)
  const int pitch = b.pitch < 0 ? -b.pitch : b.pitch;
  for (int y = 0; y < out->rows; ++y) {
    const unsigned char* row = b.buffer + (size_t)(b.pitch >= 0 ? y : out->rows - 1 - y) * pitch;
    unsigned char* dst = &out->pixels[(size_t)y * out->width];
    if (b.pixel_mode == FT_PIXEL_MODE_GRAY) {
      if (b.num_grays == 256) {
        memcpy(dst, row, out->width);
      } else {
        for (int x = 0; x < out->width; ++x) dst[x] = (unsigned char)(row[x] * 255 / std::max(1, b.num_grays - 1));
      }
    } else {
      for (int x = 0; x < out->width; ++x) dst[x] = ((row[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
    }
  }
  return true;
}

// Widens a glyph by e columns: each output pixel is the sum of the input pixels i - e .. i
// of its row, capped at 255.
void Embolden(GlyphPixels* g, int e) {
  const int w = g->width + e;
  std::vector<unsigned char> out((size_t)w * g->rows, 0);
  for (int y = 0; y < g->rows; ++y) {
    const unsigned char* in = &g->pixels[(size_t)y * g->width];
    // A running sum over the window, so that wide strokes of tall glyphs cost no more.
    int sum = 0;
    for (int i = 0; i < w; ++i) {
      if (i < g->width) sum += in[i];
      if (i - e - 1 >= 0) sum -= in[i - e - 1];
      out[(size_t)y * w + i] = (unsigned char)std::min(sum, 255);
    }
  }
  g->pixels.swap(out);
  g->width = w;
}
}  // namespace

void ReleaseFontLibrary() {
  if (!gFreeType) return;
  FT_Done_FreeType(gFreeType);
  gFreeType = nullptr;
  ++gLibraryGeneration;
}

// ----- FontFace -----

FontFace* FontFace::Load(InputStream stream) {
  if (!stream.IsValid()) return nullptr;
  FT_Library lib = FreeTypeLibrary();
  if (!lib) return nullptr;
  unsigned char* bytes = nullptr;
  int n = ReadAll(stream, &bytes);
  if (!bytes) return nullptr;
  FT_Face face = nullptr;
  if (FT_Error error = FT_New_Memory_Face(lib, bytes, n, 0, &face)) {
    const char* text = FT_Error_String(error);
    LOG("FreeType cannot read the font: error %d%s%s", (int)error, text ? ", " : "", text ? text : "");
    ReleaseReadAll(bytes);
    return nullptr;
  }
  if (!(face->face_flags & FT_FACE_FLAG_SCALABLE)) {
    LOG("The font has no outlines (a bitmap font): only scalable fonts are used");
    FT_Done_Face(face);
    ReleaseReadAll(bytes);
    return nullptr;
  }
  FontFace* f = new FontFace();
  f->bytes_ = bytes;
  f->face_ = face;
  f->library_generation_ = gLibraryGeneration;
  return f;
}

FontFace::~FontFace() {
  const std::map<std::pair<int, int>, FontBitmap*>* bm_map = &bm_map_;
  ASSERT(bm_map->size() == 0);
  if (face_ && library_generation_ == gLibraryGeneration) FT_Done_Face(static_cast<FT_Face>(face_));
  ReleaseReadAll(bytes_);
}

FontBitmap* FontFace::AddRefBitmap(int pixel_size, int flags) {
  pixel_size = ClampPixelSize(pixel_size);
  const std::pair<int, int> key(pixel_size, flags & ~kFontUnderline);
  auto it = bm_map_.find(key);
  if (it != bm_map_.end()) {
    it->second->ref_count++;
    return it->second;
  }
  FontBitmap* bm = MakeBitmap(key.first, key.second);
  bm->ref_count = 1;
  bm_map_[key] = bm;
  return bm;
}

void FontFace::ReleaseBitmap(int pixel_size, int flags) {
  pixel_size = ClampPixelSize(pixel_size);
  const std::pair<int, int> key(pixel_size, flags & ~kFontUnderline);
  const std::map<std::pair<int, int>, FontBitmap*>* bm_map = &bm_map_;
  ASSERT(bm_map->count(key) > 0);
  FontBitmap* bm = bm_map_[key];
  if (--bm->ref_count > 0) return;
  delete bm->texture;
  delete bm->image;
  delete bm;
  bm_map_.erase(key);
}

FontBitmap* FontFace::MakeBitmap(int pixel_size, int flags) {
  FontBitmap* bm = new FontBitmap();
  const int n = FontBitmap::kNumChars;
  for (int ch = 0; ch < n; ++ch) {
    bm->atlas_x[ch] = bm->atlas_y[ch] = -1;
    bm->x1[ch] = bm->y1[ch] = bm->x2[ch] = bm->y2[ch] = bm->advance[ch] = 0;
  }

  // 1-2. Render every glyph; the nominal size is 1.25 x the pixel size.
  std::vector<GlyphPixels> glyphs(n);
  std::vector<bool> has(n, false);
  FT_Face face = static_cast<FT_Face>(face_);
  // A face freed by a FreeType shut-down renders nothing.
  const bool usable = face && library_generation_ == gLibraryGeneration &&
                      FT_Set_Char_Size(face, 0, (FT_F26Dot6)pixel_size * 80, 0, 0) == 0;
  // A damaged font can describe glyphs thousands of pixels across at any size, which take
  // seconds to render and embolden and could never share an atlas: glyphs beyond 16 em (the
  // nominal size is 1.25 x the pixel size) are left out.
  const int max_side = std::min(Image::kMaxSide / 2, pixel_size * 20 + 64);
  for (int ch = 0; usable && ch < n; ++ch) {
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, ch), FT_LOAD_DEFAULT) != 0) continue;
    FT_GlyphSlot slot = face->glyph;
    if ((flags & kFontItalic) && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      FT_Matrix slant = {0x10000, 19660, 0, 0x10000};
      FT_Outline_Transform(&slot->outline, &slant);
    }
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      FT_BBox box;
      FT_Outline_Get_CBox(&slot->outline, &box);
      if ((box.xMax - box.xMin) / 64 > max_side || (box.yMax - box.yMin) / 64 > max_side) continue;
    }
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) continue;
    if ((int)slot->bitmap.width > max_side || (int)slot->bitmap.rows > max_side) continue;
    if (!CopyGlyphBitmap(slot->bitmap, &glyphs[ch])) continue;
    bm->x1[ch] = slot->bitmap_left;
    bm->x2[ch] = slot->bitmap_left + glyphs[ch].width - 1;
    bm->y1[ch] = -slot->bitmap_top;
    bm->y2[ch] = glyphs[ch].rows - slot->bitmap_top - 1;
    bm->advance[ch] = (int)(slot->advance.x / 64);
    // Empty glyphs (the space) keep their metrics but take no room in the atlas.
    has[ch] = glyphs[ch].width > 0 && glyphs[ch].rows > 0;
  }

  // 3. Bold: every glyph bitmap widens by e columns.
  if (flags & kFontBold) {
    int e = 0;
    for (int ch = 0; ch < n; ++ch)
      if (has[ch]) e = std::max(e, (bm->y2[ch] - bm->y1[ch]) / 30 + 1);
    for (int ch = 0; ch < n; ++ch) {
      if (!has[ch]) continue;
      Embolden(&glyphs[ch], e);
      bm->x2[ch] += e;
      bm->advance[ch] += e;
    }
  }

  // 4. Shelf packing in two passes: the first only measures (doubling the atlas and starting
  // again when a glyph does not fit), the second places and copies.
  int width = 64, height = 64;
  for (int pass = 0; pass < 2; ++pass) {
    int x = 0, y = 0, shelf = 0;
    bool restart = false;
    for (int ch = 0; ch < n && !restart; ++ch) {
      if (!has[ch]) continue;
      const int w = glyphs[ch].width, h = glyphs[ch].rows;
      if (x + w > width) {
        x = 0;
        y += shelf;
        shelf = 0;
      }
      if (x + w > width || y + h > height) {
        ASSERT(pass == 0);
        if (width * 2 > Image::kMaxSide) {
          // No atlas the readers allow holds it: the glyph is left out and draws nothing.
          has[ch] = false;
          continue;
        }
        width *= 2;
        height *= 2;
        restart = true;
        break;
      }
      if (pass == 1) {
        bm->atlas_x[ch] = x;
        bm->atlas_y[ch] = y;
      }
      x += w;
      shelf = std::max(shelf, h);
    }
    if (restart) {
      pass = -1;
      continue;
    }
    if (pass == 0) {
      const int used = y + shelf;
      // Image sides are at least 4, and the texture coordinates assume the image's own size.
      while (height > 4 && used <= height / 2) height /= 2;
    }
  }

  // 5. Metrics, the image and the texture.
  for (int ch = 0; ch < n; ++ch) {
    if (!has[ch]) continue;
    bm->descent = std::max(bm->descent, bm->y2[ch]);
    bm->ascent = std::max(bm->ascent, -bm->y1[ch]);
  }
  bm->underline_offset = bm->descent / 3;
  bm->underline_thickness = std::max(bm->descent / 2 - bm->descent / 3, 1);
  bm->width = width;
  bm->height = height;
  bm->image = Image::Create(width, height, 8);
  ASSERT(bm->image != 0);
  for (int ch = 0; ch < n; ++ch) {
    if (!has[ch]) continue;
    const GlyphPixels& g = glyphs[ch];
    for (int row = 0; row < g.rows; ++row)
      memcpy(bm->image->Row(bm->atlas_y[ch] + row) + bm->atlas_x[ch], &g.pixels[(size_t)row * g.width], g.width);
  }
  bm->texture = new Texture(bm->image, GL_LINEAR, GL_LINEAR);
  return bm;
}

// ----- Font -----

Font* Font::Load(InputStream stream) {
  FontFace* face = FontFace::Load(stream);
  if (!face) return nullptr;
  return new Font(face, true);
}

Font::Font(FontFace* face, bool owns_face) : face_(face), owns_face_(owns_face) { LiveFonts().insert(this); }

Font::~Font() {
  const std::map<std::pair<int, int>, TextRenderer*>* rend_map = &rend_map_;
  ASSERT(rend_map->size() == 0);
  LiveFonts().erase(this);
  if (owns_face_) delete face_;
}

bool Font::IsLive(const Font* font) { return font && LiveFonts().count(font) > 0; }

int Font::GetCharX1(const FontBitmap* bm, int ch) const { return bm->x1[ch]; }
int Font::GetCharX2(const FontBitmap* bm, int ch) const { return bm->x2[ch]; }
int Font::GetCharAdvance(const FontBitmap* bm, int ch) const { return bm->advance[ch]; }
int Font::GetAscent(const FontBitmap* bm) const { return bm->ascent; }
int Font::GetDescent(const FontBitmap* bm) const { return bm->descent; }

void Font::GetTexCoords(const FontBitmap* bm, int ch, float* s1, float* t1, float* s2, float* t2) {
  const float w = (float)bm->width, h = (float)bm->height;
  *s1 = bm->atlas_x[ch] / w;
  *t1 = bm->atlas_y[ch] / h;
  *s2 = (bm->atlas_x[ch] + bm->x2[ch] - bm->x1[ch] + 1) / w;
  *t2 = (bm->atlas_y[ch] + bm->y2[ch] - bm->y1[ch] + 1) / h;
}

namespace {
// One glyph quad, shifted by (dx, dy), at depth z (the fog turns depth into darkness).
void GlyphQuad(const FontBitmap* bm, int ch, int dx, int dy, float z, float s1, float t1, float s2, float t2) {
  const float x1 = (float)(bm->x1[ch] + dx), x2 = (float)(bm->x2[ch] + 1 + dx);
  const float y1 = (float)(bm->y1[ch] + dy), y2 = (float)(bm->y2[ch] + 1 + dy);
  glTexCoord2f(s1, t1);
  glVertex3f(x1, y1, z);
  glTexCoord2f(s2, t1);
  glVertex3f(x2, y1, z);
  glTexCoord2f(s2, t2);
  glVertex3f(x2, y2, z);
  glTexCoord2f(s1, t2);
  glVertex3f(x1, y2, z);
}

void BarQuad(int x1, int y1, int x2, int y2, float z) {
  glVertex3f((float)x1, (float)y1, z);
  glVertex3f((float)(x2 + 1), (float)y1, z);
  glVertex3f((float)(x2 + 1), (float)(y2 + 1), z);
  glVertex3f((float)x1, (float)(y2 + 1), z);
}
}  // namespace

void Font::RenderChar(const FontBitmap* bm, const Texture*, int ch) const {
  if (!InRange(ch) || !bm->HasBitmap(ch)) return;
  float s1, t1, s2, t2;
  GetTexCoords(bm, ch, &s1, &t1, &s2, &t2);
  glBegin(GL_QUADS);
  GlyphQuad(bm, ch, 0, 0, 0, s1, t1, s2, t2);
  glEnd();
}

void Font::RenderUnderline(const FontBitmap* bm, int x, int baseline_y, int width) const {
  const int top = baseline_y + bm->underline_offset;
  DrawFilledRectangle(x, top, x + width - 1, top + bm->underline_thickness - 1);
}

TextRenderer* Font::AddRef(int pixel_size, int flags) {
  pixel_size = ClampPixelSize(pixel_size);
  const std::pair<int, int> key(pixel_size, flags);
  auto it = rend_map_.find(key);
  if (it != rend_map_.end()) {
    it->second->ref_count_++;
    return it->second;
  }
  TextRenderer* r = new TextRenderer(this, face_->AddRefBitmap(pixel_size, flags), pixel_size, flags);
  rend_map_[key] = r;
  return r;
}

void Font::Release(int pixel_size, int flags) {
  pixel_size = ClampPixelSize(pixel_size);
  const std::pair<int, int> key(pixel_size, flags);
  const std::map<std::pair<int, int>, TextRenderer*>* rend_map = &rend_map_;
  ASSERT(rend_map->count(key) > 0);
  TextRenderer* r = rend_map_[key];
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
  const float p = ascent * fraction;
  return p >= 0 ? (int)(p + 1) : (int)(p - 1);
}
}  // namespace

int ShadowFont::GetShadowX(const FontBitmap* bm) const { return ShadowOffset(bm->ascent, horizontal_offset_); }
int ShadowFont::GetShadowY(const FontBitmap* bm) const { return ShadowOffset(bm->ascent, vertical_offset_); }

int ShadowFont::GetCharX1(const FontBitmap* bm, int ch) const { return bm->x1[ch] + std::min(GetShadowX(bm), 0); }
int ShadowFont::GetCharX2(const FontBitmap* bm, int ch) const { return bm->x2[ch] + std::max(GetShadowX(bm), 0); }
int ShadowFont::GetAscent(const FontBitmap* bm) const { return bm->ascent + std::max(-GetShadowY(bm), 0); }
int ShadowFont::GetDescent(const FontBitmap* bm) const { return bm->descent + std::max(GetShadowY(bm), 0); }

void ShadowFont::RenderChar(const FontBitmap* bm, const Texture*, int ch) const {
  if (!InRange(ch) || !bm->HasBitmap(ch)) return;
  float s1, t1, s2, t2;
  GetTexCoords(bm, ch, &s1, &t1, &s2, &t2);
  glBegin(GL_QUADS);
  GlyphQuad(bm, ch, GetShadowX(bm), GetShadowY(bm), 1 - brightness_, s1, t1, s2, t2);
  GlyphQuad(bm, ch, 0, 0, 0, s1, t1, s2, t2);
  glEnd();
}

void ShadowFont::RenderUnderline(const FontBitmap* bm, int x, int baseline_y, int width) const {
  const int top = baseline_y + bm->underline_offset;
  const int bottom = top + bm->underline_thickness - 1;
  const int sx = GetShadowX(bm), sy = GetShadowY(bm);
  glBegin(GL_QUADS);
  BarQuad(x + sx, top + sy, x + width - 1 + sx, bottom + sy, 1 - brightness_);
  BarQuad(x, top, x + width - 1, bottom, 0);
  glEnd();
}

// ----- GradientFont -----

GradientFont* GradientFont::Load(InputStream stream, float top_brightness, float bottom_brightness) {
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
        if (span <= 0) return brightness_[i + 1];
        return brightness_[i] + (brightness_[i + 1] - brightness_[i]) * (float)(y - rows[i]) / span;
      }
    }
    return brightness_[n - 1];
  };
  std::vector<Point> points;
  bool started = false;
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
  if (points.back().row != y_end || points.size() == 1) points.push_back({y_end, at(y_end)});
  return points;
}

void GradientFont::RenderChar(const FontBitmap* bm, const Texture*, int ch) const {
  if (!InRange(ch) || !bm->HasBitmap(ch)) return;
  float s1, t1, s2, t2;
  GetTexCoords(bm, ch, &s1, &t1, &s2, &t2);
  const int y1 = bm->y1[ch], y2 = bm->y2[ch];
  const float x1 = (float)bm->x1[ch], x2 = (float)(bm->x2[ch] + 1);
  const std::vector<Point> points = GetStrip(bm, y1, y2);
  glBegin(GL_QUAD_STRIP);
  for (size_t k = 0; k < points.size(); ++k) {
    const float y = (float)(k == 0 ? points[k].row : points[k].row + 1);
    const float t = y1 == y2 ? t1 : t1 + (t2 - t1) * (float)(points[k].row - y1) / (float)(y2 - y1);
    const float z = 1 - points[k].brightness;
    glTexCoord2f(s1, t);
    glVertex3f(x1, y, z);
    glTexCoord2f(s2, t);
    glVertex3f(x2, y, z);
  }
  glEnd();
}

void GradientFont::RenderUnderline(const FontBitmap* bm, int x, int baseline_y, int width) const {
  const int top = bm->underline_offset;
  const int bottom = top + bm->underline_thickness - 1;
  const std::vector<Point> points = GetStrip(bm, top, bottom);
  glBegin(GL_QUAD_STRIP);
  for (size_t k = 0; k < points.size(); ++k) {
    const float y = (float)(baseline_y + (k == 0 ? points[k].row : points[k].row + 1));
    const float z = 1 - points[k].brightness;
    glVertex3f((float)x, y, z);
    glVertex3f((float)(x + width), y, z);
  }
  glEnd();
}

// ----- TextRenderer -----

// The 128 glyph lists: each draws its glyph and moves the pen by the advance.
class TextRenderer::Lists : public DisplayLists {
 public:
  explicit Lists(const TextRenderer* r) : DisplayLists(FontBitmap::kNumChars), r_(r) {}

 protected:
  void Render(int ch) override {
    r_->font_->RenderChar(r_->bitmap_, r_->bitmap_->texture, ch);
    glTranslatef((float)r_->font_->GetCharAdvance(r_->bitmap_, ch), 0, 0);
  }

 private:
  const TextRenderer* r_;
};

TextRenderer::TextRenderer(Font* font, FontBitmap* bitmap, int pixel_size, int flags)
    : lists_(nullptr), font_(font), bitmap_(bitmap), pixel_size_(pixel_size), flags_(flags) {
  lists_ = new Lists(this);
}

TextRenderer::~TextRenderer() { delete lists_; }

void TextRenderer::Release() { font_->Release(pixel_size_, flags_); }

int TextRenderer::GetAscent() const { return font_->GetAscent(bitmap_); }
int TextRenderer::GetDescent() const { return font_->GetDescent(bitmap_); }

int TextRenderer::GetCharWidth(int ch, bool trim_left, bool extend_right) const {
  if (!InRange(ch)) return 0;
  int w = font_->GetCharAdvance(bitmap_, ch);
  if (extend_right) w = std::max(w, font_->GetCharX2(bitmap_, ch) + 1);
  if (trim_left) w -= font_->GetCharX1(bitmap_, ch);
  return w;
}

int TextRenderer::GetTextWidth(const std::string& text, bool trim_left, bool extend_right) const {
  const int n = (int)text.size();
  int w = 0;
  for (int i = 0; i < n; ++i)
    w += GetCharWidth((unsigned char)text[i], trim_left && i == 0, extend_right && i == n - 1);
  return w;
}

void TextRenderer::Print(int x, int y, const std::string& text, const Color& color) const {
  if (text.empty()) return;
  // The lists are called with the text as signed bytes: a byte of 128 or more would name a
  // list below this renderer's range, so such characters (which draw nothing) are left out.
  const std::string* names = &text;
  std::string kept;
  if (std::any_of(text.begin(), text.end(), [](char c) { return !InRange((unsigned char)c); })) {
    for (char c : text)
      if (InRange((unsigned char)c)) kept += c;
    names = &kept;
  }

  const GLboolean had_fog = glIsEnabled(GL_FOG);
  GLfloat fog_color[4] = {0, 0, 0, 0}, fog_start = 0, fog_end = 1;
  GLint fog_mode = GL_EXP;
  if (had_fog) {
    glGetFloatv(GL_FOG_COLOR, fog_color);
    glGetFloatv(GL_FOG_START, &fog_start);
    glGetFloatv(GL_FOG_END, &fog_end);
    glGetIntegerv(GL_FOG_MODE, &fog_mode);
  }
  static const GLfloat kBlack[4] = {0, 0, 0, 1};
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glFogfv(GL_FOG_COLOR, kBlack);
  glFogf(GL_FOG_START, 0);
  glFogf(GL_FOG_END, 1);
  glEnable(GL_FOG);

  const unsigned char first = (unsigned char)text[0];
  const int dx = InRange(first) ? font_->GetCharX1(bitmap_, first) : 0;
  const int baseline = y + GetAscent();
  glColor4f(color.r, color.g, color.b, color.a);
  if (flags_ & kFontUnderline) {
    // Under exactly the measured text: from its first ink (x) over the trimmed, extended width.
    glDisable(GL_TEXTURE_2D);
    font_->RenderUnderline(bitmap_, x, baseline, GetTextWidth(text, true, true));
  }
  if (!names->empty()) {
    const Texture* texture = bitmap_->texture;
    ASSERT(texture->gl_id_);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture->gl_id_);
    glPushMatrix();
    glTranslatef((float)(x - dx), (float)baseline, 0);
    lists_->Call((int)names->size(), GL_BYTE, names->data());
    glPopMatrix();
  }
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_FOG);
  if (had_fog) {
    glFogfv(GL_FOG_COLOR, fog_color);
    glFogf(GL_FOG_START, fog_start);
    glFogf(GL_FOG_END, fog_end);
    glFogi(GL_FOG_MODE, fog_mode);
    glEnable(GL_FOG);
  }
}
