// Fuzzes the compiled model reader (buffer records are checked, no GL buffers are made): the input
// is read as a loose data file; a template tree read back is freed again.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_files.h"
#include "ob/obinternal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 20)) return 0;
  static const bool ready = [] {
    fuzzfiles::dataFolder("mdl");
    obMgrSetGpuBuffers(0);
    return true;
  }();
  (void)ready;
  fuzzfiles::writeInput("mdl", "fuzz.mdl", data, size);
  PoolModel model;
  obMgrReadMdl(&model, "fuzz.mdl");
  obMgrFreeNodes(model.root);
  for (ogl::StaticBuffer* b : model.buffers) delete b;
  return 0;
}
