// The tree manager's shared state, for the tree culling and drawing and for tests.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "sky/sky.h"
#include "sky/tree.h"
#include "sky/treewind.h"

struct TreeCellIndex {
  int cellX = 0, cellY = 0;
  std::set<uint32_t> sub[256];
};

struct tagTreeInstance {
  tagTreeInstance *next = nullptr, *prev = nullptr;
  uint32_t id = 0;
  int32_t kind = 0;
  uint8_t inUse = 0;
  uint8_t subCell = 0;
  TreeCellIndex* cell = nullptr;
  float lod = 0, depth = 0, radius = 0, halfRadius = 0;
  uint8_t shiftToViewer = 0;
  double position[3] = {};
  float relPosition[3] = {};
  OBJECT* owner = nullptr;
  int visibleIn = -1;  // the visible list (0 3-D, 1 billboard) that holds it, or -1
};

namespace trees {
constexpr uint32_t kPoolSize = 400000;
constexpr int kMaxKinds = 32;
constexpr float kCellSize = 12800.0f, kSubCellSize = 800.0f;

std::vector<CTree*>& Kinds();
tagTreeInstance* Instance(uint32_t id);
int LiveCount();
CSpeedWind& Wind();
// The sub-cell index of a position in its cell; offsets outside the cell clamp to its edges.
uint8_t SubCell(const TreeCellIndex& cell, double x, double y);
// The nudge of the kinds drawn shifted toward the viewer: (x*y + z) mod 1301, when at most 1153,
// over 1000; non-finite or negative products give no nudge.
double HeightNudge(double x, double y, double z);
// Adds a loaded kind (tests and start-up); false beyond the 32 kinds.
bool AddKind(CTree* kind);
// Builds the pool without reading any file (tests); frees kinds and instances first.
void ResetForTest();
// Called at release so that no visible list keeps the instance.
extern void (*onRelease)(tagTreeInstance*);
}  // namespace trees
