// Font files: any bytes handed to the font loader give no font, or a font whose atlases hold
// every glyph inside their image and whose measurements stay finite, at small sizes in plain
// and in bold italic, shared between a plain and a shadow font.
#include <cstring>

#include "Brix/Font.h"
#include "fuzz_support.h"

namespace {
void CheckRenderer(TextRenderer* r) {
  const FontBitmap* bm = r->GetBitmap();
  FUZZ_EXPECT(bm->width >= 64 && (bm->width & (bm->width - 1)) == 0);
  FUZZ_EXPECT(bm->height >= 4 && (bm->height & (bm->height - 1)) == 0);
  FUZZ_EXPECT(bm->ascent >= 0 && bm->descent >= 0 && bm->underline_thickness >= 1);
  for (int ch = 0; ch < FontBitmap::kNumChars; ++ch) {
    if (!bm->HasBitmap(ch)) continue;
    FUZZ_EXPECT(bm->atlas_x[ch] + bm->x2[ch] - bm->x1[ch] + 1 <= bm->width);
    FUZZ_EXPECT(bm->atlas_y[ch] + bm->y2[ch] - bm->y1[ch] + 1 <= bm->height);
  }
  std::string all;
  for (int ch = 0; ch < 256; ++ch) all += (char)ch;
  r->GetTextWidth(all, true, true);
  r->GetLineHeight();
  // Glyphs beyond ASCII (a font's cmap may map any of them, or none): each lies inside its page.
  const std::string beyond = "\xc3\xa9\xce\xbb\xd0\x96\xe2\x82\xac\xe6\x97\xa5\xef\xbf\xbd\xf0\x9f\x98\x80";
  r->GetTextWidth(beyond, true, true);
  r->GetTextAscent(beyond);
  for (const auto& e : bm->extra) {
    const FontGlyph& g = e.second;
    if (g.page < 0) continue;
    const FontPage& page = bm->pages[g.page];
    FUZZ_EXPECT(g.atlas_x >= 0 && g.atlas_x + g.width <= page.width);
    FUZZ_EXPECT(g.atlas_y >= 0 && g.atlas_y + g.rows <= page.height);
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's size, so that a read past its end is caught.
  unsigned char* copy = static_cast<unsigned char*>(malloc(size > 0 ? size : 1));
  if (size > 0) memcpy(copy, data, size);
  Font* font = Font::Load(OpenMemoryStream(copy, (int)size, false));
  if (font) {
    ShadowFont shadow(font->face(), 0.1f, 0.1f, 0.5f);
    TextRenderer* plain = font->AddRef(9, 0);
    TextRenderer* styled = font->AddRef(13, kFontBold | kFontItalic | kFontUnderline);
    TextRenderer* shaded = shadow.AddRef(9, 0);
    FUZZ_EXPECT(plain->GetBitmap() == shaded->GetBitmap());
    CheckRenderer(plain);
    CheckRenderer(styled);
    CheckRenderer(shaded);
    shaded->Release();
    styled->Release();
    plain->Release();
    FUZZ_EXPECT(font->face()->GetNumBitmaps() == 0);
    delete font;
  }
  free(copy);
  return 0;
}
