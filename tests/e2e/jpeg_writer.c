/* Writes a solid-colour baseline JPEG for the picture tests:
 *   jpeg_writer OUT WIDTH HEIGHT R G B [rgb|grey|cmyk]
 * grey stores R as the grey level; cmyk stores the ink that leaves R G B (no black ink),
 * inverted and marked the way Adobe's programs write CMYK. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>

int main(int argc, char** argv) {
  if (argc != 7 && argc != 8) {
    fprintf(stderr, "usage: %s OUT WIDTH HEIGHT R G B [rgb|grey|cmyk]\n", argv[0]);
    return 2;
  }
  const char* space = argc == 8 ? argv[7] : "rgb";
  int components;
  J_COLOR_SPACE in_space;
  if (strcmp(space, "rgb") == 0) {
    components = 3, in_space = JCS_RGB;
  } else if (strcmp(space, "grey") == 0) {
    components = 1, in_space = JCS_GRAYSCALE;
  } else if (strcmp(space, "cmyk") == 0) {
    components = 4, in_space = JCS_CMYK;
  } else {
    fprintf(stderr, "unknown colour space %s\n", space);
    return 2;
  }
  FILE* out = fopen(argv[1], "wb");
  if (!out) return 1;
  int width = atoi(argv[2]), height = atoi(argv[3]);
  unsigned char rgb[3] = {(unsigned char)atoi(argv[4]), (unsigned char)atoi(argv[5]), (unsigned char)atoi(argv[6])};
  /* Inverted ink of a colour without black is the colour itself, then 255 for no black. */
  unsigned char cmyk[4] = {rgb[0], rgb[1], rgb[2], 255};
  const unsigned char* pixel = components == 4 ? cmyk : rgb;
  unsigned char* row = malloc((size_t)width * components);
  for (int x = 0; x < width; ++x) memcpy(row + x * components, pixel, components);
  struct jpeg_compress_struct c;
  struct jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, out);
  c.image_width = (JDIMENSION)width;
  c.image_height = (JDIMENSION)height;
  c.input_components = components;
  c.in_color_space = in_space;
  jpeg_set_defaults(&c); /* CMYK gets Adobe's marker here */
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  for (int y = 0; y < height; ++y) jpeg_write_scanlines(&c, &row, 1);
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  free(row);
  return fclose(out) == 0 ? 0 : 1;
}
