// An object's bounding sphere (its centre through its matrix, its radius from the corner distance
// or the box) tested against the camera's view volume.
#include "ob/ob.h"

#include <cstring>

#include "app/core/mathutil.h"
#include "ogl/frustum.h"

namespace {

// The object's sphere in view coordinates.
void objectInView(const OBJECT* o, float& x, float& y, float& z, float& r)
{
  const float* c = o->centre;
  float centre[3];
  if (o->flags & OBJECT_USEMATRIX) {
    const piMATRIX& m = o->matrix;
    for (int j = 0; j < 3; j++)
      centre[j] = c[0] * m.m[0][j] + c[1] * m.m[1][j] + c[2] * m.m[2][j] + m.m[3][j];
  } else {
    memcpy(centre, c, sizeof centre);
  }
  float r2 = o->cornerMaxSq;
  if (!(r2 > 0.0f)) {
    // The half-extent vector: half the box's size on each axis.
    float hx = (o->box[3] - o->box[0]) * 0.5f;
    float hy = (o->box[4] - o->box[1]) * 0.5f;
    float hz = (o->box[5] - o->box[2]) * 0.5f;
    r2 = hx * hx + hy * hy + hz * hz;
  }
  r = mathFastSqrt(r2);
  frustumSphereInView(centre, r, x, y, z);
}

}  // namespace

int frustumTestObject(OBJECT* o)
{
  if (!o)
    return 0;
  float x, y, z, r;
  objectInView(o, x, y, z, r);
  // Objects of 1000 units or more are never culled by distance.
  if (z + r < 0.0f || (r < 1000.0f && z - r > frustum.farDistance))
    return 0;
  if (frustumCulledVertically(y, z, r) || frustumCulledHorizontally(x, z, r))
    return 0;
  o->eyeDistSq = z;
  return 1;
}

int frustumTestObjectPlanes(int flags, OBJECT* o)
{
  if (!o)
    return 0;
  float x, y, z, r;
  objectInView(o, x, y, z, r);
  if ((flags & 1) && (z + r < 0.0f || z - r > frustum.farDistance))
    return 0;
  if ((flags & 2) && frustumCulledHorizontally(x, z, r))
    return 0;
  if ((flags & 4) && frustumCulledVertically(y, z, r))
    return 0;
  o->eyeDistSq = z;
  return 1;
}
