// Font faces and the FreeType library they come from.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "Brix/Font.h"
#include "Brix/InputStream.h"

namespace {

const char kFontPath[] = "../../data/Sansation_Regular.ttf";

// FreeType's shut-down frees every face it made: a font deleted afterwards must free only its
// own bytes, or the face is freed twice (which the sanitizer build reports).
TEST(FontTest, FontsMayBeDeletedBeforeOrAfterTheLibraryShutsDown) {
  for (bool font_first : {true, false}) {
    Font* font = Font::Load(OpenFileStream(kFontPath));
    ASSERT_NE(nullptr, font) << font_first;
    FT_Face face = static_cast<FT_Face>(font->face()->ft_face());
    ASSERT_NE(nullptr, face);
    EXPECT_GT(face->num_glyphs, 0);
    if (font_first) {
      delete font;
      ReleaseFontLibrary();
    } else {
      ReleaseFontLibrary();
      delete font;
    }
  }
  // The library starts again for the next font, whose face is its own to free.
  Font* again = Font::Load(OpenFileStream(kFontPath));
  ASSERT_NE(nullptr, again);
  delete again;
  ReleaseFontLibrary();
  ReleaseFontLibrary();  // a second shut-down does nothing
}

TEST(FontTest, UnreadableOrBadDataGivesNoFont) {
  EXPECT_EQ(nullptr, Font::Load(OpenFileStream("no-such-font.ttf")));
  static const char kText[] = "not a font at all";
  EXPECT_EQ(nullptr, Font::Load(OpenMemoryStream(kText, sizeof(kText), false)));
  ReleaseFontLibrary();
}

}  // namespace
