// The tree records the tree tests grow: `levels` branch levels, leaves in two levels (48 and 16)
// and, when asked, fronds, with one collision cylinder.
#pragma once

#include <cmath>
#include <cstddef>

#include "platform/treekit/treekit.h"

inline CSpeedTreeRT treeRecords(int levels, bool leaves, bool fronds, float size = 10)
{
  CSpeedTreeRT t;
  CTreeRecords& r = t.Records();
  r.size = size;
  r.branches.resize(static_cast<size_t>(levels));
  if (leaves) {
    SIdvLeafTexture lt;
    lt.file = "leaf.tga";
    r.leaf.textures.push_back(lt);
    r.leafLods.resize(2);
    for (int lod = 0; lod < 2; lod++)
      for (int i = 0; i < (lod ? 16 : 48); i++) {
        CBillboardLeaf b;
        b.position = {std::cos(i * 1.0f) * 2, std::sin(i * 1.0f) * 2, 6 + i * 0.05f};
        r.leafLods[static_cast<size_t>(lod)].push_back(b);
      }
    r.numLeafLods = 2;
    r.hasLeafLods = true;
  }
  if (fronds)
    r.fronds.textures.push_back(SFrondTexture{"frond.tga", {}});
  r.collision.push_back({1, {0, 0, 0}, {1, 10, 0}});  // a cylinder: radius and height
  return t;
}
