// Fuzzes the trees' wind file: the input is read as the wind settings, which then drive a few
// steps of the wind.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_files.h"
#include "sky/treewind.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 18)) return 0;
  fuzzfiles::writeInput("wind", "trees/wind.txt", data, size);
  CSpeedWind wind;
  if (wind.LoadDataFile("trees\\wind.txt"))
    for (int i = 1; i <= 4; ++i) {
      (void)wind.Advance(float(i) * 0.25f, 0.5f, 1.0f, 0.0f, 0.0f);
      const float camera[3] = {0.0f, 1.0f, 0.0f};
      wind.ComputeLeafMatrices(camera);
    }
  return 0;
}
