// Pictures for scripts: a texture of its own for every Texture call, over decoded pixels shared
// while the file is unchanged, freed when no script holds it, with the garbage collector driven
// by texture memory; and screenshots of the frame the player sees.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "os.h"

struct lua_State;
class Image;
class Texture;

// The decoded pixels of one version of a picture file, shared by every texture made from it.
struct ScriptPicture;

// A texture made for scripts from a picture file: its own GL texture (so GL parameters a script
// sets on one never show on another) over the shared picture. Script values hold it through
// WrappedTexRef; when the last one goes, the texture is released at the end of the frame pass
// (never inside the garbage collector).
class WrappedTex {
 public:
  // Replaceable only over a picture nothing else shares.
  WrappedTex(std::shared_ptr<ScriptPicture> picture, const std::string& name, bool replaceable = false);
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
  // Smooth (linear) or sharp (nearest) sampling, magnified and minified alike; the texture
  // matrix is left as it is. A smooth picture's regions are sampled only inside themselves.
  void SetSmooth(bool smooth);
  // Whether Replace may change its pixels (a picture made from pixels, which nothing shares).
  bool Replaceable() const { return replaceable_; }
  // Replaces the w x h rectangle at (x, y), which lies inside the picture, with RGBA bytes
  // given top row first, in the same GL texture.
  void Replace(int x, int y, int w, int h, const unsigned char* rgba);

  std::unique_ptr<Texture> texture;
  Image* const image;  // the shared picture's
  std::string name;

  // Bytes of GL storage counted against the texture budget (the picture counts its own).
  size_t bytes = 0;
  // Script values holding it.
  int script_refs = 0;

 private:
  std::shared_ptr<ScriptPicture> picture_;
  bool replaceable_ = false;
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

// A new texture of the first of data/NAME.png, data/NAME.jpg, NAME.png, NAME.jpg that loads, or
// null. While the files looked at are unchanged (inode, size, time) their decoded pixels are
// taken again rather than read and decoded anew. The texture memory made drives the garbage
// collector of L: a step in proportion to it, and a full cycle (with the textures it frees
// released at once) when the textures would pass the budget (the option texture_budget_mb);
// past it even so, the picture still loads and one line is logged.
WrappedTexRef LoadScriptTexture(lua_State* L, const std::string& name);
// The largest side of a picture made from pixels.
const int kMaxPixelTextureSide = 16384;
// The bytes the picture of such a texture takes (its buffer's sides are powers of two); one past
// kMaxPixelTextureBytes cannot be made.
size_t PixelTextureBytes(int width, int height);
const size_t kMaxPixelTextureBytes = (size_t)256 << 20;
// A new texture of width x height pixels (each side 1 to kMaxPixelTextureSide) from RGBA bytes
// given top row first, drawn like a loaded one and counted against the same budget; null (one
// line logged) when the memory cannot be had.
WrappedTexRef MakePixelTexture(lua_State* L, int width, int height, const unsigned char* rgba);
// Bytes of the textures made from files that are alive now, GL storage and decoded pixels both
// (what the budget bounds).
size_t ScriptTextureBytes();
// Bytes of script textures freed since the last call (for giving memory back after a spike).
size_t TakeFreedScriptTextureBytes();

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
