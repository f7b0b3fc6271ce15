// Server-tracked vehicles and hulks: each active one is mirrored as a local vehicle with a
// negative id, so that it is drawn and can be hit; hulks wait in a queue and are mirrored one per
// manager service.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>

#include "client/poscodec.h"
#include "app/core/localplayer.h"
#include "client/sto.h"
#include "dorv/names.h"
#include "veh/vehfx.h"
#include "veh/vehicle.h"
#include "veh/vehphys.h"
#include "veh/vehpriv.h"
#include "veh/vehtype.h"
#include "veh/vehscript.h"

namespace {

int32_t gNextMirrorId = -1000;
std::set<VehicleSTO*> gHulkQueue;

// The player is leaving his vehicle.
bool leavingVehicle() {
  const vehVehicle* own = localPlayer().vehicle;
  return own && own->despawnTime != 0;
}

// Where an object may stand: the ground range and altitudes a position record can carry
// (centimetres in 32 bits across, an altitude field from 2000 m below sea level).
constexpr double kGroundRangeM = INT32_MAX / 100.0;
constexpr double kLowestM = -2000.0;
constexpr double kHighestM = VUPD_ALTITUDE_TOP_CM / 100.0 - 2000.0;

// Why a vehicle or hulk object cannot be mirrored as a vehicle of this world; null when it can.
const char* unplaceable(const VehicleSTO& object) {
  if (!vehtypeGetByIndex(object.value)) return "of no vehicle type";
  const WorldPosition_m& at = object.position;
  if (!(std::fabs(at.x) <= kGroundRangeM && std::fabs(at.y) <= kGroundRangeM && at.z >= kLowestM &&
        at.z <= kHighestM))
    return "placed outside the world";
  for (float angle : object.attitude)
    if (!std::isfinite(angle)) return "turned by an angle that is not a number";
  return nullptr;
}

}  // namespace

vehVehicle* vehMirrorSTO(VehicleSTO& object) {
  vehVehicle* v = nullptr;
  if (vehmainAllocVehicle(&v, object.mirrorId, object.value) != 0) return nullptr;
  v->stoId = -int32_t(object.id);
  v->rebuildModel = 1;
  v->country = v->type->WeaponSpec.wCountry;
  v->side = vehSideOfCountry(v->country);
  const double at[3] = {object.position.x, object.position.y, object.position.z};
  for (int i = 0; i < 3; ++i) {
    v->target[i] = v->position[i] = at[i];
    v->targetAttitude[i] = v->attitude[i] = double(object.attitude[size_t(i)]);
  }
  if (object.type == STO_TYPE_VEHICLE) {
    std::snprintf(v->handle, sizeof v->handle, "%s", "UMS");
    v->chatHandle = nameEncode(v->handle);
  }
  return v;
}

bool vehActivateSTO(VehicleSTO& object) {
  const bool hulk = object.type == STO_TYPE_HULK;
  if (hulk && leavingVehicle()) return false;
  // An object no vehicle can stand for is refused: kept, it would hold a table entry, and a mirror
  // with its model, until a removal that a host which sent it so would never send.
  if (const char* why = unplaceable(object)) {
    std::printf("[sto] %s object %u (vehicle type %u) %s; refused\n", hulk ? "hulk" : "vehicle", object.id,
                unsigned(object.value), why);
    return false;
  }
  object.mirrorId = gNextMirrorId--;
  if (hulk)
    gHulkQueue.insert(&object);
  else
    vehMirrorSTO(object);
  return true;
}

// A deactivated hulk sinks 3 m over 30 s before it goes.
constexpr int kHulkFadeMs = 30000;
constexpr float kHulkSinkRate = 0.0001f;  // metres per millisecond

void vehDeactivateSTO(VehicleSTO& object) {
  if (gHulkQueue.erase(&object)) return;  // never mirrored
  vehVehicle* mirror = vehmainFindVehicle(object.mirrorId);
  if (!mirror) return;
  // A hulk that shows its hulk sinks out of sight over 30 s (its effect slot frees it then); a
  // vehicle, a hulk still waiting for its model, or anything while the player leaves goes at once.
  if (object.type != STO_TYPE_VEHICLE && !leavingVehicle() && !(mirror->relations & VEH_REL_HULK) &&
      vehfxSlot(mirror)) {
    mirror->relations |= VEH_REL_FADING;
    vehfxStartSinking(mirror, kHulkFadeMs, kHulkSinkRate);
    return;
  }
  vehmainFreeVehicle(mirror);
}

bool vehServeHulkQueue() {
  if (gHulkQueue.empty()) return false;
  VehicleSTO* object = *gHulkQueue.begin();
  gHulkQueue.erase(gHulkQueue.begin());
  if (vehVehicle* v = vehMirrorSTO(*object)) v->relations |= VEH_REL_HULK;
  return true;
}

void vehForgetHulkQueue() { gHulkQueue.clear(); }

int vehmainAddSTO(vehType* type, double x, double y, double z, float yaw, bool relative) {
  if (!type) return 0;
  const vehVehicle* own = localPlayer().vehicle;
  if (relative && own && own->ml) {
    VEH_PHYS_MOTION m{};
    vehPhysics().getMotion(own->ml, &m);
    x += m.position[0];
    y += m.position[1];
    z += m.position[2];
  }
  auto* object = new VehicleSTO(0, uint16_t(type->VehicleTypeNum), WorldPosition_m{x, y, z}, STOFloat3{0, 0, yaw},
                                STO_TYPE_VEHICLE);
  if (stoRegister(object) != 0) {
    delete object;
    return 0;
  }
  // A script's target carries no label.
  if (vehVehicle* mirror = vehmainFindVehicle(object->mirrorId)) {
    mirror->handle[0] = '\0';
    mirror->chatHandle = 0;
  }
  return int(object->id);
}

int vehmainDriveSTO(int id, double vx, double vy, double vz) {
  auto* object = id > 0 ? dynamic_cast<VehicleSTO*>(stoFind(uint32_t(id))) : nullptr;
  vehVehicle* mirror = object ? vehmainFindVehicle(object->mirrorId) : nullptr;
  if (!mirror) return 0;
  mirror->velocity[0] = vx;
  mirror->velocity[1] = vy;
  mirror->velocity[2] = vz;
  return 1;
}

int vehmainRemoveSTO(int id) {
  if (id <= 0 || !stoFind(uint32_t(id))) return 0;
  stoRemove(uint32_t(id));
  return 1;
}
