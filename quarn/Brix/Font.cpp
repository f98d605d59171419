#include "Brix/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <climits>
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

// ----- UTF-8 -----

int DecodeUtf8(const char* text, size_t size, size_t* pos) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  const size_t i = *pos;
  const unsigned char b = s[i];
  *pos = i + 1;
  if (b < 0x80) return b;
  int len, cp, min;
  if (b >= 0xc2 && b <= 0xdf) {
    len = 2, cp = b & 0x1f, min = 0x80;
  } else if (b >= 0xe0 && b <= 0xef) {
    len = 3, cp = b & 0x0f, min = 0x800;
  } else if (b >= 0xf0 && b <= 0xf4) {
    len = 4, cp = b & 0x07, min = 0x10000;
  } else {
    return kInvalidByte;  // a continuation byte, or a lead byte of an overlong or too large form
  }
  if (size - i < (size_t)len) return kInvalidByte;  // cut at the end
  for (int k = 1; k < len; ++k) {
    if ((s[i + k] & 0xc0) != 0x80) return kInvalidByte;
    cp = (cp << 6) | (s[i + k] & 0x3f);
  }
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return kInvalidByte;
  *pos = i + len;
  return cp;
}

size_t NextCharBoundary(const std::string& text, size_t pos) {
  if (pos >= text.size()) return text.size();
  DecodeUtf8(text, &pos);
  return pos;
}

size_t PrevCharBoundary(const std::string& text, size_t pos) {
  if (pos == 0) return 0;
  pos = std::min(pos, text.size());
  // A character is at most 4 bytes: a valid sequence of 2 to 4 bytes that ends at pos is the
  // character before it (its lead byte can belong to no other sequence); else one byte is.
  for (size_t back = std::min<size_t>(pos, 4); back > 1; --back) {
    size_t p = pos - back;
    if (DecodeUtf8(text, &p) != kInvalidByte && p == pos) return pos - back;
  }
  return pos - 1;
}

size_t CharBoundaryAtOrBefore(const std::string& text, size_t pos) {
  pos = std::min(pos, text.size());
  size_t at = 0;
  while (at < pos) {
    const size_t next = NextCharBoundary(text, at);
    if (next > pos) break;
    at = next;
  }
  return at;
}

size_t CountChars(const std::string& text) {
  size_t n = 0;
  for (size_t pos = 0; pos < text.size(); ++n) DecodeUtf8(text, &pos);
  return n;
}

// ----- FontFace -----

namespace {
size_t gAtlasBudget = (size_t)128 << 20;
size_t gAtlasBytes = 0;
uint64_t gAtlasClock = 0;
std::set<FontFace*>& LiveFaces() {
  static std::set<FontFace*>* faces = new std::set<FontFace*>();
  return *faces;
}

// Code points that no text draws: the C1 controls, like the bytes they once were.
bool IsDrawnCodePoint(int cp) { return cp >= FontBitmap::kNumChars ? cp > 0x9f : cp >= 0; }

// Page sides: a page doubles up to this, then the next page starts (a glyph larger than it
// gets a page of its own size).
const int kMaxPageSide = 1024;

int PowerOfTwoAtLeast(int n) {
  int p = 64;
  while (p < n && p < Image::kMaxSide) p *= 2;
  return p;
}
}  // namespace

const FontGlyph& FontBitmap::Extra(int ch) const {
  static const FontGlyph kNone;
  auto it = extra.find(ch);
  return it == extra.end() ? kNone : it->second;
}

// What one added glyph costs besides its pixels (its metrics, its place in the map and order).
const size_t kGlyphBytes = sizeof(FontGlyph) + 4 * sizeof(void*) + sizeof(int);

size_t FontBitmap::PixelBytes() const {
  size_t n = extra.size() * kGlyphBytes;
  if (!has_pixels) return n;
  n += (size_t)width * height;
  for (const FontPage& p : pages) n += (size_t)p.width * p.height;
  return n;
}

void FontFace::SetAtlasBudget(size_t bytes) {
  gAtlasBudget = bytes;
  KeepBudget(nullptr);
}
size_t FontFace::GetAtlasBudget() { return gAtlasBudget; }
size_t FontFace::GetAtlasBytes() { return gAtlasBytes; }

void FontFace::KeepBudget(const FontBitmap* keep) {
  while (gAtlasBytes > gAtlasBudget) {
    FontFace* owner = nullptr;
    FontBitmap* oldest = nullptr;
    for (FontFace* f : LiveFaces())
      for (const auto& e : f->bm_map_)
        if (e.second != keep && (e.second->has_pixels || !e.second->extra.empty()) &&
            (!oldest || e.second->last_use < oldest->last_use)) {
          oldest = e.second;
          owner = f;
        }
    if (!oldest) return;
    owner->DropPixels(oldest);
  }
}

FontFace* FontFace::Load(InputStream stream) {
  if (!stream.IsValid()) return nullptr;
  FT_Library lib = FreeTypeLibrary();
  if (!lib) return nullptr;
  unsigned char* bytes = nullptr;
  int n = ReadAll(stream, &bytes);
  if (!bytes) {
    // The stream was valid, so only the allocation failed.
    LOG("A font of %d bytes not read: out of memory", stream->GetLength());
    return nullptr;
  }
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
  LiveFaces().insert(f);
  return f;
}

FontFace::~FontFace() {
  const std::map<std::pair<int, int>, FontBitmap*>* bm_map = &bm_map_;
  ASSERT(bm_map->size() == 0);
  LiveFaces().erase(this);
  if (face_ && library_generation_ == gLibraryGeneration) FT_Done_Face(static_cast<FT_Face>(face_));
  ReleaseReadAll(bytes_);
}

FontBitmap* FontFace::AddRefBitmap(int pixel_size, int flags, bool pixels) {
  pixel_size = ClampPixelSize(pixel_size);
  const std::pair<int, int> key(pixel_size, flags & ~kFontUnderline);
  auto it = bm_map_.find(key);
  if (it != bm_map_.end()) {
    it->second->ref_count++;
    if (pixels) UsePixels(it->second);
    return it->second;
  }
  FontBitmap* bm = MakeBitmap(key.first, key.second, pixels);
  bm->ref_count = 1;
  bm_map_[key] = bm;
  if (pixels) {
    bm->last_use = ++gAtlasClock;
    KeepBudget(bm);
  }
  return bm;
}

void FontFace::ReleaseBitmap(int pixel_size, int flags) {
  pixel_size = ClampPixelSize(pixel_size);
  const std::pair<int, int> key(pixel_size, flags & ~kFontUnderline);
  const std::map<std::pair<int, int>, FontBitmap*>* bm_map = &bm_map_;
  ASSERT(bm_map->count(key) > 0);
  FontBitmap* bm = bm_map_[key];
  if (--bm->ref_count > 0) return;
  DropPixels(bm);
  delete bm;
  bm_map_.erase(key);
}

void FontFace::DropPixels(FontBitmap* bm) {
  gAtlasBytes -= bm->PixelBytes();
  delete bm->texture;
  delete bm->image;
  bm->texture = nullptr;
  bm->image = nullptr;
  for (FontPage& p : bm->pages) {
    delete p.texture;
    delete p.image;
  }
  bm->pages.clear();
  bm->extra.clear();
  bm->extra_order.clear();
  bm->has_pixels = false;
  bm->generation++;
}

bool FontFace::SetSize(int pixel_size) {
  FT_Face face = static_cast<FT_Face>(face_);
  // A face freed by a FreeType shut-down renders nothing.
  if (!face || library_generation_ != gLibraryGeneration) return false;
  if (size_set_ == pixel_size) return true;
  // The nominal size is 1.25 x the pixel size.
  if (FT_Set_Char_Size(face, 0, (FT_F26Dot6)pixel_size * 80, 0, 0) != 0) {
    size_set_ = 0;
    return false;
  }
  size_set_ = pixel_size;
  return true;
}

// The slant of the italic style (16.16 fixed point: 0.3).
static FT_Matrix kSlant = {0x10000, 19660, 0, 0x10000};

// Loads the glyph of cp into the face's slot with its bitmap's size and place preset by
// FreeType (as rendering will make it), without rendering. False when it cannot load or is
// larger than max_side.
bool FontFace::LoadGlyph(int cp, int flags, int max_side) {
  FT_Face face = static_cast<FT_Face>(face_);
  FT_Set_Transform(face, (flags & kFontItalic) ? &kSlant : nullptr, nullptr);
  const bool ok = FT_Load_Glyph(face, FT_Get_Char_Index(face, (FT_ULong)cp), FT_LOAD_DEFAULT) == 0;
  FT_Set_Transform(face, nullptr, nullptr);
  if (!ok) return false;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    if ((box.xMax - box.xMin) / 64 > max_side || (box.yMax - box.yMin) / 64 > max_side) return false;
  } else if (slot->format != FT_GLYPH_FORMAT_BITMAP) {
    return false;
  }
  return (int)slot->bitmap.width <= max_side && (int)slot->bitmap.rows <= max_side;
}

namespace {
// A damaged font can describe glyphs thousands of pixels across at any size, which take
// seconds to render and embolden and could never share an atlas: glyphs beyond 16 em (the
// nominal size is 1.25 x the pixel size) are left out.
int MaxGlyphSide(int pixel_size) { return std::min(Image::kMaxSide / 2, pixel_size * 20 + 64); }
}  // namespace

// Renders glyph cp of the atlas's size and style (emboldened) into rows x width bytes.
bool FontFace::RenderGlyph(FontBitmap* bm, int cp, std::vector<unsigned char>* pixels, int* width, int* rows) {
  if (!SetSize(bm->pixel_size)) return false;
  FT_Face face = static_cast<FT_Face>(face_);
  if (FT_Load_Glyph(face, FT_Get_Char_Index(face, (FT_ULong)cp), FT_LOAD_DEFAULT) != 0) return false;
  FT_GlyphSlot slot = face->glyph;
  if ((bm->flags & kFontItalic) && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_Outline_Transform(&slot->outline, &kSlant);
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
  GlyphPixels g;
  if (!CopyGlyphBitmap(slot->bitmap, &g)) return false;
  if ((bm->flags & kFontBold) && g.width > 0 && g.rows > 0) Embolden(&g, bm->bold_columns);
  pixels->swap(g.pixels);
  *width = g.width;
  *rows = g.rows;
  return true;
}

namespace {
// One walk along the shelves of an atlas: the next place for a box of w x h, or false when the
// box fits neither the current shelf nor a new one.
struct ShelfCursor {
  int x = 0, y = 0, shelf = 0;
  bool Take(int w, int h, int width, int height, int* at_x, int* at_y) {
    if (x + w > width) {
      x = 0;
      y += shelf;
      shelf = 0;
    }
    if (x + w > width || y + h > height) return false;
    *at_x = x;
    *at_y = y;
    x += w;
    shelf = std::max(shelf, h);
    return true;
  }
  int Used() const { return y + shelf; }
};

// Walks every box not left out through a width x height atlas. Returns false at the first box
// that does not fit while a larger atlas is still allowed; a box that fits no allowed atlas is
// left out (its new shelf, if it started one, stays). *used is the height the shelves take.
bool MeasureShelves(const std::vector<int>& widths, const std::vector<int>& heights, int width, int height,
                    int max_side, std::vector<bool>* packed, int* used) {
  ShelfCursor cursor;
  for (size_t i = 0; i < widths.size(); ++i) {
    if (!(*packed)[i]) continue;
    int x, y;
    if (cursor.Take(widths[i], heights[i], width, height, &x, &y)) continue;
    if (width * 2 <= max_side) return false;
    (*packed)[i] = false;  // no atlas the readers allow holds it: it draws nothing
  }
  *used = cursor.Used();
  return true;
}
}  // namespace

ShelfPacking PackShelves(const std::vector<int>& widths, const std::vector<int>& heights, int max_side) {
  const size_t n = widths.size();
  ShelfPacking p;
  p.x.assign(n, -1);
  p.y.assign(n, -1);
  std::vector<bool> packed(n);
  for (size_t i = 0; i < n; ++i) packed[i] = widths[i] > 0 && heights[i] > 0;
  int used = 0;
  while (!MeasureShelves(widths, heights, p.width, p.height, max_side, &packed, &used)) {
    p.width *= 2;
    p.height *= 2;
  }
  // Image sides are at least 4, and the texture coordinates assume the image's own size.
  while (p.height > 4 && used <= p.height / 2) p.height /= 2;
  ShelfCursor cursor;
  for (size_t i = 0; i < n; ++i) {
    if (!packed[i]) continue;
    const bool fits = cursor.Take(widths[i], heights[i], p.width, p.height, &p.x[i], &p.y[i]);
    ASSERT(fits);
  }
  return p;
}

void FontFace::ReadGlyphMetrics(FontBitmap* bm, std::vector<int>* width, std::vector<int>* rows,
                                std::vector<bool>* loaded) {
  const int n = FontBitmap::kNumChars;
  width->assign(n, 0);
  rows->assign(n, 0);
  loaded->assign(n, false);
  // The nominal size is 1.25 x the pixel size.
  if (!SetSize(bm->pixel_size)) return;
  const int max_side = MaxGlyphSide(bm->pixel_size);
  FT_Face face = static_cast<FT_Face>(face_);
  for (int ch = 0; ch < n; ++ch) {
    if (!LoadGlyph(ch, bm->flags, max_side)) continue;
    FT_GlyphSlot slot = face->glyph;
    const int w = (int)slot->bitmap.width, h = (int)slot->bitmap.rows;
    (*width)[ch] = w;
    (*rows)[ch] = h;
    bm->x1[ch] = slot->bitmap_left;
    bm->x2[ch] = slot->bitmap_left + w - 1;
    bm->y1[ch] = -slot->bitmap_top;
    bm->y2[ch] = h - slot->bitmap_top - 1;
    bm->advance[ch] = (int)(slot->advance.x / 64);
    (*loaded)[ch] = true;
  }
}

namespace {
// Bold widens every glyph by e columns, the space too (its advance: it has no ink); e grows
// with the tallest inked glyph.
void WidenForBold(FontBitmap* bm, std::vector<int>* width, const std::vector<int>& rows,
                  const std::vector<bool>& loaded) {
  const int n = FontBitmap::kNumChars;
  // Empty glyphs (the space) keep their metrics but take no room in the atlas.
  auto inked = [&](int ch) { return (*width)[ch] > 0 && rows[ch] > 0; };
  int e = 0;
  for (int ch = 0; ch < n; ++ch)
    if (inked(ch)) e = std::max(e, (bm->y2[ch] - bm->y1[ch]) / 30 + 1);
  bm->bold_columns = e;
  for (int ch = 0; ch < n; ++ch) {
    if (!loaded[ch]) continue;
    if (inked(ch)) (*width)[ch] += e;
    bm->x2[ch] += e;
    bm->advance[ch] += e;
  }
}

// Ascent, descent and underline from the glyphs that have a place in the atlas.
void SetLineMetrics(FontBitmap* bm) {
  for (int ch = 0; ch < FontBitmap::kNumChars; ++ch) {
    if (bm->atlas_x[ch] < 0) continue;
    bm->descent = std::max(bm->descent, bm->y2[ch]);
    bm->ascent = std::max(bm->ascent, -bm->y1[ch]);
  }
  bm->underline_offset = bm->descent / 3;
  bm->underline_thickness = std::max(bm->descent / 2 - bm->descent / 3, 1);
}
}  // namespace

FontBitmap* FontFace::MakeBitmap(int pixel_size, int flags, bool pixels) {
  FontBitmap* bm = new FontBitmap();
  bm->pixel_size = pixel_size;
  bm->flags = flags;
  const int n = FontBitmap::kNumChars;
  for (int ch = 0; ch < n; ++ch) {
    bm->atlas_x[ch] = bm->atlas_y[ch] = -1;
    bm->x1[ch] = bm->y1[ch] = bm->x2[ch] = bm->y2[ch] = bm->advance[ch] = 0;
  }
  std::vector<int> width, rows;
  std::vector<bool> loaded;
  ReadGlyphMetrics(bm, &width, &rows, &loaded);
  if (flags & kFontBold) WidenForBold(bm, &width, rows, loaded);
  const ShelfPacking packing = PackShelves(width, rows, Image::kMaxSide);
  for (int ch = 0; ch < n; ++ch) {
    bm->atlas_x[ch] = packing.x[ch];
    bm->atlas_y[ch] = packing.y[ch];
  }
  bm->width = packing.width;
  bm->height = packing.height;
  SetLineMetrics(bm);
  // The pixels now or when first drawn.
  if (pixels) MakePixels(bm);
  return bm;
}

void FontFace::MakePixels(FontBitmap* bm) {
  if (bm->has_pixels) return;
  bm->image = Image::Create(bm->width, bm->height, 8);
  ASSERT(bm->image != 0);
  std::vector<unsigned char> pixels;
  for (int ch = 0; ch < FontBitmap::kNumChars; ++ch) {
    if (!bm->HasBitmap(ch)) continue;
    int w = 0, h = 0;
    // The metrics were read from the same glyph; a glyph that now renders otherwise is left blank.
    if (!RenderGlyph(bm, ch, &pixels, &w, &h)) continue;
    if (w != bm->x2[ch] - bm->x1[ch] + 1 || h != bm->y2[ch] - bm->y1[ch] + 1) continue;
    for (int row = 0; row < h; ++row)
      memcpy(bm->image->Row(bm->atlas_y[ch] + row) + bm->atlas_x[ch], &pixels[(size_t)row * w], w);
  }
  bm->texture = new Texture(bm->image, GL_LINEAR, GL_LINEAR);
  bm->has_pixels = true;
  gAtlasBytes += (size_t)bm->width * bm->height;
  // The added glyphs go back on their pages in the order they came, so each lands where it was.
  for (int cp : bm->extra_order) {
    FontGlyph& g = bm->extra[cp];
    if (g.width <= 0 || g.rows <= 0) continue;
    int w = 0, h = 0;
    if (!RenderGlyph(bm, cp, &pixels, &w, &h) || w != g.width || h != g.rows) continue;
    PlaceOnPage(bm, &g, pixels);
  }
}

void FontFace::PlaceOnPage(FontBitmap* bm, FontGlyph* g, const std::vector<unsigned char>& pixels) {
  const int w = g->width, h = g->rows;
  FontPage* page = bm->pages.empty() ? nullptr : &bm->pages.back();
  for (;;) {
    if (!page) {
      bm->pages.push_back(FontPage());
      page = &bm->pages.back();
      page->width = page->height = PowerOfTwoAtLeast(std::max(w, h));
      page->image = Image::Create(page->width, page->height, 8);
      ASSERT(page->image != 0);
      gAtlasBytes += (size_t)page->width * page->height;
    }
    if (page->x + w > page->width) {
      page->x = 0;
      page->y += page->shelf;
      page->shelf = 0;
    }
    if (page->y + h <= page->height && page->x + w <= page->width) break;
    if (page->width * 2 > std::max(kMaxPageSide, PowerOfTwoAtLeast(std::max(w, h)))) {
      page = nullptr;  // full: a new page
      continue;
    }
    // The page doubles; what it holds keeps its place (texture coordinates are made again).
    Image* grown = Image::Create(page->width * 2, page->height * 2, 8);
    ASSERT(grown != 0);
    for (int row = 0; row < page->height; ++row) memcpy(grown->Row(row), page->image->Row(row), page->width);
    gAtlasBytes += (size_t)page->width * page->height * 3;
    delete page->texture;
    page->texture = nullptr;
    page->dirty_top = page->dirty_bottom = 0;
    delete page->image;
    page->image = grown;
    page->width *= 2;
    page->height *= 2;
    bm->generation++;
  }
  g->page = (int)bm->pages.size() - 1;
  g->atlas_x = page->x;
  g->atlas_y = page->y;
  for (int row = 0; row < h; ++row) memcpy(page->image->Row(page->y + row) + page->x, &pixels[(size_t)row * w], w);
  page->x += w;
  page->shelf = std::max(page->shelf, h);
  // The texture takes the new rows when the page is next drawn, once for all the glyphs added
  // until then (a page that grew gets a new texture then).
  if (page->dirty_top == page->dirty_bottom) page->dirty_top = page->y;
  page->dirty_top = std::min(page->dirty_top, page->y);
  page->dirty_bottom = std::max(page->dirty_bottom, page->y + h);
}

const FontGlyph& FontFace::AddGlyph(FontBitmap* bm, int cp) {
  if (cp < FontBitmap::kNumChars || !IsDrawnCodePoint(cp)) return bm->Extra(cp);
  auto it = bm->extra.find(cp);
  if (it != bm->extra.end()) return it->second;
  FontGlyph& g = bm->extra[cp];
  bm->extra_order.push_back(cp);
  gAtlasBytes += kGlyphBytes;
  std::vector<unsigned char> pixels;
  if (!SetSize(bm->pixel_size) || !LoadGlyph(cp, bm->flags, MaxGlyphSide(bm->pixel_size))) return g;
  FT_GlyphSlot slot = static_cast<FT_Face>(face_)->glyph;
  g.width = (int)slot->bitmap.width;
  g.rows = (int)slot->bitmap.rows;
  g.x1 = slot->bitmap_left;
  g.x2 = slot->bitmap_left + g.width - 1;
  g.y1 = -slot->bitmap_top;
  g.y2 = g.rows - slot->bitmap_top - 1;
  g.advance = (int)(slot->advance.x / 64);
  if (bm->flags & kFontBold) {
    if (g.width > 0 && g.rows > 0) g.width += bm->bold_columns;
    g.x2 += bm->bold_columns;
    g.advance += bm->bold_columns;
  }
  if (bm->has_pixels && g.width > 0 && g.rows > 0) {
    int w = 0, h = 0;
    if (RenderGlyph(bm, cp, &pixels, &w, &h) && w == g.width && h == g.rows) {
      PlaceOnPage(bm, &g, pixels);
    }
  }
  KeepBudget(bm);
  return g;
}

void FontFace::UsePixels(FontBitmap* bm) {
  bm->last_use = ++gAtlasClock;
  if (bm->has_pixels) return;
  MakePixels(bm);
  KeepBudget(bm);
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

int Font::GetCharX1(const FontBitmap* bm, int ch) const { return bm->X1(ch); }
int Font::GetCharX2(const FontBitmap* bm, int ch) const { return bm->X2(ch); }
int Font::GetCharAdvance(const FontBitmap* bm, int ch) const { return bm->Advance(ch); }
int Font::GetAscent(const FontBitmap* bm) const { return bm->ascent; }
int Font::GetDescent(const FontBitmap* bm) const { return bm->descent; }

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
  const float s1 = st[0], t1 = st[1], s2 = st[2], t2 = st[3];
  const float x1 = px + (float)(bm->X1(ch) + dx), x2 = px + (float)(bm->X2(ch) + 1 + dx);
  const float y1 = py + (float)(bm->Y1(ch) + dy), y2 = py + (float)(bm->Y2(ch) + 1 + dy);
  Corner(v, x1, y1, z, s1, t1, c);
  Corner(v + 1, x2, y1, z, s2, t1, c);
  Corner(v + 2, x2, y2, z, s2, t2, c);
  Corner(v + 3, x1, y2, z, s1, t2, c);
}

void BarQuad(LayerVertex* v, int x1, int y1, int x2, int y2, float z, const Color& c) {
  Corner(v, (float)x1, (float)y1, z, 0, 0, c);
  Corner(v + 1, (float)(x2 + 1), (float)y1, z, 0, 0, c);
  Corner(v + 2, (float)(x2 + 1), (float)(y2 + 1), z, 0, 0, c);
  Corner(v + 3, (float)x1, (float)(y2 + 1), z, 0, 0, c);
}

// Underlines: untextured, under the text fog where the font darkens by depth.
GlQuadState UnderlineState(bool depth) {
  GlQuadState state;
  state.texturing = GlTexturing::kOff;
  state.text_fog = depth;
  state.no_fog = !depth;
  return state;
}
}  // namespace

void Font::AddCharQuads(const FontBitmap* bm, int ch, float pen_x, float pen_y, const GlQuadState& state,
                        const Color& color) const {
  if (!bm->HasBitmap(ch)) return;
  float st[4];
  GetTexCoords(bm, ch, &st[0], &st[1], &st[2], &st[3]);
  GlyphQuad(GlAddQuads(state, 1), bm, ch, pen_x, pen_y, 0, 0, 0, st, color);
}

void Font::AddUnderlineQuads(const FontBitmap* bm, int x, int baseline_y, int width, const Color& color) const {
  const int top = baseline_y + bm->underline_offset;
  BarQuad(GlAddQuads(UnderlineState(UsesDepth()), 1), x, top, x + width - 1, top + bm->underline_thickness - 1, 0, color);
}

TextRenderer* Font::AddRef(int pixel_size, int flags, bool pixels) {
  pixel_size = ClampPixelSize(pixel_size);
  const std::pair<int, int> key(pixel_size, flags);
  auto it = rend_map_.find(key);
  if (it != rend_map_.end()) {
    it->second->ref_count_++;
    return it->second;
  }
  TextRenderer* r = new TextRenderer(this, face_->AddRefBitmap(pixel_size, flags, pixels), pixel_size, flags);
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

int ShadowFont::GetCharX1(const FontBitmap* bm, int ch) const { return bm->X1(ch) + std::min(GetShadowX(bm), 0); }
int ShadowFont::GetCharX2(const FontBitmap* bm, int ch) const { return bm->X2(ch) + std::max(GetShadowX(bm), 0); }
int ShadowFont::GetAscent(const FontBitmap* bm) const { return bm->ascent + std::max(-GetShadowY(bm), 0); }
int ShadowFont::GetDescent(const FontBitmap* bm) const { return bm->descent + std::max(GetShadowY(bm), 0); }

void ShadowFont::AddCharQuads(const FontBitmap* bm, int ch, float pen_x, float pen_y, const GlQuadState& state,
                              const Color& color) const {
  if (!bm->HasBitmap(ch)) return;
  float st[4];
  GetTexCoords(bm, ch, &st[0], &st[1], &st[2], &st[3]);
  LayerVertex* v = GlAddQuads(state, 2);
  GlyphQuad(v, bm, ch, pen_x, pen_y, GetShadowX(bm), GetShadowY(bm), 1 - brightness_, st, color);
  GlyphQuad(v + 4, bm, ch, pen_x, pen_y, 0, 0, 0, st, color);
}

void ShadowFont::AddUnderlineQuads(const FontBitmap* bm, int x, int baseline_y, int width, const Color& color) const {
  const int top = baseline_y + bm->underline_offset;
  const int bottom = top + bm->underline_thickness - 1;
  const int sx = GetShadowX(bm), sy = GetShadowY(bm);
  LayerVertex* v = GlAddQuads(UnderlineState(UsesDepth()), 2);
  BarQuad(v, x + sx, top + sy, x + width - 1 + sx, bottom + sy, 1 - brightness_, color);
  BarQuad(v + 4, x, top, x + width - 1, bottom, 0, color);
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

namespace {
// A strip of rows (top to bottom) as quads: each quad's corners start at the lower left, so
// the quad is split into triangles along the diagonal a quad strip would use.
void StripQuads(const GlQuadState& state, const std::vector<LayerVertex>& left, const std::vector<LayerVertex>& right) {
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
    const float y = pen_y + (float)(k == 0 ? points[k].row : points[k].row + 1);
    const float t = y1 == y2 ? t1 : t1 + (t2 - t1) * (float)(points[k].row - y1) / (float)(y2 - y1);
    const float z = 1 - points[k].brightness;
    Corner(&left[k], x1, y, z, s1, t, color);
    Corner(&right[k], x2, y, z, s2, t, color);
  }
  StripQuads(state, left, right);
}

void GradientFont::AddUnderlineQuads(const FontBitmap* bm, int x, int baseline_y, int width,
                                     const Color& color) const {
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

// ----- TextRenderer -----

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
      page.texture = new Texture(page.image, GL_LINEAR, GL_LINEAR);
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
  const Texture* texture = bitmap_->texture;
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
