// Fuzzes the raster header reader: the input is "Terrain/fuzz.hdr" in a scratch data folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/file.h"
#include "trn/trn.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static std::string folder;
  if (folder.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-hdr-XXXXXX").string();
    if (char* made = mkdtemp(pattern.data()))
      folder = made;
    std::filesystem::create_directories(folder + "/Terrain");
    fileSetSourceMode(FILE_SOURCE_LOOSE);
    fileSetDataPrefix((folder + "/").c_str());
    trnSetRasterName("fuzz");
    atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    });
  }
  if (size > (1u << 16))
    return 0;
  std::ofstream(folder + "/Terrain/fuzz.hdr", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  if (trnReadRasterHeader() != 1)
    __builtin_trap();
  return 0;
}
