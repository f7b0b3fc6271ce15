// Mesh utilities of one record: bounds, face and edge planes, tangents, reversed normals.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "memmac/mem.h"
#include "ob/obinternal.h"

namespace {

// The stride counts bytes, so the step is taken on a char pointer: with a stride of 32, element 3
// starts 96 bytes in. The index is not tested here; callers must keep it below the vertex count.
const float* at(const OBSTREAM& s, int i)
{
  return reinterpret_cast<const float*>(static_cast<const char*>(s.ptr) + size_t(i) * s.stride);
}

piVECTOR sub(const float* a, const float* b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
piVECTOR cross(const piVECTOR& a, const piVECTOR& b)
{
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(const piVECTOR& a, const piVECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The inverted start values let the first vertex set both sides. The flag stays false until a
// vertex has been read, which keeps FLT_MAX out of the results.
struct Extremes {
  float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
  float hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  bool any = false;
  void add(OBJECT* r)
  {
    OBSTREAM p = obGetPositions(r);
    if (!p.ptr) return;
    for (int i = 0; i < r->vertexCount; i++) {
      const float* v = at(p, i);
      for (int k = 0; k < 3; k++) {
        lo[k] = std::min(lo[k], v[k]);
        hi[k] = std::max(hi[k], v[k]);
      }
      any = true;
    }
  }
  void write(float centre[3], float box[6], float* minSq, float* maxSq) const
  {
    float c[3], b[6];
    for (int k = 0; k < 3; k++) {
      // The box is stored relative to the centre: with lo 2 and hi 6 the centre is 4 and the box
      // runs from -2 to 2. Without a vertex everything becomes zero.
      c[k] = any ? hi[k] - (hi[k] - lo[k]) / 2 : 0;
      b[k] = any ? lo[k] - c[k] : 0;
      b[3 + k] = any ? hi[k] - c[k] : 0;
    }
    if (centre) memcpy(centre, c, sizeof c);
    if (box) memcpy(box, b, sizeof b);
    if (minSq) *minSq = b[0] * b[0] + b[1] * b[1] + b[2] * b[2];
    if (maxSq) *maxSq = b[3] * b[3] + b[4] * b[4] + b[5] * b[5];
  }
};

// Face normal and edge normals of every face into the given arrays (null ones skipped).
bool facePlanes(OBJECT* r, float* normals, float* normals2, float* edges, float* edges2)
{
  OBSTREAM p = obGetPositions(r);
  if (!p.ptr || !r->indices) return r->faceCount == 0;
  for (int f = 0; f < r->faceCount; f++) {
    const uint16_t* ix = r->indices + 3 * f;
    // A bad index ends the run, but the planes of the faces before it have already been written.
    if (ix[0] >= r->vertexCount || ix[1] >= r->vertexCount || ix[2] >= r->vertexCount) return false;
    const float *p0 = at(p, ix[0]), *p1 = at(p, ix[1]), *p2 = at(p, ix[2]);
    piVECTOR n = cross(sub(p1, p0), sub(p2, p1));
    Normalize(&n);
    // Each edge normal points out of the triangle: edge (1,0,0) with face normal (0,0,1) gives
    // (0,-1,0), away from a third corner at positive y.
    piVECTOR e[3] = {cross(sub(p1, p0), n), cross(sub(p2, p1), n), cross(sub(p0, p2), n)};
    for (auto& v : e) Normalize(&v);
    for (float* dst : {normals, normals2})
      if (dst) memcpy(dst + 3 * f, &n, 12);
    for (float* dst : {edges, edges2})
      if (dst) memcpy(dst + 9 * f, e, 36);
  }
  return true;
}

}  // namespace

piVECTOR* Normalize(piVECTOR* v)
{
  float l2 = v->x * v->x + v->y * v->y + v->z * v->z;
  // A zero vector is left as it is instead of being divided by zero, so a degenerate face keeps a
  // zero normal.
  if (l2 != 0) {
    float l = std::sqrt(l2);
    v->x /= l;
    v->y /= l;
    v->z /= l;
  }
  return v;
}

int obComputeBounds(OBJECT* r)
{
  if (!r) return 0;
  if (!obIsGeometry(r)) return 1;
  Extremes e;
  e.add(r);
  e.write(r->centre, r->box, &r->cornerMinSq, &r->cornerMaxSq);
  return 1;
}

int obComputeChainBounds(OBJECT* r, float centre[3], float box[6], float* minSq, float* maxSq)
{
  if (!r) return 0;
  Extremes e;
  // All geometry levels go into the same extremes, so the box encloses each of them. The result
  // goes to the caller's arrays; the records' own bounds stay as they are.
  for (OBJECT* l = r; l; l = l->lodNext)
    if (obIsGeometry(l) && l->vertexCount) e.add(l);
  e.write(centre, box, minSq, maxSq);
  return 1;
}

int obComputeFacePlanes(OBJECT* r)
{
  if (!r) return 0;
  // The second array is passed only when it differs from the first, which avoids writing the same
  // memory twice.
  facePlanes(r, r->faceNormals, r->faceNormalsOwn != r->faceNormals ? r->faceNormalsOwn : nullptr,
             r->faceData, r->faceDataOwn != r->faceData ? r->faceDataOwn : nullptr);
  return 1;
}

int obBuildFacePlanes(OBJECT* r)
{
  if (!r) return 0;
  // A face takes nine floats (36 bytes) for its three edge normals and three floats (12 bytes) for
  // its face normal, so ten faces need 360 and 120 bytes.
  if (!r->faceData && r->faceCount) {
    r->faceData = static_cast<float*>(memAlloc(r->faceCount * 36));
    r->faceDataOwn = r->faceData;
  }
  if (!r->faceNormals && r->faceCount) {
    r->faceNormals = static_cast<float*>(memAlloc(r->faceCount * 12));
    r->faceNormalsOwn = r->faceNormals;
  }
  if (!r->faceNormalsOwn) r->faceNormalsOwn = r->faceNormals;
  if (!r->faceDataOwn) r->faceDataOwn = r->faceData;
  facePlanes(r, r->faceNormalsOwn, nullptr, r->faceData,
             r->faceDataOwn != r->faceData ? r->faceDataOwn : nullptr);
  return 1;
}

int obRebuildFacePlanes(OBJECT* r)
{
  if (!r) return 0;
  // Both calls must come before the computation, because it writes through the Own pointers.
  obMakeFaceNormalsOwn(r);
  obMakeFaceDataOwn(r);
  return facePlanes(r, r->faceNormalsOwn, nullptr, r->faceDataOwn, nullptr) ? 1 : 0;
}

// Adds up each triangle's texture directions at its corners, then makes the sum perpendicular to
// the vertex normal. The result holds x, y, z and a sign per vertex in a memAlloc block that the
// record does not keep, so the caller has to hold on to it.
float* obComputeTangents(OBJECT* r)
{
  if (!r || !r->vertexCount) return nullptr;
  int n = r->vertexCount;
  auto* out = static_cast<float*>(memAlloc(n * 16));
  std::vector<piVECTOR> s(n, piVECTOR{0, 0, 0}), t(n, piVECTOR{0, 0, 0});
  OBSTREAM p = obGetPositions(r), nm = obGetNormals(r), uv = obGetTexCoords(r);
  // Without an index list each run of three vertices is a triangle; one or two left over at the
  // end belong to none.
  int faces = r->indices ? r->faceCount : n / 3;
  for (int f = 0; f < faces; f++) {
    int i[3];
    for (int k = 0; k < 3; k++) i[k] = r->indices ? r->indices[3 * f + k] : 3 * f + k;
    if (i[0] >= n || i[1] >= n || i[2] >= n) continue;
    piVECTOR x1 = sub(at(p, i[1]), at(p, i[0])), x2 = sub(at(p, i[2]), at(p, i[0]));
    const float *u0 = at(uv, i[0]), *u1 = at(uv, i[1]), *u2 = at(uv, i[2]);
    float s1 = u1[0] - u0[0], s2 = u2[0] - u0[0], t1 = u1[1] - u0[1], t2 = u2[1] - u0[1];
    float d = s1 * t2 - s2 * t1;
    if (d == 0) continue;
    float q = 1.0f / d;
    // Solves the two edges for the directions in which u and v grow. With texture edges (1,0) and
    // (0,1), d is 1 and sd and td are simply x1 and x2.
    piVECTOR sd = {(x1.x * t2 - x2.x * t1) * q, (x1.y * t2 - x2.y * t1) * q, (x1.z * t2 - x2.z * t1) * q};
    piVECTOR td = {(x2.x * s1 - x1.x * s2) * q, (x2.y * s1 - x1.y * s2) * q, (x2.z * s1 - x1.z * s2) * q};
    for (int k = 0; k < 3; k++) {
      s[i[k]] = {s[i[k]].x + sd.x, s[i[k]].y + sd.y, s[i[k]].z + sd.z};
      t[i[k]] = {t[i[k]].x + td.x, t[i[k]].y + td.y, t[i[k]].z + td.z};
    }
  }
  for (int v = 0; v < n; v++) {
    const float* nv = at(nm, v);
    piVECTOR nn = {nv[0], nv[1], nv[2]};
    float k = dot(nn, s[v]);
    // Taking out the part along the normal leaves a perpendicular tangent, provided the normal has
    // unit length.
    piVECTOR tan = {s[v].x - nn.x * k, s[v].y - nn.y * k, s[v].z - nn.z * k};
    Normalize(&tan);
    piVECTOR nk = {nn.x * k, nn.y * k, nn.z * k};
    float w = dot(cross(nk, s[v]), t[v]) < 0 ? -1.0f : 1.0f;
    float* o = out + 4 * v;
    o[0] = tan.x;
    o[1] = tan.y;
    o[2] = tan.z;
    o[3] = w;
  }
  return out;
}

int obReverseNormals(OBJECT* r)
{
  if (!r) return 0;
  for (int i = 0; r->vertices && i < r->vertexCount; i++) {
    r->vertices[i].nx = -r->vertices[i].nx;
    r->vertices[i].ny = -r->vertices[i].ny;
    r->vertices[i].nz = -r->vertices[i].nz;
  }
  // Swapping two corners turns the winding, (0,1,2) into (0,2,1), so face normals computed later
  // from the corners agree with the negated ones.
  for (int f = 0; r->indices && f < r->faceCount; f++) std::swap(r->indices[3 * f + 1], r->indices[3 * f + 2]);
  if (r->faceNormals) {
    for (int i = 0; i < 3 * r->faceCount; i++) r->faceNormals[i] = -r->faceNormals[i];
    if (r->faceNormalsOwn && r->faceNormalsOwn != r->faceNormals)
      memcpy(r->faceNormalsOwn, r->faceNormals, size_t(r->faceCount) * 12);
  }
  // The flag is toggled, not set: a second call restores the normals, the winding and the flag.
  r->flags ^= OBJECT_REVERSENORMALS;
  return 1;
}

int obReverseNormalsChain(OBJECT* r)
{
  int done = 0;
  for (OBJECT* l = r; l; l = l->lodNext) done |= obReverseNormals(l);
  return done;
}
