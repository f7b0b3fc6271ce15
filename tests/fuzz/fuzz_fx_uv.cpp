// Fuzzes the atlas rectangle list "fx\fx.uv": whatever the lines hold, at most 64 rectangles are
// kept and every one can be read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fx/fxinternal.h"
#include "support/data_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qx3test::DataDir dir;
  dir.write("fx/fx.uv", std::string(reinterpret_cast<const char*>(data), size));
  const int count = fxReadAtlasRects("fx\\fx.uv");
  if (count < 0 || count > 64 || count != fxGetAtlasRectCount()) abort();
  volatile float sink = 0.0f;
  for (int i = -1; i <= count; ++i) {
    float r[4] = {0, 0, 0, 0};
    fxGetAtlasRect(r, i);
    sink = sink + r[0] + r[1] + r[2] + r[3];
  }
  return 0;
}
