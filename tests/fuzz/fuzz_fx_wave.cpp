// Fuzzes the wave reader: any block gives samples that lie inside it, in whole frames.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fx/snd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's size, so a read past it is caught.
  std::vector<uint8_t> block(data, data + size);
  SNDWAVE w = sndParseWave(block.data(), block.size());
  if (w.samples) {
    if (w.samples < block.data() || w.samples + w.size > block.data() + block.size()) abort();
    volatile uint8_t sink = 0;
    for (uint32_t i = 0; i < w.size; ++i) sink = uint8_t(sink + w.samples[i]);
  }
  const uint32_t frame = w.format == SND_FORMAT_MONO8 ? 1 : (w.format == SND_FORMAT_STEREO16 ? 4 : 2);
  if (w.size % frame) abort();
  return 0;
}
