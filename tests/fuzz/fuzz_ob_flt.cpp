// Fuzzes the OpenFlight model reader with its tree passes: the input is read as a loose data file
// of a temporary data folder; a tree read back is freed again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/file.h"
#include "ob/ob.h"

namespace {

std::string folder()
{
  static std::string path;
  if (path.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qx3-fuzz-flt-XXXXXX").string();
    if (char* made = mkdtemp(pattern.data())) path = made;
    fileSetSourceMode(FILE_SOURCE_LOOSE);
    fileSetDataPrefix((path + "/").c_str());
    obStoreInit();
  }
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 20)) return 0;
  std::string dir = folder();
  {
    std::ofstream out(dir + "/fuzz.flt", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  if (OBJECT* root = fltLoadModel("fuzz.flt", 1.0f, 1)) obFreeTreeNodes(root);
  return 0;
}
