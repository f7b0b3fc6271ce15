// Ground mesh queries: the ground height under a point and the first ground triangle a segment
// crosses, in render coordinates (world minus the world origin, z down).
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/sys.h"
#include "trn/trn.h"
#include "trn/trnint.h"

namespace {

float dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The triangle of a tile that holds an offset (dx, dy) from the tile's centre.
int tileTriangle(float dx, float dy)
{
  if (dx < 0 && dy >= 0)
    return -dy - dx > 0 ? 1 : 2;
  if (dx >= 0 && dy >= 0)
    return dy - dx > 0 ? 3 : 4;
  if (dx >= 0 && dy < 0)
    return dy + dx > 0 ? 5 : 6;
  return dx - dy > 0 ? 7 : 0;
}

// Height of the ground of one slot under (x, y) given in the copy's frame; false when outside.
bool heightInCell(TRN_CELL* cell, SEGMENT_QUERY* q, bool fallback)
{
  OBJECT* copy = cell->collisionCopy;
  if (!copy || copy->vertexCount < 2)
    return false;
  float x = q->end[0] - copy->matrix.m[3][0];
  float y = q->end[1] - copy->matrix.m[3][1];
  float x0 = copy->vertices[1].x, y0 = copy->vertices[1].y;
  float tw = 2 * trnGridStep(), th = 2 * trnGridStep();
  if (!(x >= x0 && x < x0 + cell->tileColumns * tw && y >= y0 && y < y0 + cell->tileRows * th))
    return fallback ? trncdCheckTerrainDown(q) : false;
  int col = int((x - x0) / tw), row = int((y - y0) / th);
  int centre = 9 * (row * cell->tileColumns + col);
  if (centre >= copy->vertexCount) {
    fprintf(stderr, "trncd: vertex %d of a mesh of %d vertices\n", centre, copy->vertexCount);
    return false;
  }
  const piUNIFIED_VERTEX& c = copy->vertices[centre];
  int face = 8 * (row * cell->tileColumns + col) + tileTriangle(x - c.x, y - c.y);
  const float* n = &copy->faceNormals[face * 3];
  const piUNIFIED_VERTEX& a = copy->vertices[copy->indices[face * 3]];
  float z;
  if (n[2] != 0) {
    z = a.z - ((x - a.x) * n[0] + (y - a.y) * n[1]) / n[2];
    q->cosine = n[2];
  } else {
    z = -copy->matrix.m[3][2] - ((x - a.x) * n[0] + (y - a.y) * n[1]);
    q->cosine = 1;
  }
  q->hit = copy;
  q->face = face;
  q->hitPoint[0] = x;
  q->hitPoint[1] = y;
  q->hitPoint[2] = z;
  memcpy(q->hitNormal, n, sizeof q->hitNormal);
  return true;
}

// Is a point inside a face (by its edge normals), with a tolerance.
bool insideFace(const OBJECT* o, int face, const float* p, float tolerance)
{
  for (int e = 0; e < 3; ++e) {
    const piUNIFIED_VERTEX& v = o->vertices[o->indices[face * 3 + e]];
    float d[3] = {p[0] - v.x, p[1] - v.y, p[2] - v.z};
    if (dot(d, &o->faceData[face * 9 + e * 3]) > tolerance)
      return false;
  }
  return true;
}

// The first front-facing triangle of a piece that the segment crosses (in the piece's frame).
bool segmentHitsPiece(OBJECT* o, const float* s, const float* e, const float* d, SEGMENT_QUERY* q)
{
  if (o->flags & OBJECT_SKIPDRAWING)
    return false;
  for (int t = 0; t * 8 < o->faceCount; ++t) {
    const piUNIFIED_VERTEX& lo = o->vertices[t * 9 + 1];
    const piUNIFIED_VERTEX& hi = o->vertices[t * 9 + 5];
    if ((s[0] < lo.x && e[0] < lo.x) || (s[0] > hi.x && e[0] > hi.x) || (s[1] < lo.y && e[1] < lo.y) ||
        (s[1] > hi.y && e[1] > hi.y))
      continue;
    for (int k = 0; k < 8; ++k) {
      int face = t * 8 + k;
      const float* n = &o->faceNormals[face * 3];
      float w = dot(d, n);
      if (w >= 0)
        continue;
      const piUNIFIED_VERTEX& a = o->vertices[o->indices[face * 3]];
      float av[3] = {a.x, a.y, a.z};
      float i = dot(s, n), j = dot(av, n), en = dot(e, n);
      if (!(i >= j && j >= en))
        continue;
      float f = (i - j) / -w;
      float hit[3] = {s[0] + d[0] * f, s[1] + d[1] * f, s[2] + d[2] * f};
      if (!insideFace(o, face, hit, 0.001f))
        continue;
      q->hit = o;
      q->face = face;
      memcpy(q->hitPoint, hit, sizeof hit);
      memcpy(q->hitNormal, n, sizeof q->hitNormal);
      q->cosine = w;
      return true;
    }
  }
  return false;
}

}  // namespace

int trncdCheckTerrainDown(SEGMENT_QUERY* q)
{
  for (int s = 0; s < TRN_SLOTS; ++s) {
    TRN_CELL* cell = trnGetSlot(s);
    if (cell && cell->collisionCopy && heightInCell(cell, q, false))
      return 1;
  }
  return 0;
}

int trncdCheckTerrainDownInCell(SEGMENT_QUERY* q, TRN_CELL* cell)
{
  if (!cell || !cell->collisionCopy)
    return 0;
  return heightInCell(cell, q, true) ? 1 : 0;
}

// Runs a query on a fresh record; the outputs are written only on a hit.
static int queryHit(int (*query)(SEGMENT_QUERY*), const float* start, const float* end, float* point, OBJECT** object,
                    int* triangle)
{
  SEGMENT_QUERY q{};
  memcpy(q.start, start, sizeof q.start);
  memcpy(q.end, end, sizeof q.end);
  if (!query(&q))
    return 0;
  if (point)
    memcpy(point, q.hitPoint, sizeof q.hitPoint);
  if (object)
    *object = q.hit;
  if (triangle)
    *triangle = q.face;
  return 1;
}

int trncdCheckTerrainDownHit(const float* start, const float* end, float* point, OBJECT** object, int* triangle)
{
  return queryHit(trncdCheckTerrainDown, start, end, point, object, triangle);
}

int trncdSegmentIntersectTerrain(SEGMENT_QUERY* q)
{
  float d[3] = {q->end[0] - q->start[0], q->end[1] - q->start[1], q->end[2] - q->start[2]};
  float len = std::sqrt(dot(d, d));
  if (len == 0)
    return 0;
  for (float& c : d)
    c /= len;
  for (int slot = 0; slot < TRN_SLOTS; ++slot) {
    TRN_CELL* cell = trnGetSlot(slot);
    if (!cell || !cell->groundObject || !cell->loaded)
      continue;
    OBJECT* candidates[32] = {cell->groundObject};
    for (int k = 0; k < 31; ++k)
      candidates[k + 1] = cell->texturePieces[k];
    for (OBJECT* o : candidates) {
      if (!o || (o->flags & (OBJECT_VISIBLE | OBJECT_COLLISION)) != (OBJECT_VISIBLE | OBJECT_COLLISION))
        continue;
      float s[3], e[3];
      for (int k = 0; k < 3; ++k) {
        float t = (o->flags & OBJECT_USEMATRIX) ? o->matrix.m[3][k] : 0.0f;
        s[k] = q->start[k] - t;
        e[k] = q->end[k] - t;
      }
      // Quick rejects: a box corner ahead of the start, and overlap in x and y.
      bool ahead = false;
      for (int c = 0; c < 8 && !ahead; ++c) {
        float corner[3] = {o->centre[0] + o->box[(c & 1) ? 3 : 0], o->centre[1] + o->box[(c & 2) ? 4 : 1],
                           o->centre[2] + o->box[(c & 4) ? 5 : 2]};
        float rel[3] = {corner[0] - s[0], corner[1] - s[1], corner[2] - s[2]};
        ahead = dot(rel, d) > 0;
      }
      if (!ahead)
        continue;
      bool overlap = true;
      for (int k = 0; k < 2; ++k) {
        float lo = o->centre[k] + o->box[k], hi = o->centre[k] + o->box[k + 3];
        bool within = (s[k] >= lo && s[k] <= hi) || (e[k] >= lo && e[k] <= hi) ||
                      (std::fmin(s[k], e[k]) <= lo && std::fmax(s[k], e[k]) >= hi);
        overlap = overlap && within;
      }
      if (overlap && segmentHitsPiece(o, s, e, d, q))
        return 1;
    }
  }
  return 0;
}

int trncdSegmentTerrain(const float* start, float* end)
{
  SEGMENT_QUERY q{};
  memcpy(q.start, start, sizeof q.start);
  memcpy(q.end, end, sizeof q.end);
  if (!trncdSegmentIntersectTerrain(&q))
    return 0;
  for (int k = 0; k < 3; ++k)
    end[k] = q.hitPoint[k] + q.hit->matrix.m[3][k];
  return 1;
}

int trncdSegmentTerrainHit(const float* start, const float* end, float* point, OBJECT** object, int* triangle)
{
  return queryHit(trncdSegmentIntersectTerrain, start, end, point, object, triangle);
}

int trnGetGroundHeight(float x, float y, float* height)
{
  SEGMENT_QUERY q{};
  q.end[0] = x;
  q.end[1] = y;
  if (!trncdCheckTerrainDown(&q))
    return 0;
  if (height)
    *height = -(q.hitPoint[2] + q.hit->matrix.m[3][2]) / trnWorldScale();
  return 1;
}
