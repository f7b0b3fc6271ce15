// The soldier's probes: a cage of segments around his body that keeps him out of walls, objects
// and vehicles (his movement is turned along what he touches), notices an enemy vehicle running
// him over and finds what he can use among the things he touches (capture points, facilities,
// objects with a popup text); his look segment; and the probe under his feet that tells the
// infantry code the surface he stands on and whether it is water.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/core/frameclock.h"
#include "app/core/lessonsink.h"
#include "ml/ml.h"
#include "ml/mlphys.h"
#include "ml/mlrecords.h"
#include "ob/ob.h"
#include "trn/trn.h"
#include "veh/veh.h"
#include "veh/vehicle.h"
#include "veh/vehtype.h"
#include "weap/weap.h"
#include "fp/fpqueries.h"
#include "fp/fpsoldier.h"
#include "veh/crewservice.h"

namespace {

// One segment of a cage: start and end in the body frame (x lateral, y forward, z up from the feet).
struct Segment {
  float from[3], to[3];
};

// The corners of the two hexagons, centred on the vertical axis.
constexpr float kSmall[6][2] = {{0.125f, 0.0f},    {0.0625f, 0.075f},  {-0.0625f, 0.075f},
                                {-0.125f, 0.0f},   {-0.0625f, -0.075f}, {0.0625f, -0.075f}};
constexpr float kLarge[6][2] = {{0.5f, 0.0f},   {0.25f, 0.433f},  {-0.25f, 0.433f},
                                {-0.5f, 0.0f},  {-0.25f, -0.433f}, {0.25f, -0.433f}};

constexpr int kCages = 4;
constexpr int kMaxSegments = 42;
constexpr int kCageSize[kCages] = {24, 24, 18, 42};

// The ring of a hexagon at a height, walked corner to corner.
void ring(Segment*& out, const float (*corners)[2], float z)
{
  for (int i = 0; i < 6; ++i) {
    const int j = (i + 1) % 6;
    *out++ = {{corners[i][0], corners[i][1], z}, {corners[j][0], corners[j][1], z}};
  }
}

// Vertical edges at the large hexagon's corners.
void uprights(Segment*& out, float low, float high)
{
  for (const auto& c : kLarge) *out++ = {{c[0], c[1], low}, {c[0], c[1], high}};
}

// Standing (top 1.8) and crouching (top 1.3): the small ring at the hips, spokes out to the large
// ring at 0.99, the large ring, and the uprights to the head.
void upright(Segment* out, float top)
{
  ring(out, kSmall, 0.5f);
  for (int i = 0; i < 6; ++i)
    *out++ = {{kSmall[i][0], kSmall[i][1], 0.5f}, {kLarge[i][0], kLarge[i][1], 0.99f}};
  ring(out, kLarge, 0.99f);
  uprights(out, 0.99f, top);
}

// Prone: a low box of the large hexagon from 0.2 to 0.6.
void low(Segment* out)
{
  ring(out, kLarge, 0.2f);
  uprights(out, 0.2f, 0.6f);
  ring(out, kLarge, 0.6f);
}

struct Cages {
  Segment segments[kCages][kMaxSegments];
  Cages()
  {
    upright(segments[0], 1.8f);
    upright(segments[1], 1.3f);
    low(segments[2]);
    std::memcpy(segments[3], segments[0], 24 * sizeof(Segment));
    std::memcpy(segments[3] + 24, segments[2], 18 * sizeof(Segment));
  }
};
const Cages gCages;

constexpr int kHits = 32;
COLLISION_HIT gHits[kHits];         // the hits of the segment under test
COLLISION_HIT gResults[kMaxSegments];  // per segment of the cage: its result, or cleared
OBJECT* gLastUsed = nullptr;        // the object last touched with a popup text
// The bridge section the trace last reported (null when its last object was no bridge), and the
// one-frame mark that the soldier stepped from one section onto another.
const trnCDTerrainObject* gLastBridge = nullptr;
int gBridgeStep = 0;
// Strategic id words of bridge sections: class 5, type 1.
constexpr uint32_t kBridgeClass = 0x05010000u;

// A world point (metres, altitude up) plus a body-frame offset turned by the heading, in the
// drawing frame (relative to the world origin, z down).
void place(float out[3], const mlVEHICLE* v, const float offset[3], double c, double s, const FLOAT64VECTOR& origin)
{
  const double x = v->position.x + offset[0] * c - offset[1] * s;
  const double y = v->position.y + offset[1] * c + offset[0] * s;
  const double z = v->position.z + offset[2];
  out[0] = float(x - origin.x);
  out[1] = float(y - origin.y);
  out[2] = float(-(z + origin.z));
}

bool vehicleHit(const COLLISION_HIT& h) { return (h.hitFlags & TRNCD_HIT_VEHICLE) != 0; }

// The hit's point in the drawing frame: its place along the tested segment.
void hitPoint(const COLLISION_HIT& h, const float start[3], const float end[3], float out[3])
{
  for (int k = 0; k < 3; ++k) out[k] = start[k] + (end[k] - start[k]) * h.distance;
}

// The popup text of an object: its "popup=" text when its flags mark it usable, else null.
const char* popupText(const OBJECT* object)
{
  if (!object || !(object->flags3 & 0x8u) || !object->text)
    return nullptr;
  const char* popup = std::strstr(object->text, "popup=");
  return popup ? popup + 6 : nullptr;
}

// The strategic id words of capture buildings: class 3 (building), type 5 (capture).
constexpr uint32_t kCaptureBuilding = 0x05030000u;

// An object hit the soldier may use (the hit's part, its placed object and its terrain object):
// a capture building starts his capture, a flagged terrain object of a strategic facility becomes
// the facility he uses, an object with a popup text shows it and becomes his use target. The
// tutorial hears of each change of the object used; anything else forgets the last one.
void useObject(OBJECT* part, OBJECT* placed, trnCDTerrainObject* record)
{
  OBJECT* used = nullptr;
  StratDB::StratObject* strategic = trnCDTerrainObject::StratObj(record);
  if (strategic && record->objectId - kCaptureBuilding < 0x10000u) {
    used = record->object;
    fpFPSSetCaptureTarget(strategic);
  } else if (strategic && record->object && (record->object->flags & 0x1u)) {
    used = record->object;
    fpFPSSetFacilityTarget(strategic);
  } else if (OBJECT* object = popupText(part) ? part : popupText(placed) ? placed : nullptr) {
    used = object;
    if (object != gLastUsed) {
      popupAddMessage(popupText(object), object);  // the rest of the popup's line
      fpFPSSetUseTarget(object);
    }
  }
  if (!used) {
    gLastUsed = nullptr;
    return;
  }
  if (used == gLastUsed)
    return;
  gLastUsed = used;
  lessonPost(TUT_EVENT_COLLISION, {TutorialValue(used->name)});
}

// What one probe touched, as the push-out reads it: the level ways from the soldier into it, each
// of unit length (zero when there is none), and where he stands by the face touched.
struct Touch {
  const void* thing = nullptr;  // the placed object or vehicle touched
  double face[2] = {0.0, 0.0};  // against the touched face's normal, turned against the probe
  double point[2] = {0.0, 0.0}; // towards the hit point
  bool hasFace = false;         // a face of a model with a level part to its normal
  bool before = false;          // the soldier stands before that face's plane
  bool within = false;          // and his place lies within the face's level span
};

bool unitLevel(double v[2])
{
  const double length = std::hypot(v[0], v[1]);
  if (!(length > 1e-3)) {
    v[0] = v[1] = 0.0;
    return false;
  }
  v[0] /= length;
  v[1] /= length;
  return true;
}

// Whether a level point (drawing frame) lies within the level span of a node's triangle along a
// level direction: the triangle's corners, turned by the node's matrix, carried onto that line.
bool withinSpan(const OBJECT* o, int face, const double along[2], double x, double y)
{
  const piUNIFIED_VERTEX* v = o->verticesOwn ? o->verticesOwn : o->vertices;
  if (!v || !o->indices || face < 0 || face >= o->faceCount)
    return false;
  const float* m = o->matrix.e;
  double lo = 1e30, hi = -1e30;
  for (int k = 0; k < 3; ++k) {
    const int at = o->indices[face * 3 + k];
    if (at >= o->vertexCount)
      return false;
    const piUNIFIED_VERTEX& c = v[at];
    const double px = double(c.x) * m[0] + double(c.y) * m[4] + double(c.z) * m[8] + m[12];
    const double py = double(c.x) * m[1] + double(c.y) * m[5] + double(c.z) * m[9] + m[13];
    const double s = px * along[0] + py * along[1];
    lo = std::min(lo, s);
    hi = std::max(hi, s);
  }
  const double s = x * along[0] + y * along[1];
  return s >= lo - 0.01 && s <= hi + 0.01;
}

Touch touchOf(const COLLISION_HIT& r, const float start[3], const float end[3], const mlVEHICLE* soldier,
              const FLOAT64VECTOR& origin)
{
  Touch t;
  t.thing = r.owner;
  float p[3];
  hitPoint(r, start, end, p);
  t.point[0] = double(p[0]) - (soldier->position.x - origin.x);
  t.point[1] = double(p[1]) - (soldier->position.y - origin.y);
  const double toHit[2] = {t.point[0], t.point[1]};
  unitLevel(t.point);
  // A soldier's hit names a bone, not a face; a tree's carries its own direction instead of one.
  const vehVehicle* owner = vehicleHit(r) ? static_cast<const vehVehicle*>(r.owner) : nullptr;
  if (owner && owner->type && owner->type->Type == VEH_TYPE_PERSON)
    return t;
  if (r.normal[0] != 0.0f || r.normal[1] != 0.0f || r.normal[2] != 0.0f)
    return t;
  double normal[3];
  if (!mlTriangleNormal(r.hit, r.face, normal))
    return t;
  // The normal is the world's (altitude up), the probe the drawing frame's (z down); a face met
  // from behind turns round.
  const double along = normal[0] * double(end[0] - start[0]) + normal[1] * double(end[1] - start[1]) -
                       normal[2] * double(end[2] - start[2]);
  const double sign = along > 0.0 ? 1.0 : -1.0;
  t.face[0] = sign * normal[0];
  t.face[1] = sign * normal[1];
  t.hasFace = unitLevel(t.face);
  t.before = toHit[0] * t.face[0] + toHit[1] * t.face[1] >= 0.0;
  const double side[2] = {-t.face[1], t.face[0]};
  t.within = t.hasFace && withinSpan(r.hit, r.face, side, soldier->position.x - origin.x, soldier->position.y - origin.y);
  return t;
}

// Turns a point of the infantry's body frame (x right, y forward, z up) by the heading and places
// it at the soldier, in the drawing frame.
void placeBody(float out[3], const mlVEHICLE* v, const double offset[3], const FLOAT64VECTOR& origin)
{
  // The infantry's forward is the model root's -y.
  const float f[3] = {float(-offset[0]), float(-offset[1]), float(offset[2])};
  place(out, v, f, std::cos(v->attitude.a2), std::sin(v->attitude.a2), origin);
}

}  // namespace

int mlTraceInfantryUse(mlVEHICLE* soldier, double movement[3], int cage, int runOver)
{
  if (cage < 0 || cage >= kCages || !soldier || !movement)
    return 0;
  vehVehicle* self = soldier->vehicle;
  if (!self || !self->model || !self->model->root)
    return 0;
  // 1. A soldier getting off his carrier is not pushed by it; a seated rider is not probed.
  const vehVehicle* carrier = nullptr;
  if (self->carrierId != 0) {
    if (self->riderPosition != VEH_RIDER_STANDING)
      return 0;
    carrier = vehmainFindVehicle(self->carrierId);
  }

  FLOAT64VECTOR origin{};
  trnGetWorldOrigin(&origin);
  const double heading = soldier->attitude.a2;
  const double c = std::cos(heading), s = std::sin(heading);
  const int count = kCageSize[cage];
  trnCDTerrainObject** nearby = mlNearestList(soldier);
  const double from = soldier->modelClock / 1000.0;
  const double worldOrigin[3] = {origin.x, origin.y, -origin.z};
  const int ownSide = int(self->side);

  std::memset(static_cast<void*>(gResults), 0, sizeof gResults);
  bool anyAccepted = false;
  float starts[kMaxSegments][3], ends[kMaxSegments][3];
  for (int i = 0; i < count; ++i) {
    // 2. The segment at the soldier's place and heading.
    const Segment& seg = gCages.segments[cage][i];
    place(starts[i], soldier, seg.from, c, s, origin);
    place(ends[i], soldier, seg.to, c, s, origin);
    // 3. Against the objects near the body, then the vehicles while room remains.
    std::memset(static_cast<void*>(gHits), 0, sizeof gHits);
    COLLISION_HIT* cursor = gHits;
    int freeCount = kHits;
    if (nearby)
      trncdTestSegmentObjects(&cursor, &freeCount, nearby, ML_NEAREST, starts[i], ends[i], 0);
    const int objects = int(cursor - gHits);
    if (freeCount > 0)
      weapSegmentHitVehicles(&cursor, &freeCount, starts[i], ends[i], from, from + 0.02, 0, 0, worldOrigin, 0, 0);
    int used = int(cursor - gHits) < kHits ? int(cursor - gHits) : kHits;
    for (int h = objects; h < used; ++h) gHits[h].hitFlags |= TRNCD_HIT_VEHICLE;
    // 4. A moving enemy vehicle close by runs the soldier over; one that stands only blocks, and
    // tells the infantry code an enemy vehicle is at hand (its body step then tests for running over).
    for (int h = objects; h < used; ++h) {
      vehVehicle* other = static_cast<vehVehicle*>(gHits[h].owner);
      if (!other || other == carrier || other == self || int(other->side) == ownSide)
        continue;
      if (other->type && other->type->Type == VEH_TYPE_PERSON)
        continue;
      if (!runOver) {
        fpFPSSetEnemyInView(1);
        continue;
      }
      float p[3];
      hitPoint(gHits[h], starts[i], ends[i], p);
      const double dx = double(p[0]) - (soldier->position.x - origin.x);
      const double dy = double(p[1]) - (soldier->position.y - origin.y);
      const bool moving = other->velocity[0] != 0.0 || other->velocity[1] != 0.0 || other->velocity[2] != 0.0;
      if (dx * dx + dy * dy < 0.2025 && moving)
        crewService().killCrew();
    }
    // 5. The walkable and outer parts of the vehicles' models, while room remains.
    if (used > 0 && freeCount > 0) {
      fpFPSSegmentHitsVehicles(&cursor, &freeCount, starts[i], ends[i]);
      used = int(cursor - gHits) < kHits ? int(cursor - gHits) : kHits;
    }
    // 6. The nearest accepted hit is the segment's result. Some while after his last use, an
    // object of the terrain that he touches may be used.
    trncdSortHits(gHits, used);
    const bool mayUse = int64_t(gameloopTime) - fpFPSGetLastUseTime() > 2500;
    bool accepted = false;
    for (int h = 0; h < used; ++h) {
      if (!(gHits[h].weight > 0.5f))
        continue;
      if (!accepted)
        gResults[i] = gHits[h];
      accepted = true;
      if (mayUse && !vehicleHit(gHits[h]) && gHits[h].record)
        useObject(gHits[h].hit, static_cast<OBJECT*>(gHits[h].owner), gHits[h].record);
      else
        gLastUsed = nullptr;
    }
    // 7. Until a hit of the call is accepted, a segment with hits keeps the first record.
    if (!accepted && !anyAccepted && used > 0)
      gResults[i] = gHits[0];
    // A terrain object touched: a bridge section other than the last one marks the step between
    // sections (the ground under him may drop there without a fall).
    if (accepted && gResults[i].record && !vehicleHit(gResults[i])) {
      const trnCDTerrainObject* r = gResults[i].record;
      if ((r->objectId & 0xffff0000u) == kBridgeClass) {
        if (r != gLastBridge) gBridgeStep = 1;
        gLastBridge = r;
      } else {
        gLastBridge = nullptr;
      }
    }
    anyAccepted = anyAccepted || accepted;
  }

  // 8. The movement loses what points into each touched thing and steps 0.1 away from it. Which
  // way is "into" a thing depends on where he stands by it:
  // - before a touched face and within its span (at a flat side of the thing): against the face's
  //   normal. Every probe touching that side turns the movement the same way, so the part along
  //   the side is kept and a step away from it always passes.
  // - before no touched face of the thing (his body inside it): each face's normal too, which
  //   leads out through that face.
  // - otherwise (by a corner or an edge, the cage reaching round it): towards the point touched,
  //   as at a rounded corner.
  // A hit without a face of its own (a tree, a soldier) or on a level face (a ceiling at his
  // head) is taken as a point.
  Touch touches[kMaxSegments];
  bool touched[kMaxSegments] = {};
  for (int i = 0; i < count; ++i) {
    const COLLISION_HIT& r = gResults[i];
    if (!r.hit || !(r.weight > 0.5f))
      continue;
    if (vehicleHit(r) && (static_cast<const vehVehicle*>(r.owner) == carrier || r.owner == self))
      continue;
    touches[i] = touchOf(r, starts[i], ends[i], soldier, origin);
    touched[i] = true;
  }
  int pushed = 0;
  for (int i = 0; i < count; ++i) {
    if (!touched[i])
      continue;
    const Touch& t = touches[i];
    bool inside = t.hasFace;
    for (int k = 0; k < count && inside; ++k)
      inside = !(touched[k] && touches[k].thing == t.thing && touches[k].hasFace && touches[k].before);
    const double* n = (t.hasFace && ((t.before && t.within) || inside)) ? t.face : t.point;
    if (n[0] == 0.0 && n[1] == 0.0)
      continue;
    const double along = movement[0] * n[0] + movement[1] * n[1];
    if (along < 0.0)
      continue;
    movement[0] -= along * n[0] + 0.1 * n[0];
    movement[1] -= along * n[1] + 0.1 * n[1];
    pushed = 1;
  }
  return pushed;
}

int mlInfantryTouchesOverhead(mlVEHICLE* soldier, int heldCage, int wantedCage)
{
  // The heights of the cages' tops: standing, crouching, prone.
  constexpr float kTop[3] = {1.8f, 1.3f, 0.6f};
  if (heldCage < 0 || heldCage > 2 || wantedCage < 0 || wantedCage > 2 || !soldier)
    return 0;
  if (kTop[wantedCage] <= kTop[heldCage])
    return 0;
  vehVehicle* self = soldier->vehicle;
  if (!self || !self->model || !self->model->root)
    return 0;
  if (self->carrierId != 0 && self->riderPosition != VEH_RIDER_STANDING)
    return 0;
  const vehVehicle* carrier = self->carrierId != 0 ? vehmainFindVehicle(self->carrierId) : nullptr;
  FLOAT64VECTOR origin{};
  trnGetWorldOrigin(&origin);
  const double c = std::cos(soldier->attitude.a2), s = std::sin(soldier->attitude.a2);
  trnCDTerrainObject** nearby = mlNearestList(soldier);
  const double from = soldier->modelClock / 1000.0;
  const double worldOrigin[3] = {origin.x, origin.y, -origin.z};
  // Upward segments through the core of the body (its axis and the small hexagon's corners) from
  // the held top to the wanted one. A wall at his side lies beyond the cage's large hexagon and
  // meets none of them; a ceiling or beam over his head meets them all.
  for (int i = -1; i < 6; ++i) {
    const float x = i < 0 ? 0.0f : kSmall[i][0], y = i < 0 ? 0.0f : kSmall[i][1];
    const Segment seg{{x, y, kTop[heldCage]}, {x, y, kTop[wantedCage]}};
    float start[3], end[3];
    place(start, soldier, seg.from, c, s, origin);
    place(end, soldier, seg.to, c, s, origin);
    std::memset(static_cast<void*>(gHits), 0, sizeof gHits);
    COLLISION_HIT* cursor = gHits;
    int freeCount = kHits;
    if (nearby)
      trncdTestSegmentObjects(&cursor, &freeCount, nearby, ML_NEAREST, start, end, 0);
    const int objects = int(cursor - gHits);
    if (freeCount > 0)
      weapSegmentHitVehicles(&cursor, &freeCount, start, end, from, from + 0.02, 0, 0, worldOrigin, 0, 0);
    const int used = int(cursor - gHits) < kHits ? int(cursor - gHits) : kHits;
    for (int h = 0; h < used; ++h) {
      if (!(gHits[h].weight > 0.5f))
        continue;
      if (h >= objects && (gHits[h].owner == self || gHits[h].owner == carrier))
        continue;
      return 1;
    }
  }
  return 0;
}

int mlCheckInfantrySegment(mlVEHICLE* soldier)
{
  if (!soldier || !soldier->vehicle || !soldier->vehicle->model || !soldier->vehicle->model->root)
    return 0;
  double from[3], to[3];
  if (!fpFPSGetUseSegment(from, to))
    return -1;
  FLOAT64VECTOR origin{};
  trnGetWorldOrigin(&origin);
  float start[3], end[3];
  placeBody(start, soldier, from, origin);
  placeBody(end, soldier, to, origin);
  if (!trncdRayCast(start, end, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0))
    return -1;
  fpFPSClearMountFlags();
  return 0;
}

int mlGetWaterBelow(mlVEHICLE* model, int* water)
{
  if (water)
    *water = 0;
  if (!model)
    return 0;
  FLOAT64VECTOR origin{};
  trnGetWorldOrigin(&origin);
  const double top = model->position.z + 0.25;
  float point[3] = {float(model->position.x - origin.x), float(model->position.y - origin.y),
                    float(-(top + origin.z))};
  const float end[3] = {point[0], point[1], float(-(top - 10000.0 + origin.z))};
  OBJECT* object = nullptr;
  if (!trncdRayCast(point, end, nullptr, &object, nullptr, nullptr, nullptr, 0, 1, 0))
    return 0;
  float factor = 0.0f;
  int surface = -1;
  mlGetSurfaceProperties(nullptr, nullptr, nullptr, nullptr, &factor, &surface, object);
  fpFPSSetGroundContact(surface, object);
  const int wet = mlIsWaterFactor(factor) ? 1 : 0;
  if (water)
    *water = wet;
  // Each change of footing is logged: the surface under the soldier and whether he swims.
  static int loggedSurface = -2, loggedWet = -1;
  if (surface != loggedSurface || wet != loggedWet) {
    loggedSurface = surface;
    loggedWet = wet;
    std::printf("[mlGetWaterBelow] the soldier's footing: surface %d, %s\n", surface, wet ? "water" : "dry");
  }
  return 1;
}

int mlInfantryOnBridge() { return gLastBridge != nullptr; }

int mlTakeBridgeStep()
{
    const int step = gBridgeStep;
    gBridgeStep = 0;
    return step;
}
