// Fuzzes the tree file reader: every input either loads or is refused with an error text; a
// loaded tree writes back and reads again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/treekit/treekit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 20))
    return 0;
  for (int flip = 0; flip < 2; flip++) {
    CSpeedTreeRT::SetTextureFlip(flip != 0);
    CSpeedTreeRT tree;
    if (tree.LoadTree(data, static_cast<int>(size))) {
      std::vector<uint8_t> again = tree.SaveTree();
      CSpeedTreeRT copy;
      if (!copy.LoadTree(again.data(), static_cast<int>(again.size())))
        __builtin_trap();  // what the writer writes, the reader reads
    } else if (CSpeedTreeRT::GetCurrentError()[0] == 0) {
      __builtin_trap();
    }
  }
  CSpeedTreeRT::SetTextureFlip(false);
  CSpeedTreeRT::ClearCurveCache();
  return 0;
}
