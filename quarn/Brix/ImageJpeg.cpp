// The JPEG reader, over the JPEG library, with CMYK pictures turned to RGB.
#include "Brix/ImageReaders.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "Brix/Base.h"

namespace {
using namespace image_reading;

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
  // A plain pointer: the decoder leaves by longjmp, which runs no destructor.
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
    image = Image::Create(width, height, 24, false).release();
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
}  // namespace

const image_reading::Reader kJpegReader = {&IsJpeg, &ReadJpeg};
