// Object placement on the terrain: a model instance made flat at height 0 is put at its world
// position and heading, then made to sit on the ground by the "place" mode its description
// texts name (lift, foundations, draping, octant anchors, whole-model tilt, tree placeholders).
// Also the ground point under a point, and the cell objects' placement and removal.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/core/mathutil.h"
#include "str/str.h"
#include "trn/trn.h"
#include "trn/worldservice.h"
#include "trn/trnint.h"

namespace {

constexpr uint32_t kFullMatrix = 0x40000000;    // flags2: the node's matrix rotates
constexpr uint32_t kTreeGroup = 0x08000000;     // flags2: a tree placeholder
constexpr uint32_t kKeptOutOfChain = 0x4000;    // flags2
constexpr uint32_t kGrassMark = 0x80000000;     // flags2: the world data marks the node as grass
constexpr uint32_t kTerrainMark = 0x10;         // flags3
constexpr uint32_t kForestMark = 0x4;           // flags3: a forest object (the tree module fills it)
constexpr float kGridSnap = 0.1900123f;

// The object being placed and the window slot whose ground it stands on.
OBJECT* gRoot = nullptr;
int gSlot = -1;

bool plain(const OBJECT* o) { return (o->flags & OBJECT_NOTOBJECT) == 0; }
bool lodNode(const OBJECT* o) { return (o->flags & OBJECT_NOTOBJECT) == OBJECT_LOD; }
float scale() { return trnWorldScale(); }

// p x M (row vector) with the translation.
void transformPoint(const piMATRIX& m, const float p[3], float out[3])
{
  for (int j = 0; j < 3; ++j)
    out[j] = p[0] * m.m[0][j] + p[1] * m.m[1][j] + p[2] * m.m[2][j] + m.m[3][j];
}

// A node's reference point in render coordinates: its centre through its matrix (when `full`),
// else its centre plus the matrix translation.
void referencePoint(const OBJECT* n, bool full, float out[3])
{
  if (full) {
    transformPoint(n->matrix, n->centre, out);
    return;
  }
  for (int k = 0; k < 3; ++k)
    out[k] = n->centre[k] + n->matrix.m[3][k];
}
bool fullByFlag(const OBJECT* n) { return (n->flags2 & kFullMatrix) != 0; }

// Ground render z under (x, y) in the placed object's cell; false when there is none.
bool groundZ(float x, float y, float* z)
{
  float p[3] = {x, y, 0}, out[3];
  if (!trnGetGroundPointInCell(out, p, nullptr, gSlot))
    return false;
  *z = out[2];
  return true;
}

// The ground height under a point (0 when there is no ground), as the lifts use it.
float groundOrZero(const float p[3])
{
  float z = 0;
  return groundZ(p[0], p[1], &z) ? z : 0.0f;
}

// The node's own vertex copy (made on first use); null without vertices.
piUNIFIED_VERTEX* ownVertices(OBJECT* n)
{
  if (!n->vertexCount || (!n->vertices && !n->verticesOwn))
    return nullptr;
  OBSTREAM s = obGetEditablePositions(n);
  return s.ptr ? n->verticesOwn : nullptr;
}

// Adds g to the render z of a node's matrix, with the siblings after it and everything below.
void raiseTree(OBJECT* first, float g, bool siblings)
{
  for (OBJECT* n = first; n; n = siblings ? n->sibling : nullptr) {
    for (OBJECT* l = n; l; l = l->lodNext)
      l->matrix.m[3][2] += g;
    raiseTree(n->child, g, true);
    if (!siblings)
      break;
  }
}

// ---- lift each node (the default mode) ---------------------------------------------------------

void liftOne(OBJECT* n)
{
  float p[3], z;
  referencePoint(n, fullByFlag(n), p);
  if (!groundZ(p[0], p[1], &z))
    return;
  for (int k = 0; k < 4; ++k)
    n->matrix.m[3][k] += z * n->matrix.m[2][k];
}

void liftList(OBJECT* first)
{
  for (OBJECT* n = first; n; n = n->sibling) {
    liftList(n->child);
    for (OBJECT* l = n->lodNext; l; l = l->lodNext)
      liftOne(l);
    liftOne(n);
  }
}

int modeLift(OBJECT* l, intptr_t)
{
  liftList(lodNode(l) ? l->child : l);
  return 0;
}

// ---- foundations (modes 2, 4, 5) ---------------------------------------------------------------

// For every vertex of a node whose local z lies strictly between lo and hi and that has ground
// under it: its local z becomes newZ(local z, render z, ground z). Works on the node's own copy.
template <typename Fn>
void adjustRing(OBJECT* b, float lo, float hi, Fn newZ)
{
  b->flags2 &= ~1u;
  piUNIFIED_VERTEX* v = ownVertices(b);
  for (int i = 0; v && i < b->vertexCount; ++i) {
    if (!(v[i].z > lo && v[i].z < hi))
      continue;
    float local[3] = {v[i].x, v[i].y, v[i].z}, r[3], z;
    transformPoint(b->matrix, local, r);
    if (groundZ(r[0], r[1], &z))
      v[i].z = newZ(v[i].z, r[2], z);
  }
}

// Lowers the bottom ring of a node (local z within 0.01 s of 0) onto the ground.
void sinkBottomRing(OBJECT* b)
{
  adjustRing(b, -0.01f * scale(), 0.01f * scale(), [](float z, float render, float ground) {
    return z - (render - ground);
  });
}

// Lifts the first child's list by the ground under the base (or under the child without one);
// the base, or null.
OBJECT* liftFoundation(OBJECT* l, bool alwaysFull)
{
  OBJECT* c = l->child;
  if (!c)
    return nullptr;
  OBJECT* base = nullptr;
  obFindTagged(&base, c, "base");
  OBJECT* at = base ? base : c;
  float p[3];
  referencePoint(at, alwaysFull || fullByFlag(at), p);
  raiseTree(c, groundOrZero(p), true);
  return base;
}

int modeFoundationBottom(OBJECT* l, intptr_t)
{
  if (OBJECT* base = liftFoundation(l, false))
    sinkBottomRing(base);
  return 0;
}

int modeFoundationTop(OBJECT* l, intptr_t)
{
  OBJECT* base = liftFoundation(l, false);
  if (!base)
    return 0;
  float m = -10000.0f;
  for (OBJECT* b = base; b; b = b->lodNext) {
    const piUNIFIED_VERTEX* v = b->verticesOwn ? b->verticesOwn : b->vertices;
    for (int i = 0; v && i < b->vertexCount; ++i)
      m = std::fmax(m, v[i].z);
  }
  for (OBJECT* b = base; b; b = b->lodNext)
    adjustRing(b, m - 0.01f * scale(), m + 0.01f * scale(),
               [m](float, float render, float ground) { return ground - render + m; });
  return 0;
}

int modeFoundationSunk(OBJECT* l, intptr_t)
{
  OBJECT* base = liftFoundation(l, true);
  if (!base)
    return 0;
  // The base vertex highest above its ground comes to rest on it.
  float most = -3.4028235e38f;
  bool any = false;
  for (OBJECT* b = base; b; b = b->lodNext) {
    const piUNIFIED_VERTEX* v = b->verticesOwn ? b->verticesOwn : b->vertices;
    for (int i = 0; v && i < b->vertexCount; ++i) {
      float local[3] = {v[i].x, v[i].y, v[i].z}, r[3], z;
      transformPoint(b->matrix, local, r);
      if (groundZ(r[0], r[1], &z)) {
        most = std::fmax(most, r[2] - z);
        any = true;
      }
    }
  }
  if (any)
    raiseTree(l->child, -most, true);
  for (OBJECT* b = base; b; b = b->lodNext)
    sinkBottomRing(b);
  return 0;
}

// ---- draping (modes 6, 7) ----------------------------------------------------------------------

void drapeNode(OBJECT* n, bool plainOnly)
{
  if (plainOnly && !plain(n))
    return;
  // Grass draping hands its marked nodes to the grass module, which grows their fields.
  if (plainOnly && (n->flags2 & kGrassMark))
    worldService().grassAddObject(n);
  n->flags2 &= ~1u;
  piUNIFIED_VERTEX* v = ownVertices(n);
  for (int i = 0; v && i < n->vertexCount; ++i) {
    float local[3] = {v[i].x, v[i].y, v[i].z}, r[3];
    transformPoint(n->matrix, local, r);
    v[i].z += groundOrZero(r) - 0.01f * scale();
  }
}

void drapeList(OBJECT* first, bool plainOnly)
{
  for (OBJECT* n = first; n; n = n->sibling) {
    drapeList(n->child, plainOnly);
    for (OBJECT* l = n->lodNext; l; l = l->lodNext)
      drapeNode(l, plainOnly);
    drapeNode(n, plainOnly);
  }
}

int modeDrapeGrass(OBJECT* l, intptr_t)
{
  drapeList(l->child, true);
  return 0;
}

int modeDrape(OBJECT* l, intptr_t)
{
  drapeList(l->child, false);
  return 0;
}

// ---- draping onto a tile's planes (modes 8, 10) -------------------------------------------------

// The ground hit under a render point from 20000 above to 20000 below: the hit mesh and triangle.
bool groundHit(const float p[3], OBJECT** mesh, int* triangle)
{
  float s[3] = {p[0], p[1], p[2] - 20000.0f}, e[3] = {p[0], p[1], p[2] + 20000.0f}, hit[3];
  return trncdCheckTerrainDownHit(s, e, hit, mesh, triangle) == 1 && *mesh;
}

// Vertex `corner` of a triangle of a mesh, in render coordinates.
void meshVertex(const OBJECT* mesh, int triangle, int corner, float out[3])
{
  const piUNIFIED_VERTEX& v = mesh->vertices[mesh->indices[triangle * 3 + corner]];
  for (int k = 0; k < 3; ++k)
    out[k] = (&v.x)[k] + mesh->matrix.m[3][k];
}

// Takes a render point back into a node's frame (its inverse matrix with a rotating matrix,
// else by the translation).
void toLocal(const OBJECT* n, const float r[3], float out[3])
{
  float d[3] = {r[0] - n->matrix.m[3][0], r[1] - n->matrix.m[3][1], r[2] - n->matrix.m[3][2]};
  if (!fullByFlag(n)) {
    memcpy(out, d, sizeof d);
    return;
  }
  for (int i = 0; i < 3; ++i)
    out[i] = d[0] * n->matrix.m[i][0] + d[1] * n->matrix.m[i][1] + d[2] * n->matrix.m[i][2];
}

// Raises every vertex of a node (from its shared positions, in render coordinates) by the height
// function of its render position; writes the result back into the node's own copy.
template <typename HeightFn>
void drapeOntoPlane(OBJECT* n, HeightFn height)
{
  n->flags2 &= ~1u;
  piUNIFIED_VERTEX* v = ownVertices(n);
  for (int i = 0; v && i < n->vertexCount; ++i) {
    const piUNIFIED_VERTEX& b = n->vertices ? n->vertices[i] : v[i];
    float local[3] = {b.x, b.y, b.z}, r[3], back[3];
    if (fullByFlag(n)) {
      transformPoint(n->matrix, local, r);
    } else {
      for (int k = 0; k < 3; ++k)
        r[k] = local[k] + n->matrix.m[3][k];
    }
    r[2] += height(r);
    toLocal(n, r, back);
    v[i].x = back[0];
    v[i].y = back[1];
    v[i].z = back[2];
  }
}

// The node, its LOD chain and every plain node below it with their LOD chains and siblings.
template <typename Fn>
void forNodeAndBelow(OBJECT* n, Fn fn)
{
  for (OBJECT* l = n; l; l = l->lodNext)
    fn(l);
  std::vector<OBJECT*> stack;
  for (OBJECT* c = n->child; c; c = c->sibling)
    stack.push_back(c);
  while (!stack.empty()) {
    OBJECT* c = stack.back();
    stack.pop_back();
    if (plain(c))
      for (OBJECT* l = c; l; l = l->lodNext)
        fn(l);
    for (OBJECT* k = c->child; k; k = k->sibling)
      stack.push_back(k);
  }
}

// The octant of a direction angle (from +y toward +x) onto a tile's triangles.
int octantOf(float a)
{
  const float q = 0.78539819f;
  if (a >= 0)
    return a < q ? 3 : a < 2 * q ? 4 : a < 3 * q ? 5 : 6;
  return a < -3 * q ? 7 : a < -2 * q ? 0 : a < -q ? 1 : 2;
}

int modeTile(OBJECT* l, intptr_t)
{
  forNodeAndBelow(l, [](OBJECT* n) {
    float p[3];
    OBJECT* mesh = nullptr;
    int triangle = 0;
    referencePoint(n, fullByFlag(n), p);
    if (!groundHit(p, &mesh, &triangle))
      return;
    int tile = triangle / 8;
    float g[3];
    meshVertex(mesh, tile * 8, 2, g);
    drapeOntoPlane(n, [&](const float r[3]) {
      int k = octantOf(std::atan2(r[0] - g[0], r[1] - g[1]));
      const float* nn = &mesh->faceNormals[(tile * 8 + k) * 3];
      if (nn[2] == 0)
        return 0.0f;
      return g[2] + (nn[0] * (g[0] - r[0]) + nn[1] * (g[1] - r[1])) / nn[2];
    });
    obSnapTreeToGrid(n, kGridSnap, 1);
  });
  return 0;
}

int modeOctants(OBJECT* n, intptr_t)
{
  OBJECT* leaf = n->child;
  while (leaf && !plain(leaf))
    leaf = leaf->child;
  if (!leaf)
    return 0;
  float p[3];
  OBJECT* mesh = nullptr;
  int triangle = 0;
  referencePoint(leaf, true, p);
  if (!groundHit(p, &mesh, &triangle))
    return 0;
  int tile = triangle / 8;
  for (int i = 1; i <= 8; ++i) {
    char name[16];
    snprintf(name, sizeof name, "o%d", i);
    OBJECT* anchor = nullptr;
    if (!obFindSubObject(&anchor, n, name) || !anchor)
      continue;
    int t = tile * 8 + (i == 8 ? 0 : i);
    float a[3];
    meshVertex(mesh, t, 0, a);
    const float* nn = &mesh->faceNormals[t * 3];
    if (nn[2] == 0)
      continue;
    float np = nn[0] * a[0] + nn[1] * a[1] + nn[2] * a[2];
    forNodeAndBelow(anchor, [&](OBJECT* node) {
      drapeOntoPlane(node, [&](const float r[3]) { return (np - nn[0] * r[0] - nn[1] * r[1]) / nn[2]; });
      obSnapTreeToGrid(node, kGridSnap, 1);
    });
  }
  return 0;
}

// ---- grass nodes --------------------------------------------------------------------------------

// Every node of a sibling list, their LOD chains and subtrees.
template <class Fn>
void forEachNode(OBJECT* first, Fn fn, int depth = 0)
{
  if (depth > 64)
    return;  // model trees are shallow; a deeper one is a cycle
  for (OBJECT* n = first; n; n = n->sibling) {
    forEachNode(n->child, fn, depth + 1);
    for (OBJECT* l = n->lodNext; l; l = l->lodNext)
      forEachNode(l->child, fn, depth + 1), fn(l);
    fn(n);
  }
}

}  // namespace

void trnForEachGrassNode(OBJECT* first, void (*fn)(OBJECT*))
{
  forEachNode(first, [fn](OBJECT* n) {
    if (n->flags2 & kGrassMark)
      fn(n);
  });
}

namespace {

// ---- whole-model tilt (terrain models) ----------------------------------------------------------

void tiltWholeModel(OBJECT* n)
{
  OBJECT* first = n->child;
  if (!first)
    return;
  OBJECT* withVerts = first;
  while (withVerts && !withVerts->vertexCount)
    withVerts = withVerts->child ? withVerts->child : withVerts->sibling;
  if (!withVerts)
    withVerts = first;
  float p[3];
  referencePoint(withVerts, true, p);
  TRN_CELL* cell = trnGetSlot(gSlot);
  SEGMENT_QUERY q{};
  q.start[0] = q.end[0] = p[0];
  q.start[1] = q.end[1] = p[1];
  q.start[2] = p[2] - 20000.0f * scale();
  q.end[2] = p[2] + 20000.0f * scale();
  piMATRIX tilt;
  obMatrixIdentity(&tilt);
  float firstGround = 0;
  bool hit = cell ? trncdCheckTerrainDownInCell(&q, cell) : trncdCheckTerrainDown(&q);
  if (hit && q.hitNormal[2] != 0) {
    tilt.m[0][2] = -q.hitNormal[0] / q.hitNormal[2];
    tilt.m[1][2] = -q.hitNormal[1] / q.hitNormal[2];
    firstGround = q.hitPoint[2] + q.hit->matrix.m[3][2];
  }
  piMATRIX m;
  obMatrixMultiply(&m, &first->matrix, &tilt);
  m.m[3][0] = first->matrix.m[3][0];
  m.m[3][1] = first->matrix.m[3][1];
  // The reference point through the tilted matrix at z 0: the tilt also carries the translation's
  // x and y into z (by the slope), which taking the point's height off again cancels.
  float local[3] = {withVerts->centre[0], withVerts->centre[1], 0}, r[3];
  transformPoint(m, local, r);
  float z = firstGround;
  groundZ(r[0], r[1], &z);
  m.m[3][2] += z - r[2] - 0.01f * scale();
  obSetTreeMatrix(first, &m);
  trnForEachGrassNode(n, worldService().grassAddObject);
}

// ---- tree placeholders --------------------------------------------------------------------------

int placeTrees(OBJECT* group)
{
  obStoreObject(group);
  TRN_CELL* cell = trnGetSlot(gSlot);
  if (!cell || !cell->objectSets)
    return 0;
  // The trees stand in the tree module's index of the cell (its own per-cell sets).
  const WORLD_SERVICE& sky = worldService();
  TreeCellIndex* index = sky.treeCellIndex(cell->cellX, cell->cellY);
  FLOAT64VECTOR origin{};
  trnGetWorldOrigin(&origin);
  TRN_TREE_TYPES groupList{}, ownList{};
  for (OBJECT* k = group->child; k; k = k->sibling)
    for (OBJECT* l = k->child; l; l = l->sibling) {
      groupList.count = 0;
      trnParseTreeTypes(l->text, &groupList);
      OBJECT* t = l;
      while (t && !plain(t))
        t = t->child;
      for (; t && (t->flags2 & kTreeGroup); t = t->sibling) {
        t->cellSlot = int8_t(gSlot);
        if (t->flags3 & kForestMark) {
          int32_t kinds[1 + TRN_MAX_TREE_TYPES] = {groupList.count};
          for (int i = 0; i < groupList.count; ++i)
            kinds[i + 1] = groupList.values[i];
          sky.plantForest(t, kinds, TRN_MAX_TREE_TYPES);
          continue;
        }
        t->flags2 |= kKeptOutOfChain;
        float p[3];
        referencePoint(t, fullByFlag(t), p);
        SEGMENT_QUERY q{};
        q.start[0] = q.end[0] = p[0];
        q.start[1] = q.end[1] = p[1];
        q.start[2] = -10000.0f;
        q.end[2] = 10000.0f;
        if (!trncdCheckTerrainDownInCell(&q, cell))
          continue;
        t->matrix.m[3][2] = q.hitPoint[2] + 0.5f;
        const TRN_TREE_TYPES* list = &groupList;
        if (t->text) {
          ownList.count = 0;
          trnParseTreeTypes(t->text, &ownList);
          list = &ownList;
        }
        const int type = trnChooseTreeType(list, p[0], p[1]);
        if (type < 0)
          continue;
        // A kind without geometry of its own leaves the placeholder undrawn.
        if (!sky.treeKindHasCollision(type) && (t->prev || t->next))
          listUnlink(t);
        // The tree goes with the placeholder: the store lets the tree module go of it.
        double at[3] = {double(p[0]) + origin.x, double(p[1]) + origin.y, double(t->matrix.m[3][2])};
        sky.addTree(t, type, index, at);
      }
    }
  return 1;
}

// ---- collision refresh ------------------------------------------------------------------------

bool hasSpeedTree(const OBJECT* n) { return n->text && strstr(n->text, "speedtree"); }

void refreshList(OBJECT* first)
{
  for (OBJECT* n = first; n; n = n->sibling) {
    if (hasSpeedTree(n))
      continue;
    for (OBJECT* l = n; l; l = l->lodNext)
      if (plain(l) && l->vertexCount) {
        obComputeBounds(l);
        if (l->faceCount && l->indices)
          obRebuildFacePlanes(l);
      }
    refreshList(n->child);
  }
}

int refreshChildren(OBJECT* l, intptr_t)
{
  refreshList(l->child);
  return 0;
}

int refreshWithBase(OBJECT* l, intptr_t)
{
  OBJECT* base = nullptr;
  if (l->child && obFindTagged(&base, l->child, "base") && base)
    refreshList(l);
  return 0;
}

int placeValue(const OBJECT* n)
{
  const char* after = nullptr;
  if (!n->text || !obFindTextLine(&after, n->text, "place") || !after)
    return 0;
  while (*after == ' ' || *after == '=' || *after == '\t')
    ++after;
  return atoi(after);
}

void placeByMode(OBJECT* n, int whole)
{
  int mode = placeValue(n);
  if (n->text && !strstr(n->text, "speedtree") && !strstr(n->text, "spawnobject"))
    n->flags3 |= kTerrainMark;
  if (obMgrIsTerrainModel(n->instance) && !whole && mode != 5) {
    tiltWholeModel(n);
    return;
  }
  OBTAGFN fn = modeLift;
  switch (mode) {
  case 2: fn = modeFoundationBottom; break;
  case 3: fn = nullptr; break;
  case 4: fn = modeFoundationTop; break;
  case 5: fn = modeFoundationSunk; break;
  case 6: fn = modeDrapeGrass; break;
  case 7: fn = modeDrape; break;
  case 8: fn = nullptr; modeOctants(n, 0); break;
  case 10: fn = modeTile; break;
  default: break;
  }
  for (int level = 1; fn && level <= 9; ++level)
    obForEachLodTag(n->child, level, fn);
  // Collision refresh of what moved.
  OBJECT* leaf = n->child;
  while (leaf && !plain(leaf))
    leaf = leaf->child;
  if (leaf && leaf->materialName && strcmp(leaf->materialName, "foliage") == 0) {
    refreshList(n);
    return;
  }
  OBTAGFN refresh = nullptr;
  if (mode == 6 || mode == 7 || mode == 8 || mode == 10)
    refresh = refreshChildren;
  else if (mode == 4 || mode == 5)
    refresh = refreshWithBase;
  for (int level = 1; refresh && level <= 9; ++level)
    obForEachLodTag(n, level, refresh);
}

}  // namespace

// ---- the public operations -----------------------------------------------------------------------

int trnParseTreeTypes(const char* text, TRN_TREE_TYPES* out)
{
  const char* at = text ? strstr(text, "treetype") : nullptr;
  if (!at || !out)
    return 0;
  // The text from the key to its end, cut at 127 characters and at "collideobject".
  char buffer[128];
  snprintf(buffer, sizeof buffer, "%s", at);
  if (char* cut = strstr(buffer, "collideobject"))
    *cut = 0;
  out->count = 0;
  char* save = nullptr;
  char* token = strtok_r(buffer, "=,n", &save);
  for (token = token ? strtok_r(nullptr, "=,n", &save) : nullptr; token && out->count < TRN_MAX_TREE_TYPES;
       token = strtok_r(nullptr, "=,n", &save))
    out->values[out->count++] = int32_t(atol(token));
  return out->count;
}

int trnChooseTreeType(const TRN_TREE_TYPES* list, float x, float y)
{
  if (!list || list->count <= 0)
    return -1;
  uint32_t seed = uint32_t(int64_t(x)) * uint32_t(int64_t(y)) * 1232037537u;
  int r = mathLcgNext(&seed);
  int index = std::abs(r % list->count);
  return int16_t(uint16_t(list->values[index]) - 1);
}

int trnGetGroundPointInCell(float* out, const float* point, int* triangle, int slot)
{
  if (!out || !point)
    return 0;
  SEGMENT_QUERY q{};
  q.start[0] = q.end[0] = point[0];
  q.start[1] = q.end[1] = point[1];
  q.start[2] = point[2] - 20000.0f * scale();
  q.end[2] = point[2] + 20000.0f * scale();
  TRN_CELL* cell = slot >= 0 ? trnGetSlot(slot) : nullptr;
  int hit = cell && cell->collisionCopy ? trncdCheckTerrainDownInCell(&q, cell) : trncdCheckTerrainDown(&q);
  out[0] = point[0];
  out[1] = point[1];
  if (!hit) {
    out[2] = 0;
    return 0;
  }
  out[2] = q.hitPoint[2] + q.hit->matrix.m[3][2];
  if (triangle)
    *triangle = q.face;
  return 1;
}

int trnGetGroundPoint(float* out, int* triangle, const float* point)
{
  return trnGetGroundPointInCell(out, point, triangle, -1);
}

int trnPlaceObject(OBJECT* root, const float* position, int whole)
{
  if (!root || !position)
    return 0;
  gRoot = root;
  gSlot = root->cellSlot;
  // The placement matrix: the heading (and any other angles) and the position minus the origin.
  piMATRIX m;
  obMatrixIdentity(&m);
  if (root->flags2 & kFullMatrix) {
    float angles[3] = {root->angles[0], root->angles[1], root->angles[2]};
    std::vector<OBJECT*> stack{root};
    while (!stack.empty()) {
      OBJECT* n = stack.back();
      stack.pop_back();
      for (OBJECT* l = n; l; l = l->lodNext)
        memcpy(l->angles, angles, sizeof angles);
      for (OBJECT* c = n->child; c; c = c->sibling)
        stack.push_back(c);
    }
    piMATRIX x = obMatrixRotation(0, angles[0]), y = obMatrixRotation(1, angles[1]), z = obMatrixRotation(2, angles[2]);
    obMatrixMultiply(&m, &x, &y);
    obMatrixMultiply(&m, &m, &z);
  }
  FLOAT64VECTOR origin{};
  trnGetWorldOrigin(&origin);
  m.m[3][0] = float(double(position[0]) - origin.x);
  m.m[3][1] = float(double(position[1]) - origin.y);
  m.m[3][2] = float(double(position[2]) - origin.z);
  obTransformTree(root, &m);

  int result = 1;
  bool alone = placeValue(root) == 8;
  OBJECT* first = alone ? root : obFindFirstLeaf(root);
  if (!first)
    first = root;
  for (OBJECT* n = first; n; n = n->sibling) {
    if (n->flags2 & kTreeGroup) {
      if (!placeTrees(n))
        result = 0;
    } else {
      placeByMode(n, whole);
    }
    if (alone)
      break;
  }
  // The segment tests read each node's inverse matrix: written now, and after every origin shift.
  trncdWriteInverseMatrices(root);
  gRoot = nullptr;
  return result;
}

// ---- the cell objects ------------------------------------------------------------------------------

namespace {

// "%s_%x_%x": the model's base name and the low 16 bits of the record's integer position.
void placedName(char* out, size_t size, const char* model, const float* position)
{
  const char* base = strrchr(model, '\\');
  base = base ? base + 1 : model;
  snprintf(out, size, "%s_%x_%x", base, unsigned(uint16_t(int32_t(position[0]))),
           unsigned(uint16_t(int32_t(position[1]))));
}

}  // namespace

int trnPlaceCellObject(const char* model, const float* position, int piece, int cellX, int cellY, int id,
                       uint32_t* word, int heading, int nibbles, int slot, int mode)
{
  (void)piece;
  (void)nibbles;
  if (!model || !model[0] || !position)
    return 0;
  // Record names fill their 32 bytes without a terminator when they are that long.
  char name[33] = {};
  memcpy(name, model, strnlen(model, 32));
  model = name;
  char path[64];
  snprintf(path, sizeof path, "Terrain\\%s", model);
  OBJECT* root = obMgrNewInstance(path);
  if (!root)
    return 0;
  const char* base = strrchr(model, '\\');
  base = base ? base + 1 : model;
  OBJECT* found = obFindInTree(root, base);
  if (found)
    root = found;
  uint32_t bits = 0x8000 | (id ? 0x20000u : 0u) | ((heading & 15) ? 0x40000000u : 0u);
  obSetFlags2Below(root, bits);
  root->angles[0] = root->angles[1] = 0;
  root->angles[2] = float(heading & 15) * 0.78539819f;
  root->cellSlot = int8_t(slot);
  if (!trnPlaceObject(root, position, mode)) {
    obDeleteDeferred(root);
    return 0;
  }
  placedName(root->name, sizeof root->name, model, position);
  // Clouds are placed like other objects; the cloud module keeps them for the mist test.
  if (obMgrGetModelKind(root->instance) == 11)
    worldService().cloudAdded(root);
  if (TRNOBJECTFN added = trnObjectAddedCallback()) {
    added(root, cellX, cellY, id, word);
    if (trnFindCell(cellX, cellY))
      trnRegisterCellObject(trnFindCell(cellX, cellY), root, id, 1);
  }
  return 1;
}

int trnRemoveCellObject(OBJECT* object, TRN_CELL* cell)
{
  if (!object)
    return 0;
  if (TRNOBJECTFN removed = trnObjectRemovedCallback()) {
    removed(object, 0, 0, 0, nullptr);
    if (cell)
      trnRegisterCellObject(cell, object, -1, 0);
  }
  if (obMgrGetModelKind(object->instance) == 11)
    worldService().cloudRemoved(object);
  // Hiding the tree lets the grass and tree modules go of what they hold of it.
  obDeleteDeferred(object);
  return 1;
}

void trnRemoveCellObjectByRecord(TRN_CELL* cell, int record, int)
{
  if (!cell || record < 0 || record >= cell->objectCount)
    return;
  char model[33] = {};
  memcpy(model, cell->objects[record].model, strnlen(cell->objects[record].model, 32));
  char name[33];
  placedName(name, sizeof name, model, &cell->objects[record].x);
  if (OBJECT* object = obGetCellObject(name))
    trnRemoveCellObject(object, cell);
}

void trnShiftPlacedObjects(const float* shift)
{
  trncdShiftOrigin(shift);
  worldShiftPlacedObjects(shift);
}
