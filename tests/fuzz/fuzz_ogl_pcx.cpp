// Fuzzes the PCX decoder of the texture loader (pure parsing, no GL).
#include <cstddef>
#include <cstdint>

#include "ogl/ldpix.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 22))
    return 0;
  LDPIXIMAGE image;
  if (ldpixDecodePCX(data, size, &image, "fuzz.pcx")) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != size_t(image.width) * size_t(image.height) * 3)
      __builtin_trap();
    // A picture never holds more than its data can decode to.
    if (image.pixels.size() > (size - 128) * 63)
      __builtin_trap();
  }
  return 0;
}
