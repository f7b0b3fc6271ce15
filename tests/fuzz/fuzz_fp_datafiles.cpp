// Fuzzes the infantry data readers: the input is written as the trooper data file, a weapon file
// and its type's default file, the third-person parameters, a surface file and the visible
// loadouts of a temporary data folder, and the full loads read them all.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_files.h"
#include "fp/fpdata.h"
#include "str/str.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  fuzzfiles::writeInputAs("fp", "vehicles/ground/groundman/fpsData.txt",
                          {"vehicles/ground/groundman/weapons/fuzz.txt", "vehicles/ground/groundman/weapons/default_RIFLE.txt",
                           "vehicles/ground/groundman/tpsData.txt", "vehicles/ground/groundman/surfaces/surface_03.txt",
                           "vehicles/ground/groundman/visloadouts.xml"},
                          data, size);
  fpFPSLoadData();
  fpFPSLoadWeaponFile(KAR98K, "fuzz.txt");
  fpTPSLoadParams();
  fpTPSLoadSurfaces();
  fpFPSVisLoadouts.clear();
  // Every table that holds pooled texts is refilled by the next load, so the pool can start over.
  strpoolClear();
  return 0;
}
