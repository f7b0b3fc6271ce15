// Ground mesh queries: the ground height under a point and the first ground triangle a segment
// crosses, in render coordinates (world minus the world origin, z down).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/core/sys.h"
#include "trn/trn.h"
#include "trn/trnint.h"

namespace {

// Finds the ground under a point, the crossing of a segment with the ground, and the ground
// triangles near a box, by walking the loaded cell slots. The code relies on one mesh layout: a
// tile owns 9 consecutive vertices (0 the centre, 1 the low x/y corner, 5 the high one) and 8
// consecutive faces, with a normal and three edge normals per face. Height queries and the hit
// collector read a cell's collision copy, while the segment query and the box collector read its
// ground object and texture pieces. Hit points are left in the frame of the object hit, so its
// matrix translation must be added to get render coordinates.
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
  // Vertex 1 is read below as the low corner of the whole mesh, so a copy needs at least two
  // vertices.
  OBJECT* copy = cell->collisionCopy;
  if (!copy || copy->vertexCount < 2)
    return false;
  // Only the translation of the matrix is undone, so the copy is taken to be unrotated.
  float x = q->end[0] - copy->matrix.m[3][0];
  float y = q->end[1] - copy->matrix.m[3][1];
  float x0 = copy->vertices[1].x, y0 = copy->vertices[1].y;
  // A tile is two grid steps wide and high.
  float tw = 2 * trnGridStep(), th = 2 * trnGridStep();
  // The range is half open, so a point on the border shared by two cells belongs to just one of
  // them. Written as a negation, the test also sends a NaN coordinate down the outside path. The
  // fallback searches all slots through trncdCheckTerrainDown, which passes false here, so the
  // calls can't recurse further.
  if (!(x >= x0 && x < x0 + cell->tileColumns * tw && y >= y0 && y < y0 + cell->tileRows * th))
    return fallback ? trncdCheckTerrainDown(q) : false;
  int col = int((x - x0) / tw), row = int((y - y0) / th);
  // Nine vertices per tile, centre first: with 16 columns, row 1 and column 2 give tile 18 and
  // centre vertex 162.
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
  // Solves the plane through vertex a with normal n for z at (x, y). A vertical face has no single
  // z and would divide by zero, hence the other branch.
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
    // Corners 1 and 5 bound the tile in x and y, so a tile with both segment ends beyond the same
    // side is skipped without testing its 8 faces.
    const piUNIFIED_VERTEX& lo = o->vertices[t * 9 + 1];
    const piUNIFIED_VERTEX& hi = o->vertices[t * 9 + 5];
    if ((s[0] < lo.x && e[0] < lo.x) || (s[0] > hi.x && e[0] > hi.x) || (s[1] < lo.y && e[1] < lo.y) ||
        (s[1] > hi.y && e[1] > hi.y))
      continue;
    for (int k = 0; k < 8; ++k) {
      int face = t * 8 + k;
      const float* n = &o->faceNormals[face * 3];
      float w = dot(d, n);
      // Faces turned away from the segment or parallel to it are dropped, which also keeps the
      // division by -w below from meeting zero.
      if (w >= 0)
        continue;
      const piUNIFIED_VERTEX& a = o->vertices[o->indices[face * 3]];
      float av[3] = {a.x, a.y, a.z};
      float i = dot(s, n), j = dot(av, n), en = dot(e, n);
      // The start must be on the front side of the plane or on it, and the end behind it or on it.
      if (!(i >= j && j >= en))
        continue;
      // Distance along d to the plane: with i = 5, j = 2 and w = -0.5, f is 3 / 0.5 = 6.
      float f = (i - j) / -w;
      float hit[3] = {s[0] + d[0] * f, s[1] + d[1] * f, s[2] + d[2] * f};
      // The small tolerance keeps a hit on an edge between two triangles from being lost to
      // rounding in both.
      if (!insideFace(o, face, hit, 0.001f))
        continue;
      q->hit = o;
      q->face = face;
      memcpy(q->hitPoint, hit, sizeof hit);
      memcpy(q->hitNormal, n, sizeof q->hitNormal);
      // Negative for a hit from this path, since only faces with w below zero get here.
      q->cosine = w;
      return true;
    }
  }
  return false;
}

}  // namespace

// Uses only the x and y of q->end; the start and the end's z play no part. The first slot whose
// copy covers the point wins.
int trncdCheckTerrainDown(SEGMENT_QUERY* q)
{
  for (int s = 0; s < TRN_SLOTS; ++s) {
    TRN_CELL* cell = trnGetSlot(s);
    if (cell && cell->collisionCopy && heightInCell(cell, q, false))
      return 1;
  }
  return 0;
}

// Tries the given cell first and searches the other slots only when the point lies outside its
// mesh. A null cell or one without a copy gives 0 with no such search.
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
  // A segment of no length has no direction, and dividing by it would fill d with NaN.
  if (len == 0)
    return 0;
  for (float& c : d)
    c /= len;
  for (int slot = 0; slot < TRN_SLOTS; ++slot) {
    TRN_CELL* cell = trnGetSlot(slot);
    if (!cell || !cell->groundObject || !cell->loaded)
      continue;
    OBJECT* candidates[33] = {cell->groundObject};
    for (int k = 0; k < 32; ++k)
      candidates[k + 1] = cell->texturePieces[k];
    for (OBJECT* o : candidates) {
      // Both flags must be set; a piece with just one of them is passed over.
      if (!o || (o->flags & (OBJECT_VISIBLE | OBJECT_COLLISION)) != (OBJECT_VISIBLE | OBJECT_COLLISION))
        continue;
      float s[3], e[3];
      for (int k = 0; k < 3; ++k) {
        // Vertices of a piece without OBJECT_USEMATRIX are compared with the segment directly,
        // with no translation.
        float t = (o->flags & OBJECT_USEMATRIX) ? o->matrix.m[3][k] : 0.0f;
        s[k] = q->start[k] - t;
        e[k] = q->end[k] - t;
      }
      // Quick rejects: overlap in x and y (the cheaper test, which most pieces fail), and a box
      // corner ahead of the start.
      bool overlap = true;
      for (int k = 0; k < 2; ++k) {
        float lo = o->centre[k] + o->box[k], hi = o->centre[k] + o->box[k + 3];
        // The third case catches a segment that passes right over the box: with a box from 0 to 10
        // and a segment from -5 to 15, neither end is within.
        bool within = (s[k] >= lo && s[k] <= hi) || (e[k] >= lo && e[k] <= hi) ||
                      (std::fmin(s[k], e[k]) <= lo && std::fmax(s[k], e[k]) >= hi);
        overlap = overlap && within;
      }
      if (!overlap)
        continue;
      bool ahead = false;
      for (int c = 0; c < 8 && !ahead; ++c) {
        // The bits of c pick the low or high side per axis: c = 5 takes high x, low y and high z.
        // If no corner has a positive component along d, the whole box lies behind the start.
        float corner[3] = {o->centre[0] + o->box[(c & 1) ? 3 : 0], o->centre[1] + o->box[(c & 2) ? 4 : 1],
                           o->centre[2] + o->box[(c & 4) ? 5 : 2]};
        float rel[3] = {corner[0] - s[0], corner[1] - s[1], corner[2] - s[2]};
        ahead = dot(rel, d) > 0;
      }
      if (ahead && segmentHitsPiece(o, s, e, d, q))
        return 1;
    }
  }
  return 0;
}

// Cuts a segment short at the ground: on a hit, end is overwritten with the hit point shifted by
// the object's translation. On a miss it keeps its value.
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
  // Adding the translation gives the render z, which points down, so it is negated and then
  // divided by the world scale. A hit z of 30 with a translation of 10 and a scale of 2 gives a
  // height of -20.
  if (height)
    *height = -(q.hitPoint[2] + q.hit->matrix.m[3][2]) / trnWorldScale();
  return 1;
}

// ---- bullet paths and boxes against the ground -------------------------------------------------

struct trnCDTileTable {
  uint8_t holes[TRN_TILES];
  OBJECT* pieces[TRN_TILES];
};

// The table is a snapshot: later changes to the cell's tiles, names or pieces don't show until it
// is freed and built again. The caller owns the result, which is null for a null cell or when
// memory runs out.
trnCDTileTable* trncdBuildTileTable(TRN_CELL* cell)
{
  if (!cell)
    return nullptr;
  // One tile record per tile of the cell. A cell without tile records is all plain ground; a
  // cell with another count keeps the records it has and the rest is plain ground.
  if (cell->tileCount != TRN_TILES && cell->tileCount != 0)
    fprintf(stderr, "trncd: Unexpected size: %d, cell: %d, %d\n", cell->tileCount, cell->cellX, cell->cellY);
  int records = std::max(0, std::min(int(cell->tileCount), int(TRN_TILES)));
  // Stays -1 when no texture has the name, so that no tile with an index of zero or more is marked
  // as a hole.
  int nullIndex = -1;
  for (int n = 0; n < TRN_MAX_NAMES && nullIndex < 0; ++n)
    if (cell->textureNames[n] && cell->textureNames[n][0] && strcmp(cell->textureNames[n], "null1.bmp") == 0)
      nullIndex = n;
  auto* table = static_cast<trnCDTileTable*>(calloc(1, sizeof(trnCDTileTable)));
  if (!table)
    return nullptr;
  for (int t = 0; t < records; ++t) {
    int texture = cell->tiles[t].texture;
    table->holes[t] = texture == nullIndex ? 1 : 0;
    // There are only 32 texture pieces, so a tile with a higher texture index gets none.
    table->pieces[t] = texture < 32 ? cell->texturePieces[texture] : nullptr;
  }
  return table;
}

// Accepts null. The pointer in the cell is not cleared here, and trncdCollectGroundHits builds a
// new table only when that pointer is null.
void trncdFreeTileTable(trnCDTileTable* table) { free(table); }

// Lists the grid cells a segment passes through in x and y, at most maxCells of them, and returns
// their number; columns and rows must have room for that many. The walk steps along the axis with
// the larger extent and, per step, adds the cells covered on the other axis. Cells come in order
// of increasing major coordinate, which is from end to start when the segment runs the other way.
int trncdGridTraverse(const float* origin, float cellWidth, float cellHeight, int countX, int countY, int maxCells,
                      const float* start, const float* end, int shortcut, int* columns, int* rows)
{
  if (!origin || !start || !end || !columns || !rows || cellWidth <= 0 || cellHeight <= 0 || maxCells <= 0)
    return 0;
  float sx = start[0] - origin[0], sy = start[1] - origin[1], ex = end[0] - origin[0], ey = end[1] - origin[1];
  // A segment that is no number or lies beyond any grid meets no cell (and never becomes a cell
  // number out of the integers' range).
  for (float v : {sx, sy, ex, ey})
    if (!(std::fabs(v) < 1e9f))
      return 0;
  if (shortcut) {
    // With both ends in one cell the walk isn't needed. Floor, unlike a plain cast, keeps -0.5 out
    // of cell 0, so a start just outside the grid isn't taken for one inside.
    int c0 = int(std::floor(sx / cellWidth)), r0 = int(std::floor(sy / cellHeight));
    if (c0 == int(std::floor(ex / cellWidth)) && r0 == int(std::floor(ey / cellHeight))) {
      if (c0 < 0 || r0 < 0 || c0 >= countX || r0 >= countY)
        return 0;
      columns[0] = c0;
      rows[0] = r0;
      return 1;
    }
  }
  // Major axis a, minor axis b; the walk goes toward increasing a.
  bool xMajor = std::fabs(ex - sx) > std::fabs(ey - sy);
  float a0 = xMajor ? sx : sy, b0 = xMajor ? sy : sx, a1 = xMajor ? ex : ey, b1 = xMajor ? ey : ex;
  float ca = xMajor ? cellWidth : cellHeight, cb = xMajor ? cellHeight : cellWidth;
  int na = xMajor ? countX : countY, nb = xMajor ? countY : countX;
  if (a1 < a0) {
    std::swap(a0, a1);
    std::swap(b0, b1);
  }
  // A major extent near zero would blow up the slope, so such a short segment is treated as level.
  float slope = std::fabs(a1 - a0) < 0.001f ? 0.0f : (b1 - b0) / (a1 - a0);
  float top = float(nb) * cb;
  // Moves the start to where the line enters the grid on the minor axis, skipping the steps before
  // it. With top = 10, b0 = 14 and slope = -0.5, a0 advances by -4 / -0.5 = 8 and b0 becomes 10.
  if (slope < 0 && b0 > top) {
    a0 += (top - b0) / slope;
    b0 = top;
  } else if (slope > 0 && b0 < 0) {
    a0 += -b0 / slope;
    b0 = 0;
  }
  int first = std::max(0, int(std::floor(a0 / ca))), last = std::min(na - 1, int(std::floor(a1 / ca)));
  int endMinor = int(std::floor(b1 / cb)), startMinor = int(std::floor(b0 / cb));
  // Bounds the minor index by the grid and by the segment's own end cells, so rounding at a step's
  // border can't add a cell past either end.
  int lowClamp = std::max(0, std::min(startMinor, endMinor)), highClamp = std::min(nb - 1, std::max(startMinor, endMinor));
  int written = 0;
  for (int i = first; i <= last && written < maxCells; ++i) {
    // The part of the segment inside step i. For cells of 10 and a segment from (5, 5) to (25,
    // 15), step 0 covers minor 5 to 7.5, step 1 covers 7.5 to 12.5 and step 2 covers 12.5 to 15,
    // giving (0,0), (1,0), (1,1), (2,1).
    float e0 = std::max(a0, float(i) * ca), e1 = std::min(a1, float(i + 1) * ca);
    int v0 = int(std::floor((b0 + (e0 - a0) * slope) / cb)), v1 = int(std::floor((b0 + (e1 - a0) * slope) / cb));
    int lo = std::min(v0, v1), hi = std::max(v0, v1);
    for (int m = std::max(lo, lowClamp); m <= std::min(hi, highClamp) && written < maxCells; ++m) {
      columns[written] = xMajor ? i : m;
      rows[written] = xMajor ? m : i;
      ++written;
    }
    // Past the clamp in the direction of the slope, further steps only move farther away.
    if ((slope > 0 && hi > highClamp) || (slope < 0 && lo < lowClamp))
      break;
  }
  return written;
}

namespace {

// The two triangles (k) of a tile's grid square by its column and row parity.
void squareTriangles(int column, int row, int* k)
{
  static const int table[2][2][2] = {{{7, 0}, {1, 2}}, {{5, 6}, {3, 4}}};
  k[0] = table[column & 1][row & 1][0];
  k[1] = table[column & 1][row & 1][1];
}

TRN_CELL* slotOfCell(int x, int y)
{
  for (int s = 0; s < TRN_SLOTS; ++s) {
    TRN_CELL* c = trnGetSlot(s);
    if (c && c->cellX == x && c->cellY == y)
      return c;
  }
  return nullptr;
}

}  // namespace

// Walks the 5 by 5 window of cells, then the 32 by 32 grid squares of each cell met, and tests the
// two triangles of each square. Hits are in walk order, not sorted from the start, and collection
// stops at maximum.
int trncdCollectGroundHits(COLLISION_HIT* hits, int maximum, const float* start, const float* end)
{
  if (!hits || maximum <= 0 || !start || !end)
    return 0;
  int16_t centreX = TRN_NO_CELL, centreY = TRN_NO_CELL;
  trnGetWindowCentre(&centreX, &centreY);
  if (centreX == TRN_NO_CELL)
    return 0;
  FLOAT64VECTOR o{};
  trnGetWorldOrigin(&o);
  float step = trnGridStep(), cellSize = 32.0f * step;
  // The product and the subtraction are done in double and only the small difference is narrowed,
  // since large world coordinates would lose precision as floats.
  float windowOrigin[2] = {float((centreX - 2) * double(cellSize) - o.x), float((centreY - 2) * double(cellSize) - o.y)};
  int cols[8], rows[8];
  int cells = trncdGridTraverse(windowOrigin, cellSize, cellSize, 5, 5, 8, start, end, 1, cols, rows);
  float dir[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
  int count = 0;
  for (int k = 0; k < cells && count < maximum; ++k) {
    TRN_CELL* cell = slotOfCell(centreX - 2 + cols[k], centreY - 2 + rows[k]);
    OBJECT* copy = cell ? cell->collisionCopy : nullptr;
    if (!copy || !copy->faceNormals || !copy->faceData)
      continue;
    // Built on first use and kept in the cell for later queries.
    if (!cell->tileTable)
      cell->tileTable = trncdBuildTileTable(cell);
    if (!cell->tileTable)
      continue;
    float squareOrigin[2] = {float(cell->cellX * double(cellSize) - o.x), float(cell->cellY * double(cellSize) - o.y)};
    int sc[128], sr[128];
    int squares = trncdGridTraverse(squareOrigin, step, step, 32, 32, 128, start, end, 0, sc, sr);
    float s[3], e[3];
    for (int a = 0; a < 3; ++a) {
      s[a] = start[a] - copy->matrix.m[3][a];
      e[a] = end[a] - copy->matrix.m[3][a];
    }
    for (int q = 0; q < squares && count < maximum; ++q) {
      // Two squares per tile side and 16 tiles per row: square column 5, row 3 is tile 1 * 16 + 2
      // = 18, and its triangles 3 and 4 are faces 147 and 148.
      int tile = (sr[q] / 2) * 16 + sc[q] / 2;
      if (tile < 0 || tile >= TRN_TILES || cell->tileTable->holes[tile])
        continue;
      int ks[2];
      squareTriangles(sc[q], sr[q], ks);
      for (int kk = 0; kk < 2 && count < maximum; ++kk) {
        int face = tile * 8 + ks[kk];
        if (face >= copy->faceCount)
          continue;
        const float* n = &copy->faceNormals[face * 3];
        float w = dot(dir, n);
        if (w >= 0)
          continue;
        const uint16_t* idx = &copy->indices[face * 3];
        float corner[3][3];
        for (int c = 0; c < 3; ++c) {
          const piUNIFIED_VERTEX& v = copy->vertices[idx[c]];
          corner[c][0] = v.x;
          corner[c][1] = v.y;
          corner[c][2] = v.z;
        }
        float i = dot(s, n), j = dot(corner[0], n), en = dot(e, n);
        if (!(i >= j && j >= en))
          continue;
        // dir is not normalised here, so f is the fraction of the segment from 0 at the start to 1
        // at the end.
        float f = (i - j) / -w;
        float hit[3] = {s[0] + dir[0] * f, s[1] + dir[1] * f, s[2] + dir[2] * f};
        bool inside = true;
        for (int c = 0; c < 3 && inside; ++c) {
          const float* edge = &copy->faceData[face * 9 + c * 3];
          // The same edge test as insideFace but with no tolerance. Equality counts as inside, so
          // a hit exactly on a shared edge can be reported for both triangles.
          inside = dot(hit, edge) <= dot(corner[c], edge);
        }
        if (!inside)
          continue;
        COLLISION_HIT& h = hits[count++];
        memset(&h, 0, sizeof h);
        h.hit = copy;
        h.face = face;
        memcpy(h.hitPoint, hit, sizeof hit);
        memcpy(h.start, start, sizeof h.start);
        memcpy(h.end, end, sizeof h.end);
        // Measured from the start to the triangle's plane along its normal, not along the segment.
        h.distance = i - j;
        h.weight = 1.0f;
        OBJECT* piece = cell->tileTable->pieces[tile];
        if (piece && piece->textureName && piece->textureName[0])
          h.surface = piece->textureName;
      }
    }
  }
  return count;
}

// Box holds the low x, y, z and then the high ones, in render coordinates. Entry n of objects and
// triangles form a pair, written from index 0, and both arrays need room for *freeCount entries.
// That count drops by one per triangle, so it carries over to a following call while the return
// value counts this call alone.
int trncdCollectGroundTriangles(const float* box, OBJECT** objects, int* triangles, int* freeCount)
{
  if (!box || !objects || !triangles || !freeCount)
    return 0;
  int written = 0;
  for (int slot = 0; slot < TRN_SLOTS && *freeCount > 0; ++slot) {
    TRN_CELL* cell = trnGetSlot(slot);
    if (!cell || !cell->groundObject)
      continue;
    OBJECT* candidates[33] = {cell->groundObject};
    for (int k = 0; k < 32; ++k)
      candidates[k + 1] = cell->texturePieces[k];
    for (OBJECT* o : candidates) {
      if (*freeCount <= 0)
        break;
      // Holes (pieces never drawn) are not ground.
      if (!o || (o->flags & (OBJECT_VISIBLE | OBJECT_COLLISION)) != (OBJECT_VISIBLE | OBJECT_COLLISION) ||
          (o->flags & OBJECT_SKIPDRAWING) || !o->vertices || !o->indices)
        continue;
      float s[3], e[3];
      for (int k = 0; k < 3; ++k) {
        float t = (o->flags & OBJECT_USEMATRIX) ? o->matrix.m[3][k] : 0.0f;
        s[k] = box[k] - t;
        e[k] = box[3 + k] - t;
      }
      bool outside = false;
      for (int k = 0; k < 3 && !outside; ++k) {
        float lo = o->centre[k] + o->box[k], hi = o->centre[k] + o->box[k + 3];
        // An axis on which both box sides lie beyond the same side of the piece proves there is no
        // contact.
        outside = (s[k] < lo && e[k] < lo) || (s[k] > hi && e[k] > hi);
      }
      if (outside)
        continue;
      for (int t = 0; t * 8 < o->faceCount && *freeCount > 0; ++t) {
        // Corner 5 is the highest vertex read for the tile bounds, so a mesh with too few vertices
        // ends the scan here.
        if (t * 9 + 5 >= o->vertexCount)
          break;
        const piUNIFIED_VERTEX& lo = o->vertices[t * 9 + 1];
        const piUNIFIED_VERTEX& hi = o->vertices[t * 9 + 5];
        if ((s[0] < lo.x && e[0] < lo.x) || (s[0] > hi.x && e[0] > hi.x) || (s[1] < lo.y && e[1] < lo.y) ||
            (s[1] > hi.y && e[1] > hi.y))
          continue;
        for (int k = 0; k < 8 && *freeCount > 0; ++k) {
          int face = t * 8 + k;
          if (face >= o->faceCount)
            break;
          const uint16_t* idx = &o->indices[face * 3];
          // Skips triangles collapsed to a single vertex and those whose indices point past the
          // vertex array.
          if ((idx[0] == idx[1] && idx[1] == idx[2]) || idx[0] >= o->vertexCount || idx[1] >= o->vertexCount ||
              idx[2] >= o->vertexCount)
            continue;
          bool overlaps = true;
          for (int a = 0; a < 3 && overlaps; ++a) {
            // Indexing from x relies on x, y and z being consecutive floats in the vertex.
            float v0 = (&o->vertices[idx[0]].x)[a], v1 = (&o->vertices[idx[1]].x)[a], v2 = (&o->vertices[idx[2]].x)[a];
            float mn = std::fmin(v0, std::fmin(v1, v2)), mx = std::fmax(v0, std::fmax(v1, v2));
            // Compares bounds axis by axis, so a reported triangle may still miss the box itself.
            // The last two cases catch a box that encloses a bound, such as a flat triangle at z =
            // 3 in a box from 0 to 5.
            overlaps = (s[a] > mn && s[a] < mx) || (e[a] > mn && e[a] < mx) || (s[a] < mn && mn < e[a]) ||
                       (s[a] < mx && mx < e[a]);
          }
          if (!overlaps)
            continue;
          objects[written] = o;
          triangles[written] = face;
          ++written;
          --*freeCount;
        }
      }
    }
  }
  return written;
}
