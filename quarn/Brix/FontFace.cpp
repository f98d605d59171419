// Font faces over FreeType: loading, glyph rendering, the glyph atlases and their memory budget.
#include "Brix/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>

#include "Brix/Base.h"
#include "Brix/FontLimits.h"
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

namespace {
size_t gAtlasBudget = (size_t)128 << 20;
size_t gAtlasBytes = 0;
uint64_t gAtlasClock = 0;
std::set<FontFace*>& LiveFaces() {
  static std::set<FontFace*>* faces = new std::set<FontFace*>();
  return *faces;
}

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
  bm->texture.reset();
  bm->image.reset();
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
  bm->texture = std::make_unique<Texture>(bm->image.get(), GL_LINEAR, GL_LINEAR);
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
    std::unique_ptr<Image> grown = Image::Create(page->width * 2, page->height * 2, 8);
    ASSERT(grown != 0);
    for (int row = 0; row < page->height; ++row) memcpy(grown->Row(row), page->image->Row(row), page->width);
    gAtlasBytes += (size_t)page->width * page->height * 3;
    page->texture.reset();
    page->dirty_top = page->dirty_bottom = 0;
    page->image = std::move(grown);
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
