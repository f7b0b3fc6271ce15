// The tree manager's shared state, for the tree culling and drawing and for tests.
#pragma once

#include <cstdint>
#include <vector>

#include "sky/sky.h"
#include "sky/tree.h"
#include "sky/treewind.h"

// A cell's trees by sub-cell (16 x 16 of 800 units): each sub-cell's ids in one contiguous list,
// which the cull walks every frame.
struct TreeCellIndex {
  int cellX = 0, cellY = 0;
  std::vector<uint32_t> sub[256];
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
// Trees are drawn (option 0).
bool Enabled();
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
// The trees in use by where they stand: on a placeholder object, in a forest object, without owner.
void CountOwners(int* placeholders, int* forests, int* alone);
// Called at release so that no visible list keeps the instance.
extern void (*onRelease)(tagTreeInstance*);
// The pass switches: branches, fronds, leaves, transition billboards, far billboards.
const bool* Passes();
// The composite leaf texture (-1 before start-up).
int CompositeTexture();
// The tree index of a terrain cell; created on demand when create is set, else null when the
// cell has none.
TreeCellIndex* CellIndex(int cellX, int cellY, bool create);
}  // namespace trees

// Appends three varied clones of a kind (seeds rand() mod 32 + 1) as further kinds, within the
// 32 kinds; every kind's buffers are built and packed again when the storage was packed already.
void treesAddClonedKinds(CTree* source);

class CQX3Shader;
namespace trees {
// Loads "tree_v.cg" when the program switch is on and the card runs vertex programs; turns the
// switch off otherwise. The switch.
bool LoadProgram();
// The tree program while the switch is on and it is loaded, else null.
CQX3Shader* Program();
}  // namespace trees

// ---- culling and drawing --------------------------------------------------------------------
struct MathFrustum;

namespace trees {
constexpr float kViewDistance = 3200.0f;

// What a re-cull looks from: the frustum (its axes give the view depth), the eye in render
// coordinates (x, y, height up), the field of view in degrees, the world origin and the cells.
struct CullView {
  const MathFrustum* frustum = nullptr;
  float eye[3] = {};
  float fov = 90;
  float heightAboveGround = 0;
  double origin[3] = {};
  std::vector<TreeCellIndex*> cells;
};

// The draw calls of the far billboards; tests record them.
struct DrawCalls {
  void (*texCoordPointer)(unsigned unit, int size, unsigned type, int stride, const void* p);
  void (*vertexPointer)(int size, unsigned type, int stride, const void* p);
  void (*drawArrays)(unsigned mode, int first, int count);
};
void SetDrawCalls(const DrawCalls* calls);  // null: the graphics layer's

// The per-frame update: the kit's clock and camera, the wind, the re-cull test and the cull's
// view from the camera's frustum and the terrain window; true when a re-cull is needed.
bool Update(CullView& view, float timeSeconds);
void SetRecullNeeded();
bool RecullNeeded();
void Cull(const CullView& view);
// The five passes over the visible lists and far billboards of the last cull.
void DrawVisible();
// Appends one billboard quad per call, for tests and the benchmark (u, v, x, y, z per vertex).
void AppendFarQuad(const float texCoords[8], const float corners[12], const float p[3]);
void ClearVisible();
// Reserves room in the far-billboard array (start-up: 32768 floats).
void ReserveFarBillboards(size_t floats);
const std::vector<tagTreeInstance*>& Visible(int kind);
int FarQuadCount();
const std::vector<float>& FarBillboards();
void DrawFarBillboards();
void FormatStats(char* buffer, size_t size);
}  // namespace trees
