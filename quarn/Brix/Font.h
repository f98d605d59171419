// TrueType fonts rasterised with FreeType.
#pragma once

#include "Brix/InputStream.h"

// One loaded font file: its bytes (FreeType reads from them for the life of the face) and the face.
class FontFace {
 public:
  // Null when the stream cannot be read or the font is not scalable.
  static FontFace* Load(InputStream stream);
  ~FontFace();
  void* ft_face() const { return face_; }

 private:
  FontFace() {}
  unsigned char* bytes_ = nullptr;
  void* face_ = nullptr;  // FT_Face
  int library_generation_ = 0;  // the FreeType start-up that made the face
};

class Font {
 public:
  static Font* Load(InputStream stream);
  explicit Font(FontFace* face, bool owns_face = false);
  virtual ~Font();
  FontFace* face() const { return face_; }

 private:
  FontFace* face_;
  bool owns_face_;
};

// Shuts FreeType down if fonts started it (at System destruction). That frees every face
// left; fonts deleted afterwards free only their bytes. Fonts should go first.
void ReleaseFontLibrary();
