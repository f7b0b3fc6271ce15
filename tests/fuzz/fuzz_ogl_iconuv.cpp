// Fuzzes the icon strips' rectangle files ("<name>.uv"): the input is the file of a temporary data
// folder; every rectangle read comes back, however many lines the file holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_files.h"
#include "ogl/draw2d.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 20))
    return 0;
  fuzzfiles::writeInput("iconuv", "icons.uv", data, size);
  float (*rects)[4] = nullptr;
  int count = -1;
  drawIconLoadUV("icons.uv", &rects, &count);
  if (count < 0 || (count > 0 && !rects))
    __builtin_trap();
  for (int i = 0; i < count; ++i) {
    volatile float last = rects[i][3];
    (void)last;
  }
  free(rects);
  return 0;
}
