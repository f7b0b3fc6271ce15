// Fuzzes the tree file reader: every input either loads or is refused with an error text; a
// loaded tree writes back and reads again, and grows a finite, bounded tree at every level of
// detail.
#include <cmath>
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
      if (flip == 0 && tree.Compute(1)) {
        float box[6];
        tree.GetBoundingBox(box);
        for (float v : box)
          if (!std::isfinite(v))
            __builtin_trap();
        for (float lod : {1.0f, 0.5f, 0.0f}) {
          SIdvGeometry g;
          tree.SetLodLevel(lod);
          tree.GetGeometry(g, SIdvGeometry::kBranches | SIdvGeometry::kFronds | SIdvGeometry::kLeaves |
                                  SIdvGeometry::kBillboards);
          for (const auto& strip : g.branches.strips)
            for (uint16_t i : strip)
              if (i >= g.branches.vertexCount)
                __builtin_trap();
        }
        tree.ComputeWindEffects(true, true, true);
      }
    } else if (CSpeedTreeRT::GetCurrentError()[0] == 0) {
      __builtin_trap();
    }
  }
  CSpeedTreeRT::SetTextureFlip(false);
  CSpeedTreeRT::ClearCurveCache();
  return 0;
}
