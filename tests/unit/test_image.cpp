// Pictures: the buffer and its border, the five readers on files the tests write themselves,
// Convert, the colour key and the bleeding of transparent pixels.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "Brix/Image.h"

namespace {
typedef std::vector<unsigned char> Bytes;

void Put16(Bytes* b, unsigned v) {
  b->push_back(v & 255);
  b->push_back((v >> 8) & 255);
}
void Put32(Bytes* b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

std::unique_ptr<Image> LoadBytes(const Bytes& b) { return Image::Load(OpenMemoryStream(b.data(), (int)b.size(), false)); }

const unsigned char* Px(const Image* image, int x, int y) {
  return image->GetData() + ((size_t)y * image->GetInternalWidth() + x) * (image->GetBpp() / 8);
}

std::vector<int> Pixel(const Image* image, int x, int y) {
  const unsigned char* p = Px(image, x, y);
  return std::vector<int>(p, p + image->GetBpp() / 8);
}
std::vector<int> Pixel(const std::unique_ptr<Image>& image, int x, int y) { return Pixel(image.get(), x, y); }

// ----- BMP writer: a 40-byte header, optional masks, a palette, rows bottom first -----
Bytes Bmp(int width, int height, int bits, const Bytes& rows, uint32_t compression = 0,
          const std::vector<uint32_t>& masks = {}, const Bytes& palette = {}) {
  Bytes b = {'B', 'M'};
  uint32_t offset = 14 + 40 + 4 * (uint32_t)masks.size() + (uint32_t)palette.size();
  Put32(&b, offset + (uint32_t)rows.size());
  Put32(&b, 0);
  Put32(&b, offset);
  Put32(&b, 40);
  Put32(&b, (uint32_t)width);
  Put32(&b, (uint32_t)height);
  Put16(&b, 1);
  Put16(&b, bits);
  Put32(&b, compression);
  for (int i = 0; i < 20; ++i) b.push_back(0);
  for (uint32_t m : masks) Put32(&b, m);
  b.insert(b.end(), palette.begin(), palette.end());
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

// ----- GIF writer: LZW with a clear code before the table would grow, so codes stay narrow -----
class BitWriter {
 public:
  void Put(int code, int width) {
    for (int i = 0; i < width; ++i, ++bits_) {
      if (bits_ % 8 == 0) out.push_back(0);
      out.back() |= ((code >> i) & 1) << (bits_ % 8);
    }
  }
  Bytes out;

 private:
  size_t bits_ = 0;
};

Bytes Gif(int width, int height, const std::vector<int>& indices, int background, int transparent_gce, bool interlaced,
          int min_size = 2, int palette_bits = 2) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(&b, width);
  Put16(&b, height);
  b.push_back(0x80 | (palette_bits - 1));
  b.push_back(background);
  b.push_back(0);
  for (int i = 0; i < (1 << palette_bits); ++i) {  // colour i = (10 i, 20 i, 30 i)
    b.push_back(10 * i);
    b.push_back(20 * i);
    b.push_back(30 * i);
  }
  if (transparent_gce >= 0) {
    Bytes gce = {'!', 0xF9, 4, 1, 0, 0, (unsigned char)transparent_gce, 0};
    b.insert(b.end(), gce.begin(), gce.end());
  }
  b.push_back(',');
  Put32(&b, 0);
  Put16(&b, width);
  Put16(&b, height);
  b.push_back(interlaced ? 0x40 : 0);
  b.push_back(min_size);
  const int clear = 1 << min_size, width_bits = min_size + 1;
  BitWriter w;
  int since_clear = 0;
  w.Put(clear, width_bits);
  for (int v : indices) {
    if (since_clear == clear - 2) {
      w.Put(clear, width_bits);
      since_clear = 0;
    }
    w.Put(v, width_bits);
    ++since_clear;
  }
  w.Put(clear + 1, width_bits);
  for (size_t i = 0; i < w.out.size(); i += 255) {
    size_t n = std::min<size_t>(255, w.out.size() - i);
    b.push_back((unsigned char)n);
    b.insert(b.end(), w.out.begin() + i, w.out.begin() + i + n);
  }
  b.push_back(0);
  b.push_back(';');
  return b;
}

// ----- TGA writer -----
Bytes TgaHeader(int type, int width, int height, int depth) {
  Bytes b = {0, 0, (unsigned char)type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Put16(&b, width);
  Put16(&b, height);
  b.push_back(depth);
  b.push_back(0);
  return b;
}

// ----- PNG and JPEG through the libraries -----
void PngWriteToVector(png_structp png, png_bytep data, png_size_t n) {
  Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void PngFlush(png_structp) {}

Bytes Png(int width, int height, int color_type, int depth, const Bytes& rows, const Bytes& palette = {},
          const Bytes& trns = {}, int trns_grey = -1) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    ADD_FAILURE() << "libpng could not write the fixture";
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, &PngWriteToVector, &PngFlush);
  png_set_IHDR(png, info, width, height, depth, color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) png_set_PLTE(png, info, (png_const_colorp)palette.data(), (int)palette.size() / 3);
  if (!trns.empty()) png_set_tRNS(png, info, trns.data(), (int)trns.size(), nullptr);
  if (trns_grey >= 0) {
    png_color_16 c = {};
    c.gray = (png_uint_16)trns_grey;
    png_set_tRNS(png, info, nullptr, 0, &c);
  }
  png_write_info(png, info);
  size_t stride = rows.size() / height;
  for (int y = 0; y < height; ++y) png_write_row(png, rows.data() + stride * y);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes Jpeg(int width, int height) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = width;
  c.image_height = height;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  Bytes row(width * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {  // top half red, bottom half blue
      row[x * 3] = y < height / 2 ? 250 : 0;
      row[x * 3 + 1] = 0;
      row[x * 3 + 2] = y < height / 2 ? 0 : 250;
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes out(mem, mem + size);
  free(mem);
  return out;
}
// A JPEG of solid 16 x 16 blocks side by side, one per colour, stored in the given colour
// space: grey (one value per block), or CMYK ink (four values) written as plain CMYK, as
// inverted CMYK with Adobe's marker, or as YCCK (which is always marked and inverted).
enum class JpegInk { kGrey, kCmykPlain, kCmykAdobe, kYcckAdobe };
Bytes JpegBlocks(JpegInk kind, const std::vector<std::vector<int>>& colours) {
  const int block = 16;
  const int components = kind == JpegInk::kGrey ? 1 : 4;
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = block * (int)colours.size();
  c.image_height = block;
  c.input_components = components;
  c.in_color_space = kind == JpegInk::kGrey ? JCS_GRAYSCALE : JCS_CMYK;
  jpeg_set_defaults(&c);
  if (kind == JpegInk::kYcckAdobe) jpeg_set_colorspace(&c, JCS_YCCK);
  if (kind == JpegInk::kCmykPlain) c.write_Adobe_marker = FALSE;
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  const bool inverted = kind == JpegInk::kCmykAdobe || kind == JpegInk::kYcckAdobe;
  Bytes row;
  for (const std::vector<int>& colour : colours)
    for (int x = 0; x < block; ++x)
      for (int v : colour) row.push_back(inverted ? 255 - v : v);
  for (int y = 0; y < block; ++y) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes out(mem, mem + size);
  free(mem);
  return out;
}
}  // namespace

TEST(Image, InternalSizeAndBorder) {
  struct Case {
    int w, h, iw, ih;
  } cases[] = {{3, 5, 4, 8}, {4, 4, 4, 4}, {5, 1, 8, 4}, {0, 0, 4, 4}, {17, 64, 32, 64}};
  for (const Case& c : cases) {
    Image image(c.w, c.h, 24);
    EXPECT_EQ(image.GetInternalWidth(), c.iw) << c.w << "x" << c.h;
    EXPECT_EQ(image.GetInternalHeight(), c.ih) << c.w << "x" << c.h;
  }
  // 3 x 2 picture of distinct bytes: column 3 repeats column 2, row 2 repeats row 1 with that
  // repeated pixel, everything else is zero.
  unsigned char src[3 * 2];
  for (int i = 0; i < 6; ++i) src[i] = (unsigned char)(10 + i);
  Image image(src, 3, 2, 8);
  const unsigned char want[4][4] = {{10, 11, 12, 12}, {13, 14, 15, 15}, {13, 14, 15, 15}, {0, 0, 0, 0}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Px(&image, x, y)[0], want[y][x]) << x << "," << y;
}

// The header parser alone, on the first bytes of a file: what it reads from each form of info
// header, and each header it refuses, including every cut before its end.
Bytes CoreBmpHeader(unsigned width, unsigned height, unsigned bits, uint32_t offset) {
  Bytes b = {'B', 'M'};
  Put32(&b, 0);
  Put32(&b, 0);
  Put32(&b, offset);
  Put32(&b, 12);
  Put16(&b, width);
  Put16(&b, height);
  Put16(&b, 1);
  Put16(&b, bits);
  return b;
}

TEST(ImageBmp, HeaderParsing) {
  const Bytes info = Bmp(3, 2, 24, Bytes(3 * 4 * 2, 0));
  const Bytes core = CoreBmpHeader(300, 2, 8, 26 + 3 * 256);
  // data offset, info header size, compression, bits, width, height, picture bpp, bytes parsed
  typedef std::vector<long long> Fields;
  const struct {
    const char* what;
    Bytes header;
    Fields fields;
  } accepted[] = {
      {"24-bit", info, {54, 40, 0, 24, 3, 2, 24, 54}},
      {"core form, 8-bit", core, {26 + 3 * 256, 12, 0, 8, 300, 2, 24, 26}},
      {"32-bit bit fields", Bmp(1, 1, 32, Bytes(4, 0), 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000u}),
       {54 + 16, 40, 3, 32, 1, 1, 32, 54}},
      {"4-bit run-length", Bmp(5, 1, 4, {}, 2), {54, 40, 2, 4, 5, 1, 24, 54}},
      {"16-bit, largest side", Bmp(Image::kMaxSide, 1, 16, {}), {54, 40, 0, 16, Image::kMaxSide, 1, 24, 54}},
  };
  BmpHeader h;
  for (const auto& c : accepted) {
    ASSERT_TRUE(ParseBmpHeader(c.header.data(), c.header.size(), &h)) << c.what;
    EXPECT_EQ(c.fields, (Fields{h.data_offset, h.header_size, h.compression, h.bit_count, h.width, h.height, h.bpp,
                                (long long)h.length}))
        << c.what;
  }

  // Each cut of a good header short of its end is refused.
  for (size_t cut = 0; cut < 54; ++cut) EXPECT_FALSE(ParseBmpHeader(info.data(), cut, &h)) << "cut at " << cut;
  for (size_t cut = 0; cut < 26; ++cut) EXPECT_FALSE(ParseBmpHeader(core.data(), cut, &h)) << "cut at " << cut;

  auto with_u32 = [](Bytes b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (unsigned char)(v >> (8 * i));
    return b;
  };
  const struct {
    const char* what;
    Bytes header;
  } refused[] = {
      {"2 bits per pixel", Bmp(1, 1, 2, {})},
      {"compression 4", Bmp(1, 1, 24, {}, 4)},
      {"8-bit run-length with 4 bits", Bmp(1, 1, 4, {}, 1)},
      {"4-bit run-length with 8 bits", Bmp(1, 1, 8, {}, 2)},
      {"top-down rows", Bmp(1, -1, 24, {})},
      {"width past 65536", Bmp(65537, 1, 24, {})},
      {"height past 65536", Bmp(1, 65537, 24, {})},
      {"width past the largest side", Bmp(Image::kMaxSide + 1, 1, 24, {})},
      {"core form, 2 bits", CoreBmpHeader(1, 1, 2, 26)},
      {"core form, side past the largest", CoreBmpHeader(1, Image::kMaxSide + 1, 24, 26)},
      {"info header past 64 KiB", with_u32(Bmp(1, 1, 24, {}), 14, (1u << 16) + 1)},
      {"rows past 1 GiB", with_u32(Bmp(1, 1, 24, {}), 10, (1u << 30) + 1)},
  };
  for (const auto& r : refused) {
    BmpHeader untouched;
    untouched.width = 77;
    EXPECT_FALSE(ParseBmpHeader(r.header.data(), r.header.size(), &untouched)) << r.what;
    EXPECT_EQ(untouched.width, 77) << r.what << ": a refused header writes nothing";
  }
}

TEST(ImageBmp, TwentyFourBitRowsArePaddedToFourBytes) {
  // 3 pixels of 3 bytes plus 3 padding bytes per row; bottom row first.
  Bytes rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0xEE, 0xEE, 0xEE};
  std::unique_ptr<Image> image = LoadBytes(Bmp(3, 2, 24, rows));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->GetBpp(), 24);
  EXPECT_EQ(Pixel(image, 0, 0), (std::vector<int>{13, 12, 11}));  // top row is the file's second
  EXPECT_EQ(Pixel(image, 2, 0), (std::vector<int>{19, 18, 17}));
  EXPECT_EQ(Pixel(image, 2, 1), (std::vector<int>{9, 8, 7}));
}

TEST(ImageBmp, SixteenBitChannelsAreShiftedNotRescaled) {
  Bytes rows;
  Put16(&rows, 0x7FFF);  // all channels 31
  Put16(&rows, (3 << 10) | (7 << 5) | 9);
  std::unique_ptr<Image> image = LoadBytes(Bmp(2, 1, 16, rows));
  ASSERT_TRUE(image);
  EXPECT_EQ(Pixel(image, 0, 0), (std::vector<int>{31, 31, 31}));
  EXPECT_EQ(Pixel(image, 1, 0), (std::vector<int>{3, 7, 9}));
  // Explicit masks at 32 bits give the alpha channel.
  Bytes rows32;
  Put32(&rows32, 0x11223344);
  image = LoadBytes(Bmp(1, 1, 32, rows32, 3, {0xFF00, 0xFF0000, 0xFF000000u, 0xFF}));
  ASSERT_TRUE(image);
  EXPECT_EQ(Pixel(image, 0, 0), (std::vector<int>{0x33, 0x22, 0x11, 0x44}));
}

TEST(ImageBmp, PaletteAndRunLengthPictures) {
  Bytes palette;
  for (int i = 0; i < 256; ++i) {
    palette.push_back((unsigned char)i);        // blue
    palette.push_back((unsigned char)(i / 2));  // green
    palette.push_back((unsigned char)(255 - i));  // red
    palette.push_back(0);
  }
  // 4-bit palette rows: indices from the high nibble first.
  Bytes pal16(palette.begin(), palette.begin() + 64);
  std::unique_ptr<Image> image = LoadBytes(Bmp(3, 1, 4, {0x12, 0x30, 0, 0}, 0, {}, pal16));
  ASSERT_TRUE(image);
  EXPECT_EQ(Pixel(image, 0, 0), (std::vector<int>{254, 0, 1}));
  EXPECT_EQ(Pixel(image, 2, 0), (std::vector<int>{252, 1, 3}));
  // RLE8: row 1 (bottom) = 2 x index 5, end of line; row 0 = absolute run 7 8 9, end of picture.
  Bytes rle = {2, 5, 0, 0, 0, 3, 7, 8, 9, 0, 0, 1};
  image = LoadBytes(Bmp(3, 2, 8, rle, 1, {}, palette));
  ASSERT_TRUE(image);
  EXPECT_EQ(Pixel(image, 1, 1), (std::vector<int>{250, 2, 5}));
  EXPECT_EQ(Pixel(image, 2, 1), (std::vector<int>{0, 0, 0}));  // never written
  EXPECT_EQ(Pixel(image, 2, 0), (std::vector<int>{246, 4, 9}));
  // Runs past the end of a row, or deltas off the picture, fail.
  for (const Bytes& bad : {Bytes{4, 5, 0, 1}, Bytes{0, 4, 1, 2, 3, 4, 0, 1}, Bytes{0, 2, 0, 5, 0, 1}}) {
    EXPECT_EQ(LoadBytes(Bmp(3, 2, 8, bad, 1, {}, palette)), nullptr);
  }
}

TEST(ImageGif, TransparencyInterlaceAndBadStreams) {
  // Without a graphic control extension the background index (2) is transparent.
  std::vector<int> indices = {0, 1, 2, 3};
  std::unique_ptr<Image> image = LoadBytes(Gif(2, 2, indices, 2, -1, false));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->GetBpp(), 32);
  EXPECT_EQ(Pixel(image, 1, 0), (std::vector<int>{10, 20, 30, 255}));
  EXPECT_EQ(Pixel(image, 0, 1)[3], 0);
  EXPECT_EQ(Pixel(image, 1, 1), (std::vector<int>{30, 60, 90, 255}));
  // A graphic control extension names another index.
  image = LoadBytes(Gif(2, 2, indices, 2, 3, false));
  ASSERT_TRUE(image);
  EXPECT_EQ(Pixel(image, 0, 1)[3], 255);
  EXPECT_EQ(Pixel(image, 1, 1)[3], 0);
  // Interlaced: the stored rows are 0, 4, 2, 1, 3 (passes from 0 by 8, 4 by 8, 2 by 4, 1 by 2).
  // One pixel per row: stored row i has index i.
  image = LoadBytes(Gif(1, 5, {0, 1, 2, 3, 4}, 7, -1, true, 3, 3));
  ASSERT_TRUE(image);
  const int want[5] = {0, 3, 2, 4, 1};  // picture row -> index
  for (int y = 0; y < 5; ++y) EXPECT_EQ(Pixel(image, 0, y)[0], 10 * want[y]) << "row " << y;
  // Cut streams and impossible code sizes give null.
  Bytes good = Gif(2, 2, indices, 0, -1, false);
  for (size_t cut : {good.size() - 6, (size_t)30, (size_t)14}) {
    Bytes b(good.begin(), good.begin() + cut);
    EXPECT_EQ(LoadBytes(b), nullptr) << "cut at " << cut;
  }
  Bytes big_code = Gif(1, 1, {0}, 0, -1, false, 13);
  EXPECT_EQ(LoadBytes(big_code), nullptr);
  // Nine-bit codes: root 1 names a palette entry, root 300 none.
  image = LoadBytes(Gif(1, 1, {1}, 0, -1, false, 9));
  EXPECT_NE(image, nullptr);
  EXPECT_EQ(LoadBytes(Gif(1, 1, {300}, 0, -1, false, 9)), nullptr);
}

TEST(ImageTga, RawAndRunLengthPackets) {
  Bytes raw = TgaHeader(2, 2, 1, 24);
  Bytes pixels = {1, 2, 3, 4, 5, 6};  // blue, green, red per pixel
  raw.insert(raw.end(), pixels.begin(), pixels.end());
  std::unique_ptr<Image> image = LoadBytes(raw);
  ASSERT_TRUE(image);
  EXPECT_EQ(Pixel(image, 0, 0), (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(Pixel(image, 1, 0), (std::vector<int>{6, 5, 4}));
  raw.pop_back();
  EXPECT_EQ(LoadBytes(raw), nullptr);  // short raw data
  // Run-length: a run of 3 and a literal packet of 3 for a 2 x 2 picture: the literal packet
  // is cut at the picture's end.
  Bytes rle = TgaHeader(10, 2, 2, 8);
  Bytes packets = {0x82, 7, 0x02, 8, 9, 10};
  rle.insert(rle.end(), packets.begin(), packets.end());
  image = LoadBytes(rle);
  ASSERT_TRUE(image);
  EXPECT_EQ(Pixel(image, 1, 0)[0], 7);
  EXPECT_EQ(Pixel(image, 0, 1)[0], 7);
  EXPECT_EQ(Pixel(image, 1, 1)[0], 8);
  rle.resize(rle.size() - 3);  // the literal packet ends early
  EXPECT_EQ(LoadBytes(rle), nullptr);
  EXPECT_EQ(LoadBytes(TgaHeader(2, 1, 1, 12)), nullptr);  // unsupported depth
}

TEST(ImagePng, GreyPaletteAndTransparency) {
  std::unique_ptr<Image> image = LoadBytes(Png(2, 1, PNG_COLOR_TYPE_GRAY, 8, {0, 200}));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->GetBpp(), 32);
  EXPECT_EQ(Pixel(image, 1, 0), (std::vector<int>{200, 200, 200, 255}));
  // A palette with a transparency chunk keeps its alpha.
  image = LoadBytes(Png(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1}, {255, 0, 0, 0, 0, 255}, {40}));
  ASSERT_TRUE(image);
  EXPECT_EQ(Pixel(image, 0, 0), (std::vector<int>{255, 0, 0, 40}));
  EXPECT_EQ(Pixel(image, 1, 0), (std::vector<int>{0, 0, 255, 255}));
  // Grey with a transparent grey level; 2-bit grey expands to 8 bits.
  image = LoadBytes(Png(2, 1, PNG_COLOR_TYPE_GRAY, 8, {7, 9}, {}, {}, 7));
  ASSERT_TRUE(image);
  EXPECT_EQ(Pixel(image, 0, 0)[3], 0);
  EXPECT_EQ(Pixel(image, 1, 0), (std::vector<int>{9, 9, 9, 255}));
  image = LoadBytes(Png(4, 1, PNG_COLOR_TYPE_GRAY, 2, {0x1B}));
  ASSERT_TRUE(image);
  EXPECT_EQ(Pixel(image, 3, 0), (std::vector<int>{255, 255, 255, 255}));
  EXPECT_EQ(Pixel(image, 1, 0)[0], 85);
  // Truncated anywhere: null, never an end of the program.
  Bytes good = Png(8, 8, PNG_COLOR_TYPE_RGB, 8, Bytes(8 * 8 * 3, 77));
  for (size_t cut = 8; cut < good.size(); cut += 7) {
    Bytes b(good.begin(), good.begin() + cut);
    std::unique_ptr<Image> partial = LoadBytes(b);
    EXPECT_EQ(partial, nullptr) << "cut at " << cut;
  }
}

TEST(ImageJpeg, DecodesAndRefusesCutFiles) {
  Bytes good = Jpeg(16, 16);
  std::unique_ptr<Image> image = LoadBytes(good);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->GetBpp(), 24);
  EXPECT_EQ(image->GetWidth(), 16);
  std::vector<int> top = Pixel(image, 8, 2), bottom = Pixel(image, 8, 13);
  EXPECT_GT(top[0], 200);
  EXPECT_LT(top[2], 50);
  EXPECT_GT(bottom[2], 200);
  EXPECT_LT(bottom[0], 50);
  for (size_t cut : {good.size() / 2, good.size() - 10, (size_t)3}) {
    Bytes b(good.begin(), good.begin() + cut);
    EXPECT_EQ(LoadBytes(b), nullptr) << "cut at " << cut;
  }
}

// Grey and CMYK pictures come out as RGB: grey as three equal channels, ink as what is left of
// white under it (each colour times what the black ink leaves), whether the file holds the ink
// itself, Adobe's inverted ink or YCCK.
TEST(ImageJpeg, GreyAndCmykDecodeToTheirRgb) {
  struct Case {
    JpegInk kind;
    std::vector<std::vector<int>> colours;    // per block: grey, or C, M, Y, K ink
    std::vector<std::vector<int>> expected;   // per block: R, G, B
  };
  const std::vector<std::vector<int>> kInk = {
      {255, 0, 0, 0}, {0, 255, 255, 0}, {0, 0, 0, 128}, {51, 102, 0, 51}, {0, 0, 0, 0}, {255, 255, 255, 255}};
  const std::vector<std::vector<int>> kInkRgb = {
      {0, 255, 255}, {255, 0, 0}, {127, 127, 127}, {163, 122, 204}, {255, 255, 255}, {0, 0, 0}};
  const Case cases[] = {
      {JpegInk::kGrey, {{0}, {40}, {200}, {255}}, {{0, 0, 0}, {40, 40, 40}, {200, 200, 200}, {255, 255, 255}}},
      {JpegInk::kCmykPlain, kInk, kInkRgb},
      {JpegInk::kCmykAdobe, kInk, kInkRgb},
      {JpegInk::kYcckAdobe, kInk, kInkRgb},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((int)c.kind);
    std::unique_ptr<Image> image = LoadBytes(JpegBlocks(c.kind, c.colours));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetBpp(), 24);
    EXPECT_EQ(image->GetWidth(), 16 * (int)c.colours.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      std::vector<int> got = Pixel(image, 16 * (int)i + 8, 8);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(c.expected[i][k], got[k], 4) << "block " << i << " channel " << k;
    }
  }
}

TEST(ImageTga, SixteenBitPixelsAreFiveBitsPerChannel) {
  // A1R5G5B5, little-endian: red, green, blue, a grey of 16 / 31 with the top bit set, white.
  const unsigned kPixels[] = {0x7C00, 0x03E0, 0x001F, 0xC210, 0x7FFF};
  const std::vector<std::vector<int>> kRgb = {
      {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {132, 132, 132}, {255, 255, 255}};
  for (int type : {2, 10}) {
    // The descriptor's low bits count the alpha bits: one makes the top bit alpha; none leaves
    // the picture opaque whatever the top bit holds.
    for (int descriptor : {0, 1}) {
      SCOPED_TRACE("type " + std::to_string(type) + " descriptor " + std::to_string(descriptor));
      Bytes b = TgaHeader(type, 5, 2, 16);
      b.back() = (unsigned char)descriptor;
      for (int row = 0; row < 2; ++row) {
        if (type == 10) b.push_back(4);  // a literal packet of five pixels
        for (unsigned v : kPixels) Put16(&b, v);
      }
      std::unique_ptr<Image> image = LoadBytes(b);
      ASSERT_TRUE(image);
      EXPECT_EQ(image->GetBpp(), descriptor ? 32 : 24);
      for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 5; ++x) {
          std::vector<int> want = kRgb[x];
          if (descriptor) want.push_back(kPixels[x] & 0x8000 ? 255 : 0);
          EXPECT_EQ(Pixel(image, x, y), want) << x << "," << y;
        }
      }
    }
  }
}

TEST(Image, HeadersClaimingGiantPicturesAreBadFiles) {
  Bytes bmp = Bmp(1, 1, 24, {1, 2, 3, 0});
  bmp[18] = 0, bmp[19] = 0, bmp[20] = 1;  // width 65536
  bmp[22] = 0, bmp[23] = 0, bmp[24] = 1;  // height 65536
  EXPECT_EQ(LoadBytes(bmp), nullptr);
  Bytes tga = TgaHeader(10, 65535, 65535, 32);
  tga.push_back(0xFF);
  tga.insert(tga.end(), {1, 2, 3, 4});
  EXPECT_EQ(LoadBytes(tga), nullptr);
  EXPECT_EQ(LoadBytes(Gif(65535, 65535, {0}, 0, -1, false)), nullptr);
  EXPECT_EQ(Image::Create(65536, 65536, 32), nullptr);
  EXPECT_EQ(LoadBytes({'B', 'M'}), nullptr);
  EXPECT_EQ(LoadBytes({}), nullptr);
}

TEST(Image, ConvertColorKeyAndBleed) {
  // 8 -> 32 bits: white with the alpha; 32 -> 16: mean of the colours with alpha.
  unsigned char alpha[2] = {0, 200};
  Image a(alpha, 2, 1, 8);
  std::unique_ptr<Image> rgba = Image::Convert(&a, 2, 1, 32);
  ASSERT_TRUE(rgba);
  EXPECT_EQ(Pixel(rgba, 1, 0), (std::vector<int>{255, 255, 255, 200}));
  std::unique_ptr<Image> la = Image::Convert(rgba.get(), 4, 2, 16);  // scaled up by pixel repetition
  ASSERT_TRUE(la);
  EXPECT_EQ(Pixel(la, 3, 1), (std::vector<int>{255, 200}));
  // A magenta key with tolerance 0 makes exactly the magenta pixels transparent, coloured
  // with the mean of their 3 x 3 neighbourhood (wrapping around the 4 x 4 buffer).
  Bytes rows;  // 3 x 3 picture, 24-bit BMP, centre pixel magenta, others (30, 60, 90)
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      bool centre = x == 1 && y == 1;
      rows.insert(rows.end(), {(unsigned char)(centre ? 255 : 90), (unsigned char)(centre ? 0 : 60),
                               (unsigned char)(centre ? 255 : 30)});
    }
    rows.insert(rows.end(), {0, 0, 0});
  }
  Bytes file = Bmp(3, 3, 24, rows);
  std::unique_ptr<Image> keyed = Image::LoadWithColorKey(OpenMemoryStream(file.data(), (int)file.size(), false),
                                                         Color(1, 0, 1), 0);
  ASSERT_TRUE(keyed);
  EXPECT_EQ(keyed->GetBpp(), 32);
  EXPECT_EQ(Pixel(keyed, 0, 0), (std::vector<int>{30, 60, 90, 255}));
  // Eight neighbours (30, 60, 90) and the pixel itself (255, 0, 255): mean (55, 53, 108).
  EXPECT_EQ(Pixel(keyed, 1, 1), (std::vector<int>{55, 53, 108, 0}));
}
