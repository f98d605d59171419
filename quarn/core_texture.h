// Pictures for scripts: textures found by name, kept once per unchanged file and freed when no
// script holds them, under a memory budget; and screenshots of the frame the player sees.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "os.h"

class Image;
class Texture;

// A texture made for scripts from a picture file. Script values hold it through
// WrappedTexRef; when the last one goes, the texture is released at the end of the frame pass
// (never inside the garbage collector), unless a script asked for it again meanwhile.
class WrappedTex {
 public:
  WrappedTex(Image* image, Texture* texture, const std::string& name);
  ~WrappedTex();
  WrappedTex(const WrappedTex&) = delete;
  WrappedTex& operator=(const WrappedTex&) = delete;
  int GetWidth() const;
  int GetHeight() const;
  int GetInternalWidth() const;
  int GetInternalHeight() const;
  void SetTexture() const;
  unsigned long GetPixel(int x, int y) const;
  // Sprites: the picture, or the region (rx, ry, rw, rh) of it in picture pixels, drawn with
  // its origin (ox, oy) (picture pixels from the region's top-left) at (x, y), scaled, then
  // turned clockwise by `degrees` about that point, in the current colour. Batched by the
  // drawing layer; texturing is off afterwards.
  void DrawRegion(double rx, double ry, double rw, double rh, double x, double y, double degrees, double scale_x,
                  double scale_y, double ox, double oy) const;
  std::string ToString() const { return "<texture \"" + name + ">"; }

  Texture* texture;
  Image* image;
  std::string name;

  // The candidate files as they were when this texture was loaded, up to and including the one
  // it came from: while all are unchanged, Texture of the same name answers with this one.
  struct Seen {
    bool exists;
    FileIdentity identity;
  };
  std::vector<Seen> seen;
  // Bytes of the picture counted against the texture budget.
  size_t bytes = 0;
  // Script values holding it, and whether a release check waits for the end of the pass.
  int script_refs = 0;
  bool release_queued = false;
};

// The holder script values keep: shared, counted on the texture itself.
class WrappedTexRef {
 public:
  WrappedTexRef() : tex_(nullptr) {}
  explicit WrappedTexRef(WrappedTex* tex);
  WrappedTexRef(const WrappedTexRef& o);
  WrappedTexRef& operator=(const WrappedTexRef& o);
  ~WrappedTexRef();
  WrappedTex* get() const { return tex_; }
  WrappedTex* operator->() const { return tex_; }
  WrappedTex& operator*() const { return *tex_; }

 private:
  void Drop();
  WrappedTex* tex_;
};

inline WrappedTex* get_pointer(const WrappedTexRef& p) { return p.get(); }

// The first of data/NAME.png, data/NAME.jpg, NAME.png, NAME.jpg that loads, or null. While the
// files looked at are unchanged (inode, size, time), the texture made before is answered again.
// Null too, with a log line, when the picture would take the textures made from files past the
// budget (the option texture_budget_mb).
WrappedTexRef LoadScriptTexture(const std::string& name);
// Bytes of all textures made from files that are alive now (what the budget bounds).
size_t ScriptTextureBytes();

// Checks at once that the file can be made (false when not, e.g. a missing or read-only
// directory) without creating or truncating anything; the PNG is written from the back buffer
// of the next drawn frame, just before it is shown, to a temporary renamed over path when
// complete.
bool ScreenshotTo(const std::string& path);
// Writes the screenshots waiting for a frame (the window's pre-swap hook). The picture is
// encoded once, whatever the number of paths.
void WritePendingScreenshots();
// For the exit: writes the screenshots still waiting from the frame the window shows, without
// drawing another (with no window, each is logged as not written).
void WritePendingScreenshotsNow();
void SetNoTexture();
