// Near ground clutter: a 31 x 31 grid of 67-unit cells around the player, each cell given a
// reproducible spot whose ground decides what grows there (a small tree or a clutter variant).
#pragma once

#include <cstdint>

struct TreeCellIndex;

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

// What the ground under a spot offers: height (up), normal, the surface's three clutter kinds,
// sprite size and items per cell.
struct Ground {
  double height = 0;
  float normal[3] = {0, 0, -1};
  int kinds[3] = {};
  float width = 0, height2 = 0;
  int perCell = 1;
};
// The hooks to the terrain and the player; the defaults find no ground, no cell and no player.
struct Hooks {
  // The ground at world (x, y): false when the probe finds no surface, -1 when more than one
  // object is hit (nothing placed), true with the ground filled in.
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

// Grid access for tests: the first item of slot 0 at row i, column j, or null.
tagNEARCLUTTER* Slot(int row, int column, int slot = 0);
int CentreX();
int CentreY();
int ActiveCount();
int FreeCount();
// Scrolls to the cell (px, py) and fills, as the per-frame update does for the player's cell.
void MoveTo(int px, int py);
void SetEnabled(bool on);
}  // namespace nearclutter

int nearClutterInit();
int nearClutterUpdate();
int nearClutterDraw();
int nearClutterReset();
int nearClutterFree();
