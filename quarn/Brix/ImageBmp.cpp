// The BMP reader: uncompressed, bit-field and run-length pictures of 1 to 32 bits per pixel.
#include "Brix/ImageReaders.h"

#include <cstdint>
#include <cstring>

#include "Brix/Base.h"

namespace {
using namespace image_reading;

bool IsBmp(InputStream& s) { return PeekMatches(s, "BM", 2); }

struct Channel {
  uint32_t mask = 0;
  uint32_t low_bit = 1;
  explicit Channel(uint32_t m = 0) : mask(m) {
    if (m) low_bit = m & (~m + 1);
  }
  // Shifted down, not rescaled: a 5-bit channel keeps its value 0-31.
  unsigned char Of(uint32_t pixel) const { return (unsigned char)((pixel & mask) / low_bit); }
};

uint32_t LittleEndian(const unsigned char* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// The colour channels of a file of more than 8 bits per pixel: the usual layout, or the four
// masks that follow the info header.
struct BmpChannels {
  Channel red, green, blue, alpha;
  bool Plain24() const { return red.mask == 0xFF0000 && green.mask == 0xFF00 && blue.mask == 0xFF; }
};

bool ReadBmpChannels(InputStream& s, const BmpHeader& h, BmpChannels* c) {
  const bool defaults = (h.compression == 0 && h.header_size + 14 == h.data_offset) || h.bit_count == 24;
  if (!defaults) {
    uint32_t m[4];
    for (uint32_t& v : m)
      if (!ReadU32(s, &v)) return false;
    c->red = Channel(m[0]), c->green = Channel(m[1]), c->blue = Channel(m[2]), c->alpha = Channel(m[3]);
  } else if (h.bit_count == 15 || h.bit_count == 16) {
    c->red = Channel(0x7C00), c->green = Channel(0x03E0), c->blue = Channel(0x001F);
  } else {
    c->red = Channel(0xFF0000), c->green = Channel(0xFF00), c->blue = Channel(0xFF);
    if (h.bit_count == 32) c->alpha = Channel(0xFF000000u);
  }
  return true;
}

typedef unsigned char BmpPalette[256][3];

// The palette of a file of at most 8 bits per pixel, right after the info header: blue, green,
// red entries of 3 bytes (core form) or 4.
bool ReadBmpPalette(InputStream& s, int start, const BmpHeader& h, BmpPalette palette) {
  const int entry = h.header_size == 12 ? 3 : 4;
  if (!SeekTo(s, start + 14 + (int)h.header_size)) return false;
  for (int i = 0; i < (1 << h.bit_count); ++i) {
    unsigned char e[4];
    if (!ReadBytes(s, e, entry)) return false;
    palette[i][0] = e[2], palette[i][1] = e[1], palette[i][2] = e[0];
  }
  return true;
}

void PutIndex(Image* image, const BmpPalette palette, int x, int y, unsigned index) {
  unsigned char* p = image->Row(y) + (size_t)x * (image->GetBpp() / 8);
  p[0] = palette[index][0], p[1] = palette[index][1], p[2] = palette[index][2];
}

// One row of an uncompressed file, as read, into row y of the picture.
void ConvertBmpRow(const unsigned char* row, const BmpHeader& h, const BmpChannels& c, const BmpPalette palette,
                   int y, Image* image) {
  unsigned char* out = image->Row(y);
  const int width = h.width, bits = (int)h.bit_count;
  if (bits == 32 && c.Plain24() && c.alpha.mask == 0xFF000000u) {
    for (int x = 0; x < width; ++x, out += 4) {
      const unsigned char* in = row + (size_t)x * 4;
      out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = in[3];
    }
    return;
  }
  if (bits <= 8) {
    for (int x = 0; x < width; ++x) {
      const size_t bit = (size_t)x * bits;
      PutIndex(image, palette, x, y, (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1));
    }
    return;
  }
  const int in_bytes = bits == 15 ? 2 : bits / 8, out_bytes = h.bpp / 8;
  for (int x = 0; x < width; ++x, out += out_bytes) {
    uint32_t pixel = 0;
    for (int b = 0; b < in_bytes; ++b) pixel |= (uint32_t)row[(size_t)x * in_bytes + b] << (8 * b);
    out[0] = c.red.Of(pixel), out[1] = c.green.Of(pixel), out[2] = c.blue.Of(pixel);
    if (h.bpp == 32) out[3] = c.alpha.Of(pixel);
  }
}

// Uncompressed or bit-field rows, from the bottom row up, each padded to 4 bytes.
bool ReadBmpRows(InputStream& s, const BmpHeader& h, const BmpChannels& c, const BmpPalette palette, Image* image) {
  const size_t row_bytes = (((size_t)h.width * h.bit_count + 31) / 32) * 4;
  std::vector<unsigned char> row(row_bytes);
  const bool plain24 = h.bit_count == 24 && c.Plain24();
  for (int y = h.height - 1; y >= 0; --y) {
    if (plain24) {
      // The common case: the row is read straight into the picture and its blue, green,
      // red bytes are turned around in place.
      unsigned char* out = image->Row(y);
      if (!ReadBytes(s, out, h.width * 3) || !Skip(s, (int)(row_bytes - (size_t)h.width * 3))) return false;
      for (int x = 0; x < h.width; ++x, out += 3) std::swap(out[0], out[2]);
      continue;
    }
    if (!ReadBytes(s, row.data(), (int)row_bytes)) return false;
    ConvertBmpRow(row.data(), h, c, palette, y, image);
  }
  return true;
}

// Run-length coding of palette indices (8 or 4 bits), from the bottom row up.
bool ReadBmpRunLength(InputStream& s, const BmpHeader& h, const BmpPalette palette, Image* image) {
  const bool four = h.compression == 2;
  int x = 0, y = h.height - 1;
  for (;;) {
    unsigned count, value;
    if (!ReadU8(s, &count) || !ReadU8(s, &value)) return false;
    if (count > 0) {
      // A run of one value (two alternating ones in 4-bit files).
      if (y < 0 || x + (int)count > h.width) return false;
      for (unsigned i = 0; i < count; ++i) PutIndex(image, palette, x++, y, four ? (i % 2 ? value & 15 : value >> 4) : value);
    } else if (value == 0) {  // end of row
      x = 0;
      --y;
    } else if (value == 1) {  // end of picture
      return true;
    } else if (value == 2) {  // move right and up
      unsigned dx, dy;
      if (!ReadU8(s, &dx) || !ReadU8(s, &dy)) return false;
      x += (int)dx;
      y -= (int)dy;
      if (x > h.width || y < 0) return false;
    } else {  // `value` indices as they stand, padded to 2 bytes
      if (y < 0 || x + (int)value > h.width) return false;
      const int bytes = four ? ((int)value + 1) / 2 : (int)value;
      unsigned char run[256];
      if (!ReadBytes(s, run, bytes) || (bytes % 2 && !Skip(s, 1))) return false;
      for (unsigned i = 0; i < value; ++i)
        PutIndex(image, palette, x++, y, four ? (i % 2 ? run[i / 2] & 15 : run[i / 2] >> 4) : run[i]);
    }
  }
}

std::unique_ptr<Image> ReadBmp(InputStream& s) {
  const int start = s->GetPosition();
  unsigned char head[54];
  const int got = s->PeekData(0, 1, (int)sizeof(head), head);
  BmpHeader h;
  if (got < 0 || !ParseBmpHeader(head, (size_t)got, &h) || !Skip(s, (int)h.length)) return nullptr;
  BmpChannels channels;
  if (h.bit_count > 8 && !ReadBmpChannels(s, h, &channels)) return nullptr;
  BmpPalette palette = {};
  if (h.bit_count <= 8 && !ReadBmpPalette(s, start, h, palette)) return nullptr;
  if (!SeekTo(s, start + (int)h.data_offset)) return nullptr;
  const bool run_length = h.compression == 1 || h.compression == 2;
  // Uncompressed rows that the file cannot hold fail before the picture is allocated.
  const int length = s->GetLength();
  if (!run_length && length >= 0 &&
      (((uint64_t)h.width * h.bit_count + 31) / 32) * 4 * h.height > (uint64_t)(length - s->GetPosition()))
    return nullptr;
  // Uncompressed rows set every pixel; run-length pictures may skip some, which stay zero.
  std::unique_ptr<Image> image = Image::Create(h.width, h.height, h.bpp, run_length);
  if (!image) return nullptr;
  const bool ok = run_length ? ReadBmpRunLength(s, h, palette, image.get())
                             : ReadBmpRows(s, h, channels, palette, image.get());
  if (!ok) return nullptr;
  image->FillBorder();
  return image;
}
}  // namespace

const image_reading::Reader kBmpReader = {&IsBmp, &ReadBmp};

bool ParseBmpHeader(const unsigned char* b, size_t length, BmpHeader* out) {
  BmpHeader h;
  if (length < 18) return false;
  h.data_offset = LittleEndian(b + 10, 4);
  h.header_size = LittleEndian(b + 14, 4);
  if (h.header_size > (1u << 16) || h.data_offset > (1u << 30)) return false;
  if (h.header_size == 12) {
    // The core form: 16-bit sides, planes, bits per pixel.
    if (length < 26) return false;
    h.width = (int)LittleEndian(b + 18, 2);
    h.height = (int)LittleEndian(b + 20, 2);
    h.bit_count = LittleEndian(b + 24, 2);
    h.length = 26;
  } else {
    // 32-bit sides, planes, bits per pixel, compression, then 20 bytes this reader does not use.
    if (length < 54) return false;
    const uint32_t w = LittleEndian(b + 18, 4), height = LittleEndian(b + 22, 4);
    h.bit_count = LittleEndian(b + 28, 2);
    h.compression = LittleEndian(b + 30, 4);
    // Top-down pictures (a negative height) are not read.
    if (w > 65536 || (int32_t)height < 0 || height > 65536) return false;
    h.width = (int)w;
    h.height = (int)height;
    h.length = 54;
  }
  const unsigned bits = h.bit_count;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32) return false;
  if (h.compression > 3 || (h.compression == 1 && bits != 8) || (h.compression == 2 && bits != 4)) return false;
  h.bpp = bits == 32 ? 32 : 24;
  if (!WithinLimits(h.width, h.height, h.bpp)) return false;
  *out = h;
  return true;
}

