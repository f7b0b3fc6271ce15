// Fuzzes the spawn file's reader: the input is "terrain/xml/spawn.xml" of a scratch data folder,
// read into the spawn-building names and the key tables, then looked up and forgotten.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/file.h"
#include "trn/trn.h"
#include "trn/trnint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static std::string folder;
  if (folder.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-spawn-XXXXXX").string();
    if (char* made = mkdtemp(pattern.data()))
      folder = made;
    std::filesystem::create_directories(folder + "/terrain/xml");
    fileSetSourceMode(FILE_SOURCE_LOOSE);
    fileSetDataPrefix((folder + "/").c_str());
    atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    });
  }
  if (size > (1u << 18))
    return 0;
  std::ofstream(folder + "/terrain/xml/spawn.xml", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  trncdReadSpawnNames("terrain/xml/spawn.xml");
  trncdIsFlagObjectName("spawn_hangar");
  trncdForgetSpawnNames();
  return 0;
}
