// Fuzzes the sky, fog and cloud file readers: the input is written as a loose data file of a
// temporary data folder and read by all three readers; the lists are emptied again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/file.h"
#include "sky/sky.h"

namespace {

std::string folder()
{
  static std::string path;
  if (path.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qx3-fuzz-sky-XXXXXX").string();
    if (char* made = mkdtemp(pattern.data())) path = made;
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
    std::ofstream out(dir + "/fuzz.xml", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  trnReadLightFile("fuzz.xml");
  trnReadFogFile("fuzz.xml");
  trnReadCloudFile("fuzz.xml");
  trnGetFogOptionRecord(0, 7);
  trnFreeLightFiles();
  return 0;
}
