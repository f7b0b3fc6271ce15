// Marks pressed onto struck objects: bullet holes (four projected corners, drawn as one quad each)
// and explosion scorch marks (four corners and a centre, drawn as a fan). Both keep 128 records in
// a free and a busy list, index their records by the object they sit on so that freeing the object
// drops them, and cull and draw every visible mark in one call.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/core/localplayer.h"
#include "base/poison.h"
#include "app/core/mathutil.h"
#include "fx/fx.h"
#include "fx/fxfamily.h"
#include "fx/fxinternal.h"
#include "trn/trn.h"
#include "client/vehcategory.h"
#include "fx/fxsimulation.h"
#include "ml/ml.h"
#include "weap/weap.h"

namespace {

// Places marks on struck objects, keeps them while they are valid and draws them in one batch per
// family. MarkPool holds the shared machinery, and gBullets and gScorch are its two instances. A
// bullet hole is placed by one call to fxBulletStart, while a scorch mark is allocated, filled by
// setters and placed by fxScorchStart. Both find their points with project, which shoots short
// segments through the object. Each frame the update drops stale marks and fills the drawn list,
// which the draw then turns into vertices, so the update must run first.
constexpr int kMarks = 128;
constexpr int kMaxPoints = 5;
constexpr int kMaxHits = 32;

// One mark of either family.
struct Mark {
  int prev = -1, next = -1;
  float local[kMaxPoints][3] = {};
  // The points as drawn. For a mark on a vehicle, draw recomputes them from local each time; for
  // others they stay as placed.
  float render[kMaxPoints][3] = {};
  piVECTOR renderPos{}, prevRenderPos{};
  FLOAT64VECTOR world{};
  float direction[3] = {};
  float uv[4] = {};
  float size = 0.0f;
  float energySize = 0.0f;
  // Squared distance, as of the last update that found the mark in view; 0 before that.
  float cameraDistance = 0.0f;
  float startTime = 0.0f;
  float incidence = 0.0f;
  int oblique = 0, water = 0, kind = 0, face = 0, penetrated = 0, materialClass = 0, category = 0, active = 0;
  bool indexed = false;
  // Valid only while indexed is true. Multimap iterators survive the insertion and erasure of
  // other entries, so it can be kept here.
  std::multimap<OBJECT*, int>::iterator entry;
  vehVehicle* vehicle = nullptr;
  vehVehicle* hitVehicle = nullptr;
  OBJECT* object = nullptr;
  int slot = 0;
};

// 128 marks in a free and a busy list (sentinels kMarks and kMarks + 1 for each list), with the
// object index of the busy ones.
struct MarkPool {
  std::vector<Mark> marks;  // kMarks records, then the free head and tail, then the busy head and tail
  std::multimap<OBJECT*, int> index;
  std::vector<Mark*> drawn;
  // The caller's array, not a copy: it must outlive its use here, and changes to it show in the
  // next draw. Null draws the marks white.
  const float* light = nullptr;
  bool ready = false;

  int freeHead() const { return kMarks; }
  int freeTail() const { return kMarks + 1; }
  int busyHead() const { return kMarks + 2; }
  int busyTail() const { return kMarks + 3; }

  void init() {
    // Clearing the vector in shutdown keeps its storage, in which released records are still
    // poisoned. They are opened up before assign writes over them.
    baseUnpoisonRecords(marks.data(), marks.capacity());
    marks.assign(kMarks + 4, Mark{});
    marks[size_t(freeHead())].next = freeTail();
    marks[size_t(freeTail())].prev = freeHead();
    marks[size_t(busyHead())].next = busyTail();
    marks[size_t(busyTail())].prev = busyHead();
    for (int i = 0; i < kMarks; ++i) {
      marks[size_t(i)].slot = i;
      fxIndexListInsertAfter(marks, marks[size_t(freeTail())].prev, i);
    }
    ready = true;
  }
  void shutdown() {
    marks.clear();
    index.clear();
    drawn.clear();
    ready = false;
  }
  // Back to the tail of the free list, every field reset but the slot.
  void release(int i) {
    Mark& m = marks[size_t(i)];
    // The links and the index entry are used up before the reset below, which wipes both.
    fxIndexListRemove(marks, i);
    if (m.indexed) index.erase(m.entry);
    m = Mark{};
    m.slot = i;
    fxIndexListInsertAfter(marks, marks[size_t(freeTail())].prev, i);
    // A mark's number is still asked whether it is active.
    basePoisonRecord(&m, &Mark::prev, &Mark::next, &Mark::active);
  }
  // A record at the head of the busy list, the oldest busy one stolen when none is free; -1.
  int take() {
    if (!ready) return -1;
    int i = marks[size_t(freeHead())].next;
    // New marks enter at the busy head, so the one before the busy tail is the oldest. With 128
    // marks busy, the next take drops the first one placed.
    if (i == freeTail()) {
      const int oldest = marks[size_t(busyTail())].prev;
      if (oldest == busyHead()) return -1;
      release(oldest);
      i = marks[size_t(freeHead())].next;
    }
    baseUnpoisonRecord(&marks[size_t(i)]);
    fxIndexListRemove(marks, i);
    fxIndexListInsertAfter(marks, busyHead(), i);
    return i;
  }
  // Indexes the mark under its live object and marks the object as followed.
  void attach(int i, OBJECT* resolved) {
    Mark& m = marks[size_t(i)];
    if (m.indexed) {  // attached twice: the earlier entry goes first
      index.erase(m.entry);
      m.indexed = false;
    }
    m.object = resolved;
    if (!resolved) return;
    // killByObject returns early for an object without this bit, so without it the mark would
    // outlive its object and hold a dangling pointer.
    resolved->flags2 |= FX_OBJECT_FOLLOWED;
    m.entry = index.emplace(resolved, i);
    m.indexed = true;
  }
  void clear() {
    if (!ready) return;
    while (marks[size_t(busyHead())].next != busyTail()) release(marks[size_t(busyHead())].next);
    drawn.clear();
  }
  // Returns 0 just for an object that was not marked as followed, which saves the index search; in
  // the other cases it returns 1.
  int killByObject(OBJECT* object) {
    if (!ready) return 1;
    if (object && !(object->flags2 & FX_OBJECT_FOLLOWED)) return 0;
    if (!object || index.empty()) return 1;
    // The slots are copied and their index entries erased in one go first. Clearing indexed then
    // keeps release from erasing the same entry a second time.
    std::vector<int> found;
    auto range = index.equal_range(object);
    for (auto it = range.first; it != range.second; ++it) found.push_back(it->second);
    index.erase(range.first, range.second);
    for (int i : found) {
      marks[size_t(i)].indexed = false;
      marks[size_t(i)].object = nullptr;
      release(i);
    }
    return 1;
  }
  // Culls the busy marks in view (newest first) and collects those to draw.
  void update(float farSq, bool onlyActive) {
    drawn.clear();
    if (!ready) return;
    for (int i = marks[size_t(busyHead())].next; i != busyTail();) {
      Mark& m = marks[size_t(i)];
      // Read before a release, which moves the record to the free list and would lead the walk
      // astray.
      const int next = m.next;
      const float centre[3] = {m.renderPos.x, m.renderPos.y, m.renderPos.z};
      // Tests the position of the last update, with twice the size as radius. A mark out of view
      // is neither moved nor released, and with onlyActive a scorch mark that was allocated but
      // not started is left alone.
      if ((!onlyActive || m.active) && mathSphereInFrustum(centre, 2.0f * m.size)) {
        if ((m.object && (m.object->flags & OBJECT_SKIPDRAWING)) || m.cameraDistance > farSq) {
          release(i);
        } else {
          m.prevRenderPos = m.renderPos;
          fxWorldToRender(&m.renderPos, &m.world);
          m.cameraDistance = fxDistanceSqToCamera(&m.renderPos);
          const float dx = m.renderPos.x - m.prevRenderPos.x, dy = m.renderPos.y - m.prevRenderPos.y,
                      dz = m.renderPos.z - m.prevRenderPos.z;
          // The world position is not changed here, so a jump means that the mapping from world to
          // render space has moved and the render points stored at placement no longer fit. The
          // limit is 0.01 units: a shift of 0.02 gives 0.0004, which is over 0.0001, and the mark
          // goes.
          if (dx * dx + dy * dy + dz * dz > 0.0001f)
            release(i);
          else
            drawn.push_back(&m);
        }
      }
      i = next;
    }
  }
  // Draws the collected marks: points per mark, their texture coordinates and the triangles.
  void draw(int points, const float (*tex)[2], const piINDICES* triangles, int indicesPerMark) {
    if (drawn.empty()) return;
    piSetDefaultMaterial();
    piRGBA packed = 0xFFFFFFFFu;
    if (light) {
      piRGBA c[4];
      // Clamped so that a component cannot spill into its neighbour's byte: 0.5 becomes 127, and
      // 1.5 becomes 255. The first component lands in the lowest byte.
      for (int k = 0; k < 4; ++k) c[k] = piRGBA(std::fmin(255.0f, std::fmax(0.0f, light[k] * 255.0f)));
      packed = c[0] | c[1] << 8 | c[2] << 16 | c[3] << 24;
    }
    std::vector<piLVERTEX> v;
    std::vector<piINDICES> idx;
    v.reserve(drawn.size() * size_t(points));
    idx.reserve(drawn.size() * size_t(indicesPerMark));
    for (Mark* m : drawn) {
      // Marks on vehicles are stored in the object's space and carried through its current matrix
      // at each draw, so they move with the part they sit on.
      if (m->vehicle && m->object) {
        vehUpdateModelTransforms(m->vehicle);
        for (int k = 0; k < points; ++k) {
          const WorldPosition_m p{m->local[k][0], m->local[k][1], m->local[k][2]};
          WorldPosition_m r;
          mathTransformWorldPos(&r, &p, m->object->matrix.e);
          m->render[k][0] = float(r.x);
          m->render[k][1] = float(r.y);
          m->render[k][2] = float(r.z);
        }
      }
      // The marks share one vertex array, so their triangle indices are shifted. The third bullet
      // hole starts at vertex 8, and its triangle 0, 1, 2 becomes 8, 9, 10.
      const piINDICES base = piINDICES(v.size());
      for (int k = 0; k < points; ++k) {
        // Maps the 0..1 corner into the mark's atlas rectangle. With uv {0.25, 0.5, 0.375, 0.625},
        // corner (1, 0) gives (0.375, 0.5).
        const float u = m->uv[0] + tex[k][0] * (m->uv[2] - m->uv[0]);
        const float t = m->uv[1] + tex[k][1] * (m->uv[3] - m->uv[1]);
        v.push_back(piLVERTEX{m->render[k][0], m->render[k][1], m->render[k][2], 0, packed, 0xFF000000u, u, t});
      }
      for (int k = 0; k < indicesPerMark; ++k) idx.push_back(piINDICES(base + triangles[k]));
    }
    // Depth writing returns to the state found here, but lighting is switched on afterwards
    // whatever it was before.
    const uint32_t depthWrites = piGetRenderState(PI_RS_ZWRITEENABLE);
    piSetRenderState(PI_RS_ZWRITEENABLE, 0);
    piSetRenderState(PI_RS_LIGHTING, 0);
    piDrawIndexedPrimitive(4 /* triangle list */, 1, v.data(), int(v.size()), idx.data(), int(idx.size()));
    piSetRenderState(PI_RS_ZWRITEENABLE, depthWrites);
    piSetRenderState(PI_RS_LIGHTING, 1);
  }
};

MarkPool gBullets;
MarkPool gScorch;

int vehicleCategory(const vehVehicle* v) {
  const int category = v ? fxVehicleCategory(v) : -1;
  return category < 0 ? 0 : category;
}

float surfaceKind(OBJECT* object) {
  float a = 0, b = 0, c = 0, d = 0, k = 0;
  int id = 0;
  mlGetSurfaceProperties(&a, &b, &c, &d, &k, &id, object);
  return k;
}

// Water by the surface kind: 1 while the player sails, 199 otherwise.
bool waterByKind(OBJECT* object, bool noTypeIsDry) {
  const float k = surfaceKind(object);
  const vehVehicle* own = localPlayer().vehicle;
  const int category = own ? fxVehicleCategory(own) : -1;
  // With noTypeIsDry, a player's vehicle without a category makes every surface dry. Scorch marks
  // ask for this; bullet holes fall through to the 199 test. A player without a vehicle gets that
  // test in both cases.
  if (own && category < 0 && noTypeIsDry) return false;
  if (category == VEH_TYPE_SEA) return k > 0.999f && k < 1.001f;
  return k > 198.99f && k < 199.001f;
}

// Projects points through the object along the axis of M: each point is the first accepted hit of
// a 2 m segment through h at its offset. Object-local points for vehicles, render points otherwise.
bool project(Mark& m, const float M[16], const float (*offsets)[2], int count) {
  const piVECTOR h = m.renderPos;
  for (int k = 0; k < count; ++k) {
    WorldPosition_m a{offsets[k][0], offsets[k][1], 1.0}, b{offsets[k][0], offsets[k][1], -1.0}, ra, rb;
    mathRotateWorldPos(&ra, &a, M);
    mathRotateWorldPos(&rb, &b, M);
    const float start[3] = {float(ra.x) + h.x, float(ra.y) + h.y, float(ra.z) + h.z};
    const float end[3] = {float(rb.x) + h.x, float(rb.y) + h.y, float(rb.z) + h.z};
    COLLISION_HIT hits[kMaxHits];
    std::memset(hits, 0, sizeof hits);
    COLLISION_HIT* cursor = hits;
    int freeCount = kMaxHits;
    // Both sides count: the segment's axis may point either way through the surface.
    weapSegmentHitObject(&cursor, &freeCount, m.object, m.vehicle, start, end, 1, 1);
    const int n = int(cursor - hits);
    // One point without an accepted hit fails the whole mark, so a mark that would hang over an
    // edge is not placed. Points already written stay in m.local, and the callers release the
    // record.
    if (n <= 0) return false;
    std::stable_sort(hits, hits + n, [](const COLLISION_HIT& x, const COLLISION_HIT& y) { return x.distance < y.distance; });
    const COLLISION_HIT* chosen = nullptr;
    // The hits are in order of distance by now, so this takes the nearest one with enough weight.
    for (int i = 0; i < n && !chosen; ++i)
      if (hits[i].weight > 0.5f) chosen = &hits[i];
    if (!chosen || !chosen->hit) return false;
    // Hit points come in the space of the object hit. Vehicles keep them so, for draw to
    // transform; for the rest they are brought to render space once, here.
    if (m.vehicle) {
      std::memcpy(m.local[k], chosen->hitPoint, sizeof m.local[k]);
    } else {
      const WorldPosition_m p{chosen->hitPoint[0], chosen->hitPoint[1], chosen->hitPoint[2]};
      WorldPosition_m r;
      mathTransformWorldPos(&r, &p, chosen->hit->matrix.e);
      m.local[k][0] = float(r.x);
      m.local[k][1] = float(r.y);
      m.local[k][2] = float(r.z);
    }
  }
  return true;
}

// ---- bullet holes ------------------------------------------------------------------------------

const int kHoleCells[8] = {34, 41, 40, 39, 36, 35, 33, 37};
constexpr int kGrazeCell = 35;
// -2 means not looked up yet; the names are resolved at the first bullet that needs them.
int gWater1 = -2, gWater2 = -2;

bool bulletOnWater(const Mark& m) {
  if (!m.object) return false;
  if (gWater1 == -2) {
    gWater1 = piFindMaterial("water1");
    gWater2 = piFindMaterial("dkwater1");
  }
  const int id = m.object->materialId;
  if (piIsMaterialValid(id) && (id == gWater1 || id == gWater2)) return true;
  return waterByKind(m.object, false);
}

bool isGlass(const OBJECT* object) {
  return object->materialId != -1 && object->materialName && std::strstr(object->materialName, "glas");
}

bool projectHole(Mark& m, const float direction[3]) {
  if (m.category == VEH_TYPE_PERSON) return true;
  const float* normals = m.object->faceNormalsOwn ? m.object->faceNormalsOwn : m.object->faceNormals;
  // Glass and faces without a usable normal skip the angle test, so their holes count as head-on.
  if (!isGlass(m.object) && normals && m.face >= 0 && m.face < m.object->faceCount) {
    piVECTOR n;
    fxRotateVector(normals + 3 * m.face, &m.object->matrix, &n);
    // Rounding can push the dot product just outside -1..1, where acos gives NaN.
    const float c = std::fmax(-1.0f, std::fmin(1.0f, n.x * direction[0] + n.y * direction[1] + n.z * direction[2]));
    // The angle between the shot and the reversed normal. A dot product of -1 gives 0, head-on;
    // -0.5 gives about 1.05, which is over the limit of about 0.79 and makes the hit oblique.
    m.incidence = float(M_PI) - std::acos(c);
    m.oblique = m.incidence >= float(M_PI) / 4.0f ? 1 : 0;
  }
  const double dx = direction[0], dy = direction[1], dz = direction[2];
  const float angles[3] = {float(std::atan2(-std::sqrt(dx * dx + dy * dy), dz)), 0.0f, float(std::atan2(-dx, -dy))};
  float M[16];
  mathEulerToMatrix(M, 0, angles);
  // The matrix must only rotate, because project adds the mark's position itself.
  M[12] = M[13] = M[14] = 0.0f;
  float s = m.size;
  // A head-on hole is doubled: size 0.05 puts the corners at plus and minus 0.1. The new size is
  // stored because the culling radius follows it.
  if (!m.oblique) {
    s = 2.0f * m.size;
    m.size = s;
  }
  // The corner order must match the texture corners in fxBulletDraw.
  const float offsets[4][2] = {{s, s}, {s, -s}, {-s, -s}, {-s, s}};
  return project(m, M, offsets, 4);
}

void chooseHoleCell(Mark& m) {
  if (m.object && piIsMaterialValid(m.object->materialId)) {
    const int t = fxMaterialGetBulletType(m.object->materialName ? m.object->materialName : "");
    // Bullet types count from 1, table cells from 0. Type 3 gives class 2 and cell 40, or class 3
    // and cell 39 when the shot went through; a type of 0 or less falls to class 0.
    m.materialClass = t > 0 ? t - 1 : 0;
    if (m.materialClass > 7) m.materialClass = 0;  // the table has eight cells
    if (m.penetrated && m.materialClass == 2) m.materialClass = 3;
  } else {
    m.materialClass = 4;
  }
  const int cell = (m.oblique && !m.penetrated) ? kGrazeCell : kHoleCells[m.materialClass];
  fxGetAtlasRect(m.uv, cell);
}

void holeEffect(const Mark& m) {
  // Class 6 has no impact effect. The class is still 0 when chooseHoleCell has not run, as for
  // hits on soldiers.
  if (!m.object || m.materialClass == 6) return;
  const float* normals = m.object->faceNormalsOwn ? m.object->faceNormalsOwn : m.object->faceNormals;
  if (!normals || m.face < 0 || m.face >= m.object->faceCount) return;
  piVECTOR d;
  fxRotateVector(normals + 3 * m.face, &m.object->matrix, &d);
  const char* name = m.object->materialName ? fxMaterialGetEffectName(m.object->materialName) : nullptr;
  fxSpawnEffect(name && *name ? name : "genericbullethit", &m.world, &d, 0);
}

// Plays a one-shot impact sound at a fixed world position in an allocated source.
void playIn(int s, const char* name, const FLOAT64VECTOR& at, float volume, float pitch, float maxDistance) {
  fxSoundSetName(s, name);
  fxSoundSetPosition(s, at.x, at.y, at.z);
  fxSoundSetPriority(s, 1);
  fxSoundSetPlayMode(s, 202);
  fxSoundSetVolume(s, volume);
  fxSoundSetPositionMode(s, -101);
  fxSoundSetMaxDistance(s, maxDistance);
  fxSoundSetRefDistance(s, 10.0f);
  fxSoundSetPitch(s, pitch);
  fxSoundStart(s);
}

void startSound(const char* name, const FLOAT64VECTOR& at, float volume, float pitch, float maxDistance) {
  const int s = fxSoundAlloc();
  if (s >= 0) playIn(s, name, at, volume, pitch, maxDistance);
}

// The sound is looked up by material, or is the water sound when the material is not valid and the
// mark is on water. If that gives no name, the object's texture is tried; without a name the hit
// is silent.
void holeSound(const Mark& m) {
  if (m.category == VEH_TYPE_PERSON) return;
  std::string name;
  if (m.kind == 8) {
    name = "sounds\\genericknife.wav";
  } else {
    if (!m.object) return;
    if (piIsMaterialValid(m.object->materialId)) {
      const char* pick = nullptr;
      float a = 0, b = 0;
      if (m.object->materialName && fxMaterialGetSound(m.object->materialName, &pick, &a, &b) == 0 && pick)
        name = pick;
    } else if (m.water) {
      name = "sounds\\hitwater1.wav";
    }
    if (name.empty() && m.object->textureName && *m.object->textureName) {
      const char* pick = nullptr;
      float a = 0, b = 0;
      if (mlGetSurfaceByTexture(&pick, &a, &b, m.object->textureName) == 0 && pick) name = pick;
    }
  }
  if (name.empty()) return;
  if (name.size() > 79) name.resize(79);
  FLOAT64VECTOR at;
  fxRenderToWorld(&at, &m.renderPos);
  startSound(name.c_str(), at, 1.0f, m.kind == 8 ? 1.0f : 0.8f + 0.2f * mathRandUnit(), 400.0f);
}

}  // namespace

// ---- bullet holes ------------------------------------------------------------------------------

int fxBulletInit() {
  gBullets.init();
  return 1;
}
void fxBulletShutdown() { gBullets.shutdown(); }
void fxBulletClear() { gBullets.clear(); }
void fxBulletKillByObject(OBJECT* object) { gBullets.killByObject(object); }
void fxBulletSetLightColor(const float colour[4]) { gBullets.light = colour; }
namespace {
int busyMarks(const MarkPool& pool) {
  if (!pool.ready) return 0;
  int n = 0;
  for (int i = pool.marks[size_t(pool.busyHead())].next; i != pool.busyTail(); i = pool.marks[size_t(i)].next) ++n;
  return n;
}
}  // namespace

int fxBulletCount() { return busyMarks(gBullets); }
// Includes marks that were allocated but not started yet.
int fxScorchCount() { return busyMarks(gScorch); }

// Returns 1 when the hit was dealt with, even if no hole remains, and 0 when there was no record
// or the mark could not be placed. Knife and water hits borrow a record for the effect and sound
// and give it back before returning.
int fxBulletStart(const FXBULLETHIT* hit) {
  if (!hit) return 0;
  const int i = gBullets.take();
  if (i < 0) return 0;
  Mark& m = gBullets.marks[size_t(i)];
  m.size = hit->size;
  m.face = hit->face;
  m.penetrated = hit->penetrated;
  m.kind = hit->kind;
  m.world = hit->position;
  m.vehicle = hit->vehicle;
  m.category = vehicleCategory(hit->vehicle);
  // Indexed under the live node it sits on, so that freeing that node finds it.
  gBullets.attach(i, fxResolveObject(hit->object));
  fxWorldToRender(&m.renderPos, &m.world);
  const bool knife = m.kind == 8;
  // An object with this bit takes no mark of either family; fxScorchStart refuses it too.
  bool placed = m.object != nullptr && !(m.object->flags2 & 0x10000000u);
  if (placed && m.category == VEH_TYPE_PERSON && !knife) {
    // A soldier wears no hole: his hit shows the impact effect and the record is free at once,
    // so hits on soldiers never take records from the holes in walls and vehicles.
    holeEffect(m);
    gBullets.release(i);
    return 1;
  }
  if (placed && bulletOnWater(m)) {
    m.water = 1;
  } else if (placed) {
    if (!knife) placed = projectHole(m, hit->direction);
    if (placed && m.category != VEH_TYPE_PERSON) chooseHoleCell(m);
    if (placed && !knife) {
      // Pulls the corners back against the shot so that the hole does not lie in the plane of the
      // surface. With direction (0, 0, -1), a corner at height 2 moves to 2.005.
      for (auto& corner : m.local)
        for (int c = 0; c < 3; ++c) corner[c] -= 0.005f * hit->direction[c];
      std::memcpy(m.render, m.local, sizeof m.render);
      holeEffect(m);
      holeSound(m);
      return 1;
    }
  }
  if (!placed) {
    // The impact still shows when no hole fits, for example at an edge.
    if (!knife) holeEffect(m);
    gBullets.release(i);
    return 0;
  }
  holeSound(m);
  if (m.water) {
    const piVECTOR down{0.0f, 0.0f, -1.0f};
    fxSpawnEffect("waterhit", &m.world, &down, 0);
  }
  gBullets.release(i);
  return 1;
}

void fxBulletUpdate() {
  // The limit is a squared distance, so holes are dropped beyond 1000 units.
  gBullets.update(1000000.0f, false);
  // Holes are drawn without depth writes, so overlapping ones show in draw order; far to near puts
  // the nearest on top.
  std::sort(gBullets.drawn.begin(), gBullets.drawn.end(),
            [](const Mark* a, const Mark* b) { return a->cameraDistance > b->cameraDistance; });
}

void fxBulletDraw() {
  static const float tex[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  static const piINDICES tri[6] = {0, 1, 2, 2, 3, 0};
  // The first frame that draws holes is logged, so a person can tell they reach the screen.
  static bool logged = false;
  if (!logged && !gBullets.drawn.empty()) {
    logged = true;
    std::fprintf(stderr, "fx: %d bullet holes drawn\n", int(gBullets.drawn.size()));
  }
  gBullets.draw(4, tex, tri, 6);
}

int fxBulletHitEffect(const FLOAT64VECTOR* position, double vx, double vy, double vz) {
  // The effect points back along the shot: velocity (0, 0, -800) gives (0, 0, 1).
  float d[3] = {float(-vx), float(-vy), float(-vz)};
  mathNormalizeFast(d);
  const piVECTOR dir{d[0], d[1], d[2]};
  fxSpawnEffect("genericbullethit", position, &dir, 0);
  return 1;
}

// Returns 0 when the sound was started, 1 when there is nothing to play and 2 when no sound source
// is free.
int fxBulletSurfaceSound(const FLOAT64VECTOR* position, const char* texture) {
  const char* name = nullptr;
  float a = 0, b = 0;
  if (!position || !texture || mlGetSurfaceByTexture(&name, &a, &b, texture) != 0 || !name || !*name) return 1;
  const int s = fxSoundAlloc();
  if (s < 0) return 2;
  playIn(s, name, *position, 1.0f, 0.8f + 0.2f * (2.0f * mathRandUnit() - 1.0f), 50.0f);
  return 0;
}

int fxSurfaceImpactSound(const FLOAT64VECTOR* position, float energy, const char* surface) {
  const char* name = nullptr;
  float minVolume = 0, fullEnergy = 0;
  if (!position || !surface || mlGetSurfaceByTexture(&name, &minVolume, &fullEnergy, surface) != 0) return 0;
  // Rises from minVolume at no energy to 1 at fullEnergy: with 0.2 and 100, an energy of 50 gives
  // 0.6. A fullEnergy of 0 means full volume and must not reach the division.
  const float volume =
      (energy >= fullEnergy || fullEnergy == 0.0f) ? 1.0f : minVolume + energy * (1.0f - minVolume) / fullEnergy;
  if (volume < 0.01f || !name || !*name) return 1;
  startSound(name, *position, volume, 0.8f + 0.2f * (2.0f * mathRandUnit() - 1.0f), 50.0f);
  return 1;
}

// ---- scorch marks ------------------------------------------------------------------------------

namespace {
// Callers count marks from 1. Numbers outside 1..128, or a pool that is not set up, give null,
// which the setters ignore.
Mark* scorch(int mark) {
  if (mark < 1 || mark > kMarks || !gScorch.ready) return nullptr;
  return &gScorch.marks[size_t(mark - 1)];
}
}  // namespace

int fxScorchInit() {
  gScorch.init();
  return 1;
}
void fxScorchShutdown() { gScorch.shutdown(); }
void fxScorchClear() { gScorch.clear(); }
void fxScorchKillByObject(OBJECT* object) { gScorch.killByObject(object); }
void fxScorchSetLightColor(const float colour[4]) { gScorch.light = colour; }

int fxScorchAlloc() {
  const int i = gScorch.take();
  return i < 0 ? -1 : i + 1;
}
void fxScorchSetEnergySize(int mark, float value) {
  if (Mark* m = scorch(mark)) m->energySize = value;
}
void fxScorchSetSize(int mark, float value) {
  if (Mark* m = scorch(mark)) m->size = value;
}
void fxScorchSetDirection(int mark, float x, float y, float z) {
  if (Mark* m = scorch(mark)) {
    m->direction[0] = x;
    m->direction[1] = y;
    m->direction[2] = z;
  }
}
void fxScorchSetPosition(int mark, double x, double y, double z) {
  if (Mark* m = scorch(mark)) m->world = FLOAT64VECTOR{x, y, z};
}
void fxScorchAttachObject(int mark, OBJECT* object) {
  if (scorch(mark)) gScorch.attach(mark - 1, fxResolveObject(object));
}
void fxScorchSetVehicle(int mark, vehVehicle* vehicle) {
  if (Mark* m = scorch(mark)) m->vehicle = vehicle;
}
void fxScorchSetHitVehicle(int mark, vehVehicle* vehicle) {
  if (Mark* m = scorch(mark)) m->hitVehicle = vehicle;
}
void fxScorchSetStartTime(int mark, float ms) {
  if (Mark* m = scorch(mark)) m->startTime = ms;
}

// Call it once per mark, after the object, position, direction and size are set. If the mark
// cannot be placed its record is released, and fxScorchIsActive then returns 0.
void fxScorchStart(int mark) {
  Mark* m = scorch(mark);
  if (!m) return;
  // A free record named by a stale number is left alone.
  if (m->prev < 0) return;
  const uint32_t f2 = m->object ? m->object->flags2 : 0u;
  if (!m->object || (f2 & 0x08000000u) || (f2 & 0x10000000u) || waterByKind(m->object, true)) {
    gScorch.release(mark - 1);
    return;
  }
  fxGetAtlasRect(m->uv, 30);
  fxWorldToRender(&m->renderPos, &m->world);
  // On a vehicle the energy replaces the size set by the caller: 500 gives 0.5, doubled below to
  // 1, for a mark 2 units wide.
  if (m->vehicle) m->size = 0.001f * m->energySize;
  const double dx = m->direction[0], dy = m->direction[1], dz = m->direction[2];
  const float angles[3] = {float(std::atan2(-std::sqrt(dx * dx + dy * dy), -dz)), 0.0f, float(std::atan2(dx, dy))};
  float M[16];
  mathEulerToMatrix(M, 0, angles);
  M[12] = M[13] = M[14] = 0.0f;
  const float s = 2.0f * m->size;
  m->size = s;
  // The fifth point is the centre of the fan, which fxScorchDraw addresses as index 4. Being
  // projected separately, it lets the mark follow a surface that is not flat.
  const float offsets[5][2] = {{-s, -s}, {-s, s}, {s, s}, {s, -s}, {0, 0}};
  if (!project(*m, M, offsets, 5)) {
    gScorch.release(mark - 1);
    return;
  }
  // Moves along the direction, where bullet holes move against it, so the caller's direction has
  // to point away from the surface.
  for (auto& p : m->local)
    for (int c = 0; c < 3; ++c) p[c] += 0.05f * m->direction[c];
  std::memcpy(m->render, m->local, sizeof m->render);
  // Set last, since the update passes over marks that are not active.
  m->active = 1;
  fprintf(stderr, "fx: scorch mark %d on %.32s\n", mark, m->object->name);
}

int fxScorchIsActive(int mark) {
  const Mark* m = scorch(mark);
  return m && m->active ? 1 : 0;
}

// Scorch marks last out to 2000 units, twice as far as bullet holes.
void fxScorchUpdate() { gScorch.update(4000000.0f, true); }

void fxScorchDraw() {
  static const float tex[5][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}, {0.5f, 0.5f}};
  static const piINDICES tri[12] = {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4};
  gScorch.draw(5, tex, tri, 12);
}
