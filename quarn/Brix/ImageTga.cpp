// The TGA reader: uncompressed and run-length pictures.
#include "Brix/ImageReaders.h"

#include <cstdint>
#include <cstring>

#include "Brix/Base.h"

namespace {
using namespace image_reading;

bool IsTga(InputStream& s) {
  unsigned char head[3];
  if (s->PeekData(0, 1, 3, head) != 3) return false;
  return head[1] == 0 && (head[2] == 2 || head[2] == 10);
}

// A 5-bit channel to 8 bits, so that 31 is 255.
unsigned char Expand5(unsigned v) {
  v &= 31;
  return (unsigned char)(v << 3 | v >> 2);
}

// 16-bit TGA pixels are little-endian A1R5G5B5, stored at the start of each row; they become
// RGB, or RGBA when `alpha`, in place (from the right, where the wider pixels do not yet
// overlap the ones still to be read).
void ExpandTga16(Image* image, bool alpha) {
  const int out = alpha ? 4 : 3;
  for (int y = 0; y < image->GetHeight(); ++y) {
    unsigned char* row = image->Row(y);
    for (int x = image->GetWidth() - 1; x >= 0; --x) {
      const unsigned v = row[2 * x] | (unsigned)row[2 * x + 1] << 8;
      unsigned char* p = row + x * out;
      p[0] = Expand5(v >> 10);
      p[1] = Expand5(v >> 5);
      p[2] = Expand5(v);
      if (alpha) p[3] = (v & 0x8000) ? 255 : 0;
    }
  }
}

std::unique_ptr<Image> ReadTga(InputStream& s) {
  unsigned id_length, type, width, height, depth, descriptor;
  if (!ReadU8(s, &id_length) || !Skip(s, 1) || !ReadU8(s, &type) || !Skip(s, 9) || !ReadU16(s, &width) ||
      !ReadU16(s, &height) || !ReadU8(s, &depth) || !ReadU8(s, &descriptor) || !Skip(s, (int)id_length))
    return nullptr;
  if (depth != 8 && depth != 16 && depth != 24 && depth != 32) return nullptr;
  // A 16-bit pixel's top bit is alpha only when the descriptor counts one attribute bit;
  // otherwise it is unused and the picture opaque.
  const bool alpha16 = depth == 16 && (descriptor & 15) == 1;
  const int out_bpp = depth != 16 ? (int)depth : alpha16 ? 32 : 24;
  if (!WithinLimits((int)width, (int)height, out_bpp)) return nullptr;
  const int bytes = (int)depth / 8;
  const size_t count = (size_t)width * height;
  const int length = s->GetLength();
  if (type == 2 && length >= 0 && count * bytes > (size_t)(length - s->GetPosition())) return nullptr;
  std::unique_ptr<Image> image = Image::Create((int)width, (int)height, out_bpp, false);
  if (!image) return nullptr;
  // Rows in file order are taken as top to bottom; pixels go straight into the picture (at
  // their size in the file: 16-bit pixels are widened afterwards).
  size_t filled = 0;
  auto target = [&](size_t i) { return image->Row((int)(i / width)) + (i % width) * bytes; };
  bool ok = true;
  if (type == 2) {
    for (unsigned y = 0; y < height && ok; ++y) ok = ReadBytes(s, image->Row((int)y), (int)(width * bytes));
  } else {
    unsigned char pixel[4];
    while (ok && filled < count) {
      unsigned header;
      if (!ReadU8(s, &header)) {
        ok = false;
        break;
      }
      const size_t run = (header & 127) + 1;
      // A packet that would overfill the picture is cut at its end.
      if (header & 128) {
        ok = ReadBytes(s, pixel, bytes);
        for (size_t i = 0; ok && i < run && filled < count; ++i) memcpy(target(filled++), pixel, bytes);
      } else {
        for (size_t i = 0; ok && i < run; ++i) {
          ok = ReadBytes(s, pixel, bytes);
          if (ok && filled < count) memcpy(target(filled++), pixel, bytes);
        }
      }
    }
  }
  if (!ok) return nullptr;
  if (depth == 16) ExpandTga16(image.get(), alpha16);
  // Blue, green, red to red, green, blue.
  if (bytes >= 3) {
    for (unsigned y = 0; y < height; ++y) {
      unsigned char* p = image->Row((int)y);
      for (unsigned x = 0; x < width; ++x, p += bytes) std::swap(p[0], p[2]);
    }
  }
  image->FillBorder();
  return image;
}
}  // namespace

const image_reading::Reader kTgaReader = {&IsTga, &ReadTga};
