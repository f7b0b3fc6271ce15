// The camera's view volume. Spheres are tested in view space with the stored view columns, the
// side planes through the eye and the far (fog end) distance; the planes are recomputed only
// when the view angle or the screen size changes.
#include "ogl/frustum.h"

#include <cmath>
#include <cstring>

#include "app/core/cfg.h"
#include "app/core/display.h"
#include "app/core/mathutil.h"
#include "ogl/oglstate.h"

// Keeps the camera's view axes, side planes and far distance in one shared object and tests
// spheres against them. frustumSetView supplies the axes, frustumUpdate the planes and the
// distance, and each then passes the current values on through mathSetFrustum. A test moves the
// centre into view space and compares the radius with the distances to the side planes, which it
// leaves in planeDistance for the latest test only.
FRUSTUM frustum;

namespace {

float dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void viewCoordinates(const float c[3], float& x, float& y, float& z)
{
  x = dot3(c, frustum.xAxis) + frustum.xAxis[3];
  y = dot3(c, frustum.yAxis) + frustum.yAxis[3];
  z = dot3(c, frustum.zAxis) + frustum.zAxis[3];
}

void publish()
{
  MathFrustum f;
  memcpy(f.xAxis, frustum.xAxis, sizeof f.xAxis);
  memcpy(f.yAxis, frustum.yAxis, sizeof f.yAxis);
  memcpy(f.zAxis, frustum.zAxis, sizeof f.zAxis);
  f.hx = frustum.hx;
  f.hz = frustum.hz;
  f.vy = frustum.vy;
  f.vz = frustum.vz;
  f.farDistance = frustum.farDistance;
  mathSetFrustum(f);
}

}  // namespace

void frustumSetView(const piMATRIX* view)
{
  if (!view)
    return;
  for (int i = 0; i < 4; i++) {
    // Each axis takes one column of the matrix; its fourth element is the translation that
    // viewCoordinates adds.
    frustum.xAxis[i] = view->m[i][0];
    frustum.yAxis[i] = view->m[i][1];
    frustum.zAxis[i] = view->m[i][2];
  }
  publish();
}

void frustumUpdate()
{
  // The far distance is the fog end the sky gives to render state 37; until it has, the
  // engine's start value.
  uint32_t fogEnd = piGetRenderState(PI_RS_FOGEND);
  // 0xFFFFFFFF stands for a render state not set yet; any other value holds the bits of a float.
  float far = fogEnd != 0xFFFFFFFFu ? piDwordToFloat(fogEnd) : engConfig.fogEnd;
  frustum.nearDistance = 0.0f;
  frustum.farDistance = far;
  oglState.nearDistance = 0.0f;
  oglState.farDistance = far;
  float angle = oglState.horizontalAngle;
  int width = macGetScreenWidth(), height = macGetScreenHeight();
  // A width of 0 keeps the earlier planes, since the width is a divisor below.
  if (!(frustum.computed && angle == frustum.angle && width == frustum.width &&
        height == frustum.height) &&
      width > 0) {
    frustum.angle = angle;
    frustum.width = width;
    frustum.height = height;
    frustum.computed = 1;
    frustum.planeUpdates++;
    float tx = tanf(angle / 2.0f);
    float ty = tx * float(height) / float(width);
    // The normals point outwards. For 90 degrees and a square screen tx = ty = 1, so h becomes
    // about (-0.707, 0, -0.707). A point at x = -20, z = 10 then lies 14.14 - 7.07 = 7.07 outside
    // one plane.
    float m = -2.0f * tx * ty;
    float h[3] = {-2.0f * ty, 0.0f, m};
    float v[3] = {0.0f, 2.0f * tx, m};
    mathNormalize(h);
    mathNormalize(v);
    frustum.hx = h[0];
    frustum.hz = h[2];
    frustum.vy = v[1];
    frustum.vz = v[2];
  }
  publish();
}

int frustumTestSphere(const float centre[3], float radius)
{
  float x, y, z;
  viewCoordinates(centre, x, y, z);
  // The sphere lies wholly behind the eye. Returning here leaves planeDistance from the previous
  // test.
  if (z + radius < 0.0f)
    return 0;
  if (frustumCulledVertically(y, z, radius) || frustumCulledHorizontally(x, z, radius))
    return 0;
  return 1;
}

bool frustumCulledVertically(float y, float z, float r)
{
  // Opposite planes mirror each other, so one product serves both with its sign changed. A sphere
  // that just touches a plane is kept.
  float a = y * frustum.vy;
  frustum.planeDistance[2] = a + z * frustum.vz;
  frustum.planeDistance[3] = z * frustum.vz - a;
  return r < frustum.planeDistance[2] || r < frustum.planeDistance[3];
}

bool frustumCulledHorizontally(float x, float z, float r)
{
  float a = x * frustum.hx;
  frustum.planeDistance[0] = a + z * frustum.hz;
  frustum.planeDistance[1] = z * frustum.hz - a;
  return r < frustum.planeDistance[0] || r < frustum.planeDistance[1];
}

void frustumSphereInView(const float centre[3], float radius, float& x, float& y, float& z)
{
  // Stores the sphere and its depth in the shared object and performs no culling itself.
  memcpy(frustum.centre, centre, sizeof frustum.centre);
  frustum.radius = radius;
  viewCoordinates(centre, x, y, z);
  frustum.depth = z;
}

void mathPlaneFromPoints(const float p0[3], const float p1[3], const float p2[3], float out[4])
{
  float a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
  float b[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
  // The order of the points decides which way the normal faces: (0,0,5), (1,0,5), (0,1,5) give
  // (0,0,1) and out[3] = -5. Points on one line give a zero vector, which has no direction.
  float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  mathNormalize(n);
  out[0] = n[0];
  out[1] = n[1];
  out[2] = n[2];
  out[3] = -dot3(n, p0);
}
