#include "Brix/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "Brix/Base.h"

namespace {
FT_Library gFreeType = nullptr;
// Counts FreeType shut-downs: the shut-down frees every face of the library, so a face made
// before one must not be freed again by its FontFace.
int gLibraryGeneration = 0;

FT_Library FreeTypeLibrary() {
  if (!gFreeType && FT_Init_FreeType(&gFreeType) != 0) gFreeType = nullptr;
  return gFreeType;
}
}  // namespace

void ReleaseFontLibrary() {
  if (!gFreeType) return;
  FT_Done_FreeType(gFreeType);
  gFreeType = nullptr;
  ++gLibraryGeneration;
}

FontFace* FontFace::Load(InputStream stream) {
  if (!stream.IsValid()) return nullptr;
  FT_Library lib = FreeTypeLibrary();
  if (!lib) return nullptr;
  unsigned char* bytes = nullptr;
  int n = ReadAll(stream, &bytes);
  if (!bytes) return nullptr;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(lib, bytes, n, 0, &face) != 0) {
    ReleaseReadAll(bytes);
    return nullptr;
  }
  if (!(face->face_flags & FT_FACE_FLAG_SCALABLE)) {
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
  if (face_ && library_generation_ == gLibraryGeneration) FT_Done_Face(static_cast<FT_Face>(face_));
  ReleaseReadAll(bytes_);
}

Font* Font::Load(InputStream stream) {
  FontFace* face = FontFace::Load(stream);
  if (!face) return nullptr;
  return new Font(face, true);
}

Font::Font(FontFace* face, bool owns_face) : face_(face), owns_face_(owns_face) {}

Font::~Font() {
  if (owns_face_) delete face_;
}
