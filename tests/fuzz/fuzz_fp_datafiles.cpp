// Fuzzes the infantry data readers: the input is written as the trooper data file, a weapon file
// and its type's default file, the third-person parameters, a surface file and the visible
// loadouts of a temporary data folder, and the full loads read them all.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_files.h"
#include "fp/fpdata.h"
#include "str/str.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  // The folder, the file and its links are made by the first input; later inputs are written over
  // the file through the descriptor kept open for it.
  static int input = -1;
  if (input < 0) {
    fuzzfiles::writeInputAs("fp", "vehicles/ground/groundman/fpsData.txt",
                            {"vehicles/ground/groundman/weapons/fuzz.txt",
                             "vehicles/ground/groundman/weapons/default_RIFLE.txt",
                             "vehicles/ground/groundman/tpsData.txt",
                             "vehicles/ground/groundman/surfaces/surface_03.txt",
                             "vehicles/ground/groundman/visloadouts.xml"},
                            data, size);
    input = open((fuzzfiles::dataFolder("fp") + "/vehicles/ground/groundman/fpsData.txt").c_str(),
                 O_WRONLY | O_CLOEXEC);
    if (input < 0) std::abort();
  } else if (pwrite(input, data, size, 0) != ssize_t(size) || ftruncate(input, off_t(size)) != 0) {
    std::abort();
  }
  fpFPSLoadData();
  fpFPSLoadWeaponFile(KAR98K, "fuzz.txt");
  fpTPSLoadParams();
  fpTPSLoadSurfaces();
  fpFPSVisLoadouts.clear();
  // Every table that holds pooled texts is refilled by the next load, so the pool can start over.
  strpoolClear();
  return 0;
}
