// Fuzzes the BMP decoder of the texture loader (pure parsing, no GL), as a picture and as an
// alpha image.
#include <cstddef>
#include <cstdint>

#include "ogl/ldpix.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 22))
    return 0;
  for (bool alpha : {false, true}) {
    LDPIXIMAGE image;
    if (ldpixDecodeBMP(data, size, alpha, &image, "fuzz.bmp")) {
      // Every row is whole, and an 8-bit picture expands to three bytes a texel.
      if (image.width <= 0 || image.height <= 0 ||
          image.pixels.size() != size_t(image.pitch) * size_t(image.height) ||
          size_t(image.pitch) < size_t(image.width) * (alpha ? 1 : 3))
        __builtin_trap();
    }
  }
  return 0;
}
