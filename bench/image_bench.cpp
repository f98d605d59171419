// Decode time per megapixel of the five picture readers beside SDL2_image's decoders on the
// same bytes, and the time to make a 1024 x 1024 texture. Prints figures; asserts nothing.
// Usage: image_bench [repeats]   (the texture figure needs an X display)
#include <SDL.h>
#include <SDL_image.h>
#include <jpeglib.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Brix/Base.h"
#include "Brix/BrixWindow.h"
#include "Brix/Image.h"
#include "Brix/OpenGl.h"

namespace {
// Encoded file bytes, handed unchanged to both decoders in main.
typedef std::vector<unsigned char> Bytes;

// A picture with some structure (gradients and a pattern), so that compressors do real work.
unsigned char Channel(int x, int y, int c) { return (unsigned char)((x * (c + 1) + y * (3 - c) + ((x ^ y) & 31)) & 255); }

// Little-endian writers: Put32 writes the low half first, so 0x12345678 comes out as 78 56 34 12.
void Put16(Bytes* b, unsigned v) { b->push_back(v & 255), b->push_back(v >> 8 & 255); }
void Put32(Bytes* b, uint32_t v) { Put16(b, v & 0xFFFF), Put16(b, v >> 16); }

// Uncompressed 24-bit BMP. Rows are padded to a multiple of four bytes: w = 5 gives 15 pixel bytes
// and a stride of (15 + 3) / 4 * 4 = 16, so one zero byte ends each row.
Bytes Bmp(int w, int h) {
  int stride = (w * 3 + 3) / 4 * 4;
  Bytes b = {'B', 'M'};
  // The 54 here and in the size field is the length of the headers these lines write (2 + 6 * 4 +
  // 2 * 2 + 6 * 4 bytes).
  Put32(&b, 54 + stride * h), Put32(&b, 0), Put32(&b, 54), Put32(&b, 40), Put32(&b, w), Put32(&b, h);
  Put16(&b, 1), Put16(&b, 24);
  for (int i = 0; i < 6; ++i) Put32(&b, 0);
  // Rows go bottom-up, and each pixel's channels are written in reverse order, c = 2 down to 0.
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x)
      for (int c = 2; c >= 0; --c) b.push_back(Channel(x, y, c));
    for (int p = w * 3; p < stride; ++p) b.push_back(0);
  }
  return b;
}

// Uncompressed 32-bit TGA with alpha always 255, channels reversed as in Bmp, rows top-down.
Bytes Tga(int w, int h) {
  Bytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Put16(&b, w), Put16(&b, h);
  b.push_back(32), b.push_back(0x28);  // top-left origin, 8 alpha bits
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.push_back(Channel(x, y, 2)), b.push_back(Channel(x, y, 1)), b.push_back(Channel(x, y, 0)), b.push_back(255);
  return b;
}

// A real LZW coder (dictionary codes, growing width), so the decoder sees typical streams.
Bytes Gif(int w, int h) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(&b, w), Put16(&b, h);
  b.push_back(0xF7), b.push_back(0), b.push_back(0);
  // A 256-entry global palette of colour triples, so every index 0 to 255 has a colour.
  for (int i = 0; i < 256; ++i) b.push_back(i), b.push_back(255 - i), b.push_back(i / 2);
  // Image descriptor over the whole screen with no local palette, then minimum code size 8: codes
  // start at 9 bits, with 256 as clear and 257 as end.
  b.push_back(','), Put32(&b, 0), Put16(&b, w), Put16(&b, h), b.push_back(0), b.push_back(8);
  Bytes out;
  size_t bits = 0;
  // Packs codes least-significant bit first, starting a new zero byte whenever bits reaches a
  // multiple of 8.
  auto put = [&](int code, int width) {
    for (int i = 0; i < width; ++i, ++bits) {
      if (bits % 8 == 0) out.push_back(0);
      out.back() |= ((code >> i) & 1) << (bits % 8);
    }
  };
  // Dictionary as a flat table indexed by prefix code * 256 + next index, -1 meaning no entry;
  // about a million ints, refilled on each reset.
  std::vector<int> table(4096 * 256, -1);
  int width = 9, next = 258, prefix = -1;
  put(256, width);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Indices form diagonal bands four pixels wide, so strings repeat and dictionary entries
      // grow long.
      int k = (x / 4 + y / 4) & 255;
      if (prefix < 0) { prefix = k; continue; }
      int& entry = table[prefix * 256 + k];
      if (entry >= 0) { prefix = entry; continue; }
      put(prefix, width);
      if (next < 4096) {
        entry = next++;
        // Width grows once the next code no longer fits: after code 511 is added, next is 512,
        // which still fits in 9 bits; after 512, next is 513 and width becomes 10. Width never
        // exceeds 12.
        if (next > (1 << width) && width < 12) ++width;
      } else {
        // Dictionary full: emit a clear code at the current width and restart from 9 bits and code
        // 258.
        put(256, width);
        std::fill(table.begin(), table.end(), -1);
        width = 9, next = 258;
      }
      prefix = k;
    }
  }
  // Flush the pending string, then the end code.
  put(prefix, width), put(257, width);
  // LZW data goes out in sub-blocks of at most 255 bytes, each preceded by its length; the zero
  // length and ';' close the image and the file.
  for (size_t i = 0; i < out.size(); i += 255) {
    size_t n = std::min<size_t>(255, out.size() - i);
    b.push_back((unsigned char)n);
    b.insert(b.end(), out.begin() + i, out.begin() + i + n);
  }
  b.push_back(0), b.push_back(';');
  return b;
}

// libpng write callback: appends to the Bytes given to png_set_write_fn.
void PngWrite(png_structp p, png_bytep d, png_size_t n) {
  Bytes* out = static_cast<Bytes*>(png_get_io_ptr(p));
  out->insert(out->end(), d, d + n);
}
void PngFlush(png_structp) {}

// 8-bit RGBA PNG with alpha fixed at 255, written row by row into out through the callbacks.
Bytes Png(int w, int h) {
  Bytes out;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  png_set_write_fn(p, &out, &PngWrite, &PngFlush);
  png_set_IHDR(p, info, w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(p, info);
  Bytes row(w * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) row[x * 4 + c] = c == 3 ? 255 : Channel(x, y, c);
    png_write_row(p, row.data());
  }
  png_write_end(p, info);
  png_destroy_write_struct(&p, &info);
  return out;
}

// JPEG at quality 90 into a libjpeg memory buffer, which is copied into the result and released
// with free.
Bytes Jpeg(int w, int h) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = w, c.image_height = h, c.input_components = 3, c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  Bytes row(w * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      for (int cc = 0; cc < 3; ++cc) row[x * 3 + cc] = Channel(x, y, cc);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes out(mem, mem + size);
  free(mem);
  return out;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Best of `repeats` runs, in milliseconds.
template <typename F>
double Best(int repeats, F f) {
  // Any failed call makes the whole figure -1; main then prints negative times and a ratio of 0.
  double best = 1e30;
  for (int i = 0; i < repeats; ++i) {
    double t = Now();
    if (!f()) return -1;
    best = std::min(best, (Now() - t) * 1000);
  }
  return best;
}
}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? atoi(argv[1]) : 7;
  struct Format {
    const char* name;
    const char* sdl_type;
    Bytes (*make)(int, int);
  } formats[] = {{"PNG", "PNG", &Png}, {"JPEG", "JPG", &Jpeg}, {"BMP", "BMP", &Bmp}, {"GIF", "GIF", &Gif},
                 {"TGA", "TGA", &Tga}};
  const int sizes[] = {256, 1024, 2048};
  printf("%-5s %6s %10s %12s %12s %7s\n", "fmt", "size", "bytes", "vex ms/MP", "sdl ms/MP", "ratio");
  for (const Format& f : formats) {
    for (int size : sizes) {
      Bytes bytes = f.make(size, size);
      // Times are per megapixel: size 1024 is 1.048576 MP.
      const double mp = size * (double)size / 1e6;
      double vex = Best(repeats, [&] {
        return Image::Load(OpenMemoryStream(bytes.data(), (int)bytes.size(), false)) != nullptr;
      });
      double sdl = Best(repeats, [&] {
        // The 1 makes SDL close the RWops after loading.
        SDL_Surface* s = IMG_LoadTyped_RW(SDL_RWFromConstMem(bytes.data(), (int)bytes.size()), 1, f.sdl_type);
        bool ok = s != nullptr;
        SDL_FreeSurface(s);
        return ok;
      });
      printf("%-5s %6d %10zu %12.3f %12.3f %7.2f\n", f.name, size, bytes.size(), vex / mp, sdl / mp,
             sdl > 0 && vex > 0 ? vex / sdl : 0.0);
    }
  }
  if (!getenv("DISPLAY")) {
    printf("texture 1024x1024: skipped (no X display)\n");
    return 0;
  }
  System::Init();
  if (!window()->Create(256, 256, false, BrixWindowSettings())) {
    printf("texture 1024x1024: skipped (no window)\n");
    return 0;
  }
  Image image(1024, 1024, 32);
  // Each repeat builds and destroys a Texture; glFinish waits until the upload's GL work is done,
  // so it is inside the timing.
  double upload = Best(repeats, [&] {
    Texture t(&image, GL_LINEAR, GL_LINEAR);
    glFinish();
    // A GL id of 0 counts as failure.
    return t.GetGlId() != 0;
  });
  printf("texture 1024x1024 RGBA with mipmaps: %.2f ms\n", upload);
  return 0;
}
