// Fuzzes the ground-surface table reader: the input is written as "vehicles/ground.csv" of a
// temporary data folder, read, and looked up by a few texture names; the table is emptied again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/file.h"
#include "ml/ml.h"

namespace {

std::string folder()
{
  static std::string path;
  if (path.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qx3-fuzz-ml-XXXXXX").string();
    if (char* made = mkdtemp(pattern.data())) path = made;
    std::filesystem::create_directories(path + "/vehicles");
    fileSetSourceMode(FILE_SOURCE_LOOSE);
    fileSetDataPrefix((path + "/").c_str());
  }
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 20)) return 0;
  std::string dir = folder();
  {
    std::ofstream out(dir + "/vehicles/ground.csv", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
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
