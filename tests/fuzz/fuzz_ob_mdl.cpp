// Fuzzes the compiled model reader (buffer records are checked, no GL buffers are made): the input
// is read as a loose data file; a template tree read back is freed again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/file.h"
#include "ob/obinternal.h"

namespace {

std::string folder()
{
  static std::string path;
  if (path.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qx3-fuzz-mdl-XXXXXX").string();
    if (char* made = mkdtemp(pattern.data())) path = made;
    fileSetSourceMode(FILE_SOURCE_LOOSE);
    fileSetDataPrefix((path + "/").c_str());
    obMgrSetGpuBuffers(0);
  }
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 20)) return 0;
  std::string dir = folder();
  {
    std::ofstream out(dir + "/fuzz.mdl", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  PoolModel model;
  obMgrReadMdl(&model, "fuzz.mdl");
  obMgrFreeNodes(model.root);
  for (ogl::StaticBuffer* b : model.buffers) delete b;
  return 0;
}
