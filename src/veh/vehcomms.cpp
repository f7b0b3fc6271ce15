// The vehicle request: the player asks the server for a vehicle of a type at a spawn point; the
// reply is checked on arrival, latched, and turned into the player's own vehicle at the next
// manager frame. Offline the request answers itself.
#include <cstdio>
#include <cstring>

#include "app/core/chatsink.h"
#include "base/base.h"
#include "client/GameClient.h"
#include "client/comm.h"
#include "client/classdata.h"
#include "dorv/names.h"
#include "ob/ob.h"
#include "veh/vehanim.h"
#include "veh/vehicle.h"
#include "veh/vehspawn.h"
#include "veh/vehphys.h"
#include "veh/vehpriv.h"
#include "veh/vehtype.h"
#include "weap/weap.h"
#include "veh/vehmodeldata.h"
#include "ml/ml.h"
#include "fp/fp.h"
#include "fp/fpqueries.h"
#include "veh/crewservice.h"
#include "veh/screensservice.h"

// The spawn data callers hand over is a spawn record as it lies in memory.
static_assert(sizeof(SpawnRef) == 16, "spawn data is 16 bytes");

namespace {

VEHICLE_REQUEST gLatch;
bool gReplyPending = false;

}  // namespace

void vehcommClearLatch() {
  gLatch = VEHICLE_REQUEST{};
  gReplyPending = false;
}

int vehcommRequestVehicle(int typeIndex, const void* spawnData) {
  if (!vehOnline()) {
    // A script may name a type that does not exist: that request is dropped, not granted.
    if (typeIndex < 0 || !vehtypeGetByIndex(uint32_t(typeIndex))) {
      std::printf("[vehcommRequestVehicle] no vehicle type %d: no vehicle\n", typeIndex);
      return 0;
    }
    VEHICLE_REQUEST reply;
    reply.stamp = vehNow();
    reply.ref.spec = vehtypeGetWeaponSpec(typeIndex);
    // A type without an entry in the weapon table cannot be driven: the request is dropped.
    if (!weapFindWeapon(&reply.ref.spec)) {
      std::printf("[vehcommRequestVehicle] vehicle type %d has no weapon-table entry: no vehicle\n", typeIndex);
      return 0;
    }
    reply.trailing[1] = reply.ref.spec.wCountry;
    vehcommProcessVehicleRequestResponse(&reply);
    return 0;
  }
  if (!spawnData) return 0;
  SpawnRef spawn;
  std::memcpy(&spawn, spawnData, sizeof spawn);
  vehcommSendRequest(GameClient::Instance()->GetWorldConnection(), spawn);
  return 0;
}

int vehcommSendRequest(int connection, const SpawnRef& spawn) {
  VEHICLE_REQUEST request;
  request.ref = spawn;
  request.stamp = vehNow();
  request.replyCode = 0;
  return commSendVehicleRequest(connection, request);
}

void vehcommProcessVehicleRequestResponse(const VEHICLE_REQUEST* reply) {
  // What the server sends never ends the client: a refused or unusable reply is logged and
  // dropped, and the player stays at the spawn screen to choose again.
  if (!reply) {
    std::printf("[vehcommProcessVehicleRequestResponse] Reply == NULL\n");
    return;
  }
  if (reply->replyCode < 0) {
    std::printf("[vehcommProcessVehicleRequestResponse] replyCode == %d\n", int(reply->replyCode));
    vehChatPrintf(int(0xff0000ffu), L"The vehicle request was refused (%d).", int(reply->replyCode));
    return;
  }
  if (!weapFindWeapon(&reply->ref.spec)) {
    std::printf("[vehcommProcessVehicleRequestResponse] pWeapon == NULL\n");
    return;
  }
  gLatch = *reply;
  gReplyPending = true;
}

int vehmainCreatePhysics(vehVehicle* v, int crewPosition) {
  weapSetFuzeTime(0.0f);
  v->flags |= VEH_FLAG_PHYSICS;
  const VEH_PHYSICS_OPS& ops = vehPhysics();
  if (!v->ml) {
    v->ml = ops.create(v);
    if (!v->ml) return 1;
    localPlayerSetModel(v, v->ml);
    if (v->type && v->type->Type == VEH_TYPE_PERSON && !fpFPSCreateInfantryBlock(v)) {
      std::printf("[vehmainCreatePhysics] the soldier's infantry block cannot be made\n");
      ops.release(v->ml);
      v->ml = nullptr;
      localPlayerSetModel(v, nullptr);
      return 1;
    }
  }
  ops.setCrewPosition(v->ml, crewPosition);
  // 4. The hulk and the crew's parts take part in the matrix update; the model collides in the
  // physics world.
  if (v->model) {
    if (v->model->hulk) obClearFlags2(v->model->hulk, 0x40000u);
    vehSetCrewPartsPosed(v, true);
    vehAddCollisionGeoms(v);
  }
  return 0;
}

int vehmainCreateOwnVehicle(int typeIndex, int32_t stoId, int32_t id, uint32_t spawnInfo, int crewPosition) {
  vehmainFreeVehicle(vehmainFindVehicle(id));
  vehVehicle* v = nullptr;
  if (vehmainAllocVehicle(&v, id, typeIndex) != 0) return 1;
  v->stoId = stoId;
  v->id = id;
  v->spawnInfo = spawnInfo;
  // The spawn record's decal and status bytes (the status byte: bit 0 high command, bit 1
  // builder, bit 2 mission leader).
  if (GameClient* client = GameClient::Instance()) {
    const CrewPosition& spawn = client->GetClassData()->spawnRecord;
    v->relations = (v->relations & ~VEH_REL_DECAL_MASK) | (uint32_t(spawn.value8) << 16);
    const uint32_t status = spawn.flags;
    v->relations &= ~(VEH_REL_HC | VEH_REL_BUILDER | VEH_REL_MISSLEADER);
    if (status & 1) v->relations |= VEH_REL_HC;
    if (status & 2) v->relations |= VEH_REL_BUILDER;
    if (status & 4) v->relations |= VEH_REL_MISSLEADER;
    v->unitNumber = uint16_t(client->GetClassData()->selectedBrigade.detail.id);
  }
  v->unitName[0] = '\0';
  // 5. The model instance (a soldier's is his trooper object).
  if (v->type) vehCreateModelInstance(v, 1);
  // 6. The physics model.
  vehmainCreatePhysics(v, crewPosition);
  // 7-8. The own model stays out of the detail ranking; a gunner's stations are bound.
  if (v->model && v->model->root) {
    obSetFlags2(v->model->root, 0x80u);
    // The model's gear, mounts, directors and line colliders bound to the physics model.
    if (v->ml) mlSetupWeaponObjects(v->ml, v->model);
  }
  if (crewPosition != 0) vehSetupWeaponStations(v);
  vehSetOwnVehicle(v);
  return 0;
}

bool vehcommApplyLatchedReply() {
  if (!gReplyPending) return false;
  gReplyPending = false;
  vehClearStoredHits();
  const VEHICLE_REQUEST reply = gLatch;
  const WEAPON* weapon = weapFindWeapon(&reply.ref.spec);
  if (!weapon) return false;
  const int typeIndex = weapon->vehicleTypeIndex;
  // A floater is no vehicle a player can take; a server granting one is refused.
  const vehType* granted = typeIndex >= 0 ? vehtypeGetByIndex(uint32_t(typeIndex)) : nullptr;
  if (!granted || granted->Type == VEH_TYPE_FLOATER) {
    std::printf("[vehcommProcessVehicleRequestResponse] vehicle type %d cannot be taken\n", typeIndex);
    return false;
  }
  screensService().loadVehicleKeymaps(typeIndex);
  screensService().showSpawnScreen();
  fpFPSSetBinocularsGranted(reply.value16 > 5 ? 1 : 0);
  const int32_t id = int32_t(reply.ref.serial);
  const uint8_t spawnInfo = reply.trailing[0];
  const uint8_t country = reply.trailing[1];
  const uint8_t crewPosition = reply.trailing[2];
  vehmainCreateOwnVehicle(typeIndex, 0, id, spawnInfo, crewPosition);
  vehVehicle* v = vehmainFindVehicle(id);
  if (!v) {
    std::printf("[vehcommProcessVehicleRequestResponse] pVehicle == NULL\n");
    return false;
  }
  v->spawnId = reply.ref.key;
  v->spawnVehicleId = reply.ref.serial;
  v->spec = reply.ref.spec;
  crewService().enterVehicle(v);
  v->country = country;
  v->side = vehSideOfCountry(country);
  v->rank = reply.value16;
  if (vehOnline()) {
    // The player's own packed name, so that the mission marks find the own vehicle too.
    GameClient* client = GameClient::Instance();
    v->chatHandle = client ? client->GetClassData()->personas.handle : 0;
    char text[64] = {};
    if (v->chatHandle != 0) nameToText(text, v->chatHandle);
    std::snprintf(v->handle, sizeof v->handle, "%.13s", text);
  } else {
    std::snprintf(v->handle, sizeof v->handle, "%s", "self");
    v->chatHandle = 0;
  }
  // 11. Markings for everything but soldiers.
  if (v->type && v->type->Type != VEH_TYPE_PERSON) vehdecalApply(v);
  // 12-13. The spawn point, and a fresh deployability. A spawn point that cannot be found leaves
  // the vehicle nowhere: it is not simulated, the player is told and leaves the world.
  if (v->ml && vehPhysics().placeAtSpawn(v->ml) != 0) {
    v->placementFailed = 1;
    std::printf("[vehcomm] own vehicle %d: its spawn point cannot be found; the vehicle is dropped\n", int(v->id));
    std::fflush(stdout);
    chatWideFull(L"Your vehicle could not be placed at its spawn point.", 0xff0000ffu);
    vehmainDespawn(1);
    return true;
  }
  vehClearCanDeploy();
  std::printf("[vehcomm] own vehicle %d: %s, crew position %d, %s\n", int(v->id), v->type ? v->type->Id : "?",
              int(crewPosition), v->ml ? "with its physics model" : "without a physics model");
  return true;
}
