// Pictures for scripts: textures found by name (never deleted), and screenshots of the
// frame the player sees.
#pragma once

#include <string>

class Image;
class Texture;

// A texture made for a script. The script holds a plain pointer: nothing deletes it, its
// texture or its image before the process ends.
class WrappedTex {
 public:
  WrappedTex(Image* image, Texture* texture, const std::string& name)
      : texture(texture), image(image), name(name) {}
  int GetWidth() const;
  int GetHeight() const;
  int GetInternalWidth() const;
  int GetInternalHeight() const;
  void SetTexture() const;
  unsigned long GetPixel(int x, int y) const;
  std::string ToString() const { return "<texture \"" + name + ">"; }

  Texture* texture;
  Image* image;
  std::string name;
};

// The first of data/NAME.png, data/NAME.jpg, NAME.png, NAME.jpg that loads, or null.
WrappedTex* LoadScriptTexture(const std::string& name);
// Opens the file at once (false when it cannot be created); the PNG is written from the
// back buffer at the end of the next drawn frame, just before it is shown.
bool ScreenshotTo(const std::string& path);
// Writes the screenshots waiting for a frame (the window's pre-swap hook).
void WritePendingScreenshots();
void SetNoTexture();
