// The vehicle pool and the live vehicle list: allocation, release and the look-ups every other
// module iterates by.
#include <cmath>
#include <cstddef>
#include <cstring>
#include <deque>

#include "dorv/names.h"
#include "base/poison.h"
#include "veh/vehanim.h"
#include "veh/vehicle.h"
#include "veh/vehphys.h"
#include "veh/vehpriv.h"
#include "veh/vehtype.h"
#include "veh/vehscript.h"
#include "fp/fp.h"
#include "veh/crewservice.h"

namespace {

vehVehicle gPool[VEH_MAX_VEHICLES];
// The free records: those given back, oldest first, and those never taken yet, in array order. A
// given-back record is taken before any never-taken one, so the records in use over a session are
// as many as were ever live at once: a stream of vehicles that come and go (the host's, or those a
// record with a damaged handle makes and a silence removes) reuses the same few, whose memory is
// already the process's, where walking through the whole pool would make the rest of its 9 MB
// resident one record at a time.
std::deque<vehVehicle*> gFreed;
std::deque<vehVehicle*> gUntaken;
bool gPoolReady = false;
vehVehicle* gHead = nullptr;
int gCount = 0;

void ensurePool() {
  if (!gPoolReady) vehmainResetPool();
}

}  // namespace

uint32_t vehSideOfCountry(uint32_t country) {
  if (country == 0) return 0;
  if (country == 4 || country == 5 || country == 6) return 2;
  if (country == 8 || country > 9) return 3;
  return 1;
}

void vehmainResetPool() {
  gFreed.clear();
  gUntaken.clear();
  for (vehVehicle& v : gPool) gUntaken.push_back(&v);
  gHead = nullptr;
  gCount = 0;
  gPoolReady = true;
}

int vehmainGetFirstVehicle(vehVehicle** out) {
  if (out) *out = gHead;
  return 0;
}

int vehmainVehicleCount() { return gCount; }

vehVehicle* vehmainFindVehicle(int32_t id) {
  for (vehVehicle* v = gHead; v; v = v->next)
    if (v->id == id) return v;
  return nullptr;
}

vehVehicle* vehmainFindVehicleByChatHandle(uint64_t packedName) {
  // The empty name names nobody (unnamed vehicles carry it).
  if (packedName == 0) return nullptr;
  const uint64_t folded = nameFold(packedName);
  for (vehVehicle* v = gHead; v; v = v->next)
    if (nameFold(v->chatHandle) == folded) return v;
  return nullptr;
}

int vehIsLiveVehicle(const vehVehicle* vehicle) {
  for (vehVehicle* v = gHead; v; v = v->next)
    if (v == vehicle) return 1;
  return 0;
}

vehVehicle* vehmainFindVehicleAtPosition(int32_t carrierId, uint32_t riderPosition, int category) {
  for (vehVehicle* v = gHead; v; v = v->next)
    if (v->carrierId == carrierId && v->riderPosition == riderPosition && v->type && v->type->Type == category)
      return v;
  return nullptr;
}

double vehVehicle::DistanceTo(double x, double y, double z) const {
  double from[3] = {target[0], target[1], target[2]};
  if (ml) {
    VEH_PHYS_MOTION m{};
    vehPhysics().getMotion(ml, &m);
    std::memcpy(from, m.position, sizeof from);
  }
  const double dx = x - from[0], dy = y - from[1], dz = z - from[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void vehDeadReckonInit(VEH_DR_HISTORY* history, vehVehicle* owner) {
  if (!history) return;
  std::memset(static_cast<void*>(history), 0, sizeof *history);
  history->owner = owner;
  for (VEH_DR_SAMPLE& s : history->samples) s.time = -10000;
}

void vehmainResetVehicle(vehVehicle* vehicle) {
  if (!vehicle) return;
  char* from = reinterpret_cast<char*>(&vehicle->deadReckoning);
  std::memset(from, 0, sizeof(vehVehicle) - offsetof(vehVehicle, deadReckoning));
  // The stations carry no weapon of the record's last use: a vehicle binds only the stations its
  // own mounts have, and a weapon type left in another may since have been freed.
  // One copy of a blank set, made once.
  static const weapWeapon blank[VEH_MAX_GUNS][4];
  static_assert(sizeof blank == sizeof vehicle->weapons);
  std::memcpy(static_cast<void*>(vehicle->weapons), blank, sizeof vehicle->weapons);
  vehDeadReckonInit(&vehicle->deadReckoning, vehicle);
}

int vehmainAllocVehicle(vehVehicle** out, int32_t id, int typeIndex) {
  ensurePool();
  if (!out) return 1;
  *out = nullptr;
  if (vehmainFindVehicle(id)) return 1;
  if (typeIndex < 0) return 1;
  vehType* type = vehtypeGetByIndex(uint32_t(typeIndex));
  if (!type || (gFreed.empty() && gUntaken.empty())) return 1;
  std::deque<vehVehicle*>& from = gFreed.empty() ? gUntaken : gFreed;
  vehVehicle* v = from.front();
  from.pop_front();
  baseUnpoisonRecord(v);
  vehmainResetVehicle(v);
  v->next = gHead;
  v->prevLink = &gHead;
  if (gHead) gHead->prevLink = &v->next;
  gHead = v;
  ++gCount;
  v->id = id;
  v->relations |= VEH_REL_POOLED;
  v->type = type;
  v->detailLevel = -1;
  *out = v;
  vehfxAlloc(v);
  return 0;
}

int vehmainFreeVehicle(vehVehicle* vehicle) {
  if (!vehicle || !(vehicle->relations & VEH_REL_POOLED)) return 0;
  // Everything that refers to the vehicle lets it go first.
  vehanimStopSounds(vehicle);
  vehfxFree(vehicle);
  autogunForgetVehicle(vehicle);
  crewService().leaveVehicle(vehicle);
  vehFreeDebris(vehicle);
  vehForgetVehicle(vehicle);
  if (vehicle->prevLink) {
    if (vehicle->next) vehicle->next->prevLink = vehicle->prevLink;
    *vehicle->prevLink = vehicle->next;
  }
  vehicle->next = nullptr;
  vehicle->prevLink = nullptr;
  vehicle->relations &= ~VEH_REL_POOLED;
  gFreed.push_back(vehicle);
  if (vehicle->ml) {
    if (vehicle->type && vehicle->type->Type == VEH_TYPE_PERSON) fpFPSReleaseBody(vehicle->ml);
    vehPhysics().release(vehicle->ml);
    vehicle->ml = nullptr;
    localPlayerSetModel(vehicle, nullptr);
  }
  vehModelFree(vehicle);
  vehicle->collisionGeom = nullptr;
  vehicle->type = nullptr;
  vehicle->stoId = 0;
  vehicle->flags = 0;
  vehicle->id = 0;
  --gCount;
  // A pointer kept to a freed vehicle may still ask whether it is one of the pool's.
  basePoisonRecord(vehicle, &vehVehicle::relations);
  return 0;
}

void vehmainFreeAllVehicles() {
  vehVehicle* v = gHead;
  while (v) {
    vehVehicle* next = v->next;
    vehmainFreeVehicle(v);
    v = next;
  }
}

uint32_t vehGetMarkerFlags(const vehVehicle* vehicle) { return vehicle ? vehicle->relations & 0xe00u : 0; }

void vehSetMarkerFlags(vehVehicle* vehicle, uint32_t set, uint32_t clear) {
  if (!vehicle) return;
  vehicle->relations = (vehicle->relations & ~(clear & 0xe00u)) | (set & 0xe00u);
}

void vehMissionLeaderChanged(uint64_t before, uint64_t now) {
  if (vehVehicle* old = vehmainFindVehicleByChatHandle(before)) vehSetMarkerFlags(old, 0, 0x400 | 0x800);
  if (vehVehicle* leader = vehmainFindVehicleByChatHandle(now))
    vehSetMarkerFlags(leader, (vehGetMarkerFlags(leader) & 0x200) ? 0xC00 : 0x400, 0);
}

bool vehGetRangeInfo(const vehVehicle* vehicle, VEH_RANGE_INFO* out) {
  if (!vehicle || !vehicle->type || !out) return false;
  const vehType* type = vehicle->type;
  out->kind = type->Type;
  out->category = type->WeaponSpec.wCategory;
  out->cls = type->WeaponSpec.wClass;
  out->type = type->WeaponSpec.wType;
  for (int i = 0; i < 3; ++i) out->position[i] = vehicle->position[i];
  return true;
}

// ---- what scripts read ----

vehVehicle* vehmainGetFirstVehicle() { return gHead; }

vehVehicle* vehmainGetNextVehicle(const vehVehicle* vehicle) { return vehicle ? vehicle->next : nullptr; }

double vehDistanceTo(const vehVehicle* vehicle, double x, double y, double z) {
  return vehicle ? vehicle->DistanceTo(x, y, z) : 0.0;
}

bool vehIsFriendly(const vehVehicle* a, const vehVehicle* b) {
  if (!a || !b) return false;
  if ((a->type && a->type->Type == VEH_TYPE_FLOATER) || (b->type && b->type->Type == VEH_TYPE_FLOATER)) return true;
  return a->side == b->side;
}

bool vehVehicleGetLuaFields(const vehVehicle* vehicle, vehVehicleLuaFields* out) {
  if (!vehicle || !out || !vehIsLiveVehicle(vehicle)) return false;
  out->type = vehicle->type;
  out->chatHandle = vehicle->chatHandle;
  out->rank = vehicle->rank;
  out->country = int32_t(vehicle->country);
  out->side = int32_t(vehicle->side);
  out->decal = vehicle->GetDecal();
  out->relation = vehicle->relations & 0x1fe0u;
  out->handle = vehicle->handle;
  out->vehicleHandle = vehicle->id;
  for (int i = 0; i < 3; ++i) out->position[i] = vehicle->ml ? vehicle->target[i] : vehicle->position[i];
  out->modelVisible = vehicle->model != nullptr;
  out->carrierHandle = vehicle->carrierId;
  out->riderPosition = int(vehicle->riderPosition);
  return true;
}
