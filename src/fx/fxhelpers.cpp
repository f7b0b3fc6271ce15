// Small helpers the effect families share: coordinate conversion, the camera frame, node trees,
// the ground below a point, whole-degree trigonometry, random atlas cells, key interpolation and
// simple motion.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/core/localplayer.h"
#include "app/core/mathutil.h"
#include "fx/fxinternal.h"
#include "rn/rn.h"
#include "trn/trn.h"
#include "fx/fxsimulation.h"

namespace {

float gCos[360];
float gSin[360];

FLOAT64VECTOR origin()
{
  const FLOAT64VECTOR* o = trnGetWorldOriginPtr();
  return o ? *o : FLOAT64VECTOR{0.0, 0.0, 0.0};
}

// The key rule: linear between the two keys around now, k3 after T3 (extrapolating before T1).
float interp(const float t[4], float k0, float k1, float k2, float k3)
{
  const float now = float(fxNow());
  // Testing T1 first is what lets times before T0 extrapolate. With times 0, 100, 200, 300 and
  // keys 0, 1, 1, 0 the result is 0.5 both at 50 and at 250. The strict comparisons pass over a
  // zero-length segment after T1 without dividing by zero.
  if (t[1] > now)
    return k0 + (k1 - k0) * (now - t[0]) / (t[1] - t[0]);
  if (now < t[2])
    return k1 + (k2 - k1) * (now - t[1]) / (t[2] - t[1]);
  if (now < t[3])
    return k2 + (k3 - k2) * (now - t[2]) / (t[3] - t[2]);
  return k3;
}

// The nearest more-than-half-opaque surface of the collision objects around the local player's
// vehicle that a render-space segment meets, in render coordinates; false without a vehicle model
// or a hit.
bool objectBelow(const float start[3], const float end[3], float out[3])
{
  mlVEHICLE* model = localPlayer().model;
  trnCDTerrainObject** candidates = nullptr;
  const int length = model ? fxModelCandidates(model, &candidates) : 0;
  if (!candidates || length <= 0)
    return false;
  COLLISION_HIT hits[32] = {};
  COLLISION_HIT* cursor = hits;
  int freeCount = 32;
  trncdTestSegmentObjects(&cursor, &freeCount, candidates, length, start, end, 0);
  const int count = std::clamp(int(cursor - hits), 0, 32);
  std::sort(hits, hits + count, [](const COLLISION_HIT& a, const COLLISION_HIT& b) { return a.distance < b.distance; });
  for (int i = 0; i < count; i++) {
    if (!(hits[i].weight > 0.5f) || !hits[i].hit)
      continue;
    // The hit point is in the hit object's own space, so that object's matrix takes it to render
    // space; this is why hits without an object are passed over.
    const WorldPosition_m local{hits[i].hitPoint[0], hits[i].hitPoint[1], hits[i].hitPoint[2]};
    WorldPosition_m r;
    mathTransformWorldPos(&r, &local, hits[i].hit->matrix.e);
    out[0] = float(r.x), out[1] = float(r.y), out[2] = float(r.z);
    return true;
  }
  return false;
}

}  // namespace

void fxFillTrigTables()
{
  for (int i = 0; i < 360; i++) {
    const float a = float(i) * 3.1415927f / 180.0f;
    gCos[i] = std::cos(a);
    gSin[i] = std::sin(a);
  }
}

// An index of 360 wraps to 0 and -1 to 359, but nothing further out is reduced: 450 also reads
// entry 0, so larger angles have to be brought into range first.
float fxCos(int i) { return gCos[i >= 360 ? 0 : i < 0 ? 359 : i]; }
float fxSin(int i) { return gSin[i >= 360 ? 0 : i < 0 ? 359 : i]; }

// The signed remainder lies between -4 and 4, so its absolute value picks one of five neighbouring
// cells: 0 to 4 for smoke, 9 to 13 for fire and 14 to 18 for glow.
int fxRandomSmokeCell() { return std::abs(int16_t(mathRandShort()) % 5); }
int fxRandomFireCell() { return 9 + std::abs(int16_t(mathRandShort()) % 5); }
int fxRandomGlowCell() { return 14 + std::abs(int16_t(mathRandShort()) % 5); }

void fxWorldToRender(piVECTOR* out, const FLOAT64VECTOR* world)
{
  if (!out || !world)
    return;
  const FLOAT64VECTOR o = origin();
  // The origin is taken off in double before narrowing, so small offsets survive far from the
  // world's zero. z changes sign: origin 100 and world 130 give -30.
  out->x = float(world->x - o.x);
  out->y = float(world->y - o.y);
  out->z = float(o.z - world->z);
}

void fxRenderToWorld(FLOAT64VECTOR* out, const piVECTOR* render)
{
  if (!out || !render)
    return;
  const FLOAT64VECTOR o = origin();
  out->x = double(render->x) + o.x;
  out->y = double(render->y) + o.y;
  out->z = o.z - double(render->z);
}

void fxLocalToWorld(const float offset[3], const piMATRIX* matrix, FLOAT64VECTOR* out)
{
  if (!offset || !matrix || !out)
    return;
  const WorldPosition_m local{offset[0], offset[1], offset[2]};
  WorldPosition_m r;
  mathTransformWorldPos(&r, &local, matrix->e);
  const FLOAT64VECTOR o = origin();
  out->x = r.x + o.x;
  out->y = r.y + o.y;
  out->z = o.z - r.z;
}

void fxRotateVector(const float d[3], const piMATRIX* matrix, piVECTOR* out)
{
  if (!d || !matrix || !out)
    return;
  // The vector is a row times the upper 3x3 of the matrix, without the translation, as befits a
  // direction. out must not overlap d, whose components are still read after out->x is written.
  const float* m = matrix->e;
  out->x = d[0] * m[0] + d[1] * m[4] + d[2] * m[8];
  out->y = d[0] * m[1] + d[1] * m[5] + d[2] * m[9];
  out->z = d[0] * m[2] + d[1] * m[6] + d[2] * m[10];
}

void fxCameraFrame(float position[3], float right[3], float up[3], float forward[3])
{
  for (int i = 0; i < 3; i++) {
    // The camera stores its position negated, so the sign is turned round here; a null output is
    // skipped.
    if (position)
      position[i] = -rnCamera.position[i];
    if (right)
      right[i] = rnCamera.axes[0][i];
    if (up)
      up[i] = rnCamera.axes[1][i];
    if (forward)
      forward[i] = rnCamera.axes[2][i];
  }
}

float fxDistanceSqToCamera(const piVECTOR* p)
{
  float c[3];
  fxCameraFrame(c, nullptr, nullptr, nullptr);
  const float dx = p->x - c[0], dy = p->y - c[1], dz = p->z - c[2];
  return dx * dx + dy * dy + dz * dz;
}

OBJECT* fxResolveObject(OBJECT* object)
{
  for (OBJECT* node = object; node; node = node->child) {
    if (!obIsObject(node))
      return nullptr;
    // Group, LOD and DOF nodes are stepped through by their child link until another kind of node
    // turns up; siblings are not searched.
    if (!(node->flags & (OBJECT_DOF | OBJECT_LOD | OBJECT_GROUP)))
      return node;
  }
  return nullptr;
}

void fxSetTreeMatrix(OBJECT* object, const piMATRIX* matrix)
{
  if (!object || !matrix)
    return;
  for (OBJECT* node = object; node; node = node->child) {
    // The loop goes down the child links and the recursion across the siblings, including those of
    // the node passed in.
    if (node->sibling)
      fxSetTreeMatrix(node->sibling, matrix);
    for (OBJECT* lod = node; lod; lod = lod->lodNext)
      lod->matrix = *matrix;
  }
}

int fxGetVehicleVelocity(const vehVehicle* vehicle, double out[3])
{
  if (!vehicle || !out)
    return -1;
  double position[3];
  return fxVehicleMotion(vehicle, position, out) ? 0 : -1;
}

void fxGroundPoint(const piVECTOR* p, FLOAT64VECTOR* out)
{
  if (!p || !out)
    return;
  // Straight down in render coordinates (z grows downwards) over 10 km.
  SEGMENT_QUERY q{};
  q.start[0] = q.end[0] = p->x;
  q.start[1] = q.end[1] = p->y;
  q.start[2] = p->z;
  q.end[2] = p->z + 10000.0f;
  float hit[3];
  // Collision objects come before terrain, which is tested when they give no hit; with neither,
  // out keeps its old value.
  if (!objectBelow(q.start, q.end, hit)) {
    if (!trncdCheckTerrainDown(&q))
      return;
    for (int c = 0; c < 3; c++)
      hit[c] = q.hitPoint[c];
  }
  const FLOAT64VECTOR o = origin();
  out->x = double(hit[0]) + o.x;
  out->y = double(hit[1]) + o.y;
  // The result lies 1 below the surface, so an object tested against it ends after it has sunk in:
  // origin 100 and a hit at 60 give 39 rather than 40.
  out->z = o.z - double(hit[2]) - 1.0;
}

void fxInterpFloatKeys(const float times[4], const float keys[4], float* out)
{
  *out = interp(times, keys[0], keys[1], keys[2], keys[3]);
}

void fxInterpVec3Keys(const float times[4], const float keys[4][3], float out[3])
{
  for (int c = 0; c < 3; c++)
    out[c] = interp(times, keys[0][c], keys[1][c], keys[2][c], keys[3][c]);
}

void fxInterpColorRGB(const float times[4], const float keys[4][4], float out[4])
{
  for (int c = 0; c < 3; c++)
    out[c] = interp(times, keys[0][c], keys[1][c], keys[2][c], keys[3][c]);
}

void fxInterpColorAlpha(const float times[4], const float keys[4][4], float out[4])
{
  out[3] = interp(times, keys[0][3], keys[1][3], keys[2][3], keys[3][3]);
}

void fxRotateCorners(float corners[4][3], const piMATRIX* m)
{
  for (int i = 0; i < 4; i++) {
    // The terms are the transpose of those in fxRotateVector, so a pure rotation turns the corners
    // the opposite way. x and y are copied first because both are read again after the first
    // write.
    const float x = corners[i][0], y = corners[i][1];
    corners[i][0] = x * m->e[0] + y * m->e[1];
    corners[i][1] = x * m->e[4] + y * m->e[5];
    corners[i][2] = 0.0f;
  }
}

void fxDampVelocity(float v[3], float drag, float last)
{
  // The decay depends on elapsed time, not on the number of frames: drag 2 over 500 ms leaves a
  // factor of about 0.37.
  const float f = float(mathExp(-double(drag) * (double(fxNow()) - double(last)) * 0.001));
  if (std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) > 0.00001f)
    for (int c = 0; c < 3; c++)
      v[c] *= f;
}

void fxIntegrate(float v[3], FLOAT64VECTOR* pos, float last, uint32_t flags)
{
  const float dt = (float(fxNow()) - last) * 0.001f;
  if (flags & 0x1)
    v[2] += 9.8f * dt;
  pos->x += double(v[0] * dt);
  pos->y += double(v[1] * dt);
  pos->z += double(v[2] * dt);
  // With both flags set the move uses the raised velocity, but the gain is taken back here, so
  // v[2] does not build up from frame to frame.
  if (flags & 0x400)
    v[2] -= 9.8f * dt;
}
