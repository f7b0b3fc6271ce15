// Near ground clutter (see clutter_near.h): the grid, the reproducible spots, what the ground
// grows there (small trees of the tree system or clutter variants) and the drawing of the variants
// as camera-facing sprites from "clutter1.bmp" or as the variant's model.
#include "sky/clutter_near.h"
#include "base/poison.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ob/ob.h"
#include "ob/sceneservice.h"
#include "ogl/frustum.h"
#include "ogl/ldpix.h"
#include "ogl/pi.h"
#include "rn/rn.h"
#include "sky/sky.h"
#include "sky/simulationservice.h"
#include "sky/trees.h"
#include "trn/trn.h"

namespace {
using namespace nearclutter;

tagNEARCLUTTER g_pool[kPool];
tagNEARCLUTTER g_free, g_active;
tagNEARCLUTTER* g_grid[kGrid][kGrid][kSlots];
// Spots whose probe found no ground (a cell not loaded yet): they stay empty, and are probed
// again when the terrain reports new ground (GroundLoaded), not every frame.
bool g_bare[kGrid][kGrid];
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
  basePoisonRecord(t, &tagNEARCLUTTER::next, &tagNEARCLUTTER::prev);
}

void recycleAll()
{
  std::memset(g_bare, 0, sizeof g_bare);
  for (auto& row : g_grid)
    for (auto& cell : row)
      for (auto*& slot : cell)
        if (slot) {
          recycle(slot);
          slot = nullptr;
        }
}

FLOAT64VECTOR worldOrigin()
{
  FLOAT64VECTOR o{};
  trnGetWorldOrigin(&o);
  return o;
}

int cellOf(double v) { return static_cast<int>(std::floor(v / 12800.0)); }

// ---- the looks: sprite atlas, variant models, sprite buffer -------------------------------------

constexpr int kSpriteRoom = 40953;  // vertices the sprite buffer holds before it is drawn early
int g_atlas = -1;
OBJECT* g_models[2] = {};
std::vector<float> g_sprites;  // vertex format 0: position, normal, texture coordinates
// The view of the last re-cull: player position, field of view, camera angles.
bool g_viewKnown = false;
bool g_reported = false;  // the first re-cull with clutter in view was reported
double g_lastPos[2] = {};
float g_lastFov = 0, g_lastAngles[3] = {};

void releaseLooks()
{
  if (g_atlas >= 0)
    piReleaseTexture(g_atlas);
  g_atlas = -1;
  for (OBJECT*& m : g_models) {
    if (m)
      obFreeObject(m);
    m = nullptr;
  }
}

// The model "clutter<n>" of a variant, kept out of the object drawing, or null when there is none.
OBJECT* loadVariantModel(int n)
{
  char name[24], path[40];
  snprintf(name, sizeof name, "clutter%d", n);
  if (obMgrInstanceCount(name) < 0) {
    // The world list may leave the clutter models out: they live in the models folder.
    snprintf(path, sizeof path, "models\\%s.flt", name);
    obMgrLoadModel(path, 1);
  }
  OBJECT* root = obMgrNewInstance(name);
  if (!root)
    return nullptr;
  snprintf(root->name, sizeof root->name, "clutter%d_1", n);
  obSetFlags(root, OBJECT_SKIPDRAWING);
  obStoreObject(root);
  for (OBJECT* c = root->child; c; c = c->sibling) {
    piUNIFIED_VERTEX* v = c->verticesOwn ? c->verticesOwn : c->vertices;
    for (int i = 0; v && i < c->vertexCount; ++i) {
      v[i].nx = v[i].ny = 0;
      v[i].nz = -1;
    }
  }
  return root;
}

// True on a re-cull frame: the player moved 1.5 units or more in x, y, or the field of view or a
// camera angle changed by more than 0.01. The new view is recorded.
bool viewChanged()
{
  double x = g_lastPos[0], y = g_lastPos[1];
  if (g_hooks.player)
    g_hooks.player(&x, &y);
  const float fov = piGetFieldOfView();
  bool changed = !g_viewKnown;
  const double dx = x - g_lastPos[0], dy = y - g_lastPos[1];
  if (dx * dx + dy * dy >= 1.5 * 1.5 || !std::isfinite(dx) || !std::isfinite(dy)) {
    g_lastPos[0] = x;
    g_lastPos[1] = y;
    changed = true;
  }
  bool turned = fov != g_lastFov;
  for (int i = 0; i < 3; ++i)
    turned = turned || std::fabs(rnCamera.angles[i] - g_lastAngles[i]) > 0.01f;
  if (turned) {
    g_lastFov = fov;
    std::memcpy(g_lastAngles, rnCamera.angles, sizeof g_lastAngles);
  }
  g_viewKnown = true;
  return changed || turned;
}

void flushSprites(bool empty)
{
  if (g_sprites.empty())
    return;
  piMATRIX identity;
  obMatrixIdentity(&identity);
  piSetWorldMatrix(&identity);
  piSetTexture(g_atlas, 0);
  piDrawPrimitive(4 /* triangles */, 0, g_sprites.data(), int(g_sprites.size() / 8));
  piSetTexture(-1, 0);
  if (empty)
    g_sprites.clear();
}

// A camera-facing sprite of the item's variant from the atlas, standing on p.
void appendSprite(const tagNEARCLUTTER* t, const float p[3])
{
  const float* r = frustum.xAxis;  // the camera's right axis
  const float hx = 0.5f * t->width * r[0], hy = 0.5f * t->width * r[1];
  const float top = p[2] - t->spriteHeight, bottom = p[2];
  // Lit as the ground and the variant models are, from above: a normal along the level viewing
  // axis would catch no light from a high sun and draw the sprites black.
  const float n[3] = {0, 0, -1};
  const int c = t->kind - 1;
  float s0 = 0.25f * float(c & 3), s1 = s0 + 0.25f;
  if (t->mirror)
    std::swap(s0, s1);
  const float row = 0.25f * float(c >> 2), tTop = 1 - (row + 0.005f), tBottom = 1 - (row + 0.25f);
  const float corners[6][5] = {{-1, top, s0, tTop, 0},    {1, top, s1, tTop, 0},      {1, bottom, s1, tBottom, 0},
                               {1, bottom, s1, tBottom, 0}, {-1, bottom, s0, tBottom, 0}, {-1, top, s0, tTop, 0}};
  for (const auto& k : corners) {
    const float v[8] = {p[0] + k[0] * hx, p[1] + k[0] * hy, k[1], n[0], n[1], n[2], k[2], k[3]};
    g_sprites.insert(g_sprites.end(), v, v + 8);
  }
  if (g_sprites.size() / 8 > size_t(kSpriteRoom))
    flushSprites(true);
}

// One plain object of a variant model, drawn with the world matrix already set.
void drawModelPiece(const OBJECT* c)
{
  const piUNIFIED_VERTEX* v = c->verticesOwn ? c->verticesOwn : c->vertices;
  if ((c->flags & OBJECT_NOTOBJECT) || !v || !c->indices || c->vertexCount == 0 || c->faceCount == 0)
    return;
  uint32_t mode;
  if ((c->flags & OBJECT_TRIANGLEFAN) && !(c->flags & OBJECT_INDEXED))
    mode = 6;  // a fan
  else if (c->flags & (OBJECT_TRIANGLEFAN | OBJECT_TRIANGLELIST))
    mode = 4;  // triangles: the reader stores indexed fans as triangle lists
  else
    return;
  if (piIsMaterialValid(c->materialId))
    piSetMaterial(c->materialId);
  else
    piSetDefaultMaterial();
  piSetTexture(c->texture, 0);
  piDrawIndexedPrimitive(mode, 3, v, c->vertexCount, c->indices, 3 * c->faceCount);
  piSetTexture(-1, 0);
}

// The variant's model at the item's placement, standing on p: its first child and the plain
// objects beside it (the model reader may split one modelled object into several pieces).
void drawModelItem(const tagNEARCLUTTER* t, const OBJECT* model, const float p[3])
{
  const OBJECT* first = model->child;
  if (!first || (first->flags & OBJECT_NOTOBJECT))
    return;
  piMATRIX m;
  std::memcpy(&m, t->matrix, sizeof m);
  for (int i = 0; i < 3; ++i)
    m.m[3][i] = p[i];
  piSetWorldMatrix(&m);
  for (const OBJECT* c = first; c; c = c->sibling)
    drawModelPiece(c);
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

// Places one item at a cell corner; n takes the surface's items per cell (at most 4). False when
// the probe finds no ground there (the item is left as it was).
bool place(tagNEARCLUTTER* t, int cornerX, int cornerY, int* n)
{
  Spot s = SpotOf(cornerX, cornerY);
  t->x = s.x;
  t->y = s.y;
  t->mirror = s.mirror;
  t->angle = s.angle;
  Ground g;
  int found = g_hooks.probe ? g_hooks.probe(s.x, s.y, &g) : 0;
  if (found == 0)
    return false;
  if (found < 0)
    return true;  // more than one object under the spot: stays, never drawn
  // The surface's clutter from the ground-surface table; a surface without a row (and without the
  // "default" row) grows nothing.
  bool surface = found > 0 && g.texture &&
                 skySimulationService().surfaceClutter(g.kinds, &g.width, &g.height2, &g.perCell, g.texture) == 0;
  uint32_t s7 = next(s.s6);
  if (surface) {
    t->height = g.height;
    // Ground faces give their normal with z > 0 (z is the facing measure); the placement wants it
    // pointing up (-z in drawing space), so that a variant model rises from the ground.
    const float flip = g.normal[2] > 0 ? -1.0f : 1.0f;
    for (int i = 0; i < 3; ++i)
      t->normal[i] = flip * g.normal[i];
    t->width = std::isfinite(g.width) ? std::min(64.0f, std::max(0.0f, g.width)) : 0.0f;
    t->spriteHeight = std::isfinite(g.height2) ? std::min(64.0f, std::max(0.0f, g.height2)) : 0.0f;
    *n = g.perCell < 1 ? 1 : (g.perCell > kSlots ? kSlots : g.perCell);
    t->kind = g.kinds[s.r4 % 3];
    if (t->kind == 3 || t->kind == 4 || t->kind == 5 || t->kind == 7) {
      static const int kTreeKinds[6] = {9, 10, 11, 18, 19, 20};
      TreeCellIndex* cell = g_hooks.treeCell ? g_hooks.treeCell(s.x, s.y) : nullptr;
      if (!cell)
        return true;
      double p[3] = {s.x, s.y, -t->height};
      t->treeId = static_cast<int>(
          treesAddInstance(nullptr, kTreeKinds[bits(s7) % 6], cell, p));
      return true;
    }
  }
  placementMatrix(t, surface);
  if (!surface || t->kind == 0)
    unlink(t);
  t->kind = 1 + static_cast<int>((s7 >> 16) & 1);
  return true;
}

void fill()
{
  if (!g_enabled)
    return;
  int n = 1;
  for (int i = 0; i < kGrid; i++)
    for (int j = 0; j < kGrid; j++)
      for (int k = 0; k < n; k++) {
        if (g_grid[i][j][k] || g_bare[i][j] || g_free.prev == &g_free)
          continue;
        tagNEARCLUTTER* t = g_free.prev;  // the most recently freed
        baseUnpoisonRecord(t);
        unlink(t);
        append(&g_active, t);
        g_grid[i][j][k] = t;
        if (!place(t, (j + g_cx) * kCellSize - 1005, (i + g_cy) * kCellSize - 1005, &n)) {
          // No ground under the spot yet: the item goes back, the spot waits for the ground.
          recycle(t);
          g_grid[i][j][k] = nullptr;
          g_bare[i][j] = true;
          break;
        }
        g_viewKnown = false;  // the next draw re-culls, so new items show without a view change
      }
}

// Shifts the grid by d columns (axis 0) or rows (axis 1); leaving items are recycled.
void shift(int axis, int d)
{
  tagNEARCLUTTER* moved[kGrid][kGrid][kSlots] = {};
  bool movedBare[kGrid][kGrid] = {};
  for (int i = 0; i < kGrid; i++)
    for (int j = 0; j < kGrid; j++) {
      int ni = axis == 1 ? i - d : i, nj = axis == 0 ? j - d : j;
      if (ni >= 0 && ni < kGrid && nj >= 0 && nj < kGrid)
        movedBare[ni][nj] = g_bare[i][j];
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
  std::memcpy(g_bare, movedBare, sizeof g_bare);
}

void ensureReady()
{
  if (g_ready)
    return;
  g_free.next = g_free.prev = &g_free;
  g_active.next = g_active.prev = &g_active;
  baseUnpoisonRecords(g_pool, kPool);
  for (tagNEARCLUTTER& t : g_pool) {
    t = tagNEARCLUTTER();
    append(&g_free, &t);
  }
  std::memset(g_grid, 0, sizeof g_grid);
  std::memset(g_bare, 0, sizeof g_bare);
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

void nearclutter::GroundLoaded()
{
  std::memset(g_bare, 0, sizeof g_bare);
}

bool nearclutter::Bare(int row, int column) { return g_bare[row][column]; }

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
  releaseLooks();
  g_atlas = ldpixLoadTexture("clutter1.bmp", 0, LDPIX_MIPMAPS);
  if (g_atlas < 0)
    fprintf(stderr, "[Clutter] \"clutter1.bmp\" is missing: near clutter sprites are not drawn\n");
  for (int n = 1; n <= 2; ++n)
    g_models[n - 1] = loadVariantModel(n);
  g_sprites.reserve(size_t(kSpriteRoom + 6) * 8);
  g_viewKnown = false;
  return 0;
}

int nearClutterUpdate()
{
  // Cells that finished loading may lie under spots that found no ground.
  if (trnGetResetFlag())
    nearclutter::GroundLoaded();
  int px, py;
  if (playerCell(&px, &py))
    nearclutter::MoveTo(px, py);
  return 0;
}

int nearClutterDraw()
{
  if (!g_enabled || !g_ready)
    return 1;
  bool recull = viewChanged();
  if (g_active.next == &g_active)
    return 1;
  FLOAT64VECTOR o = worldOrigin();
  piSetDefaultMaterial();
  piPushMatrix(PI_MATRIX_WORLD);
  piMATRIX identity;
  obMatrixIdentity(&identity);
  piSetWorldMatrix(&identity);
  const uint32_t blend = piGetRenderState(PI_RS_ALPHABLENDENABLE), lighting = piGetRenderState(PI_RS_LIGHTING);
  piSetRenderState(PI_RS_LIGHTING, 1);
  piSetRenderState(PI_RS_ALPHAREF, 128);
  piSetRenderState(PI_RS_ALPHABLENDENABLE, 0);
  if (recull)
    g_sprites.clear();
  for (tagNEARCLUTTER* t = g_active.prev; t != &g_active; t = t->prev) {
    if (t->treeId || (t->kind != 1 && t->kind != 2))
      continue;
    const float p[3] = {float(t->x - o.x), float(t->y - o.y), float(-t->height)};
    OBJECT* model = g_models[t->kind - 1];
    if (!recull) {
      if (t->visible && model)
        drawModelItem(t, model, p);
      continue;
    }
    t->visible = 0;
    if (!frustumTestSphere(p, std::max(t->width, t->spriteHeight)))
      continue;
    if (model) {
      drawModelItem(t, model, p);
      t->visible = 1;
    } else {
      appendSprite(t, p);
    }
  }
  flushSprites(false);
  if (recull && !g_reported) {
    // The first re-cull that finds clutter in view says what it draws.
    int models = 0;
    for (tagNEARCLUTTER* t = g_active.next; t != &g_active; t = t->next)
      models += t->visible;
    if (models > 0 || !g_sprites.empty()) {
      printf("[Clutter] near clutter in view: %d sprites, %d models\n", int(g_sprites.size() / 48), models);
      fflush(stdout);
      g_reported = true;
    }
  }
  piSetRenderState(PI_RS_ALPHABLENDENABLE, blend);
  piSetRenderState(PI_RS_ALPHAREF, 0);
  piSetRenderState(PI_RS_LIGHTING, lighting);
  piPopMatrix(PI_MATRIX_WORLD);
  return 0;
}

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
  releaseLooks();
  std::vector<float>().swap(g_sprites);
  return 0;
}

int nearclutter::SpriteVertexCount() { return int(g_sprites.size() / 8); }
bool nearclutter::HasModel(int variant) { return variant >= 1 && variant <= 2 && g_models[variant - 1]; }

// ---- the terrain's hooks --------------------------------------------------------------------
namespace {

// The ground under a world spot: the player's vehicle's collision candidates first (one hit
// facing up stands for the ground; several stop the placement), then the terrain: its height
// (up), normal and the surface's texture.
int probeTerrain(double x, double y, Ground* out)
{
  if (std::isfinite(x) && std::isfinite(y) && std::fabs(x) <= 1e9 && std::fabs(y) <= 1e9) {
    const FLOAT64VECTOR o = worldOrigin();
    COLLISION_HIT hits[32];
    const int n = nearclutter::CandidateHits(static_cast<float>(x - o.x), static_cast<float>(y - o.y), 2560,
                                             hits, 32);
    if (n > 1)
      return -1;
    if (n == 1) {
      float point[3], normal[3];
      nearclutter::HitInWorld(hits[0], point, normal);
      if (normal[2] > 0.5f && hits[0].hit->texture >= 0 && hits[0].hit->textureName) {
        out->height = -point[2];
        std::memcpy(out->normal, normal, sizeof out->normal);
        out->texture = hits[0].hit->textureName;
        return 1;
      }
    }
  }
  SEGMENT_QUERY q{};
  out->texture = nearclutter::GroundTexture(x, y, &q);
  if (!out->texture)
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

// The local player's vehicle model's world position; without one, the camera's eye plus the
// world origin.
bool cameraPlayer(double* x, double* y)
{
  double position[3], velocity[3], acceleration[3];
  if (sceneService().playerMotion(position, velocity, acceleration)) {
    *x = position[0];
    *y = position[1];
    return true;
  }
  const float* a = frustum.xAxis;
  const float* b = frustum.yAxis;
  const float* c = frustum.zAxis;
  FLOAT64VECTOR o = worldOrigin();
  *x = -(a[3] * a[0] + b[3] * b[0] + c[3] * c[0]) + o.x;
  *y = -(a[3] * a[1] + b[3] * b[1] + c[3] * c[1]) + o.y;
  return true;
}
}  // namespace

const char* nearclutter::GroundTexture(double x, double y, SEGMENT_QUERY* q)
{
  if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e9 || std::fabs(y) > 1e9)
    return nullptr;
  FLOAT64VECTOR o = worldOrigin();
  *q = SEGMENT_QUERY{};
  q->start[0] = q->end[0] = static_cast<float>(x - o.x);
  q->start[1] = q->end[1] = static_cast<float>(y - o.y);
  q->start[2] = -10000;
  q->end[2] = 10000;
  if (!trncdSegmentIntersectTerrain(q) || !q->hit)
    return nullptr;
  int cx = cellOf(x), cy = cellOf(y);
  TRN_CELL* cell = trnFindCell(cx, cy);
  if (!cell)
    return nullptr;
  int tx = static_cast<int>((x - cx * 12800.0) / 800), ty = static_cast<int>((y - cy * 12800.0) / 800);
  int tile = std::max(0, std::min(15, ty)) * 16 + std::max(0, std::min(15, tx));
  int name = cell->tileTexture[tile];
  if (name < 0 || name >= cell->nameCount || name >= TRN_MAX_NAMES || !cell->textureNames[name])
    return nullptr;
  return cell->textureNames[name];
}

int nearclutter::CandidateHits(float x, float y, int length, COLLISION_HIT* hits, int capacity)
{
  int listLength = 0;
  trnCDTerrainObject** candidates = sceneService().playerObjects(false, &listLength);
  if (!candidates || !hits || capacity <= 0 || !std::isfinite(x) || !std::isfinite(y))
    return 0;
  const float start[3] = {x, y, -10000.0f}, end[3] = {x, y, 10000.0f};
  COLLISION_HIT* cursor = hits;
  int free = capacity;
  trncdSetTreeCollisionMode(1);
  trncdTestSegmentObjects(&cursor, &free, candidates, length, start, end, 0);
  trncdSetTreeCollisionMode(0);
  int n = static_cast<int>(cursor - hits);
  // Only records that name the object they hit count.
  int kept = 0;
  for (int i = 0; i < n; ++i)
    if (hits[i].hit)
      hits[kept++] = hits[i];
  trncdSortHits(hits, kept);
  return kept;
}

void nearclutter::HitInWorld(const COLLISION_HIT& hit, float point[3], float normal[3])
{
  const piMATRIX& m = hit.hit->matrix;
  const float* p = hit.hitPoint;
  for (int j = 0; j < 3; j++) {
    point[j] = p[0] * m.m[0][j] + p[1] * m.m[1][j] + p[2] * m.m[2][j] + m.m[3][j];
    normal[j] = 0;
  }
  if (hit.hit->faceNormals && hit.face >= 0 && hit.face < hit.hit->faceCount) {
    const float* f = hit.hit->faceNormals + 3 * hit.face;
    for (int j = 0; j < 3; j++)
      normal[j] = f[0] * m.m[0][j] + f[1] * m.m[1][j] + f[2] * m.m[2][j];
  }
}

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
