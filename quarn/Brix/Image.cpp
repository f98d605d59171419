/*
 * Images keep their pixels in a buffer whose sides are padded up to powers of two, at least 4,
 * with rows spaced by the padded width. Create checks the depth and size limits and allocates
 * without throwing. The constructors fill the picture, and FillBorder repeats the last column and
 * row into the padding. Load hands the stream to the first reader that claims it. Convert
 * resamples by nearest neighbour between depths, and BleedTransparentColors gives fully
 * transparent pixels the average colour around them.
 */
#include "Brix/Image.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "Brix/Base.h"
#include "Brix/ImageReaders.h"

namespace {
// The smallest power of two that is at least 4 and at least size: 100 gives 128, while 0 or 3 give
// 4.
int InternalSize(int size) {
  int n = 4;
  while (n < size) n *= 2;
  return n;
}
}  // namespace

namespace image_reading {
bool WithinLimits(int width, int height, int bpp) {
  if (width < 0 || height < 0 || width > Image::kMaxSide || height > Image::kMaxSide) return false;
  // The padded buffer is judged, not the picture: 600 x 600 at 32 bpp counts as 1024 x 1024 x 4
  // bytes.
  size_t bytes = (size_t)InternalSize(width) * InternalSize(height) * (bpp / 8);
  return bytes <= Image::kMaxBytes;
}
}  // namespace image_reading

using image_reading::WithinLimits;

namespace {
// Tried in this order; the first whose test passes reads the picture.
const image_reading::Reader* const kReaders[] = {&kBmpReader, &kGifReader, &kJpegReader, &kTgaReader, &kPngReader};
}  // namespace

namespace {
// The public constructors' check, made before anything is allocated.
int CheckedBpp(int bpp) {
  const int bpp_ = bpp;
  ASSERT(bpp_ > 0 && bpp_ <= 32 && bpp%8 == 0);
  return bpp;
}
}  // namespace

Image::Image(int width, int height, int bpp) : Image(width, height, CheckedBpp(bpp), true, NoThrow()) {
  ASSERT(data_ != nullptr);
}

// May leave data_ null; Create checks for that, and the public constructor asserts it.
Image::Image(int width, int height, int bpp, bool zeroed, NoThrow)
    : width_(width), height_(height), internal_width_(InternalSize(width)),
      internal_height_(InternalSize(height)), bpp_(bpp) {
  const size_t size = (size_t)internal_width_ * internal_height_ * (bpp_ / 8);
  // calloc: the zero pages of a large buffer cost nothing until the reader writes them.
  data_ = static_cast<unsigned char*>(zeroed ? calloc(size, 1) : malloc(size));
  if (!data_ || zeroed) return;
  // Only what lies outside the picture needs zeroing; the reader writes the picture.
  const int n = bpp_ / 8;
  for (int y = 0; y < height_; ++y)
    memset(Row(y) + (size_t)width_ * n, 0, (size_t)(internal_width_ - width_) * n);
  // Zeroes the whole rows below the picture; when there are no padding rows the length is zero.
  memset(Row(height_), 0, (size_t)(internal_height_ - height_) * internal_width_ * n);
}

Image::Image(const unsigned char* source, int width, int height, int bpp) : Image(width, height, bpp) {
  // Source rows are packed tightly, width x bpp/8 bytes apart, and each is copied into a padded
  // row.
  const size_t row = (size_t)width * (bpp / 8);
  for (int y = 0; y < height; ++y) memcpy(Row(y), source + row * y, row);
  FillBorder();
}

Image::~Image() { free(data_); }

std::unique_ptr<Image> Image::Create(int width, int height, int bpp, bool zero_picture) {
  // Returns null, rather than asserting, on a bad depth, a size beyond the limits or a failed
  // allocation.
  if (bpp <= 0 || bpp > 32 || bpp % 8 != 0 || !WithinLimits(width, height, bpp)) return nullptr;
  std::unique_ptr<Image> image(new (std::nothrow) Image(width, height, bpp, zero_picture, NoThrow()));
  if (!image || !image->data_) {
    LOG("A picture of %d x %d pixels not made: out of memory", width, height);
    return nullptr;
  }
  return image;
}

void Image::FillBorder() {
  const int n = bpp_ / 8;
  if (width_ <= 0 || height_ <= 0) return;
  if (width_ < internal_width_)
    for (int y = 0; y < height_; ++y) memcpy(Row(y) + (size_t)width_ * n, Row(y) + (size_t)(width_ - 1) * n, n);
  // Only one padding column and one padding row are filled; the corner pixel between them takes
  // the last pixel of the last row.
  if (height_ < internal_height_) {
    const int columns = width_ < internal_width_ ? width_ + 1 : width_;
    memcpy(Row(height_), Row(height_ - 1), (size_t)columns * n);
  }
}

std::unique_ptr<Image> Image::Load(InputStream stream) {
  if (!stream.IsValid()) return nullptr;
  for (const image_reading::Reader* reader : kReaders)
    if (reader->test(stream)) return reader->read(stream);
  return nullptr;
}

std::unique_ptr<Image> Image::LoadWithColorKey(InputStream stream, const Color& key, int tolerance) {
  std::unique_ptr<Image> loaded = Load(stream);
  if (!loaded || loaded->GetBpp() != 24) return nullptr;
  std::unique_ptr<Image> image = Convert(loaded.get(), loaded->GetWidth(), loaded->GetHeight(), 32);
  if (!image) return nullptr;
  // The key's channels run 0..1, and the distance sums the three channel differences: key (1, 0,
  // 1) and pixel (250, 5, 255) are 10 apart, so that pixel turns transparent at a tolerance of 10.
  const int kr = (int)(key.r * 255), kg = (int)(key.g * 255), kb = (int)(key.b * 255);
  for (int y = 0; y < image->GetHeight(); ++y) {
    unsigned char* p = image->Row(y);
    for (int x = 0; x < image->GetWidth(); ++x, p += 4) {
      int distance = abs(p[0] - kr) + abs(p[1] - kg) + abs(p[2] - kb);
      p[3] = distance <= tolerance ? 0 : 255;
    }
  }
  image->BleedTransparentColors();
  return image;
}

std::unique_ptr<Image> Image::Convert(const Image* source, int width, int height, int bpp) {
  std::unique_ptr<Image> image(Create(width, height, bpp));
  if (!image) return nullptr;
  const int in = source->bpp_ / 8, out = bpp / 8;
  for (int y = 0; y < height; ++y) {
    // Nearest neighbour: halving a 100-pixel width maps x = 3 to source column 6; the 64-bit
    // product keeps large sides from overflowing.
    const int sy = (int)((int64_t)y * source->height_ / height);
    unsigned char* d = image->Row(y);
    for (int x = 0; x < width; ++x, d += out) {
      const int sx = (int)((int64_t)x * source->width_ / width);
      // Source rows are internal_width_ pixels apart, not width_.
      const unsigned char* p = source->data_ + ((size_t)sy * source->internal_width_ + sx) * in;
      unsigned char r, g, b, a;
      switch (in) {
        // One byte is alpha over white and two are grey with alpha; writing two bytes averages
        // red, green and blue.
        case 1: r = g = b = 255, a = p[0]; break;
        case 2: r = g = b = p[0], a = p[1]; break;
        case 3: r = p[0], g = p[1], b = p[2], a = 255; break;
        default: r = p[0], g = p[1], b = p[2], a = p[3]; break;
      }
      switch (out) {
        case 1: d[0] = a; break;
        case 2: d[0] = (unsigned char)((r + g + b) / 3), d[1] = a; break;
        case 3: d[0] = r, d[1] = g, d[2] = b; break;
        default: d[0] = r, d[1] = g, d[2] = b, d[3] = a; break;
      }
    }
  }
  image->FillBorder();
  if (source->bpp_ == 24 && (bpp == 16 || bpp == 32)) image->BleedTransparentColors();
  return image;
}

void Image::BleedTransparentColors() {
  ASSERT(bpp_ == 16 || bpp_ == 32);
  const int n = bpp_ / 8, colours = n - 1;
  const int w = internal_width_, h = internal_height_;
  // Covers the padding as well and wraps at the edges. It works in place, so a transparent pixel
  // already given a colour feeds the pixels to its right and below it.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      unsigned char* p = data_ + ((size_t)y * w + x) * n;
      if (p[n - 1] != 0) continue;
      for (int c = 0; c < colours; ++c) {
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx)
            sum += data_[((size_t)((y + dy + h) % h) * w + (x + dx + w) % w) * n + c];
        p[c] = (unsigned char)(sum / 9);
      }
    }
  }
}
