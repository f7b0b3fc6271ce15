// The vehicles' part of the game's network handlers.
#include "client/nethandlers.h"
#include "veh/veh.h"

// Fills the vehicles' slots of the shared network handler table, so the network code reaches
// spawning, hits, state updates and removal through callbacks.
void vehRegisterClientHandlers()
{
  // The assignment replaces the whole group: a handler not named here falls back to its default,
  // and the names must keep the struct's declaration order.
  netHandlersServiceFill(NET_PART_VEHICLES).vehicles = {
      .placeVehicle = vehPlaceFromSpawn,
      .forcedCellExit = [] { vehmainDespawn(1); },
      .vehicleRequestReply = [](const VEHICLE_REQUEST& reply) { vehcommProcessVehicleRequestResponse(&reply); },
      .mobileSpawnUpdate = vehProcessMobileSpawnUpdate,
      .missionLeaderChanged = vehMissionLeaderChanged,
      .vehicleHit = vehProcessVehicleHit,
      .vehicleState = vehProcessPositionUpdate,
      .vehicleRemoved = vehRemoveVehicle,
      .activateVehicle = vehActivateSTO,
      .deactivateVehicle = vehDeactivateSTO,
  };
}
