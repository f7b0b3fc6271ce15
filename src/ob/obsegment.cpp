// Segment tests against the faces of collidable world records: a light-weight test, independent
// of the ground collision and of the physics, that finds the first front face a segment crosses.
// The lens flares use it to hide a light behind an object.
#include <cmath>
#include <cstring>

#include "ob/obinternal.h"

namespace {

// A start this close to a face plane counts as lying on it (2 to the power -19).
const float kOnPlane = 1.9073486e-6f;

float dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

bool finite3(const float v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// The unit direction start -> end; a zero vector stays zero.
void direction(const SEGMENT_QUERY& q, float dir[3])
{
  for (int k = 0; k < 3; k++) dir[k] = q.end[k] - q.start[k];
  const float l = std::sqrt(dot(dir, dir));
  if (l > 0.0f)
    for (int k = 0; k < 3; k++) dir[k] /= l;
}

const float* positionAt(const OBSTREAM& p, int i)
{
  return reinterpret_cast<const float*>(static_cast<const char*>(p.ptr) + size_t(i) * size_t(p.stride));
}

// Whether some part of the record lies ahead of the start along dir: a small record's vertices,
// a larger one's box corners.
bool inFront(OBJECT* r, const OBSTREAM& p, const float start[3], const float dir[3])
{
  if (r->vertexCount <= 8) {
    for (int i = 0; i < r->vertexCount; i++) {
      const float* v = positionAt(p, i);
      const float d[3] = {v[0] - start[0], v[1] - start[1], v[2] - start[2]};
      if (dot(d, dir) > 0.0f) return true;
    }
    return false;
  }
  for (int c = 0; c < 8; c++) {
    float d[3];
    for (int k = 0; k < 3; k++) d[k] = r->centre[k] + r->box[(c >> k & 1) ? k + 3 : k] - start[k];
    if (dot(d, dir) > 0.0f) return true;
  }
  return false;
}

// Whether the segment's extent overlaps the record's box on all three axes (touching counts).
bool overlapsBox(const OBJECT* r, const float start[3], const float end[3])
{
  for (int k = 0; k < 3; k++) {
    const float lo = std::fmin(start[k], end[k]), hi = std::fmax(start[k], end[k]);
    if (hi < r->centre[k] + r->box[k] || lo > r->centre[k] + r->box[k + 3]) return false;
  }
  return true;
}

// A record whose faces can be walked: positions, indices, normals and edge planes present.
bool hasFaces(OBJECT* r, OBSTREAM* p)
{
  if (!r->faceCount || !r->vertexCount || !r->indices || !r->faceNormalsOwn || !r->faceDataOwn) return false;
  *p = obGetPositions(r);
  return p->ptr && p->stride >= 12;
}

}  // namespace

int obSegmentIntersectFaces(OBJECT* record, SEGMENT_QUERY* q)
{
  if (!record || !q) return 0;
  OBSTREAM p;
  if (!hasFaces(record, &p)) return 0;
  float dir[3];
  direction(*q, dir);
  for (int i = 0; i < record->faceCount; i++) {
    const uint16_t* ix = record->indices + 3 * i;
    if (ix[0] >= record->vertexCount || ix[1] >= record->vertexCount || ix[2] >= record->vertexCount)
      continue;  // a face naming a vertex the record lacks is not tested
    const float* n = record->faceNormalsOwn + 3 * i;
    const float h = dot(dir, n);
    if (!(h < 0.0f)) continue;  // seen from behind or edge-on
    const float* v0 = positionAt(p, ix[0]);
    const float plane = dot(n, v0), w = dot(n, q->start), s = dot(n, q->end);
    float hit[3];
    if (std::fabs(w - plane) <= kOnPlane && s <= plane) {
      memcpy(hit, q->start, sizeof hit);  // starts on the plane: no edge test
    } else if (w >= plane && s <= plane) {
      const float t = (w - plane) / -h;
      for (int k = 0; k < 3; k++) hit[k] = q->start[k] + dir[k] * t;
      const float* e = record->faceDataOwn + 9 * i;
      bool inside = true;
      for (int k = 0; k < 3 && inside; k++) inside = dot(e + 3 * k, hit) <= dot(e + 3 * k, positionAt(p, ix[k]));
      if (!inside) continue;
    } else {
      continue;
    }
    q->hit = record;
    q->face = i;
    memcpy(q->hitPoint, hit, sizeof hit);
    memcpy(q->hitNormal, n, sizeof q->hitNormal);
    q->cosine = h;
    return 1;
  }
  return 0;
}

int obSegmentIntersectObjects(SEGMENT_QUERY* q)
{
  if (!q) return 0;
  if (!finite3(q->start) || !finite3(q->end)) return 0;  // a broken segment hits nothing
  if (q->start[0] == q->end[0] && q->start[1] == q->end[1] && q->start[2] == q->end[2]) return 0;
  OBJECT* anchor = nullptr;
  if (obGetMainList(&anchor) < 0 || !anchor) return 0;
  float dir[3];
  direction(*q, dir);
  for (OBJECT* r = anchor->next; r; r = r->next) {
    if (q->only && r != q->only) continue;
    if (!(r->flags & OBJECT_COLLISION) || (r->flags & OBJECT_TERRAIN)) continue;
    OBSTREAM p;
    if (!hasFaces(r, &p)) continue;
    if (!inFront(r, p, q->start, dir)) continue;
    if (!overlapsBox(r, q->start, q->end)) continue;
    if (obSegmentIntersectFaces(r, q)) return 1;
  }
  return 0;
}

int obSegmentHitsObjects(OBJECT* only, const float start[3], float end[3])
{
  if (!start || !end) return 0;
  SEGMENT_QUERY q;
  memset(&q, 0, sizeof q);
  q.only = only;
  memcpy(q.start, start, sizeof q.start);
  memcpy(q.end, end, sizeof q.end);
  if (!obSegmentIntersectObjects(&q)) return 0;
  memcpy(end, q.hitPoint, sizeof q.hitPoint);
  return 1;
}
