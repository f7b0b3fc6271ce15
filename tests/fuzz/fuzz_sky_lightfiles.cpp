// Fuzzes the sky, fog and cloud file readers: the input is written as a loose data file of a
// temporary data folder and read once, by the reader its root element names; the lists are
// emptied again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_files.h"
#include "sky/sky.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 20)) return 0;
  fuzzfiles::writeInput("sky", "fuzz.xml", data, size);
  trnReadWeatherFile("fuzz.xml");
  trnGetFogOptionRecord(0, 7);
  trnFreeLightFiles();
  return 0;
}
