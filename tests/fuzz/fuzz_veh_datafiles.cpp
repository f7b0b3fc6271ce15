// Fuzzes the vehicle module's small data files: the input is read as the automatic-gun file, as a
// control file and as the brigade decal file (in a temporary data folder).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/file.h"
#include "veh/autogun.h"
#include "veh/vehanim.h"
#include "veh/vehdecal.h"

namespace {

std::string folder()
{
  static std::string path;
  if (path.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qx3-fuzz-vehdata-XXXXXX").string();
    if (char* made = mkdtemp(pattern.data())) path = made;
    std::filesystem::create_directories(path + "/vehicles/decals");
    fileSetSourceMode(FILE_SOURCE_LOOSE);
    fileSetDataPrefix((path + "/").c_str());
  }
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 20)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  autogunReadText(text.c_str());
  for (int t = 0; t < AUTOGUN_TYPES; ++t) autogunGetType(t);
  vehanimReadControlText(text.c_str());
  vehanimIsControlAllowed("gearhandle", 0);
  {
    std::ofstream out(folder() + "/vehicles/brigadedecals.xml", std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::streamsize(text.size()));
  }
  vehdecalReadBrigades("vehicles/brigadedecals.xml");
  for (uint32_t id = 0; id < 8; ++id) vehdecalFindBrigade(id);
  return 0;
}
