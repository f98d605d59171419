// The picture readers: any bytes handed to Image::Load (BMP, GIF, JPEG, TGA and PNG are told
// apart by content) give null or a picture within the size limits, and what loads survives
// the colour key, conversion and bleeding.
#include <cstring>

#include "Brix/Image.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's size, so that a read past its end is caught.
  unsigned char* copy = static_cast<unsigned char*>(malloc(size > 0 ? size : 1));
  if (size > 0) memcpy(copy, data, size);
  // A few bytes of run-length or LZW data can make a picture of many megapixels; converting and
  // bleeding it costs time in proportion (seconds under the sanitizers), which says nothing new
  // about these functions. They are fuzzed on pictures up to a megapixel of buffer.
  const size_t kConvertLimit = (size_t)1 << 20;
  std::unique_ptr<Image> image = Image::Load(OpenMemoryStream(copy, (int)size, false));
  const bool small_enough =
      image && (size_t)image->GetInternalWidth() * image->GetInternalHeight() <= kConvertLimit;
  if (image) {
    FUZZ_EXPECT(image->GetWidth() >= 0 && image->GetWidth() <= Image::kMaxSide);
    FUZZ_EXPECT(image->GetHeight() >= 0 && image->GetHeight() <= Image::kMaxSide);
    FUZZ_EXPECT(image->GetInternalWidth() >= image->GetWidth() && image->GetInternalWidth() >= 4);
    const int bpp = image->GetBpp();
    FUZZ_EXPECT(bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32);
    std::unique_ptr<Image> small = Image::Convert(image.get(), 7, 5, 16);
    FUZZ_EXPECT(small != nullptr);
    small->BleedTransparentColors();
    if (small_enough && (bpp == 16 || bpp == 32)) image->BleedTransparentColors();
  }
  if (small_enough) {
    std::unique_ptr<Image> keyed = Image::LoadWithColorKey(OpenMemoryStream(copy, (int)size, false), Color(1, 0, 1), 30);
    if (keyed) FUZZ_EXPECT(keyed->GetBpp() == 32);
  }
  free(copy);
  return 0;
}
