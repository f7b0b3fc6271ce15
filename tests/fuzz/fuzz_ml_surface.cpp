// Fuzzes the ground-surface table reader: the input is written as "vehicles/ground.csv" of a
// temporary data folder, read, and looked up by a few texture names; the table is emptied again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_files.h"
#include "ml/ml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 20)) return 0;
  fuzzfiles::writeInput("ml", "vehicles/ground.csv", data, size);
  mlLoadGroundSurfaces();
  int pictures[5], kinds[3], count;
  float width, height;
  for (const char* name : {"default", "clear1.bmp", "terrain\\forest1.bmp", ""}) {
    mlGetSurfaceDetail(pictures, name);
    mlGetSurfaceClutter(kinds, &width, &height, &count, name);
  }
  mlFreeGroundSurfaces();
  return 0;
}
