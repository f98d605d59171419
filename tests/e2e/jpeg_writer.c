/* Writes a solid-colour baseline JPEG for the picture tests: jpeg_writer OUT WIDTH HEIGHT R G B */
#include <stdio.h>
#include <stdlib.h>

#include <jpeglib.h>

int main(int argc, char** argv) {
  if (argc != 7) {
    fprintf(stderr, "usage: %s OUT WIDTH HEIGHT R G B\n", argv[0]);
    return 2;
  }
  FILE* out = fopen(argv[1], "wb");
  if (!out) return 1;
  int width = atoi(argv[2]), height = atoi(argv[3]);
  unsigned char* row = malloc((size_t)width * 3);
  for (int x = 0; x < width; ++x) {
    row[x * 3] = (unsigned char)atoi(argv[4]);
    row[x * 3 + 1] = (unsigned char)atoi(argv[5]);
    row[x * 3 + 2] = (unsigned char)atoi(argv[6]);
  }
  struct jpeg_compress_struct c;
  struct jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, out);
  c.image_width = (JDIMENSION)width;
  c.image_height = (JDIMENSION)height;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  for (int y = 0; y < height; ++y) jpeg_write_scanlines(&c, &row, 1);
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  free(row);
  return fclose(out) == 0 ? 0 : 1;
}
