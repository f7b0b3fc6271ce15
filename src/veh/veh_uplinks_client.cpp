// The vehicles' part of the game's network handlers: placing the player's vehicle, the forced cell
// exit, vehicle request replies, mobile spawn updates and the mission leader's marks; the comm
// service's hits, relayed vehicle states and removals; and the tracked objects' vehicle mirrors.
#include "client/classdata.h"
#include "client/comm.h"
#include "client/nethandlers.h"
#include "client/sto.h"
#include "veh/veh.h"
#include "ml/ml.h"

namespace {

bool placeVehicle(const CrewPosition& spawn)
{
  vehType* type = vehTypeGetBySpec(spawn.spawn.spec);
  if (type == nullptr)
    return false;
  if (spawn.explicitPosition != 0)
    mlSetSpawnPosition(spawn.explicitPosition, spawn.position[0], spawn.position[1], spawn.position[2]);
  else
    mlSetSpawnObject(spawn.spawn.key.x >> 4, spawn.spawn.key.y >> 4, spawn.spawn.key.id, 1);
  vehcommRequestVehicle(vehTypeRequestWord(type), &spawn.spawn);
  return true;
}

void forcedCellExit() { vehmainDespawn(1); }
void vehicleRequestReply(const VEHICLE_REQUEST& reply) { vehcommProcessVehicleRequestResponse(&reply); }

// The old leader's vehicle loses both leader marks; the new one's gets the leader mark, with the
// squad-leader mark too when it is marked as a squad member.
void missionLeaderChanged(uint64_t before, uint64_t now)
{
  if (vehVehicle* old = vehmainFindVehicleByChatHandle(before))
    vehSetMarkerFlags(old, 0, 0x400 | 0x800);
  if (vehVehicle* leader = vehmainFindVehicleByChatHandle(now))
    vehSetMarkerFlags(leader, (vehGetMarkerFlags(leader) & 0x200) ? 0xC00 : 0x400, 0);
}

}  // namespace

void vehRegisterClientHandlers()
{
  NET_HANDLERS_SERVICE& handlers = netHandlersServiceFill(NET_PART_VEHICLES);
  handlers.placeVehicle = placeVehicle;
  handlers.forcedCellExit = forcedCellExit;
  handlers.vehicleRequestReply = vehicleRequestReply;
  handlers.mobileSpawnUpdate = vehProcessMobileSpawnUpdate;
  handlers.missionLeaderChanged = missionLeaderChanged;
  handlers.vehicleHit = vehProcessVehicleHit;
  handlers.vehicleState = vehProcessPositionUpdate;
  handlers.vehicleRemoved = vehRemoveVehicle;
  handlers.activateVehicle = vehActivateSTO;
  handlers.deactivateVehicle = vehDeactivateSTO;
}
