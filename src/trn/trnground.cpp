// The ground mesh of a window cell: 256 tiles of nine vertices and eight triangles, its heights
// and normals from the cell file, its face planes and the copy that height queries use.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "memmac/mem.h"
#include "ob/ob.h"

#include "trn/trn.h"
#include "trn/trnint.h"

namespace {

// Grid offsets (dx, dy) of a tile's nine vertices: centre first, then around from the
// south-west corner.
constexpr int kTileVertex[9][2] = {{1, 1}, {0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0}, {1, 0}};
constexpr float kLayout0[9][2] = {{0.5f, 0.5f}, {0, 0}, {0, 0.5f}, {0, 1}, {0.5f, 1}, {1, 1}, {1, 0.5f}, {1, 0}, {0.5f, 0}};

// The height-grid entry of grid point (i, j): the file lists the northern row first.
int entryOf(int i, int j) { return (32 - j) * 33 + i; }

}  // namespace

// ---- mesh records ---------------------------------------------------------------------------

namespace {
// The arrays' room of each ground mesh (vertices, triangles): the counts shrink and grow as tiles
// move, the arrays keep the size they were made with.
std::unordered_map<const OBJECT*, std::pair<int, int>> gRoom;
}  // namespace

OBJECT* trnNewMesh(const char* name, int vertices, int triangles)
{
  OBJECT* o = nullptr;
  obCreateMesh(&o, name, vertices, triangles);
  // One array each of face normals and edge planes: the ground has no private copies.
  memFree(o->faceNormalsOwn);
  memFree(o->faceDataOwn);
  o->faceNormalsOwn = o->faceNormals;
  o->faceDataOwn = o->faceData;
  // The arrays come zeroed from the allocator: a piece with room for a whole cell that receives a
  // few tiles touches only their pages.
  o->texture = -1;
  o->materialId = -1;
  // The terrain draws and tests its meshes itself: they stay out of the world lists.
  obUnlinkTree(o);
  gRoom[o] = {vertices, triangles};
  return o;
}

bool trnMeshHasRoom(const OBJECT* o)
{
  return gRoom.count(o) != 0;
}

int trnMeshRoom(const OBJECT* o, int triangles)
{
  auto it = gRoom.find(o);
  if (it == gRoom.end())
    return o ? (triangles ? o->faceCount : o->vertexCount) : 0;
  return triangles ? it->second.second : it->second.first;
}

void trnFreeMesh(OBJECT* o)
{
  if (!o)
    return;
  gRoom.erase(o);
  obFreeObject(o);
}

OBJECT* trnCopyMesh(OBJECT* from)
{
  OBJECT* o = obCopyObject(from);
  if (!o)
    return nullptr;
  o->flags &= ~OBJECT_COPY;
  // A copy of the terrain is kept out of the world lists like its source.
  if (o->flags & OBJECT_TERRAIN)
    obUnlinkTree(o);
  gRoom[o] = {o->vertexCount, o->faceCount};
  return o;
}

// Face planes: the unit normal of each triangle and the in-plane normals of its three edges,
// pointing out of the triangle.
void trnComputeFacePlanes(OBJECT* o)
{
  for (int f = 0; f < o->faceCount; ++f) {
    const piUNIFIED_VERTEX* p[3] = {&o->vertices[o->indices[f * 3]], &o->vertices[o->indices[f * 3 + 1]],
                                    &o->vertices[o->indices[f * 3 + 2]]};
    float e1[3] = {p[1]->x - p[0]->x, p[1]->y - p[0]->y, p[1]->z - p[0]->z};
    float e2[3] = {p[2]->x - p[0]->x, p[2]->y - p[0]->y, p[2]->z - p[0]->z};
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (len > 0)
      for (float& c : n)
        c /= len;
    memcpy(&o->faceNormals[f * 3], n, sizeof n);
    for (int e = 0; e < 3; ++e) {
      const piUNIFIED_VERTEX* a = p[e];
      const piUNIFIED_VERTEX* b = p[(e + 1) % 3];
      float edge[3] = {b->x - a->x, b->y - a->y, b->z - a->z};
      // edge x n points out of a triangle wound so that its normal follows the right hand.
      float out[3] = {edge[1] * n[2] - edge[2] * n[1], edge[2] * n[0] - edge[0] * n[2], edge[0] * n[1] - edge[1] * n[0]};
      float l = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
      if (l > 0)
        for (float& c : out)
          c /= l;
      memcpy(&o->faceData[f * 9 + e * 3], out, sizeof out);
    }
  }
  // Bounds: centre and box of the vertices.
  if (o->vertexCount == 0)
    return;
  float lo[3] = {o->vertices[0].x, o->vertices[0].y, o->vertices[0].z};
  float hi[3] = {lo[0], lo[1], lo[2]};
  for (int i = 1; i < o->vertexCount; ++i) {
    const float c[3] = {o->vertices[i].x, o->vertices[i].y, o->vertices[i].z};
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::fmin(lo[k], c[k]);
      hi[k] = std::fmax(hi[k], c[k]);
    }
  }
  float radiusSq = 0;
  for (int k = 0; k < 3; ++k) {
    o->centre[k] = (lo[k] + hi[k]) * 0.5f;
    o->box[k] = lo[k] - o->centre[k];
    o->box[k + 3] = hi[k] - o->centre[k];
    radiusSq += o->box[k + 3] * o->box[k + 3];
  }
  o->cornerMaxSq = radiusSq;
}

// ---- the ground object ------------------------------------------------------------------------

int trnResetObjectMatrix(OBJECT* o)
{
  if (!o)
    return 0;
  const FLOAT64VECTOR* origin = trnGetWorldOriginPtr();
  memset(&o->matrix, 0, sizeof o->matrix);
  for (int k = 0; k < 4; ++k)
    o->matrix.m[k][k] = 1.0f;
  o->matrix.m[3][0] = float(double(o->placePos[0]) - origin->x);
  o->matrix.m[3][1] = float(double(o->placePos[1]) - origin->y);
  o->matrix.m[3][2] = 0;
  return 1;
}

int trnInitGroundObject(TRN_CELL* cell)
{
  OBJECT* g = trnSlotGroundObject(cell);
  if (!g)
    return 0;
  if (!cell->objectSets)
    cell->objectSets = trnTakeObjectSets();
  for (int t = 0; t < TRN_TILES; ++t)
    cell->objectSets[t].clear();
  cell->heightCount = cell->normalCount = TRN_GRID_POINTS;
  for (int i = 0; i < TRN_GRID_POINTS; ++i) {
    cell->heights[i] = -9999;
    cell->normals[i] = 63;
  }
  // The snapped copy of the cell this record held before goes: the new ground is drawn from its
  // own vertices until it is snapped in turn.
  memFree(g->verticesOwn);
  g->verticesOwn = nullptr;
  const FLOAT64VECTOR* origin = trnGetWorldOriginPtr();
  float step = trnGridStep();
  g->placePos[0] = float(origin->x);
  g->placePos[1] = float(origin->y);
  g->placePos[2] = 0;
  double baseX = double(cell->cellX) * 32 * step - double(g->placePos[0]);
  double baseY = double(cell->cellY) * 32 * step - double(g->placePos[1]);
  for (int ty = 0; ty < 16; ++ty) {
    for (int tx = 0; tx < 16; ++tx) {
      int t = ty * 16 + tx;
      int c = t * TRN_TILE_VERTS;
      for (int k = 0; k < TRN_TILE_VERTS; ++k) {
        piUNIFIED_VERTEX& v = g->vertices[c + k];
        v.x = float(double(2 * tx + kTileVertex[k][0]) * step + baseX);
        v.y = float(double(2 * ty + kTileVertex[k][1]) * step + baseY);
        v.z = 0;
        v.nx = v.ny = 0;
        v.nz = -1;
        v.color = 0xffffffffu;
        v.color2 = 0xff000000u;
        v.u = kLayout0[k][0];
        v.v = kLayout0[k][1];
      }
      uint16_t* tri = &g->indices[t * TRN_TILE_TRIS * 3];
      for (int k = 1; k <= 8; ++k) {
        tri[(k - 1) * 3 + 0] = uint16_t(c + k);
        tri[(k - 1) * 3 + 1] = uint16_t(c + (k == 8 ? 1 : k + 1));
        tri[(k - 1) * 3 + 2] = uint16_t(c);
      }
    }
  }
  g->vertexCount = TRN_TILES * TRN_TILE_VERTS;
  g->faceCount = TRN_TILES * TRN_TILE_TRIS;
  trnResetObjectMatrix(g);
  g->flags |= OBJECT_VISIBLE | OBJECT_LITE | OBJECT_DYNALITE | OBJECT_COLLISION | OBJECT_INDEXED |
              OBJECT_TRIANGLELIST | OBJECT_USEMATRIX | OBJECT_TERRAIN;
  g->textureName = nullptr;
  obUnlinkTree(g);
  return 1;
}

// Calls fn(vertex, entry) for every vertex of the ground object.
template <typename Fn>
static void eachVertex(OBJECT* g, Fn fn)
{
  for (int t = 0; t < TRN_TILES; ++t) {
    int tx = t % 16, ty = t / 16;
    for (int k = 0; k < TRN_TILE_VERTS; ++k)
      fn(g->vertices[t * TRN_TILE_VERTS + k], entryOf(2 * tx + kTileVertex[k][0], 2 * ty + kTileVertex[k][1]));
  }
}

int trnSetGroundNormals(TRN_CELL* cell)
{
  if (!cell->groundObject)
    return 0;
  int count = cell->normalCount;
  eachVertex(cell->groundObject, [&](piUNIFIED_VERTEX& v, int entry) {
    float n[3] = {0, 0, -1};
    if (entry < count)
      trnDecodeNormal(cell->normals[entry], n);
    v.nx = n[0];
    v.ny = n[1];
    v.nz = n[2];
  });
  return 1;
}

int trnSetGroundHeights(TRN_CELL* cell)
{
  if (!cell->groundObject)
    return 0;
  float scale = trnWorldScale();
  int count = cell->heightCount;
  eachVertex(cell->groundObject, [&](piUNIFIED_VERTEX& v, int entry) {
    int16_t h = entry < count ? cell->heights[entry] : -9999;
    v.z = h == -9999 ? 0.0f : -float(h) * scale;
    v.color = 0xffffffffu;
  });
  return 1;
}

int trnPrepareGround(TRN_CELL* cell)
{
  if (!cell->groundObject)
    return 0;
  trnComputeFacePlanes(cell->groundObject);
  return 1;
}

int trnMakeCollisionCopy(TRN_CELL* cell)
{
  if (!cell->groundObject)
    return 0;
  trnFreeMesh(cell->collisionCopy);
  cell->collisionCopy = trnCopyMesh(cell->groundObject);
  return 1;
}
