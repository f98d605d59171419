// The cost of glyphs added during play, in a real window: the time of one frame that draws 100
// glyphs never drawn before at the default text size (0.025 of a 768-pixel window: 19 pixels),
// for Greek/Cyrillic/Latin (DejaVu Sans) and CJK (WenQuanYi Micro Hei), and what 1,000 new CJK
// glyphs cost to measure and to draw. Prints figures; asserts nothing. Needs an X display.
//   text_glyph_bench [dejavu.ttf] [cjk.ttc]
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "Brix/Base.h"
#include "Brix/BrixWindow.h"
#include "Brix/Font.h"
#include "Brix/InputStream.h"
#include "Brix/OpenGl.h"

namespace {
double Ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

std::string Utf8(int cp) {
  std::string s;
  if (cp < 0x80) {
    s += (char)cp;
  } else if (cp < 0x800) {
    s += (char)(0xc0 | cp >> 6), s += (char)(0x80 | (cp & 63));
  } else {
    s += (char)(0xe0 | cp >> 12), s += (char)(0x80 | (cp >> 6 & 63)), s += (char)(0x80 | (cp & 63));
  }
  return s;
}

std::string Run(int first, int count) {
  std::string s;
  for (int cp = first; cp < first + count; ++cp) s += Utf8(cp);
  return s;
}

double gMeasureMs = 0;  // of the last frame: the layout part

// One frame drawing the text (measured as a frame is: layout, then drawing, then glFinish).
double Frame(TextRenderer* r, const std::string& text) {
  const auto t = std::chrono::steady_clock::now();
  r->GetTextWidth(text, true, true);
  gMeasureMs = Ms(t);
  GlBeforeOtherGl();  // the library's drawing layer holds its quads until other GL code runs
  glClear(GL_COLOR_BUFFER_BIT);
  r->Print(10, 10, text, Color(1, 1, 1, 1));
  GlBeforeOtherGl();
  glFinish();
  return Ms(t);
}
}  // namespace

int main(int argc, char** argv) {
  const std::string dejavu_path = argc > 1 ? argv[1] : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const std::string cjk_path = argc > 2 ? argv[2] : "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
  System::Init();
  if (!window()->Create(1024, 768, false, BrixWindowSettings())) {
    fprintf(stderr, "no window (DISPLAY?)\n");
    return 1;
  }
  Font* dejavu = Font::Load(OpenFileStream(dejavu_path));
  Font* cjk = Font::Load(OpenFileStream(cjk_path));
  if (!dejavu || !cjk) {
    fprintf(stderr, "cannot load %s or %s\n", dejavu_path.c_str(), cjk_path.c_str());
    return 1;
  }
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 1024, 768, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const int size = (int)(768 * 0.025f);

  struct Set {
    const char* name;
    Font* font;
    int first;
  };
  // Ten frames per script, each with 100 code points no frame drew before.
  const Set sets[] = {{"Cyrillic+Greek+Latin (DejaVu Sans)", dejavu, 0x100}, {"CJK (WenQuanYi Micro Hei)", cjk, 0x4e00}};
  for (const Set& set : sets) {
    TextRenderer* r = set.font->AddRef(size, 0);
    Frame(r, "warm up");  // the ASCII atlas
    std::vector<double> new_frames, measures, again;
    for (int k = 0; k < 10; ++k) {
      const std::string text = Run(set.first + 100 * k, 100);
      new_frames.push_back(Frame(r, text));
      measures.push_back(gMeasureMs);
      again.push_back(Frame(r, text));
    }
    std::sort(new_frames.begin(), new_frames.end());
    std::sort(measures.begin(), measures.end());
    std::sort(again.begin(), again.end());
    printf("%s at %d px: a frame with 100 new glyphs: median %.2f ms (of which adding them: %.2f ms), max %.2f ms; "
           "the same frame again: median %.2f ms\n",
           set.name, size, new_frames[5], measures[5], new_frames[9], again[5]);
    r->Release();
  }

  // 1,000 CJK glyphs at once: measuring them (rasterising on first use), then drawing them.
  TextRenderer* r = cjk->AddRef(size, 0);
  Frame(r, "warm up");
  const std::string thousand = Run(0x6000, 1000);
  auto t = std::chrono::steady_clock::now();
  r->GetTextWidth(thousand, true, true);
  const double measure = Ms(t);
  t = std::chrono::steady_clock::now();
  GlBeforeOtherGl();
  glClear(GL_COLOR_BUFFER_BIT);
  r->Print(0, 10, thousand, Color(1, 1, 1, 1));
  GlBeforeOtherGl();
  glFinish();
  const double draw = Ms(t);
  const double again = Frame(r, thousand);
  const FontBitmap* bm = r->GetBitmap();
  size_t page_bytes = 0;
  for (const FontPage& p : bm->pages) page_bytes += (size_t)p.width * p.height;
  printf("1,000 new CJK glyphs at %d px: measuring %.1f ms (rasterising included), first draw %.1f ms, "
         "drawn again %.2f ms; %zu page(s), %.2f MB of page pixels\n",
         size, measure, draw, again, bm->pages.size(), page_bytes / 1048576.0);
  r->Release();
  delete dejavu;
  delete cjk;
  return 0;
}
