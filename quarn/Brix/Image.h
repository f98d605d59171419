// Colours and images: pictures in memory, ready to become textures, and the readers of the
// five picture formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Brix/InputStream.h"

struct Color {
  float r = 0, g = 0, b = 0, a = 1;
  Color() {}
  Color(float red, float green, float blue, float alpha = 1) : r(red), g(green), b(blue), a(alpha) {}
  bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// A picture of 8 (alpha), 16 (luminance, alpha), 24 (RGB) or 32 (RGBA) bits per pixel in a
// buffer whose sides are powers of two (at least 4). The picture sits in the top-left corner;
// the column right of it and the row below it repeat its last column and row, so that linear
// filtering does not blend black into its right and bottom edges; the rest is zero.
class Image {
 public:
  Image(int width, int height, int bpp);
  Image(const unsigned char* source, int width, int height, int bpp);
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  int GetInternalWidth() const { return internal_width_; }
  int GetInternalHeight() const { return internal_height_; }
  int GetBpp() const { return bpp_; }
  unsigned char* GetData() { return data_; }
  const unsigned char* GetData() const { return data_; }

  // Reads a BMP, GIF, JPEG, TGA or PNG picture, chosen by its first bytes; null when the
  // stream cannot be read as any of them.
  static std::unique_ptr<Image> Load(InputStream stream);
  // Load, then every pixel within `tolerance` (sum of channel distances) of the key colour
  // becomes transparent; a 32-bit image, or null (also for pictures that are not 24-bit).
  static std::unique_ptr<Image> LoadWithColorKey(InputStream stream, const Color& key, int tolerance);
  // A resampled and reformatted copy.
  static std::unique_ptr<Image> Convert(const Image* source, int width, int height, int bpp);
  // Gives every fully transparent pixel the mean colour of its 3 x 3 neighbourhood (16- and
  // 32-bit images only).
  void BleedTransparentColors();

  // The largest pictures the readers accept. No GL the host runs on textures a side beyond
  // 16384, and a picture buffer beyond 256 MiB is refused before it is allocated, so that a
  // header claiming a giant picture is a bad file rather than an abort or an out-of-memory kill.
  static const int kMaxSide = 16384;
  static const size_t kMaxBytes = (size_t)256 << 20;
  // An image for a reader: null when the size is beyond the limits above or the memory
  // cannot be had. With `zero_picture` false the picture area is left for the caller, who
  // must write every pixel of it (the area outside it is zero either way).
  static std::unique_ptr<Image> Create(int width, int height, int bpp, bool zero_picture = true);

  // The start of row y of the buffer.
  unsigned char* Row(int y) { return data_ + (size_t)y * internal_width_ * (bpp_ / 8); }
  // Writes the one-pixel border right of and below the picture.
  void FillBorder();

 private:
  struct NoThrow {};
  Image(int width, int height, int bpp, bool zeroed, NoThrow);

  unsigned char* data_ = nullptr;
  int width_ = 0, height_ = 0;
  int internal_width_ = 0, internal_height_ = 0;
  int bpp_ = 0;
};

// The fixed start of a BMP file: the 14-byte file header and the info header after it (12 bytes
// in the old core form, 40 or more otherwise).
struct BmpHeader {
  uint32_t data_offset = 0;  // where the pixel rows start, from the start of the file
  uint32_t header_size = 0;  // of the info header
  uint32_t compression = 0;  // 0 none, 1 run-length 8-bit, 2 run-length 4-bit, 3 bit fields
  unsigned bit_count = 0;    // bits per pixel in the file
  int width = 0, height = 0;
  int bpp = 0;               // of the picture it becomes: 32 for 32-bit files, 24 otherwise
  size_t length = 0;         // bytes parsed: 26 (core form) or 54
};
// Parses the headers from the first `length` bytes of a BMP file; false when they are cut short
// or describe a picture the reader refuses (a depth, compression or size it does not take).
bool ParseBmpHeader(const unsigned char* bytes, size_t length, BmpHeader* header);
