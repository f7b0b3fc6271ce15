// Fuzzes the infantry data readers: the input is written as the trooper data file, a weapon file
// and its type's default file, the third-person parameters, a surface file and the visible
// loadouts of a temporary data folder, and the full loads read them all.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/file.h"
#include "fp/fpdata.h"
#include "str/str.h"

namespace {

std::string folder() {
  static std::string path;
  if (path.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qx3-fuzz-fp-XXXXXX").string();
    if (char* made = mkdtemp(pattern.data())) path = made;
    std::filesystem::create_directories(path + "/vehicles/ground/groundman/weapons");
    std::filesystem::create_directories(path + "/vehicles/ground/groundman/surfaces");
    fileSetSourceMode(FILE_SOURCE_LOOSE);
    fileSetDataPrefix((path + "/").c_str());
  }
  return path;
}

void write(const std::string& name, const uint8_t* data, size_t size) {
  std::ofstream out(folder() + "/vehicles/ground/groundman/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  for (const char* name : {"fpsData.txt", "weapons/fuzz.txt", "weapons/default_RIFLE.txt", "tpsData.txt",
                           "surfaces/surface_03.txt", "visloadouts.xml"})
    write(name, data, size);
  fpFPSLoadData();
  fpFPSLoadWeaponFile(KAR98K, "fuzz.txt");
  fpTPSLoadParams();
  fpTPSLoadSurfaces();
  fpFPSVisLoadouts.clear();
  // Every table that holds pooled texts is refilled by the next load, so the pool can start over.
  strpoolClear();
  return 0;
}
