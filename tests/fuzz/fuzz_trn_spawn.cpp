// Fuzzes the spawn file's reader: the input is "terrain/xml/spawn.xml" of a scratch data folder,
// read into the spawn-building names and the key tables, then looked up and forgotten.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_files.h"
#include "trn/trn.h"
#include "trn/trnint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 18))
    return 0;
  fuzzfiles::writeInput("spawn", "terrain/xml/spawn.xml", data, size);
  trncdReadSpawnNames("terrain/xml/spawn.xml");
  trncdIsFlagObjectName("spawn_hangar");
  trncdForgetSpawnNames();
  return 0;
}
