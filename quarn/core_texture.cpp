#include "core_texture.h"

#include <epoxy/gl.h>
#include <png.h>

#include <cstdio>
#include <vector>

#include "Brix/Base.h"
#include "Brix/BrixWindow.h"
#include "Brix/Image.h"
#include "Brix/InputStream.h"
#include "Brix/OpenGl.h"
#include "debug.h"

namespace {
// Screenshot files opened by ScreenshotTo, written at the next pre-swap point.
std::vector<FILE*> gPendingScreenshots;

void WritePng(FILE* file, int w, int h, const std::vector<unsigned char>& pixels) {
  png_structp png_ptr = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  CHECK(png_ptr);
  png_infop info_ptr = png_create_info_struct(png_ptr);
  CHECK(info_ptr);
  // libpng reports its errors by jumping back here; the road ends in a fatal check.
  CHECK(!setjmp(png_jmpbuf(png_ptr)));
  png_init_io(png_ptr, file);
  png_set_IHDR(png_ptr, info_ptr, w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png_ptr, info_ptr);
  // GL gives the bottom row first; the PNG starts with the top row.
  for (int i = 0; i < h; ++i)
    png_write_row(png_ptr, const_cast<unsigned char*>(pixels.data()) + (size_t)(h - 1 - i) * w * 4);
  png_write_end(png_ptr, info_ptr);
  png_destroy_write_struct(&png_ptr, &info_ptr);
}
}  // namespace

int WrappedTex::GetWidth() const { return image->GetWidth(); }
int WrappedTex::GetHeight() const { return image->GetHeight(); }
int WrappedTex::GetInternalWidth() const { return image->GetInternalWidth(); }
int WrappedTex::GetInternalHeight() const { return image->GetInternalHeight(); }

void WrappedTex::SetTexture() const {
  ASSERT(texture->gl_id_);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture->gl_id_);
  // Half a texel, so that texel centres fall on pixel centres.
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glTranslatef(-0.5f / image->GetInternalWidth(), -0.5f / image->GetInternalHeight(), 0);
  glMatrixMode(GL_MODELVIEW);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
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

WrappedTex* LoadScriptTexture(const std::string& name) {
  const std::string candidates[] = {"data/" + name + ".png", "data/" + name + ".jpg", name + ".png", name + ".jpg"};
  for (const std::string& path : candidates) {
    Image* image = Image::Load(OpenFileStream(path));
    if (!image) continue;
    // Scripts hold plain pointers and nothing ever deletes these; the list keeps them
    // reachable for the life of the process.
    static std::vector<WrappedTex*>* all = new std::vector<WrappedTex*>();
    all->push_back(new WrappedTex(image, new Texture(image, GL_LINEAR, GL_LINEAR), name));
    return all->back();
  }
  return nullptr;
}

bool ScreenshotTo(const std::string& path) {
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return false;
  gPendingScreenshots.push_back(file);
  window()->SetPreSwapHook(&WritePendingScreenshots);
  return true;
}

void WritePendingScreenshots() {
  if (gPendingScreenshots.empty()) return;
  BrixWindow* w = window();
  const int width = w->GetWidth(), height = w->GetHeight();
  LOG("screeny %dx%d\n", width, height);
  std::vector<unsigned char> pixels((size_t)width * height * 4);
  // Read the back buffer before the swap: after it, its contents are undefined (and the
  // front buffer of a composited or software-rendered window reads back black).
  // The script's pixel-store settings must not make the read leave the buffer.
  const GLenum kPack[] = {GL_PACK_ALIGNMENT, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS};
  const GLint kPlain[] = {4, 0, 0, 0};
  GLint saved[4], read_buffer = GL_BACK;
  for (int i = 0; i < 4; ++i) {
    glGetIntegerv(kPack[i], &saved[i]);
    glPixelStorei(kPack[i], kPlain[i]);
  }
  glGetIntegerv(GL_READ_BUFFER, &read_buffer);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
  glReadBuffer((GLenum)read_buffer);
  for (int i = 0; i < 4; ++i) glPixelStorei(kPack[i], saved[i]);
  for (FILE* file : gPendingScreenshots) {
    WritePng(file, width, height, pixels);
    fclose(file);
  }
  gPendingScreenshots.clear();
}

void SetNoTexture() {
  glDisable(GL_TEXTURE_2D);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
}
