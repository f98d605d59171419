#include "core_texture.h"

#include <png.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "Brix/Base.h"
#include "Brix/BrixWindow.h"
#include "Brix/Image.h"
#include "Brix/InputStream.h"
#include "Brix/OpenGl.h"
#include "args.h"
#include "core.h"
#include "debug.h"

namespace {
int gTextureBudgetMb = 1024;
int gTextureBudgetSource = 0;
const OptionDeclaration gTextureBudgetOption("texture_budget_mb", &gTextureBudgetMb, &gTextureBudgetSource, 1024,
                                             "Megabytes of pictures that Texture may hold at once");

size_t gTextureBytes = 0;
size_t gFreedTextureBytes = 0;
// Whether the line about passing the budget was logged since the textures were last under it.
bool gOverBudgetLogged = false;
}  // namespace

// The candidate files as they were when the picture was read, up to and including the one it
// came from: while all are unchanged, Texture of the name takes these pixels again.
struct ScriptPicture {
  struct Seen {
    bool exists;
    FileIdentity identity;
  };
  std::vector<Seen> seen;
  std::string path;  // the file read
  std::unique_ptr<Image> image;
  size_t bytes = 0;  // of the decoded pixels
  ~ScriptPicture() {
    gTextureBytes -= bytes;
    gFreedTextureBytes += bytes;
  }
};

namespace {
// The newest picture of each script name, while some texture uses it.
std::map<std::string, std::weak_ptr<ScriptPicture>>& PicturesByName() {
  static auto* by_name = new std::map<std::string, std::weak_ptr<ScriptPicture>>();
  return *by_name;
}

// Textures that no script value holds any more, deleted at the end of the pass (or at once,
// after a full collection for the budget).
std::vector<WrappedTex*> gUnheldTextures;
bool gReleaseQueued = false;

void ReleaseUnheldTextures() {
  std::vector<WrappedTex*> unheld;
  unheld.swap(gUnheldTextures);
  for (WrappedTex* tex : unheld) delete tex;
}

void ReleaseUnheldTexturesAtEndOfPass(void*) {
  gReleaseQueued = false;
  ReleaseUnheldTextures();
}

// What GL holds for a texture of the picture: the whole mipmap chain, at the four bytes a texel
// drivers store whatever the format.
size_t GlStorageBytes(const Image& image) {
  size_t total = 0;
  for (size_t w = (size_t)image.GetInternalWidth(), h = (size_t)image.GetInternalHeight();; w = std::max<size_t>(w / 2, 1),
              h = std::max<size_t>(h / 2, 1)) {
    total += w * h * 4;
    if (w == 1 && h == 1) break;
  }
  return total;
}

size_t BudgetBytes() { return (size_t)std::max(gTextureBudgetMb, 0) << 20; }

// The pixels of name: those read before while the files looked at are unchanged (an earlier
// candidate that appeared, or changed and may load now, or a change to the picture itself reads
// anew), else the first candidate that loads. Null when none does.
std::shared_ptr<ScriptPicture> FindPicture(const std::string& name) {
  const std::string candidates[] = {"data/" + name + ".png", "data/" + name + ".jpg", name + ".png", name + ".jpg"};
  auto known = PicturesByName().find(name);
  std::shared_ptr<ScriptPicture> before = known != PicturesByName().end() ? known->second.lock() : nullptr;
  if (before) {
    bool unchanged = true;
    for (size_t i = 0; i < before->seen.size() && unchanged; ++i) {
      FileIdentity now;
      bool exists = GetRegularFileIdentity(candidates[i], &now);
      unchanged = exists == before->seen[i].exists && (!exists || now == before->seen[i].identity);
    }
    if (unchanged) return before;
  }
  std::vector<ScriptPicture::Seen> seen;
  std::string bytes;
  for (const std::string& path : candidates) {
    ScriptPicture::Seen look = {false, FileIdentity()};
    const bool read = ReadRegularFileWithIdentity(path, &bytes, &look.identity, kPictureFileLimit, &look.exists);
    seen.push_back(look);
    if (!look.exists) continue;
    if (before && seen.size() == before->seen.size() && before->seen.back().identity == look.identity) {
      // Another candidate came or went in front, but the picture is the one already read.
      before->seen.swap(seen);
      return before;
    }
    if (!read) continue;  // too large, or no memory for it (logged)
    std::unique_ptr<Image> image = Image::Load(OpenMemoryStream(bytes.data(), (int)bytes.size(), false));
    std::string().swap(bytes);
    if (!image) continue;
    std::shared_ptr<ScriptPicture> picture = std::make_shared<ScriptPicture>();
    picture->seen.swap(seen);
    picture->path = path;
    picture->bytes = (size_t)image->GetInternalWidth() * image->GetInternalHeight() * (image->GetBpp() / 8);
    picture->image = std::move(image);
    gTextureBytes += picture->bytes;
    PicturesByName()[name] = picture;
    return picture;
  }
  return nullptr;
}

// The budget: with the new bytes counted, past it a full collection, and the textures it
// leaves unheld go at once; past it still, one line. Within it, a collection step as large as
// the bytes made, so that textures scripts drop are found in proportion to those they make.
void CollectForTextures(lua_State* L, const std::string& path, size_t made) {
  if (gTextureBytes > BudgetBytes()) {
    lua_gc(L, LUA_GCCOLLECT, 0);
    ReleaseUnheldTextures();
    if (gTextureBytes > BudgetBytes()) {
      if (!gOverBudgetLogged)
        LOG("Texture %s: the textures scripts hold take %zu bytes, past their budget of %d MB (texture_budget_mb); "
            "loaded all the same",
            path.c_str(), gTextureBytes, gTextureBudgetMb);
      gOverBudgetLogged = true;
      return;
    }
  } else {
    lua_gc(L, LUA_GCSTEP, (int)std::min<size_t>(made >> 10, INT_MAX));
  }
  gOverBudgetLogged = false;
}

// Screenshot paths asked for since the last drawn frame, in the order asked.
std::vector<std::string> gPendingScreenshots;

struct PngOutput {
  std::vector<unsigned char>* bytes;
  char error[200];
};

void PngWrite(png_structp png_ptr, png_bytep data, png_size_t length) {
  PngOutput* out = static_cast<PngOutput*>(png_get_io_ptr(png_ptr));
  bool grown = true;
  try {
    out->bytes->insert(out->bytes->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    grown = false;
  }
  if (!grown) png_error(png_ptr, "out of memory");
}

void PngFlush(png_structp) {}

void PngError(png_structp png_ptr, png_const_charp message) {
  PngOutput* out = static_cast<PngOutput*>(png_get_error_ptr(png_ptr));
  snprintf(out->error, sizeof out->error, "%s", message ? message : "libpng error");
  png_longjmp(png_ptr, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// The PNG of an RGBA picture given bottom row first, into *bytes; false with *reason when
// libpng fails. libpng reports errors by jumping back to the setjmp: nothing with a destructor
// lives between it and the calls that may jump.
bool EncodePng(int w, int h, const unsigned char* pixels, std::vector<unsigned char>* bytes, std::string* reason) {
  PngOutput out;
  out.bytes = bytes;
  out.error[0] = '\0';
  png_structp png_ptr = png_create_write_struct(PNG_LIBPNG_VER_STRING, &out, &PngError, &PngWarning);
  if (!png_ptr) {
    *reason = "libpng could not start";
    return false;
  }
  png_infop info_ptr = png_create_info_struct(png_ptr);
  if (!info_ptr) {
    png_destroy_write_struct(&png_ptr, nullptr);
    *reason = "libpng could not start";
    return false;
  }
  if (setjmp(png_jmpbuf(png_ptr))) {
    png_destroy_write_struct(&png_ptr, &info_ptr);
    *reason = out.error;
    return false;
  }
  png_set_write_fn(png_ptr, &out, &PngWrite, &PngFlush);
  png_set_IHDR(png_ptr, info_ptr, w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png_ptr, info_ptr);
  // GL gives the bottom row first; the PNG starts with the top row.
  for (int i = 0; i < h; ++i)
    png_write_row(png_ptr, const_cast<unsigned char*>(pixels) + (size_t)(h - 1 - i) * w * 4);
  png_write_end(png_ptr, info_ptr);
  png_destroy_write_struct(&png_ptr, &info_ptr);
  return true;
}
}  // namespace

WrappedTex::WrappedTex(std::shared_ptr<ScriptPicture> picture, const std::string& name, bool replaceable)
    : texture(std::make_unique<Texture>(picture->image.get(), GL_LINEAR, GL_LINEAR)),
      image(picture->image.get()),
      name(name),
      picture_(std::move(picture)),
      replaceable_(replaceable) {
  bytes = GlStorageBytes(*image);
  gTextureBytes += bytes;
}

WrappedTex::~WrappedTex() {
  gTextureBytes -= bytes;
  gFreedTextureBytes += bytes;
}

WrappedTexRef::WrappedTexRef(WrappedTex* tex) : tex_(tex) {
  if (tex_) ++tex_->script_refs;
}
WrappedTexRef::WrappedTexRef(const WrappedTexRef& o) : tex_(o.tex_) {
  if (tex_) ++tex_->script_refs;
}
WrappedTexRef& WrappedTexRef::operator=(const WrappedTexRef& o) {
  if (o.tex_) ++o.tex_->script_refs;
  Drop();
  tex_ = o.tex_;
  return *this;
}
WrappedTexRef::~WrappedTexRef() { Drop(); }

void WrappedTexRef::Drop() {
  // Runs inside the garbage collector: the texture (a GL object) goes at the end of the pass.
  if (tex_ && --tex_->script_refs == 0) {
    gUnheldTextures.push_back(tex_);
    if (!gReleaseQueued) {
      gReleaseQueued = true;
      gKillList.push_back({nullptr, &ReleaseUnheldTexturesAtEndOfPass});
    }
  }
  tex_ = nullptr;
}

int WrappedTex::GetWidth() const { return image->GetWidth(); }
int WrappedTex::GetHeight() const { return image->GetHeight(); }
int WrappedTex::GetInternalWidth() const { return image->GetInternalWidth(); }
int WrappedTex::GetInternalHeight() const { return image->GetInternalHeight(); }

void WrappedTex::SetTexture() const {
  if (!WindowOpenForDrawing()) return;
  ASSERT(texture->gl_id_);
  GlSelectTexelCentredTexture(texture.get());
}

void WrappedTex::SetSmooth(bool smooth) {
  const GLenum filter = smooth ? GL_LINEAR : GL_NEAREST;
  texture->SetFilters(filter, filter);
}

void WrappedTex::Replace(int x, int y, int w, int h, const unsigned char* rgba) {
  CHECK(replaceable_ && image->GetBpp() == 32 && x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= GetWidth() &&
        y + h <= GetHeight());
  for (int row = 0; row < h; ++row)
    memcpy(image->Row(y + row) + (size_t)x * 4, rgba + (size_t)row * w * 4, (size_t)w * 4);
  // The copies of the last column and row beside the picture follow it.
  const bool edge = x + w == GetWidth() || y + h == GetHeight();
  if (edge) image->FillBorder();
  const int below = y + h == GetHeight() ? 1 : 0;
  texture->UploadRows(y, std::min(y + h + below, GetInternalHeight()));
}

void WrappedTex::DrawRegion(double rx, double ry, double rw, double rh, double x, double y, double degrees,
                            double scale_x, double scale_y, double ox, double oy) const {
  if (!WindowOpenForDrawing()) return;
  CHECK(texture->gl_id_);
  GlQuadState state;
  state.texturing = GlTexturing::kOn;
  state.texture = texture->gl_id_;
  // Texture coordinates are exact picture pixels whatever SetTexture left in the matrix.
  state.plain_texture_matrix = true;
  const Color c = GlGetColor();
  const double iw = image->GetInternalWidth(), ih = image->GetInternalHeight();
  double cs = 1, sn = 0;
  if (degrees != 0) {
    const double radians = degrees * 3.14159265358979323846 / 180.0;
    cs = std::cos(radians);
    sn = std::sin(radians);
  }
  // Edges of the columns and rows of quads, in picture pixels from the region's top-left, and
  // the picture pixel sampled at each. One quad maps the region straight; a smooth picture's
  // part of a picture is drawn as 3 x 3 quads whose outer ones hold the sample half a texel
  // inside the region, so that the filter never reaches the pixels beside it (tiles of a sheet
  // do not bleed into each other), while the inner one maps pixels exactly as one quad would.
  double us[4] = {0, rw, rw, rw}, vs[4] = {0, rh, rh, rh};
  double ss[4] = {rx, rx + rw, rx + rw, rx + rw}, ts[4] = {ry, ry + rh, ry + rh, ry + rh};
  int columns = 1, rows = 1;
  const bool part = rx != 0 || ry != 0 || rw != GetWidth() || rh != GetHeight();
  if (part && (texture->GetMagFilter() != GL_NEAREST || texture->GetMinFilter() != GL_NEAREST)) {
    const auto inset = [](double start, double size, double* edges, double* samples) {
      const double half = std::min(0.5, std::fabs(size) / 2) * (size < 0 ? -1 : 1);
      const double e[4] = {0, half, size - half, size};
      const double t[4] = {start + half, start + half, start + size - half, start + size - half};
      std::copy(e, e + 4, edges);
      std::copy(t, t + 4, samples);
    };
    inset(rx, rw, us, ss);
    inset(ry, rh, vs, ts);
    columns = rows = 3;
  }
  // A mirrored sprite (one negative scale) has its corners counter-clockwise, and back faces
  // are culled: it is given in the other order.
  static const int kForward[4] = {0, 1, 2, 3}, kMirrored[4] = {0, 3, 2, 1};
  const int* order = scale_x * scale_y < 0 ? kMirrored : kForward;
  LayerVertex* out = GlAddQuads(state, columns * rows);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column, out += 4) {
      // Corners clockwise from the top-left, relative to the origin, scaled.
      const int ci[4] = {column, column + 1, column + 1, column}, ri[4] = {row, row, row + 1, row + 1};
      for (int k = 0; k < 4; ++k) {
        const int i = order[k];
        const double u = (us[ci[i]] - ox) * scale_x, v = (vs[ri[i]] - oy) * scale_y;
        out[k] = LayerVertex{(float)(x + u * cs - v * sn), (float)(y + u * sn + v * cs), 0, (float)(ss[ci[i]] / iw),
                             (float)(ts[ri[i]] / ih), c.r, c.g, c.b, c.a};
      }
    }
  }
}

unsigned long WrappedTex::GetPixel(int x, int y) const {
  const WrappedTex* tex = this;
  CHECK(x >= 0 && x < tex->GetWidth() && y >= 0 && y < tex->GetHeight());
  const int bytes = image->GetBpp() / 8;
  const unsigned char* p = image->GetData() + ((size_t)x + (size_t)y * image->GetInternalWidth()) * bytes;
  // Little-endian packing of the pixel's bytes; smaller pixels fill only the low bytes.
  unsigned long value = 0;
  for (int i = 0; i < bytes; ++i) value |= (unsigned long)p[i] << (8 * i);
  return value;
}

WrappedTexRef LoadScriptTexture(lua_State* L, const std::string& name) {
  const size_t before = gTextureBytes;
  WrappedTexRef tex;
  std::string path;
  // Out of memory for a picture is a picture that does not load, not a script error.
  try {
    std::shared_ptr<ScriptPicture> picture = FindPicture(name);
    if (!picture) return WrappedTexRef();
    path = picture->path;
    tex = WrappedTexRef(new WrappedTex(std::move(picture), name));
  } catch (const std::bad_alloc&) {
    LOG("Texture %s not loaded: out of memory", name.c_str());
    return WrappedTexRef();
  }
  CollectForTextures(L, path, gTextureBytes - before);
  return tex;
}

static_assert(kMaxPixelTextureSide == Image::kMaxSide, "pictures from pixels are bounded as read ones are");
static_assert(kMaxPixelTextureBytes == Image::kMaxBytes, "pictures from pixels are bounded as read ones are");

size_t PixelTextureBytes(int width, int height) {
  size_t w = 4, h = 4;
  while (w < (size_t)width) w *= 2;
  while (h < (size_t)height) h *= 2;
  return w * h * 4;
}

WrappedTexRef MakePixelTexture(lua_State* L, int width, int height, const unsigned char* rgba) {
  CHECK(width >= 1 && width <= kMaxPixelTextureSide && height >= 1 && height <= kMaxPixelTextureSide);
  const size_t before = gTextureBytes;
  WrappedTexRef tex;
  try {
    std::unique_ptr<Image> image = Image::Create(width, height, 32, false);
    if (!image) return WrappedTexRef();  // logged
    for (int y = 0; y < height; ++y) memcpy(image->Row(y), rgba + (size_t)y * width * 4, (size_t)width * 4);
    image->FillBorder();
    // A picture of its own, under no name, so that nothing else ever shares what Replace changes.
    std::shared_ptr<ScriptPicture> picture = std::make_shared<ScriptPicture>();
    picture->bytes = (size_t)image->GetInternalWidth() * image->GetInternalHeight() * 4;
    picture->image = std::move(image);
    gTextureBytes += picture->bytes;
    tex = WrappedTexRef(new WrappedTex(std::move(picture), "pixels " + std::to_string(width) + "x" +
                                                               std::to_string(height), true));
  } catch (const std::bad_alloc&) {
    LOG("Texture_FromPixels %dx%d not made: out of memory", width, height);
    return WrappedTexRef();
  }
  CollectForTextures(L, tex->name, gTextureBytes - before);
  return tex;
}

size_t ScriptTextureBytes() { return gTextureBytes; }

size_t TakeFreedScriptTextureBytes() {
  size_t freed = gFreedTextureBytes;
  gFreedTextureBytes = 0;
  return freed;
}

bool ScreenshotTo(const std::string& path) {
  if (!window()->IsCreated()) {
    LOG("Screenshot %s not written: the window has closed", path.c_str());
    return false;
  }
  if (!CanReplaceFile(path)) return false;
  gPendingScreenshots.push_back(path);
  window()->SetPreSwapHook(&WritePendingScreenshots);
  return true;
}

namespace {
// One picture, encoded once, for every path waiting.
void WriteScreenshots(const std::vector<std::string>& paths, int width, int height,
                      const std::vector<unsigned char>& pixels) {
  std::vector<unsigned char> png;
  std::string reason;
  const bool encoded = EncodePng(width, height, pixels.data(), &png, &reason);
  std::vector<std::string> done;
  for (const std::string& path : paths) {
    if (std::find(done.begin(), done.end(), path) != done.end()) continue;
    done.push_back(path);
    if (!encoded || !ReplaceFileWith(path, png.data(), png.size(), &reason))
      LOG("Screenshot %s not written: %s", path.c_str(), reason.c_str());
  }
}
}  // namespace

void WritePendingScreenshots() {
  if (gPendingScreenshots.empty()) return;
  std::vector<std::string> paths;
  paths.swap(gPendingScreenshots);
  BrixWindow* w = window();
  const int width = w->GetWidth(), height = w->GetHeight();
  LOG("screeny %dx%d\n", width, height);
  // Read the back buffer before the swap: after it, its contents are undefined (and the
  // front buffer of a composited or software-rendered window reads back black).
  WriteScreenshots(paths, width, height, GlReadFrameBeingDrawn(width, height));
}

void WritePendingScreenshotsNow() {
  if (gPendingScreenshots.empty()) return;
  std::vector<std::string> paths;
  paths.swap(gPendingScreenshots);
  BrixWindow* w = window();
  if (!w->IsCreated()) {
    for (const std::string& path : paths) LOG("Screenshot %s not written: the window has closed", path.c_str());
    return;
  }
  const int width = w->GetWidth(), height = w->GetHeight();
  LOG("screeny %dx%d\n", width, height);
  // No frame is drawn for them (the scripts may already have let go of what they draw from):
  // the picture is the frame the window shows.
  const std::vector<unsigned char> pixels = GlReadFrameShown(width, height);
  WriteScreenshots(paths, width, height, pixels);
}

void SetNoTexture() {
  if (!WindowOpenForDrawing()) return;
  GlUnselectTexture();
}
