// Near ground clutter: a 31 x 31 grid of 67-unit cells around the player, each cell given a
// reproducible spot whose ground decides what grows there (a small tree or a clutter variant).
#pragma once

#include <cstdint>

struct TreeCellIndex;
struct SEGMENT_QUERY;
struct COLLISION_HIT;

struct tagNEARCLUTTER {
  tagNEARCLUTTER *next = nullptr, *prev = nullptr;
  double x = 0, y = 0, height = 0;
  float normal[3] = {};
  int kind = 0;
  int mirror = 0;
  int visible = 0;
  int treeId = 0;
  float width = 0, spriteHeight = 0;
  float angle = 0;
  float matrix[16] = {};
};

namespace nearclutter {
constexpr int kGrid = 31, kSlots = 4, kCellSize = 67, kPool = kGrid * kGrid;

// What the ground under a spot offers: height (up), normal and the surface's texture name (null:
// no surface); then, from the ground-surface table, the surface's three clutter kinds, sprite size
// and items per cell.
struct Ground {
  double height = 0;
  float normal[3] = {0, 0, -1};
  const char* texture = nullptr;
  int kinds[3] = {};
  float width = 0, height2 = 0;
  int perCell = 1;
};
// The hooks to the terrain and the player; the defaults find no ground, no cell and no player.
struct Hooks {
  // The ground at world (x, y): 0 when the probe finds no ground, -1 when more than one object is
  // hit (nothing placed), 1 with height, normal and texture filled in.
  int (*probe)(double x, double y, Ground* out) = nullptr;
  // The tree index of the terrain cell at world (x, y), or null.
  TreeCellIndex* (*treeCell)(double x, double y) = nullptr;
  // The player's world position; false when there is none.
  bool (*player)(double* x, double* y) = nullptr;
};
void SetHooks(const Hooks& hooks);
// The hooks over the terrain window: its ground under a spot, the tree index of a loaded cell,
// the camera's position.
Hooks TerrainHooks();

// The spot of a cell corner: offsets, mirror flag, kind choice value, angle and the later seed.
struct Spot {
  double x, y;
  int mirror;
  int r4;
  float angle;
  uint32_t s6;
};
Spot SpotOf(int cornerX, int cornerY);

// The ground texture under world (x, y) (the tile texture of the terrain the vertical probe hits),
// with the probe's hit in q; null when no loaded terrain is there.
const char* GroundTexture(double x, double y, SEGMENT_QUERY* q);

// The hits of the local player's vehicle's collision candidates (the first `length` entries of
// its list) on the vertical segment from z = -10000 to +10000 at drawing-space (x, y), tree
// placeholders counting as plain geometry: nearest first, at most `capacity`. 0 without a vehicle
// model or candidates.
int CandidateHits(float x, float y, int length, COLLISION_HIT* hits, int capacity);
// A candidate hit in drawing space: its point and its face normal through the hit object's
// matrix (the normal is (0, 0, 0) when the object keeps no face normals).
void HitInWorld(const COLLISION_HIT& hit, float point[3], float normal[3]);

// Grid access for tests: the first item of slot 0 at row i, column j, or null.
tagNEARCLUTTER* Slot(int row, int column, int slot = 0);
int CentreX();
int CentreY();
int ActiveCount();
int FreeCount();
// Scrolls to the cell (px, py) and fills, as the per-frame update does for the player's cell.
void MoveTo(int px, int py);
// The terrain has new ground: the spots that found none are probed again at the next fill (the
// per-frame update calls it when the terrain's loader reports work done).
void GroundLoaded();
// Whether the spot at row i, column j found no ground and waits for it.
bool Bare(int row, int column);
void SetEnabled(bool on);
// Vertices in the kept sprite buffer; whether a variant (1, 2) has its model.
int SpriteVertexCount();
bool HasModel(int variant);
}  // namespace nearclutter

int nearClutterInit();
int nearClutterUpdate();
int nearClutterDraw();
int nearClutterReset();
int nearClutterFree();
