// Fuzzes the DDS readers (pure parsing, no GL): the texture layer's surface reader with and
// without the vertical flip, and the texture library's image reader with its flip.
#include <cstddef>
#include <cstdint>

#include "ogl/dds.h"
#include "ogl/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 22))
    return 0;
  DDSIMAGE image;
  for (int flip = 0; flip < 2; flip++)
    if (ddsReadImageBytes(&image, data, size, flip, "fuzz.dds")) {
      size_t total = 0;
      for (const DDSTEXTURE& t : image.textures) {
        total += t.base.pixels.size();
        for (const DDSSURFACE& s : t.mips)
          total += s.pixels.size();
      }
      if (total > size)
        __builtin_trap();  // every surface byte came from the file
    }
  if (ogl::Image* img = ogl::readDDSImageBytes(data, size, "fuzz.dds")) {
    ogl::ref_ptr<ogl::Image> hold = img;
    if (hold->getTotalSizeInBytes() > size)
      __builtin_trap();
    // Level 0 alone, counted in 64 bits, also came from the file.
    if (!ogl::Image::isCompressed(hold->getPixelFormat()) &&
        uint64_t(hold->getRowSizeInBytes()) * uint64_t(hold->t()) * uint64_t(hold->r()) > size)
      __builtin_trap();
    hold->flipRows();
    hold->flipRows();
  }
  return 0;
}
