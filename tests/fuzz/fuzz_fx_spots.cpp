// Fuzzes the world's burning spots file ("fx\spots.txt"): the input is read as the file, then the
// spots are stepped once and cleared.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_files.h"
#include "fx/fxinternal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 18)) return 0;
  fuzzfiles::writeInput("spots", "fx/spots.txt", data, size);
  if (fxSpotsLoad() > 16) __builtin_trap();
  fxSpotsClear();
  return 0;
}
