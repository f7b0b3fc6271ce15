// Fuzzes the raster header reader: the input is "Terrain/fuzz.hdr" in a scratch data folder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_files.h"
#include "trn/trn.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const bool named = (trnSetRasterName("fuzz"), true);
  (void)named;
  if (size > (1u << 16))
    return 0;
  fuzzfiles::writeInput("hdr", "Terrain/fuzz.hdr", data, size);
  if (trnReadRasterHeader() != 1)
    __builtin_trap();
  return 0;
}
