// What the picture readers share: the reading helpers, the size limits, and the pair each
// format provides (can it read these bytes / read them), tried in a fixed order by Image::Load.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "Brix/Image.h"
#include "Brix/InputStream.h"

namespace image_reading {

// Whether a picture of this size fits the limits pictures are held to.
bool WithinLimits(int width, int height, int bpp);

// Every read checks its length; a short read fails the picture.
inline bool ReadBytes(InputStream& s, void* out, int n) { return n == 0 || s->ReadData(1, n, out) == n; }

inline bool ReadU8(InputStream& s, unsigned* v) {
  unsigned char b;
  if (!ReadBytes(s, &b, 1)) return false;
  *v = b;
  return true;
}

inline bool ReadU16(InputStream& s, unsigned* v) {
  unsigned char b[2];
  if (!ReadBytes(s, b, 2)) return false;
  *v = b[0] | (unsigned)b[1] << 8;
  return true;
}

inline bool ReadU32(InputStream& s, uint32_t* v) {
  unsigned char b[4];
  if (!ReadBytes(s, b, 4)) return false;
  *v = b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
  return true;
}

inline bool Skip(InputStream& s, int n) { return s->SkipBytes(n); }

inline bool SeekTo(InputStream& s, int position) { return s->SkipBytes(position - s->GetPosition()); }

inline bool PeekMatches(InputStream& s, const char* bytes, int n) {
  unsigned char buf[8];
  if (s->PeekData(0, 1, n, buf) != n) return false;
  return memcmp(buf, bytes, n) == 0;
}

struct Reader {
  bool (*test)(InputStream& s);
  std::unique_ptr<Image> (*read)(InputStream& s);
};

}  // namespace image_reading

extern const image_reading::Reader kBmpReader, kGifReader, kJpegReader, kTgaReader, kPngReader;
