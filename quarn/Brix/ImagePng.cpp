// The PNG reader, over the PNG library.
#include "Brix/ImageReaders.h"

#include <csetjmp>
#include <cstring>
#include <vector>

#include <png.h>

#include "Brix/Base.h"

namespace {
using namespace image_reading;

// The eight signature bytes are peeked, so the stream stays at the start for ReadPng.
bool IsPng(InputStream& s) {
  unsigned char signature[8];
  if (s->PeekData(0, 1, 8, signature) != 8) return false;
  return png_sig_cmp(signature, 0, 8) == 0;
}

// A short read raises a library error, which PngError turns into a jump back to ReadPng's setjmp.
void PngRead(png_structp png_ptr, png_bytep out, png_size_t length) {
  InputStream* s = static_cast<InputStream*>(png_get_io_ptr(png_ptr));
  if ((*s)->ReadData(1, (int)length, out) != (int)length) png_error(png_ptr, "unexpected EOF");
}

void PngSilent(png_structp, png_const_charp) {}
void PngError(png_structp png_ptr, png_const_charp) { png_longjmp(png_ptr, 1); }

std::unique_ptr<Image> ReadPng(InputStream& s) {
  png_structp png_ptr = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &PngError, &PngSilent);
  ASSERT(png_ptr);
  png_infop info_ptr = png_create_info_struct(png_ptr);
  ASSERT(info_ptr);
  // A plain pointer: the decoder leaves by longjmp, which runs no destructor.
  Image* volatile image = nullptr;
  std::vector<png_bytep> rows;
  // Every failure after this lands here, destroying the library structures and any picture already
  // made.
  if (setjmp(png_jmpbuf(png_ptr))) {
    png_destroy_read_struct(&png_ptr, &info_ptr, nullptr);
    delete image;
    return nullptr;
  }
  // The stream is passed by address and read back in PngRead.
  png_set_read_fn(png_ptr, &s, &PngRead);
  png_read_info(png_ptr, info_ptr);
  const int color_type = png_get_color_type(png_ptr, info_ptr);
  const int bit_depth = png_get_bit_depth(png_ptr, info_ptr);
  // The transforms below bring every colour type to 8-bit RGB or RGBA: palettes and low-depth grey
  // expand, grey becomes RGB, 16-bit channels are cut to 8.
  if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png_ptr);
  if (color_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png_ptr);
  // Transparency given as a chunk becomes an alpha channel, so palette and grey pictures keep it.
  const bool has_trns = png_get_valid(png_ptr, info_ptr, PNG_INFO_tRNS) != 0;
  if (has_trns) png_set_tRNS_to_alpha(png_ptr);
  if (bit_depth == 16) png_set_strip_16(png_ptr);
  if (bit_depth < 8) png_set_packing(png_ptr);
  if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png_ptr);
  // Without alpha or tRNS a 255 filler byte follows each pixel, so every row is 4 bytes per pixel.
  if (!(color_type & PNG_COLOR_MASK_ALPHA) && !has_trns) png_set_filler(png_ptr, 255, PNG_FILLER_AFTER);
  // The library then delivers interlaced pictures whole through png_read_image.
  png_set_interlace_handling(png_ptr);
  png_read_update_info(png_ptr, info_ptr);
  if (png_get_bit_depth(png_ptr, info_ptr) != 8)
    AssertFailed(__LINE__, VEX_SOURCE_FILE, "info_ptr->bit_depth == 8");
  const int out_type = png_get_color_type(png_ptr, info_ptr);
  if (out_type != PNG_COLOR_TYPE_RGBA && out_type != PNG_COLOR_TYPE_RGB)
    AssertFailed(__LINE__, VEX_SOURCE_FILE,
                 "info_ptr->color_type == PNG_COLOR_TYPE_RGBA || info_ptr->color_type == PNG_COLOR_TYPE_RGB");
  const int width = (int)png_get_image_width(png_ptr, info_ptr);
  const int height = (int)png_get_image_height(png_ptr, info_ptr);
  // Rows must be exactly width * 4 bytes to match the 32-bit Image rows.
  if (png_get_rowbytes(png_ptr, info_ptr) != (size_t)width * 4) png_longjmp(png_ptr, 1);
  // A picture beyond the limits gives null, which fails the read through the jump.
  image = Image::Create(width, height, 32, false).release();
  if (!image) png_longjmp(png_ptr, 1);
  rows.resize(height);
  // The library writes rows straight into the image buffer.
  for (int y = 0; y < height; ++y) rows[y] = image->Row(y);
  png_read_image(png_ptr, rows.data());
  png_read_end(png_ptr, nullptr);
  png_destroy_read_struct(&png_ptr, &info_ptr, nullptr);
  image->FillBorder();
  return std::unique_ptr<Image>(image);
}
}  // namespace

const image_reading::Reader kPngReader = {&IsPng, &ReadPng};
