// TrueType fonts rasterised with FreeType into glyph atlases: one 8-bit alpha texture per
// face, pixel size and style, holding the glyphs of character codes 0-127, and one display
// list per glyph. Atlases and renderers are shared through two reference-counted caches, so
// every text frame of one font, size and style draws from one texture.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Brix/Image.h"
#include "Brix/InputStream.h"

class Texture;
class TextRenderer;

// Style flags. Underline changes only drawing, so it is not part of an atlas's key.
enum FontFlags { kFontBold = 1, kFontItalic = 2, kFontUnderline = 4 };

// One atlas. Glyph rectangles are inclusive and relative to the pen position on the baseline,
// with y growing downwards (y1 is negative for ink above the baseline).
struct FontBitmap {
  static const int kNumChars = 128;
  int ref_count = 0;
  Texture* texture = nullptr;  // owned
  Image* image = nullptr;      // owned; 8-bit alpha
  int width = 0, height = 0;   // powers of two, at least 64
  int atlas_x[kNumChars], atlas_y[kNumChars];  // -1 for glyphs without bitmap
  int x1[kNumChars], y1[kNumChars], x2[kNumChars], y2[kNumChars];
  int advance[kNumChars];
  int descent = 0, ascent = 0;
  int underline_offset = 0, underline_thickness = 1;
  bool HasBitmap(int ch) const { return atlas_x[ch] >= 0; }
};

// One loaded font file: its bytes (FreeType reads from them for the life of the face), the
// face, and the atlases made from it.
class FontFace {
 public:
  // Null when the stream cannot be read or the font is not scalable.
  static FontFace* Load(InputStream stream);
  ~FontFace();
  void* ft_face() const { return face_; }

  // The shared atlas of (pixel size, flags), made on first use; its count raised.
  FontBitmap* AddRefBitmap(int pixel_size, int flags);
  void ReleaseBitmap(int pixel_size, int flags);
  int GetNumBitmaps() const { return (int)bm_map_.size(); }

 private:
  FontFace() {}
  FontBitmap* MakeBitmap(int pixel_size, int flags);
  unsigned char* bytes_ = nullptr;
  void* face_ = nullptr;  // FT_Face
  int library_generation_ = 0;  // the FreeType start-up that made the face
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
  // change them. RenderChar and RenderUnderline are called inside display lists and Print.
  virtual int GetCharX1(const FontBitmap* bm, int ch) const;
  virtual int GetCharX2(const FontBitmap* bm, int ch) const;
  virtual int GetCharAdvance(const FontBitmap* bm, int ch) const;
  virtual int GetAscent(const FontBitmap* bm) const;
  virtual int GetDescent(const FontBitmap* bm) const;
  virtual void RenderChar(const FontBitmap* bm, const Texture* texture, int ch) const;
  virtual void RenderUnderline(const FontBitmap* bm, int x, int baseline_y, int width) const;

  // The shared renderer of (pixel size, flags), its count raised.
  TextRenderer* AddRef(int pixel_size, int flags);
  void Release(int pixel_size, int flags);
  int GetNumRenderers() const { return (int)rend_map_.size(); }

  // Whether `font` is a font that exists now (text markup names fonts by address).
  static bool IsLive(const Font* font);

 protected:
  // The texture coordinates of glyph ch: left, top, right, bottom.
  static void GetTexCoords(const FontBitmap* bm, int ch, float* s1, float* t1, float* s2, float* t2);

 private:
  std::map<std::pair<int, int>, TextRenderer*> rend_map_;
  FontFace* face_;
  bool owns_face_;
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
  void RenderChar(const FontBitmap* bm, const Texture* texture, int ch) const override;
  void RenderUnderline(const FontBitmap* bm, int x, int baseline_y, int width) const override;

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

  void RenderChar(const FontBitmap* bm, const Texture* texture, int ch) const override;
  void RenderUnderline(const FontBitmap* bm, int x, int baseline_y, int width) const override;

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
  // Drops one reference; the last one deletes the renderer and releases its atlas.
  void Release();

  // Draws the text with its top-left at (x, y). Characters outside 0-127 draw nothing.
  void Print(int x, int y, const std::string& text, const Color& color) const;
  // Characters outside 0-127 have width 0.
  int GetCharWidth(int ch, bool trim_left, bool extend_right) const;
  int GetTextWidth(const std::string& text, bool trim_left, bool extend_right) const;
  int GetAscent() const;
  int GetDescent() const;
  int GetLineHeight() const { return GetAscent() + GetDescent(); }

  Font* GetFont() const { return font_; }
  const FontBitmap* GetBitmap() const { return bitmap_; }
  int GetPixelSize() const { return pixel_size_; }
  int GetFlags() const { return flags_; }
  int GetRefCount() const { return ref_count_; }

 private:
  friend class Font;
  class Lists;
  TextRenderer(Font* font, FontBitmap* bitmap, int pixel_size, int flags);
  ~TextRenderer();

  int ref_count_ = 1;
  Lists* lists_;
  Font* font_;
  FontBitmap* bitmap_;
  int pixel_size_, flags_;
};

// Shuts FreeType down if fonts started it (at System destruction). That frees every face
// left; fonts deleted afterwards free only their bytes. Fonts should go first.
void ReleaseFontLibrary();
