// The GIF reader: the first frame, with its transparent colour.
#include "Brix/ImageReaders.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "Brix/Base.h"

namespace {
using namespace image_reading;

// Either signature version is accepted.
bool IsGif(InputStream& s) { return PeekMatches(s, "GIF87a", 6) || PeekMatches(s, "GIF89a", 6); }

// Reads data sub-blocks up to the empty one; appends them to out when out is given.
bool ReadSubBlocks(InputStream& s, std::vector<unsigned char>* out) {
  // A zero length byte ends the chain; a length byte always fits the 255-byte buffer, and with no
  // out the blocks are only skipped.
  for (;;) {
    unsigned size;
    if (!ReadU8(s, &size)) return false;
    if (size == 0) return true;
    unsigned char block[255];
    if (!ReadBytes(s, block, (int)size)) return false;
    if (out) out->insert(out->end(), block, block + size);
  }
}

// Decodes a GIF LZW stream into exactly `count` palette indices; false when the data is
// malformed or ends early.
bool DecodeLzw(const std::vector<unsigned char>& data, int min_size, std::vector<unsigned char>* out,
               size_t count) {
  // For min_size 8: clear 256, end 257, first free code 258, codes 9 bits wide.
  const int clear = 1 << min_size, end = clear + 1;
  static const int kMaxCodes = 4096;
  // An entry's string is its prefix code's string plus suffix; first holds its first byte; 12-bit
  // codes allow 4096 entries.
  std::vector<uint16_t> prefix(kMaxCodes);
  std::vector<unsigned char> suffix(kMaxCodes), first(kMaxCodes);
  std::vector<unsigned char> stack(kMaxCodes + 1);
  for (int i = 0; i < clear && i < kMaxCodes; ++i) {
    suffix[i] = (unsigned char)i;
    first[i] = (unsigned char)i;
  }
  int width = min_size + 1, next = end + 1, previous = -1;
  size_t bit = 0;
  const size_t total_bits = data.size() * 8;
  out->clear();
  out->reserve(count);
  while (out->size() < count) {
    if (bit + width > total_bits) return false;
    int code = 0;
    // Codes are packed least-significant bit first, across byte boundaries.
    for (int i = 0; i < width; ++i, ++bit) code |= ((data[bit / 8] >> (bit % 8)) & 1) << i;
    if (code == clear) {
      width = min_size + 1;
      next = end + 1;
      previous = -1;
      continue;
    }
    if (code == end) return false;
    int emit;
    unsigned char head;
    // A code not yet in the table can only be next, meaning previous plus previous's first byte;
    // anything else is malformed.
    if (code < next && (code < clear || code > end)) {
      emit = code;
      head = first[code];
    } else if (code == next && previous >= 0) {
      emit = -1;  // previous string plus its own first byte
      head = first[previous];
    } else {
      return false;
    }
    // The table stops growing at 4096; the width grows as next reaches 1 << width, so next
    // reaching 512 switches 9-bit codes to 10.
    if (previous >= 0 && next < kMaxCodes) {
      prefix[next] = (uint16_t)previous;
      suffix[next] = head;
      first[next] = first[previous];
      ++next;
      if (next == (1 << width) && width < 12) ++width;
    }
    if (emit < 0) emit = next - 1;
    // Unwind the string backwards onto the stack, then emit it forwards.
    int n = 0;
    // A literal above 255, possible with min_size over 8, names no palette entry.
    for (int c = emit;; c = prefix[c]) {
      if (c < clear) {
        if (c > 255) return false;  // names no palette entry
        stack[n++] = (unsigned char)c;
        break;
      }
      stack[n++] = suffix[c];
    }
    while (n > 0 && out->size() < count) {
      unsigned char value = stack[--n];
      out->push_back(value);
    }
    previous = code;
  }
  return true;
}

std::unique_ptr<Image> ReadGif(InputStream& s) {
  unsigned flags, background;
  // Skips the signature and screen size, reads the flags and background index, and skips the
  // aspect byte.
  if (!Skip(s, 6 + 4) || !ReadU8(s, &flags) || !ReadU8(s, &background) || !Skip(s, 1)) return nullptr;
  unsigned char palette[256][3] = {};
  if (flags & 0x80) {
    // The low three bits give the palette size: 7 means 2^8 = 256 entries of 3 bytes.
    int entries = 1 << ((flags & 7) + 1);
    if (!ReadBytes(s, palette, 3 * entries)) return nullptr;
  }
  // Without a graphic control extension, the background index is treated as transparent.
  int transparent = (int)background;
  for (;;) {
    unsigned kind;
    if (!ReadU8(s, &kind)) return nullptr;
    if (kind == '!') {
      unsigned label;
      if (!ReadU8(s, &label)) return nullptr;
      std::vector<unsigned char> data;
      if (!ReadSubBlocks(s, label == 0xF9 ? &data : nullptr)) return nullptr;
      // In a graphic control extension, bit 0 of the first byte marks a transparent index, held in
      // the fourth byte.
      if (label == 0xF9 && data.size() >= 4 && (data[0] & 1)) transparent = data[3];
      continue;
    }
    // Only the first image is read; any other byte, the trailer too, fails.
    if (kind != ',') return nullptr;
    unsigned width, height, image_flags, min_size;
    if (!Skip(s, 4) || !ReadU16(s, &width) || !ReadU16(s, &height) || !ReadU8(s, &image_flags)) return nullptr;
    if (image_flags & 0x80) {
      // A local palette replaces the global one; entries past its size stay black.
      memset(palette, 0, sizeof(palette));
      int entries = 1 << ((image_flags & 7) + 1);
      if (!ReadBytes(s, palette, 3 * entries)) return nullptr;
    }
    const bool interlaced = (image_flags & 0x40) != 0;
    if (!ReadU8(s, &min_size) || min_size > 12) return nullptr;
    if (!WithinLimits((int)width, (int)height, 32)) return nullptr;
    std::vector<unsigned char> data;
    if (!ReadSubBlocks(s, &data)) return nullptr;
    std::vector<unsigned char> indices;
    if (!DecodeLzw(data, (int)min_size, &indices, (size_t)width * height)) return nullptr;
    // Every picture pixel is written below, so the area is not zeroed.
    std::unique_ptr<Image> image = Image::Create((int)width, (int)height, 32, false);
    if (!image) return nullptr;
    // Interlaced pictures arrive in four passes of rows.
    static const int kPassStart[4] = {0, 4, 2, 1}, kPassStep[4] = {8, 8, 4, 2};
    // For height 10 the targets are 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9; the while skips
    // any pass whose first row is off the picture.
    int pass = 0, y = 0;
    for (unsigned row = 0; row < height; ++row) {
      int target = (int)row;
      if (interlaced) {
        while (pass < 4 && kPassStart[pass] + y * kPassStep[pass] >= (int)height) {
          ++pass;
          y = 0;
        }
        target = kPassStart[pass] + y * kPassStep[pass];
        ++y;
      }
      unsigned char* p = image->Row(target);
      for (unsigned x = 0; x < width; ++x, p += 4) {
        unsigned index = indices[(size_t)row * width + x];
        p[0] = palette[index][0], p[1] = palette[index][1], p[2] = palette[index][2];
        // Alpha is 0 only for the transparent index.
        p[3] = (int)index == transparent ? 0 : 255;
      }
    }
    image->FillBorder();
    image->BleedTransparentColors();
    return image;
  }
}
}  // namespace

const image_reading::Reader kGifReader = {&IsGif, &ReadGif};
