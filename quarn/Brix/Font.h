// TrueType fonts rasterised with FreeType into glyph atlases: one 8-bit alpha texture per
// face, pixel size and style, holding the glyphs of character codes 0-127, further pages for
// the code points beyond them that text uses, and one display list per glyph. Atlases and
// renderers are shared through two reference-counted caches, so every text frame of one font,
// size and style draws from one texture. Text is UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Brix/Image.h"
#include "Brix/InputStream.h"
#include "Brix/OpenGl.h"

class Texture;
class TextRenderer;

// Style flags. Underline changes only drawing, so it is not part of an atlas's key.
enum FontFlags { kFontBold = 1, kFontItalic = 2, kFontUnderline = 4 };

// Reads the character of UTF-8 text that starts at byte *pos and moves *pos past it. A valid
// sequence gives its code point; a byte that starts none (a stray continuation byte, an
// overlong form, a surrogate, a value past U+10FFFF, a cut sequence) gives kInvalidByte and
// *pos moves by that one byte, so such text keeps the old rule of bytes 128-255: no width,
// nothing drawn.
const int kInvalidByte = -1;
int DecodeUtf8(const char* text, size_t size, size_t* pos);
inline int DecodeUtf8(const std::string& text, size_t* pos) { return DecodeUtf8(text.data(), text.size(), pos); }
// The byte offset of the character boundary before / after `pos` (0 and size at the ends).
size_t PrevCharBoundary(const std::string& text, size_t pos);
size_t NextCharBoundary(const std::string& text, size_t pos);
// The last character boundary at or before byte `pos`.
size_t CharBoundaryAtOrBefore(const std::string& text, size_t pos);
// The number of characters (as DecodeUtf8 reads them).
size_t CountChars(const std::string& text);

// A glyph beyond code 127, added to its atlas on first use. Its pixels lie on one of the
// atlas's extra pages (page -1: none, as for the space).
struct FontGlyph {
  int page = -1, atlas_x = -1, atlas_y = -1;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0, advance = 0;
  int width = 0, rows = 0;  // of the (emboldened) bitmap
};

// One extra atlas page: a texture that starts at 64 x 64 and doubles while glyphs do not fit.
struct FontPage {
  std::unique_ptr<Image> image;  // 8-bit alpha
  std::unique_ptr<Texture> texture;  // of image, so it goes first
  int width = 0, height = 0;
  int x = 0, y = 0, shelf = 0;  // where the next glyph goes
  int dirty_top = 0, dirty_bottom = 0;  // rows written since the texture last had them
};

// One atlas. Glyph rectangles are inclusive and relative to the pen position on the baseline,
// with y growing downwards (y1 is negative for ink above the baseline). The glyph metrics stay
// for the atlas's life; its pixels (image, texture and pages) may be dropped to keep the atlas
// memory budget and are made again when the atlas is drawn.
struct FontBitmap {
  static const int kNumChars = 128;
  int ref_count = 0;
  std::unique_ptr<Image> image;  // 8-bit alpha
  std::unique_ptr<Texture> texture;  // of image, so it goes first
  int width = 0, height = 0;   // powers of two, at least 64
  int atlas_x[kNumChars], atlas_y[kNumChars];  // -1 for glyphs without bitmap
  int x1[kNumChars], y1[kNumChars], x2[kNumChars], y2[kNumChars];
  int advance[kNumChars];
  int descent = 0, ascent = 0;
  int underline_offset = 0, underline_thickness = 1;
  bool HasBitmap(int ch) const {
    return ch < kNumChars ? ch >= 0 && atlas_x[ch] >= 0 : Extra(ch).page >= 0;
  }

  // Glyphs beyond 127 (see FontFace::AddGlyph) and their pages; the order they came in, so
  // that pages made again place every glyph where it was. Dropped with the pixels (they are
  // made again, the same, when text uses them again).
  std::unordered_map<int, FontGlyph> extra;
  std::vector<int> extra_order;
  std::vector<FontPage> pages;
  int pixel_size = 0, flags = 0;
  int bold_columns = 0;  // e of the bold style
  bool has_pixels = false;
  uint64_t last_use = 0;  // for dropping the least recently drawn pixels first
  int generation = 0;     // changes whenever added glyphs may move (a page grew, pixels dropped)

  // Metrics of any character (code point or kInvalidByte); 0 for one not added.
  const FontGlyph& Extra(int ch) const;
  int X1(int ch) const { return ch >= 0 && ch < kNumChars ? x1[ch] : Extra(ch).x1; }
  int Y1(int ch) const { return ch >= 0 && ch < kNumChars ? y1[ch] : Extra(ch).y1; }
  int X2(int ch) const { return ch >= 0 && ch < kNumChars ? x2[ch] : Extra(ch).x2; }
  int Y2(int ch) const { return ch >= 0 && ch < kNumChars ? y2[ch] : Extra(ch).y2; }
  int Advance(int ch) const { return ch >= 0 && ch < kNumChars ? advance[ch] : Extra(ch).advance; }
  // Bytes held for the budget: the images (the textures mirror them) and the added glyphs.
  size_t PixelBytes() const;
};

// One loaded font file: its bytes (FreeType reads from them for the life of the face), the
// face, and the atlases made from it.
class FontFace {
 public:
  // Null when the stream cannot be read or the font is not scalable.
  static FontFace* Load(InputStream stream);
  ~FontFace();
  void* ft_face() const { return face_; }

  // The shared atlas of (pixel size, flags), made on first use; its count raised. With
  // `pixels` false a new atlas gets its glyph metrics only (what layout needs), and its
  // pixels when it is first drawn.
  FontBitmap* AddRefBitmap(int pixel_size, int flags, bool pixels = true);
  void ReleaseBitmap(int pixel_size, int flags);
  int GetNumBitmaps() const { return (int)bm_map_.size(); }

  // Adds code point cp (128 or more) to the atlas if it is not there: its metrics, and its
  // pixels on a page when the atlas has pixels. A code point the font lacks gets the font's
  // missing-glyph box; the C1 controls (128-159) stay without glyph and width.
  const FontGlyph& AddGlyph(FontBitmap* bm, int cp);
  // Makes the atlas's pixels if they were dropped or never made, and marks it used now.
  void UsePixels(FontBitmap* bm);

  // The pixels of all atlases of all faces are kept under this many bytes (the images; the
  // GL textures hold as much again) by dropping those drawn least recently. The atlas being
  // drawn is kept even when it alone is larger.
  static void SetAtlasBudget(size_t bytes);
  static size_t GetAtlasBudget();
  static size_t GetAtlasBytes();  // held now, over all faces

 private:
  FontFace() {}
  FontBitmap* MakeBitmap(int pixel_size, int flags, bool pixels);
  // The metrics of every glyph of the atlas, as rendering will make them, into bm; the size of
  // each glyph's bitmap into width and rows; loaded[ch] when the glyph could be loaded.
  void ReadGlyphMetrics(FontBitmap* bm, std::vector<int>* width, std::vector<int>* rows, std::vector<bool>* loaded);
  void MakePixels(FontBitmap* bm);
  void DropPixels(FontBitmap* bm);
  bool SetSize(int pixel_size);  // of the FreeType face, when it is not that already
  bool LoadGlyph(int cp, int flags, int max_side);
  bool RenderGlyph(FontBitmap* bm, int cp, std::vector<unsigned char>* pixels, int* width, int* rows);
  void PlaceOnPage(FontBitmap* bm, FontGlyph* g, const std::vector<unsigned char>& pixels);
  static void KeepBudget(const FontBitmap* keep);
  unsigned char* bytes_ = nullptr;
  void* face_ = nullptr;  // FT_Face
  int library_generation_ = 0;  // the FreeType start-up that made the face
  int size_set_ = 0;  // the pixel size the FreeType face is set to (0: none yet)
  std::map<std::pair<int, int>, FontBitmap*> bm_map_;
};

class Font {
 public:
  static Font* Load(InputStream stream);
  // A font on a face it does not own (several fonts may share one face and its atlases).
  explicit Font(FontFace* face, bool owns_face = false);
  virtual ~Font();
  FontFace* face() const { return face_; }

  // Glyph metrics and drawing on one of the face's atlases; the shadow and gradient fonts
  // change them. Print adds the quads of each glyph, its pen at (pen_x, pen_y), and of the
  // underline to the drawing layer's batch: depth is darkness under the text fog.
  virtual int GetCharX1(const FontBitmap* bm, int ch) const;
  virtual int GetCharX2(const FontBitmap* bm, int ch) const;
  virtual int GetCharAdvance(const FontBitmap* bm, int ch) const;
  virtual int GetAscent(const FontBitmap* bm) const;
  virtual int GetDescent(const FontBitmap* bm) const;
  virtual void AddCharQuads(const FontBitmap* bm, int ch, float pen_x, float pen_y, const GlQuadState& state,
                            const Color& color) const;
  virtual void AddUnderlineQuads(const FontBitmap* bm, int x, int baseline_y, int width, const Color& color) const;
  // Whether quads of this font lie at depths other than 0 (darkened by the text fog); text
  // all at depth 0 is drawn without fog, which gives the same pixels for less work.
  virtual bool UsesDepth() const { return false; }

  // The shared renderer of (pixel size, flags), its count raised. With `pixels` false a new
  // atlas is made without pixels until it is drawn (for renderers that mostly measure).
  TextRenderer* AddRef(int pixel_size, int flags, bool pixels = true);
  void Release(int pixel_size, int flags);
  int GetNumRenderers() const { return (int)rend_map_.size(); }

  // Whether `font` is a font that exists now (text markup names fonts by address).
  static bool IsLive(const Font* font);

  // Text frames count themselves here while they draw with the font, so that whoever loaded
  // it knows when it can go.
  void AddUse() { ++uses_; }
  void ReleaseUse() { --uses_; }
  int GetUses() const { return uses_; }

 protected:
  // The texture coordinates of glyph ch: left, top, right, bottom.
  static void GetTexCoords(const FontBitmap* bm, int ch, float* s1, float* t1, float* s2, float* t2);

 private:
  std::map<std::pair<int, int>, TextRenderer*> rend_map_;
  FontFace* face_;
  bool owns_face_;
  int uses_ = 0;
};

// Each glyph is drawn twice: a copy shifted by (sx, sy) pixels and darkened, then the glyph.
// The offsets are fractions of the ascent; brightness 0 gives a black shadow, 1 the colour of
// the text.
class ShadowFont : public Font {
 public:
  static ShadowFont* Load(InputStream stream, float horizontal_offset, float vertical_offset, float brightness);
  ShadowFont(FontFace* face, float horizontal_offset, float vertical_offset, float brightness,
             bool owns_face = false);

  int GetCharX1(const FontBitmap* bm, int ch) const override;
  int GetCharX2(const FontBitmap* bm, int ch) const override;
  int GetAscent(const FontBitmap* bm) const override;
  int GetDescent(const FontBitmap* bm) const override;
  void AddCharQuads(const FontBitmap* bm, int ch, float pen_x, float pen_y, const GlQuadState& state,
                    const Color& color) const override;
  void AddUnderlineQuads(const FontBitmap* bm, int x, int baseline_y, int width, const Color& color) const override;
  bool UsesDepth() const override { return true; }

  // The shadow's offsets in pixels on an atlas.
  int GetShadowX(const FontBitmap* bm) const;
  int GetShadowY(const FontBitmap* bm) const;

 private:
  float horizontal_offset_, vertical_offset_, brightness_;
};

// Brightness varies from the top of the ascent (position -1) through the baseline (0) to the
// bottom of the descent (1).
class GradientFont : public Font {
 public:
  static GradientFont* Load(InputStream stream, float top_brightness, float bottom_brightness);
  static GradientFont* Load(InputStream stream, float top_brightness, float bottom_brightness, float mid_pos,
                            float mid_brightness);
  static GradientFont* Load(InputStream stream, float top_brightness, float bottom_brightness,
                            const std::vector<float>& mid_pos, const std::vector<float>& mid_brightness);
  GradientFont(FontFace* face, float top_brightness, float bottom_brightness, const std::vector<float>& mid_pos,
               const std::vector<float>& mid_brightness, bool owns_face = false);

  void AddCharQuads(const FontBitmap* bm, int ch, float pen_x, float pen_y, const GlQuadState& state,
                    const Color& color) const override;
  void AddUnderlineQuads(const FontBitmap* bm, int x, int baseline_y, int width, const Color& color) const override;
  bool UsesDepth() const override { return true; }

  struct Point {
    int row;
    float brightness;
  };
  // The points of the brightness strip over rows y_start .. y_end of an atlas.
  std::vector<Point> GetStrip(const FontBitmap* bm, int y_start, int y_end) const;

 private:
  std::vector<float> pos_, brightness_;  // -1, the middle positions, 1
};

// Draws and measures text of one font at one pixel size and style.
class TextRenderer {
 public:
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;
  // Drops one reference; the last one deletes the renderer and releases its atlas.
  void Release();

  // Draws the UTF-8 text with its top-left at (x, y). Bytes that are no valid UTF-8 draw
  // nothing.
  void Print(int x, int y, const std::string& text, const Color& color) const;
  // The width of byte or ASCII code ch (0 outside 0-127).
  int GetCharWidth(int ch, bool trim_left, bool extend_right) const;
  // The width of one character as DecodeUtf8 reads it (0 for kInvalidByte and C1 controls).
  int GetCodePointWidth(int cp, bool trim_left, bool extend_right) const;
  // The width of UTF-8 text; it saturates at INT_MAX.
  int GetTextWidth(const std::string& text, bool trim_left, bool extend_right) const;
  int GetAscent() const;
  int GetDescent() const;
  int GetLineHeight() const { return GetAscent() + GetDescent(); }
  // The ascent and descent of this text: those of the renderer, or more where glyphs beyond
  // ASCII reach higher or lower than any ASCII glyph (Print puts the baseline this far down).
  int GetTextAscent(const std::string& text) const;
  int GetTextDescent(const std::string& text) const;

  Font* GetFont() const { return font_; }
  const FontBitmap* GetBitmap() const { return bitmap_; }
  int GetPixelSize() const { return pixel_size_; }
  int GetFlags() const { return flags_; }
  int GetRefCount() const { return ref_count_; }

 private:
  friend class Font;
  TextRenderer(Font* font, FontBitmap* bitmap, int pixel_size, int flags);
  ~TextRenderer();

  const FontGlyph& Glyph(int cp) const;  // adds cp to the atlas if needed

  int ref_count_ = 1;
  Font* font_;
  FontBitmap* bitmap_;
  int pixel_size_, flags_;
};

// Where shelf packing puts boxes in an atlas: a square of 64 x 64 pixels doubled until every box
// fits (but not beyond max_side), with its height then halved while the shelves use no more
// than half of it. Boxes go left to right in order; one that does not fit in the row starts a
// new shelf under the tallest box of the row. x[i] and y[i] are -1 for an empty box and for one
// left out because it fits no atlas of at most max_side.
struct ShelfPacking {
  int width = 64, height = 64;
  std::vector<int> x, y;
};
ShelfPacking PackShelves(const std::vector<int>& widths, const std::vector<int>& heights, int max_side);

// Shuts FreeType down if fonts started it (at System destruction). That frees every face
// left; fonts deleted afterwards free only their bytes. Fonts should go first.
void ReleaseFontLibrary();
