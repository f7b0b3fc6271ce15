// Fuzzes the wavelet texture plane decoder on a fixed 32 x 32 plane set of three planes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/animkit/texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  std::vector<int16_t> a(32 * 32), b(32 * 32), c(32 * 32);
  int16_t* planes[3] = {a.data(), b.data(), c.data()};
  std::vector<uint8_t> scratch(8192);
  gr2::DecompressTexturePlanes(planes, 3, data, static_cast<uint32_t>(size), 32, 32, scratch.data(),
                               static_cast<uint32_t>(scratch.size()));
  return 0;
}
