// Rich-text markup: ParseNextCharacter, WrapRichText, SplitRichText and the FancyTextFrame
// layout (Brix/BrixFrameWidgets), with the real font's atlases and no GL context.
// Input: a flags byte (word wrap, base flags, base justification), a byte for the wrap
// width, a byte for the pixel height sizes are measured against, then the text.
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "Brix/BrixFrameWidgets.h"
#include "Brix/Font.h"
#include "Brix/InputStream.h"
#include "fuzz_support.h"

namespace {

// Atlases of larger sizes take long to build; the sizes measured here stay below this, and
// every atlas of them is made once, at start, so that inputs do not rebuild them.
const int kMaxPixelSize = 40;
int gHeight = 400;
int FuzzPixelSize(float fraction) {
  const double p = (double)gHeight * fraction;
  if (!(p > 1)) return 1;
  return p < kMaxPixelSize ? (int)p : kMaxPixelSize;
}

Font* gFont = nullptr;

std::string FindFont() {
  // The font lies in the source tree's data/, some levels above the program.
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  std::string dir = n > 0 ? std::string(exe, n) : std::string();
  for (int up = 0; up < 6 && !dir.empty(); ++up) {
    dir = dir.substr(0, dir.rfind('/'));
    const std::string path = dir + "/data/Sansation_Regular.ttf";
    if (access(path.c_str(), R_OK) == 0) return path;
  }
  return "data/Sansation_Regular.ttf";
}

void SetUpFont() {
  if (gFont) return;
  FuzzSetUp();
  gFont = Font::Load(OpenFileStream(FindFont()));
  if (!gFont) {
    fprintf(stderr, "fuzz_text: no font\n");
    abort();
  }
  for (int size = 1; size <= kMaxPixelSize; ++size)
    for (int flags = 0; flags < 8; ++flags) gFont->AddRef(size, flags);  // held for the run
}

// Printable ASCII and valid UTF-8 beyond it (no control characters, no stray bytes).
bool PlainPrintable(const std::string& s) {
  for (size_t pos = 0; pos < s.size();) {
    const int cp = DecodeUtf8(s, &pos);
    if (cp < 0x20 || cp == 0x7f || (cp >= 0x80 && cp <= 0x9f)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetUpFont();
  FuzzBytes in(data, size);
  const uint8_t mode = in.Byte();
  const int width = 1 + in.Byte() * 3;
  gHeight = 100 + in.Byte() * 4;
  const std::string text = in.Rest();
  const bool wrap = (mode & 1) != 0;
  const int flags = (mode >> 1) & 7;
  const float justify = ((mode >> 4) & 3) * 0.5f;
  const TextStyle style(Color(1, 1, 1, 1), 0.05f, gFont, flags);
  const TextParseState base(style, justify);

  try {
    std::vector<RichTextLine> lines;
    const bool ok = SplitRichText(text, base, style.size, &lines);
    if (ok) {
      size_t breaks = 0;
      for (char c : text) breaks += c == '\n';
      FUZZ_EXPECT(lines.size() == breaks + 1);
      for (const RichTextLine& l : lines) FUZZ_EXPECT(!l.pieces.empty());
    } else {
      FUZZ_EXPECT(lines.empty());
    }

    std::string wrapped;
    {
      TextMeasurer measurer(FuzzPixelSize);
      const bool wrap_ok = WrapRichText(text, base, style.size, width, &measurer, &wrapped);
      // Wrapping reads all the markup: it fails exactly where splitting does.
      FUZZ_EXPECT(wrap_ok == ok);
      if (wrap_ok) {
        FUZZ_EXPECT(SplitRichText(wrapped, base, style.size, &lines));
        // Plain text: every line fits, or is one character that fits nowhere; no line breaks
        // a character apart; and no break is added at the very end (a line of nothing).
        if (PlainPrintable(text)) {
          TextRenderer* r = measurer.Get(base);
          size_t start = 0;
          for (;;) {
            const size_t end = wrapped.find('\n', start);
            const std::string line = wrapped.substr(start, end == std::string::npos ? end : end - start);
            FUZZ_EXPECT(CountChars(line) <= 1 || r->GetTextWidth(line, true, true) <= width);
            FUZZ_EXPECT(PlainPrintable(line));
            if (end == std::string::npos) break;
            start = end + 1;
          }
          FUZZ_EXPECT(wrapped.empty() || wrapped.back() != '\n');
        }
      }
    }

    // The frame itself (pixel sizes of 1 without a window).
    FancyTextFrame frame(text, wrap, justify, style);
    frame.UpdateSize(width, 1000);
    if (!ok) {
      FUZZ_EXPECT(frame.GetWidth() == 0 && frame.GetHeight() == 0 && frame.GetNumChildren() == 0);
    } else {
      FUZZ_EXPECT(frame.GetNumChildren() >= (int)frame.GetLines().size());
      FUZZ_EXPECT(frame.GetHeight() > 0);
    }
    frame.SetPosition(INT_MAX - 10, -5, 0, 0, 100, 100);
    TextFrame plain(text, style);
    plain.UpdateSize(1, 1);
    FUZZ_EXPECT(plain.GetWidth() >= 0);
  } catch (const FuzzRejected&) {
  }
  return 0;
}
