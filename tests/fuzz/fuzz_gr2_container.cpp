// Fuzzes the animation file reader: load, root info, release.
#include <cstddef>
#include <cstdint>

#include "gr2/fileinfo.h"
#include "gr2/grannyfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = (gr2::SetMaxSectionSize(1u << 20), true);
  (void)once;
  if (size > (1u << 24)) return 0;
  gr2::GrannyFile* file = gr2::ReadFileFromMemory(static_cast<int32_t>(size), data);
  if (gr2::FileInfo* info = gr2::GetFileRootInfo(file)) {
    for (int32_t i = 0; i < info->Models.Count && i < 16; ++i)
      if (const gr2::Model* m = info->Models.Get(i)) (void)m->Name;
  }
  gr2::ReleaseFile(file);
  return 0;
}
