// Near ground clutter (see clutter_near.h). The drawing of sprites and models is not built yet:
// the grid, the reproducible spots, the ground lookup and the small trees are.
#include "sky/clutter_near.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ob/ob.h"
#include "ogl/frustum.h"
#include "sky/sky.h"
#include "sky/trees.h"
#include "trn/trn.h"

namespace {
using namespace nearclutter;

tagNEARCLUTTER g_pool[kPool];
tagNEARCLUTTER g_free, g_active;
tagNEARCLUTTER* g_grid[kGrid][kGrid][kSlots];
int g_cx = 0, g_cy = 0;
bool g_enabled = true;
bool g_ready = false;
Hooks g_hooks;

void unlink(tagNEARCLUTTER* t)
{
  if (t->prev) {
    t->prev->next = t->next;
    t->next->prev = t->prev;
  }
  t->next = t->prev = nullptr;
}

void append(tagNEARCLUTTER* head, tagNEARCLUTTER* t)
{
  t->prev = head->prev;
  t->next = head;
  head->prev->next = t;
  head->prev = t;
}

void recycle(tagNEARCLUTTER* t)
{
  unlink(t);
  if (t->treeId)
    treesReleaseInstance(static_cast<uint32_t>(t->treeId));
  *t = tagNEARCLUTTER();
  append(&g_free, t);
}

void recycleAll()
{
  for (auto& row : g_grid)
    for (auto& cell : row)
      for (auto*& slot : cell)
        if (slot) {
          recycle(slot);
          slot = nullptr;
        }
}

uint32_t next(uint32_t s) { return s * 1103515245u + 12345u; }
int bits(uint32_t s) { return static_cast<int>((s >> 16) & 0x7FFF); }

void cross(const float a[3], const float b[3], float out[3])
{
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

void normalize(float v[3])
{
  float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l > 0)
    for (int i = 0; i < 3; i++)
      v[i] /= l;
}

void placementMatrix(tagNEARCLUTTER* t, bool surface)
{
  float* m = t->matrix;
  std::memset(m, 0, sizeof t->matrix);
  m[0] = m[5] = m[10] = m[15] = 1;
  if (!surface || t->height <= 0.00001)
    return;
  float v[3] = {std::sin(t->angle), std::cos(t->angle), 0}, u[3], w[3];
  cross(v, t->normal, u);
  normalize(u);
  cross(u, t->normal, w);
  normalize(w);
  const float* rows[3] = {u, w, t->normal};
  float h = t->spriteHeight;
  // Z x S x R: rows of R scaled by h, the third row negated.
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++)
      m[r * 4 + c] = rows[r][c] * h * (r == 2 ? -1.0f : 1.0f);
}

// Places one item at a cell corner; n takes the surface's items per cell (at most 4).
void place(tagNEARCLUTTER* t, int cornerX, int cornerY, int* n)
{
  Spot s = SpotOf(cornerX, cornerY);
  t->x = s.x;
  t->y = s.y;
  t->mirror = s.mirror;
  t->angle = s.angle;
  Ground g;
  int found = g_hooks.probe ? g_hooks.probe(s.x, s.y, &g) : 0;
  if (found < 0)
    return;  // more than one object under the spot: stays, never drawn
  bool surface = found > 0;
  uint32_t s7 = next(s.s6);
  if (surface) {
    t->height = g.height;
    std::memcpy(t->normal, g.normal, sizeof t->normal);
    t->width = g.width;
    t->spriteHeight = g.height2;
    *n = g.perCell < 1 ? 1 : (g.perCell > kSlots ? kSlots : g.perCell);
    t->kind = g.kinds[s.r4 % 3];
    if (t->kind == 3 || t->kind == 4 || t->kind == 5 || t->kind == 7) {
      static const int kTreeKinds[6] = {9, 10, 11, 18, 19, 20};
      TreeCellIndex* cell = g_hooks.treeCell ? g_hooks.treeCell(s.x, s.y) : nullptr;
      if (!cell)
        return;
      double p[3] = {s.x, s.y, -t->height};
      t->treeId = static_cast<int>(
          treesAddInstance(nullptr, kTreeKinds[bits(s7) % 6], cell, p));
      return;
    }
  }
  placementMatrix(t, surface);
  if (!surface || t->kind == 0)
    unlink(t);
  t->kind = 1 + static_cast<int>((s7 >> 16) & 1);
}

void fill()
{
  if (!g_enabled)
    return;
  int n = 1;
  for (int i = 0; i < kGrid; i++)
    for (int j = 0; j < kGrid; j++)
      for (int k = 0; k < n; k++) {
        if (g_grid[i][j][k] || g_free.prev == &g_free)
          continue;
        tagNEARCLUTTER* t = g_free.prev;  // the most recently freed
        unlink(t);
        append(&g_active, t);
        g_grid[i][j][k] = t;
        place(t, (j + g_cx) * kCellSize - 1005, (i + g_cy) * kCellSize - 1005, &n);
      }
}

// Shifts the grid by d columns (axis 0) or rows (axis 1); leaving items are recycled.
void shift(int axis, int d)
{
  tagNEARCLUTTER* moved[kGrid][kGrid][kSlots] = {};
  for (int i = 0; i < kGrid; i++)
    for (int j = 0; j < kGrid; j++) {
      int ni = axis == 1 ? i - d : i, nj = axis == 0 ? j - d : j;
      for (int k = 0; k < kSlots; k++) {
        tagNEARCLUTTER* t = g_grid[i][j][k];
        if (!t)
          continue;
        if (ni < 0 || ni >= kGrid || nj < 0 || nj >= kGrid)
          recycle(t);
        else
          moved[ni][nj][k] = t;
      }
    }
  std::memcpy(g_grid, moved, sizeof g_grid);
}

void ensureReady()
{
  if (g_ready)
    return;
  g_free.next = g_free.prev = &g_free;
  g_active.next = g_active.prev = &g_active;
  for (tagNEARCLUTTER& t : g_pool) {
    t = tagNEARCLUTTER();
    append(&g_free, &t);
  }
  std::memset(g_grid, 0, sizeof g_grid);
  g_ready = true;
}

int count(const tagNEARCLUTTER& head)
{
  int n = 0;
  for (const tagNEARCLUTTER* t = head.next; t != &head; t = t->next)
    n++;
  return n;
}

bool playerCell(int* px, int* py)
{
  double x, y;
  if (!g_hooks.player || !g_hooks.player(&x, &y) || !std::isfinite(x) || !std::isfinite(y) ||
      std::fabs(x) > 1e9 || std::fabs(y) > 1e9)
    return false;
  *px = static_cast<int>(x) / kCellSize;
  *py = static_cast<int>(y) / kCellSize;
  return true;
}
}  // namespace

void nearclutter::SetHooks(const Hooks& hooks) { g_hooks = hooks; }

nearclutter::Spot nearclutter::SpotOf(int cornerX, int cornerY)
{
  uint32_t s1 = static_cast<uint32_t>(cornerX) * static_cast<uint32_t>(cornerY) * 2000273549u +
                12345u;
  uint32_t s2 = next(s1), s3 = next(s2), s4 = next(s3), s5 = next(s4), s6 = next(s5);
  Spot s;
  s.x = cornerX + 2.0 * kCellSize * bits(s1) / 32767.0;
  s.y = cornerY + 2.0 * kCellSize * bits(s2) / 32767.0;
  s.mirror = static_cast<int>((s3 >> 16) & 1);
  s.r4 = bits(s4);
  s.angle = static_cast<float>(bits(s5) / 32767.0 * 3.1415927);
  s.s6 = s6;
  return s;
}

tagNEARCLUTTER* nearclutter::Slot(int row, int column, int slot)
{
  return g_grid[row][column][slot];
}
int nearclutter::CentreX() { return g_cx; }
int nearclutter::CentreY() { return g_cy; }
int nearclutter::ActiveCount() { return count(g_active); }
int nearclutter::FreeCount() { return count(g_free); }
void nearclutter::SetEnabled(bool on) { g_enabled = on; }

void nearclutter::MoveTo(int px, int py)
{
  ensureReady();
  int d[2] = {px - g_cx, py - g_cy};
  for (int axis = 0; axis < 2; axis++) {
    if (std::abs(d[axis]) > 14)
      recycleAll();
    else if (d[axis] != 0)
      shift(axis, d[axis]);
  }
  g_cx = px;
  g_cy = py;
  fill();
}

int nearClutterInit()
{
  g_ready = false;
  ensureReady();
  return 0;
}

int nearClutterUpdate()
{
  int px, py;
  if (playerCell(&px, &py))
    nearclutter::MoveTo(px, py);
  return 0;
}

int nearClutterDraw() { return g_active.next == &g_active ? 1 : 0; }

int nearClutterReset()
{
  ensureReady();
  recycleAll();
  int px, py;
  if (playerCell(&px, &py)) {
    g_cx = px;
    g_cy = py;
  }
  fill();
  return 0;
}

int nearClutterFree()
{
  if (g_ready)
    recycleAll();
  return 0;
}

// ---- the terrain's hooks --------------------------------------------------------------------
namespace {
FLOAT64VECTOR worldOrigin()
{
  FLOAT64VECTOR o{};
  trnGetWorldOrigin(&o);
  return o;
}

int cellOf(double v) { return static_cast<int>(std::floor(v / 12800.0)); }

// The ground surface table of the vehicle model is not built yet; until it is, the ground's
// texture names stand for its clutter kinds (3 grows a tree), sprite size and items per cell.
bool surfaceOf(const char* texture, Ground* g)
{
  struct Row {
    const char* name;
    int kinds[3];
    float width, height;
    int perCell;
  } static const kRows[] = {
      {"forest1.bmp", {3, 3, 1}, 3, 2, 1},
      {"farms1.bmp", {1, 2, 0}, 2, 1.5f, 1},
      {"clear1.bmp", {1, 0, 2}, 2, 1.5f, 1},
  };
  for (const Row& r : kRows)
    if (std::strcmp(texture, r.name) == 0) {
      std::memcpy(g->kinds, r.kinds, sizeof g->kinds);
      g->width = r.width;
      g->height2 = r.height;
      g->perCell = r.perCell;
      return true;
    }
  return false;
}

// The terrain under a world spot: its height (up), normal and the tile's texture.
int probeTerrain(double x, double y, Ground* out)
{
  FLOAT64VECTOR o = worldOrigin();
  SEGMENT_QUERY q{};
  q.start[0] = q.end[0] = static_cast<float>(x - o.x);
  q.start[1] = q.end[1] = static_cast<float>(y - o.y);
  q.start[2] = -10000;
  q.end[2] = 10000;
  if (!trncdSegmentIntersectTerrain(&q) || !q.hit)
    return 0;
  int cx = cellOf(x), cy = cellOf(y);
  TRN_CELL* cell = trnFindCell(cx, cy);
  if (!cell)
    return 0;
  int tx = static_cast<int>((x - cx * 12800.0) / 800), ty = static_cast<int>((y - cy * 12800.0) / 800);
  int tile = std::max(0, std::min(15, ty)) * 16 + std::max(0, std::min(15, tx));
  int name = cell->tileTexture[tile];
  if (name < 0 || name >= cell->nameCount || !cell->textureNames[name])
    return 0;
  if (!surfaceOf(cell->textureNames[name], out))
    return 0;
  out->height = -(q.hitPoint[2] + q.hit->matrix.m[3][2]);
  std::memcpy(out->normal, q.hitNormal, sizeof out->normal);
  return 1;
}

TreeCellIndex* terrainTreeCell(double x, double y)
{
  int cx = cellOf(x), cy = cellOf(y);
  return trnFindCell(cx, cy) ? trees::CellIndex(cx, cy, true) : nullptr;
}

// Without a local vehicle model: the camera's eye plus the world origin.
bool cameraPlayer(double* x, double* y)
{
  const float* a = frustum.xAxis;
  const float* b = frustum.yAxis;
  const float* c = frustum.zAxis;
  FLOAT64VECTOR o = worldOrigin();
  *x = -(a[3] * a[0] + b[3] * b[0] + c[3] * c[0]) + o.x;
  *y = -(a[3] * a[1] + b[3] * b[1] + c[3] * c[1]) + o.y;
  return true;
}
}  // namespace

nearclutter::Hooks nearclutter::TerrainHooks()
{
  Hooks h;
  h.probe = probeTerrain;
  h.treeCell = terrainTreeCell;
  h.player = cameraPlayer;
  return h;
}

// The frame loop's ground clutter steps.
int clutterInit()
{
  nearclutter::SetHooks(nearclutter::TerrainHooks());
  nearClutterInit();
  return 1;
}

int clutterUpdate()
{
  nearClutterUpdate();
  return 1;
}
