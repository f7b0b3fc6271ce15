// Fuzzes the sky, fog and cloud file readers: the input is written as a loose data file of a
// temporary data folder and read by all three readers; the lists are emptied again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_files.h"
#include "sky/sky.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 20)) return 0;
  fuzzfiles::writeInput("sky", "fuzz.xml", data, size);
  trnReadLightFile("fuzz.xml");
  trnReadFogFile("fuzz.xml");
  trnReadCloudFile("fuzz.xml");
  trnGetFogOptionRecord(0, 7);
  trnFreeLightFiles();
  return 0;
}
