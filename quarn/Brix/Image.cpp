#include "Brix/Image.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "Brix/Base.h"

namespace {
int InternalSize(int size) {
  int n = 4;
  while (n < size) n *= 2;
  return n;
}

bool WithinLimits(int width, int height, int bpp) {
  if (width < 0 || height < 0 || width > Image::kMaxSide || height > Image::kMaxSide) return false;
  size_t bytes = (size_t)InternalSize(width) * InternalSize(height) * (bpp / 8);
  return bytes <= Image::kMaxBytes;
}

// ----- Reading helpers: every read checks its length; a short read fails the picture. -----
bool ReadBytes(InputStream& s, void* out, int n) { return n == 0 || s->ReadData(1, n, out) == n; }

bool ReadU8(InputStream& s, unsigned* v) {
  unsigned char b;
  if (!ReadBytes(s, &b, 1)) return false;
  *v = b;
  return true;
}

bool ReadU16(InputStream& s, unsigned* v) {
  unsigned char b[2];
  if (!ReadBytes(s, b, 2)) return false;
  *v = b[0] | (unsigned)b[1] << 8;
  return true;
}

bool ReadU32(InputStream& s, uint32_t* v) {
  unsigned char b[4];
  if (!ReadBytes(s, b, 4)) return false;
  *v = b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
  return true;
}

bool Skip(InputStream& s, int n) { return s->SkipBytes(n); }

bool SeekTo(InputStream& s, int position) { return s->SkipBytes(position - s->GetPosition()); }

bool PeekMatches(InputStream& s, const char* bytes, int n) {
  unsigned char buf[8];
  if (s->PeekData(0, 1, n, buf) != n) return false;
  return memcmp(buf, bytes, n) == 0;
}

// ----- BMP -----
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
  std::unique_ptr<Image> image(Image::Create(h.width, h.height, h.bpp, run_length));
  if (!image) return nullptr;
  const bool ok = run_length ? ReadBmpRunLength(s, h, palette, image.get())
                             : ReadBmpRows(s, h, channels, palette, image.get());
  if (!ok) return nullptr;
  image->FillBorder();
  return image;
}

// ----- GIF -----
bool IsGif(InputStream& s) { return PeekMatches(s, "GIF87a", 6) || PeekMatches(s, "GIF89a", 6); }

// Reads data sub-blocks up to the empty one; appends them to out when out is given.
bool ReadSubBlocks(InputStream& s, std::vector<unsigned char>* out) {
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
  const int clear = 1 << min_size, end = clear + 1;
  static const int kMaxCodes = 4096;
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
    if (code < next && (code < clear || code > end)) {
      emit = code;
      head = first[code];
    } else if (code == next && previous >= 0) {
      emit = -1;  // previous string plus its own first byte
      head = first[previous];
    } else {
      return false;
    }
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
  if (!Skip(s, 6 + 4) || !ReadU8(s, &flags) || !ReadU8(s, &background) || !Skip(s, 1)) return nullptr;
  unsigned char palette[256][3] = {};
  if (flags & 0x80) {
    int entries = 1 << ((flags & 7) + 1);
    if (!ReadBytes(s, palette, 3 * entries)) return nullptr;
  }
  int transparent = (int)background;
  for (;;) {
    unsigned kind;
    if (!ReadU8(s, &kind)) return nullptr;
    if (kind == '!') {
      unsigned label;
      if (!ReadU8(s, &label)) return nullptr;
      std::vector<unsigned char> data;
      if (!ReadSubBlocks(s, label == 0xF9 ? &data : nullptr)) return nullptr;
      if (label == 0xF9 && data.size() >= 4 && (data[0] & 1)) transparent = data[3];
      continue;
    }
    if (kind != ',') return nullptr;
    unsigned width, height, image_flags, min_size;
    if (!Skip(s, 4) || !ReadU16(s, &width) || !ReadU16(s, &height) || !ReadU8(s, &image_flags)) return nullptr;
    if (image_flags & 0x80) {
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
    std::unique_ptr<Image> image(Image::Create((int)width, (int)height, 32, false));
    if (!image) return nullptr;
    // Interlaced pictures arrive in four passes of rows.
    static const int kPassStart[4] = {0, 4, 2, 1}, kPassStep[4] = {8, 8, 4, 2};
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
        p[3] = (int)index == transparent ? 0 : 255;
      }
    }
    image->FillBorder();
    image->BleedTransparentColors();
    return image;
  }
}

// ----- JPEG -----
bool IsJpeg(InputStream& s) { return PeekMatches(s, "\xFF\xD8\xFF", 3); }

struct JpegError {
  jpeg_error_mgr base;
  jmp_buf jump;
};

struct JpegSource {
  jpeg_source_mgr base;
  const unsigned char* data;
  size_t length;
  bool ran_out;
};

void JpegInitSource(j_decompress_ptr) {}
void JpegTermSource(j_decompress_ptr) {}

boolean JpegFill(j_decompress_ptr cinfo) {
  // Out of data: supply an end-of-image marker, and remember that the file was cut short.
  static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
  JpegSource* src = reinterpret_cast<JpegSource*>(cinfo->src);
  src->ran_out = true;
  src->base.next_input_byte = kEnd;
  src->base.bytes_in_buffer = 2;
  return TRUE;
}

void JpegSkip(j_decompress_ptr cinfo, long n) {
  JpegSource* src = reinterpret_cast<JpegSource*>(cinfo->src);
  if (n <= 0) return;
  if ((size_t)n > src->base.bytes_in_buffer) {
    src->ran_out = true;
    src->base.next_input_byte += src->base.bytes_in_buffer;
    src->base.bytes_in_buffer = 0;
    return;
  }
  src->base.next_input_byte += n;
  src->base.bytes_in_buffer -= (size_t)n;
}

void JpegErrorExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }
void JpegSilent(j_common_ptr) {}

// Each colour is what is left of white under its ink and the black ink: R = (1 - C)(1 - K).
void CmykToRgb(const unsigned char* cmyk, unsigned char* rgb, int width, bool inverted) {
  for (int x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
    const unsigned flip = inverted ? 0 : 255;
    const unsigned white = cmyk[3] ^ flip;
    for (int c = 0; c < 3; ++c) rgb[c] = (unsigned char)(((cmyk[c] ^ flip) * white + 127) / 255);
  }
}

std::unique_ptr<Image> ReadJpeg(InputStream& s) {
  unsigned char* bytes = nullptr;
  int length = ReadAll(s, &bytes);
  if (!bytes) return nullptr;
  jpeg_decompress_struct cinfo;
  JpegError error;
  JpegSource source;
  // The picture and the rows of CMYK before they become RGB are owned by plain pointers until
  // the end: the error road jumps out past any destructor.
  Image* volatile image = nullptr;
  unsigned char* volatile ink = nullptr;
  cinfo.err = jpeg_std_error(&error.base);
  error.base.error_exit = &JpegErrorExit;
  error.base.output_message = &JpegSilent;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&cinfo);
    delete image;
    free(ink);
    ReleaseReadAll(bytes);
    return nullptr;
  }
  jpeg_create_decompress(&cinfo);
  source.base.init_source = &JpegInitSource;
  source.base.fill_input_buffer = &JpegFill;
  source.base.skip_input_data = &JpegSkip;
  source.base.resync_to_restart = &jpeg_resync_to_restart;
  source.base.term_source = &JpegTermSource;
  source.base.next_input_byte = bytes;
  source.base.bytes_in_buffer = (size_t)length;
  source.data = bytes;
  source.length = (size_t)length;
  source.ran_out = false;
  cinfo.src = &source.base;
  jpeg_read_header(&cinfo, TRUE);
  // Refuse giant pictures before the library allocates for them.
  if (!WithinLimits((int)std::min(cinfo.image_width, 65537u), (int)std::min(cinfo.image_height, 65537u), 32))
    longjmp(error.jump, 1);
  // Every picture comes out as RGB. The library turns grey and YCbCr into RGB itself; it turns
  // CMYK and YCCK only into CMYK, which becomes RGB below.
  const J_COLOR_SPACE space = cinfo.jpeg_color_space;
  const bool cmyk = space == JCS_CMYK || space == JCS_YCCK;
  if (space != JCS_GRAYSCALE && space != JCS_YCbCr && space != JCS_RGB && !cmyk) longjmp(error.jump, 1);
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  // Adobe's programs write CMYK inverted (0 = full ink) and mark such files with their APP14
  // marker; other CMYK files hold the ink itself.
  const bool inverted = cmyk && cinfo.saw_Adobe_marker;
  jpeg_start_decompress(&cinfo);
  const int width = (int)cinfo.output_width, height = (int)cinfo.output_height;
  if (cinfo.output_components == (cmyk ? 4 : 3) && cinfo.output_width <= 65536 && cinfo.output_height <= 65536)
    image = Image::Create(width, height, 24, false);
  if (cmyk) ink = static_cast<unsigned char*>(malloc((size_t)width * 4 + 1));
  if (!image || (cmyk && !ink)) longjmp(error.jump, 1);
  while ((int)cinfo.output_scanline < height) {
    unsigned char* out = image->Row((int)cinfo.output_scanline);
    JSAMPROW row = cmyk ? ink : out;
    jpeg_read_scanlines(&cinfo, &row, 1);
    if (cmyk) CmykToRgb(ink, out, width, inverted);
  }
  jpeg_finish_decompress(&cinfo);
  free(ink);
  ink = nullptr;
  // A file cut short decodes to grey at its end; it is a bad file, not a picture.
  if (source.ran_out) longjmp(error.jump, 1);
  jpeg_destroy_decompress(&cinfo);
  ReleaseReadAll(bytes);
  image->FillBorder();
  return std::unique_ptr<Image>(image);
}

// ----- TGA -----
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
  std::unique_ptr<Image> image(Image::Create((int)width, (int)height, out_bpp, false));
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

// ----- PNG -----
bool IsPng(InputStream& s) {
  unsigned char signature[8];
  if (s->PeekData(0, 1, 8, signature) != 8) return false;
  return png_sig_cmp(signature, 0, 8) == 0;
}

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
  Image* volatile image = nullptr;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png_ptr))) {
    png_destroy_read_struct(&png_ptr, &info_ptr, nullptr);
    delete image;
    return nullptr;
  }
  png_set_read_fn(png_ptr, &s, &PngRead);
  png_read_info(png_ptr, info_ptr);
  const int color_type = png_get_color_type(png_ptr, info_ptr);
  const int bit_depth = png_get_bit_depth(png_ptr, info_ptr);
  if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png_ptr);
  if (color_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png_ptr);
  // Transparency given as a chunk becomes an alpha channel, so palette and grey pictures keep it.
  const bool has_trns = png_get_valid(png_ptr, info_ptr, PNG_INFO_tRNS) != 0;
  if (has_trns) png_set_tRNS_to_alpha(png_ptr);
  if (bit_depth == 16) png_set_strip_16(png_ptr);
  if (bit_depth < 8) png_set_packing(png_ptr);
  if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png_ptr);
  if (!(color_type & PNG_COLOR_MASK_ALPHA) && !has_trns) png_set_filler(png_ptr, 255, PNG_FILLER_AFTER);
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
  if (png_get_rowbytes(png_ptr, info_ptr) != (size_t)width * 4) png_longjmp(png_ptr, 1);
  image = Image::Create(width, height, 32, false);
  if (!image) png_longjmp(png_ptr, 1);
  rows.resize(height);
  for (int y = 0; y < height; ++y) rows[y] = image->Row(y);
  png_read_image(png_ptr, rows.data());
  png_read_end(png_ptr, nullptr);
  png_destroy_read_struct(&png_ptr, &info_ptr, nullptr);
  image->FillBorder();
  return std::unique_ptr<Image>(image);
}

struct Reader {
  bool (*test)(InputStream& s);
  std::unique_ptr<Image> (*read)(InputStream& s);
};
// Tried in this order; the first whose test passes reads the picture.
const Reader kReaders[] = {
    {&IsBmp, &ReadBmp}, {&IsGif, &ReadGif}, {&IsJpeg, &ReadJpeg}, {&IsTga, &ReadTga}, {&IsPng, &ReadPng},
};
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
  memset(Row(height_), 0, (size_t)(internal_height_ - height_) * internal_width_ * n);
}

Image::Image(const unsigned char* source, int width, int height, int bpp) : Image(width, height, bpp) {
  const size_t row = (size_t)width * (bpp / 8);
  for (int y = 0; y < height; ++y) memcpy(Row(y), source + row * y, row);
  FillBorder();
}

Image::~Image() { free(data_); }

Image* Image::Create(int width, int height, int bpp, bool zero_picture) {
  if (bpp <= 0 || bpp > 32 || bpp % 8 != 0 || !WithinLimits(width, height, bpp)) return nullptr;
  Image* image = new (std::nothrow) Image(width, height, bpp, zero_picture, NoThrow());
  if (!image || !image->data_) {
    LOG("A picture of %d x %d pixels not made: out of memory", width, height);
    delete image;
    return nullptr;
  }
  return image;
}

void Image::FillBorder() {
  const int n = bpp_ / 8;
  if (width_ <= 0 || height_ <= 0) return;
  if (width_ < internal_width_)
    for (int y = 0; y < height_; ++y) memcpy(Row(y) + (size_t)width_ * n, Row(y) + (size_t)(width_ - 1) * n, n);
  if (height_ < internal_height_) {
    const int columns = width_ < internal_width_ ? width_ + 1 : width_;
    memcpy(Row(height_), Row(height_ - 1), (size_t)columns * n);
  }
}

std::unique_ptr<Image> Image::Load(InputStream stream) {
  if (!stream.IsValid()) return nullptr;
  for (const Reader& reader : kReaders)
    if (reader.test(stream)) return reader.read(stream);
  return nullptr;
}

std::unique_ptr<Image> Image::LoadWithColorKey(InputStream stream, const Color& key, int tolerance) {
  std::unique_ptr<Image> loaded = Load(stream);
  if (!loaded || loaded->GetBpp() != 24) return nullptr;
  std::unique_ptr<Image> image = Convert(loaded.get(), loaded->GetWidth(), loaded->GetHeight(), 32);
  if (!image) return nullptr;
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
    const int sy = (int)((int64_t)y * source->height_ / height);
    unsigned char* d = image->Row(y);
    for (int x = 0; x < width; ++x, d += out) {
      const int sx = (int)((int64_t)x * source->width_ / width);
      const unsigned char* p = source->data_ + ((size_t)sy * source->internal_width_ + sx) * in;
      unsigned char r, g, b, a;
      switch (in) {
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
