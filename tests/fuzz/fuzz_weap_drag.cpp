// Fuzzes the drag table reader: the input is written as "vehicles\mcg1.txt" of a temporary data
// folder and read; every entry of the table is a finite number afterwards.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_files.h"
#include "weap/weap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string dir = fuzzfiles::dataFolder("weapdrag");
  fuzzfiles::writeFile(dir + "/vehicles/mcg1.txt", data, size);
  weapLoadDragTable();
  for (float v : weapDragTable)
    if (!std::isfinite(v)) __builtin_trap();
  return 0;
}
