// The collision candidates of the player's own vehicle model: the terrain objects near it (a full
// list refreshed at most once a second of model time, and the nearest few every 100 ms), their
// collision geometry in the physics world kept in step with their damage, the radio loop of a
// capture point close by, and the ground pieces of the loaded terrain cells entered into the
// physics world so that bouncing rounds land on them.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/core/frameclock.h"
#include "app/core/localplayer.h"
#include "fx/fx.h"
#include "ml/ml.h"
#include "ml/mlrecords.h"
#include "ob/ob.h"
#include "trn/trn.h"
#include "trn/trnint.h"
#include "veh/vehicle.h"
#include "veh/vehtype.h"
#include "weap/physics.h"
#include "weap/weap.h"

namespace {

constexpr int kFullRefreshMs = 1000, kNearestMs = 100;
constexpr double kCellMetres = 12800.0;
constexpr uint32_t kStaticCategory = 1;

// The lists belong to the one model that asked last (the player's own); another model has none.
struct Lists {
  const mlVEHICLE* owner = nullptr;
  trnCDTerrainObject* candidates[ML_CANDIDATES + 1] = {};
  trnCDTerrainObject* nearest[ML_NEAREST + 1] = {};
  float nearestDistance[ML_NEAREST] = {};
  int count = 0;
  int lastFull = 0, lastNearest = 0;
  bool everFull = false, everNearest = false;
  bool refreshRequested = false;
};
Lists gLists;

bool sameSpec(const WEAPON_SPEC& a, const WEAPON_SPEC& b, bool withType)
{
  return a.wCategory == b.wCategory && a.wClass == b.wClass && (!withType || a.wType == b.wType);
}

const vehType* typeOf(const mlVEHICLE* v)
{
  return v->typeIndex >= 0 ? vehtypeGetByIndex(uint32_t(v->typeIndex)) : nullptr;
}

// A terrain object's centre in world metres (altitude up).
void worldCentre(const trnCDTerrainObject* r, double out[3])
{
  FLOAT64VECTOR o{0, 0, 0};
  trnGetWorldOrigin(&o);
  out[0] = r->midpoint[0] + o.x;
  out[1] = r->midpoint[1] + o.y;
  out[2] = -(r->midpoint[2] + o.z);
}

double distanceTo(const mlVEHICLE* v, const trnCDTerrainObject* r, bool flat)
{
  double c[3];
  worldCentre(r, c);
  const double dx = v->position.x - c[0], dy = v->position.y - c[1], dz = flat ? 0 : v->position.z - c[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz) - r->radius;
}

OBJECT* intactModel(const trnCDTerrainObject* r) { return r->collideObject ? r->collideObject : r->object; }
OBJECT* damagedModel(const trnCDTerrainObject* r)
{
  return r->damageCollideObject ? r->damageCollideObject : intactModel(r);
}

// The object's collision geometry goes (both models), and its handle with it.
void removeGeometry(trnCDTerrainObject* r)
{
  if (!r->physicsGeom)
    return;
  physicsRemoveObjectGeoms(intactModel(r));
  if (damagedModel(r) != intactModel(r))
    physicsRemoveObjectGeoms(damagedModel(r));
  r->physicsGeom = nullptr;
  r->physicsGeomState = 0;
}

void buildGeometry(trnCDTerrainObject* r, OBJECT* model, int state)
{
  double c[3];
  worldCentre(r, c);
  const double at[2] = {c[0], c[1]};
  dSpaceID space = physicsGetCellSpace(at);
  physicsAddObjectGeoms(model, space, kStaticCategory, 0xFFFFFFFFu, 0, 1, 0);
  r->physicsGeom = space;  // the handle: the cell space the meshes went into
  r->physicsGeomState = state;
}

// The object's geometry follows its damage state (255 destroyed: none).
void keepGeometryInStep(trnCDTerrainObject* r)
{
  const int s = r->damageState;
  if (s == 255) {
    removeGeometry(r);
    return;
  }
  if (r->physicsGeom) {
    const int built = r->physicsGeomState;
    if ((built == 0) == (s == 0))
      return;  // between two damaged states nothing changes
    removeGeometry(r);
    buildGeometry(r, s != 0 ? damagedModel(r) : intactModel(r), s);
    return;
  }
  buildGeometry(r, s != 0 && damagedModel(r) != intactModel(r) ? damagedModel(r) : intactModel(r), s);
}

void insertNearest(trnCDTerrainObject* r, float d)
{
  int n = 0;
  while (n < ML_NEAREST && gLists.nearest[n])
    ++n;
  if (n == ML_NEAREST) {
    if (d > gLists.nearestDistance[n - 1])
      return;
    --n;  // takes the last place, then moves up
  }
  int i = n;
  for (; i > 0 && gLists.nearestDistance[i - 1] > d; --i) {
    gLists.nearest[i] = gLists.nearest[i - 1];
    gLists.nearestDistance[i] = gLists.nearestDistance[i - 1];
  }
  gLists.nearest[i] = r;
  gLists.nearestDistance[i] = d;
}

// ---- the capture points' radios ----

void radioEnded(void* data) {
  if (data) static_cast<OBJECT*>(data)->soundSlot = -1;
}

// A capture point's radio within 10 m: its loop plays while its part is shown to a soldier, a
// ground vehicle or a floater, and stops when the part is hidden. The loop is attached to the
// part, so it goes with the part.
void radio(const trnCDTerrainObject* r, const vehType* playerType) {
  OBJECT* part = r->object;
  for (int depth = 0; part && depth < 64 && (part->flags & (OBJECT_DOF | OBJECT_LOD | OBJECT_GROUP)); ++depth)
    part = part->child;
  if (!part) return;
  if (part->flags & OBJECT_SKIPDRAWING) {
    if (part->soundSlot > 0) fxSoundStop(part->soundSlot);
    return;
  }
  if (part->soundSlot > 0 || !playerType) return;
  const int kind = playerType->Type;
  if (kind != VEH_TYPE_FLOATER && kind != VEH_TYPE_PERSON && kind != VEH_TYPE_GROUND) return;
  const int slot = fxSoundAlloc();
  if (slot <= 0) return;
  double at[3];
  worldCentre(r, at);
  fxSoundSetName(slot, "sounds\\radioxmit.wav");
  fxSoundSetPlayMode(slot, 201);
  fxSoundSetPitch(slot, 1.0f);
  fxSoundSetVolume(slot, 1.0f);
  fxSoundSetStartTime(slot, gameloopTime);
  fxSoundAttachObject(slot, part);
  fxSoundSetPosition(slot, at[0], at[1], at[2]);
  fxSoundSetPositionMode(slot, -101);
  fxSoundSetPriority(slot, 6);
  fxSoundSetRefDistance(slot, 2.0f);
  fxSoundSetMaxDistance(slot, 10.0f);
  fxSoundSetEndCallback(slot, &radioEnded);
  fxSoundSetCallbackData(slot, part);
  part->soundSlot = slot;
  if (!fxSoundStart(slot) && part->soundSlot == slot) part->soundSlot = -1;
}

// A cell is loaded once its file is read, but its ground still takes frames to build: its tiles
// move into the texture pieces (one a step when they are textured by height) and are snapped to
// the world grid after. A piece's mesh enters the physics world once, as it is then.
bool groundBuilding(const TRN_CELL* cell) { return cell->state >= 5 && cell->state <= 16; }

// Every ground piece of the loaded cells that is drawn with a real texture gets its mesh in the
// physics world, in the space of its cell, once the cell's ground is built.
void enterGroundPieces()
{
  const int nullTexture = trncdGetNullTexture();
  int entered = 0;
  for (int slot = 0; slot < 25; ++slot) {
    TRN_CELL* cell = trnGetSlot(slot);
    if (!cell || !cell->loaded || cell->cellX == TRN_NO_CELL || groundBuilding(cell))
      continue;
    const double centre[2] = {(cell->cellX + 0.5) * kCellMetres, (cell->cellY + 0.5) * kCellMetres};
    for (OBJECT* piece : cell->texturePieces)
      if (piece && piece->texture != nullTexture && !piece->geoms) {
        physicsAddObjectMesh(piece, physicsGetCellSpace(centre), kStaticCategory, 0xFFFFFFFFu);
        entered += piece->geoms ? 1 : 0;
      }
  }
  if (entered)
    std::printf("[mlUpdateCollisionCandidates] %d ground pieces enter the physics world\n", entered);
}

}  // namespace

trnCDTerrainObject** mlCandidateList(mlVEHICLE* model)
{
  return model && model == gLists.owner ? gLists.candidates : nullptr;
}

trnCDTerrainObject** mlNearestList(mlVEHICLE* model)
{
  return model && model == gLists.owner ? gLists.nearest : nullptr;
}

// A listed object that changes leaves both lists at once (it may be on its way to being freed);
// the next world update lists it afresh.
void mlNoteTerrainObjectChange(trnCDTerrainObject* object)
{
  if (!object)
    return;
  for (int i = 0; i < gLists.count; ++i)
    if (gLists.candidates[i] == object) {
      std::memmove(&gLists.candidates[i], &gLists.candidates[i + 1],
                   sizeof gLists.candidates[0] * size_t(gLists.count - i));
      --gLists.count;
      gLists.refreshRequested = true;
      break;
    }
  for (int i = 0; i < ML_NEAREST && gLists.nearest[i]; ++i)
    if (gLists.nearest[i] == object) {
      std::memmove(&gLists.nearest[i], &gLists.nearest[i + 1], sizeof gLists.nearest[0] * size_t(ML_NEAREST - i));
      std::memmove(&gLists.nearestDistance[i], &gLists.nearestDistance[i + 1],
                   sizeof gLists.nearestDistance[0] * size_t(ML_NEAREST - 1 - i));
      break;
    }
}

int mlUpdateCollisionCandidates(mlVEHICLE* v, int force)
{
  if (!v)
    return 0;
  if (gLists.owner != v) {  // another model: its lists start afresh
    std::memset(gLists.candidates, 0, sizeof gLists.candidates);
    std::memset(gLists.nearest, 0, sizeof gLists.nearest);
    gLists.owner = v;
    gLists.count = 0;
    gLists.everFull = gLists.everNearest = false;
  }
  const int now = v->modelClock;
  const float scale = trnWorldScale() > 0 ? trnWorldScale() : 1.0f;

  // 1. Ships reach farther; floaters and bombers range flat.
  static const WEAPON_SPEC sea = weapSpecFromString("SV_sea.1");
  static const WEAPON_SPEC bomber = weapSpecFromString("AC_bomber.0");
  const vehType* type = typeOf(v);
  const bool ship = type && sameSpec(type->WeaponSpec, sea, true);
  const bool flat = type && (type->Type == VEH_TYPE_FLOATER ||
                             ((bomber.wCategory || bomber.wClass) && sameSpec(type->WeaponSpec, bomber, false)));

  // 2. The full list.
  if (force || !gLists.everFull || now - gLists.lastFull > kFullRefreshMs) {
    gLists.lastFull = now;
    gLists.everFull = true;
    gLists.count = 0;
    std::memset(gLists.candidates, 0, sizeof gLists.candidates);
    const double reach = (ship ? 6000.0 : 2000.0) * scale;
    trnCDTerrainObject* first = nullptr;
    trnCDTerrainObject::GetList(&first);
    const vehVehicle* player = localPlayer().vehicle;
    const vehType* playerType = player ? player->type : nullptr;
    for (trnCDTerrainObject* r = first; r; r = r->next) {
      const double d = distanceTo(v, r, flat);
      if (d <= 10.0 && r->objectId - 0x5030000u < 0x10000u) radio(r, playerType);
      if (d < reach && gLists.count < ML_CANDIDATES) {
        gLists.candidates[gLists.count++] = r;
        continue;
      }
      if (r->physicsGeom)
        removeGeometry(r);
    }
  }

  // 3. The nearest list, and the geometry of what is near.
  if (force || !gLists.everNearest || now - gLists.lastNearest > kNearestMs) {
    gLists.lastNearest = now;
    gLists.everNearest = true;
    std::memset(gLists.nearest, 0, sizeof gLists.nearest);
    const bool air = type && type->Type == VEH_TYPE_AIR;
    for (int i = 0; i < gLists.count; ++i) {
      trnCDTerrainObject* r = gLists.candidates[i];
      if (!r->object)
        continue;
      const double d = distanceTo(v, r, false);
      if (d >= 250.0 * scale)
        continue;
      insertNearest(r, float(d));
      if (!air && v->placementTime != 0)
        keepGeometryInStep(r);
    }
  }

  // 4. The ground.
  enterGroundPieces();
  return 0;
}

void mlRefreshCollisionCandidates()
{
  mlVEHICLE* local = localPlayer().model;
  // Before the player has a vehicle nothing else enters the ground into the physics world:
  // rounds that bounce at the start view (another player's grenade) land on the loaded cells.
  if (!local)
    enterGroundPieces();
  if (!gLists.refreshRequested)
    return;
  gLists.refreshRequested = false;
  if (local)
    mlUpdateCollisionCandidates(local, 1);
}
