// The game's network handlers: the one table, and the installation record of each owner's part.
#include "client/nethandlers.h"

#include "app/core/services.h"

#include <cstddef>
#include <iterator>

namespace {

NET_HANDLERS_SERVICE gHandlers;

// Each part's entries, for the start-up check to name one its owner left empty.
const ServiceEntry kVehiclesEntries[] = {
    SERVICE_ENTRY(NET_HANDLERS_SERVICE::Vehicles, placeVehicle),
    SERVICE_ENTRY(NET_HANDLERS_SERVICE::Vehicles, forcedCellExit),
    SERVICE_ENTRY(NET_HANDLERS_SERVICE::Vehicles, vehicleRequestReply),
    SERVICE_ENTRY(NET_HANDLERS_SERVICE::Vehicles, mobileSpawnUpdate),
    SERVICE_ENTRY(NET_HANDLERS_SERVICE::Vehicles, missionLeaderChanged),
    SERVICE_ENTRY(NET_HANDLERS_SERVICE::Vehicles, vehicleHit),
    SERVICE_ENTRY(NET_HANDLERS_SERVICE::Vehicles, vehicleState),
    SERVICE_ENTRY(NET_HANDLERS_SERVICE::Vehicles, vehicleRemoved),
    SERVICE_ENTRY(NET_HANDLERS_SERVICE::Vehicles, activateVehicle),
    SERVICE_ENTRY(NET_HANDLERS_SERVICE::Vehicles, deactivateVehicle),
};
const ServiceEntry kInfantryEntries[] = {
    SERVICE_ENTRY(NET_HANDLERS_SERVICE::Infantry, tableContact),
    SERVICE_ENTRY(NET_HANDLERS_SERVICE::Infantry, resupply),
};
const ServiceEntry kInterfaceEntries[] = {
    SERVICE_ENTRY(NET_HANDLERS_SERVICE::Interface, chatHostMessage),
    SERVICE_ENTRY(NET_HANDLERS_SERVICE::Interface, chatGCIMessage),
    SERVICE_ENTRY(NET_HANDLERS_SERVICE::Interface, showGameMessage),
    SERVICE_ENTRY(NET_HANDLERS_SERVICE::Interface, closeView),
};
const ServiceEntry kLessonsEntries[] = {
    SERVICE_ENTRY(NET_HANDLERS_SERVICE::Lessons, tutorialCompletion),
};
const ServiceEntry kMapEntries[] = {
    SERVICE_ENTRY(NET_HANDLERS_SERVICE::Map, airWarningReceive),
    SERVICE_ENTRY(NET_HANDLERS_SERVICE::Map, controlPointsUpdated),
    SERVICE_ENTRY(NET_HANDLERS_SERVICE::Map, facilitiesUpdated),
    SERVICE_ENTRY(NET_HANDLERS_SERVICE::Map, supercellStatus),
    SERVICE_ENTRY(NET_HANDLERS_SERVICE::Map, unitRelocated), SERVICE_ENTRY(NET_HANDLERS_SERVICE::Map, objectEvents),
};
const ServiceEntry kTerrainEntries[] = {
    SERVICE_ENTRY(NET_HANDLERS_SERVICE::Terrain, strategicObject),
    SERVICE_ENTRY(NET_HANDLERS_SERVICE::Terrain, unitHomeMoved),
    SERVICE_ENTRY(NET_HANDLERS_SERVICE::Terrain, findCell), SERVICE_ENTRY(NET_HANDLERS_SERVICE::Terrain, cellView),
    SERVICE_ENTRY(NET_HANDLERS_SERVICE::Terrain, setBuildingState),
    SERVICE_ENTRY(NET_HANDLERS_SERVICE::Terrain, updateStratObject),
    SERVICE_ENTRY(NET_HANDLERS_SERVICE::Terrain, setBuildingDamage),
};
const ServiceEntry kLoadingEntries[] = {
    SERVICE_ENTRY(NET_HANDLERS_SERVICE::Loading, status),
};
const ServiceEntry kPersonaEntries[] = {
    SERVICE_ENTRY(NET_HANDLERS_SERVICE::Persona, rankName),
    SERVICE_ENTRY(NET_HANDLERS_SERVICE::Persona, playerReported),
    SERVICE_ENTRY(NET_HANDLERS_SERVICE::Persona, deathByBuilding),
    SERVICE_ENTRY(NET_HANDLERS_SERVICE::Persona, positionSet),
};
const ServiceEntry kWorldEntries[] = {
    SERVICE_ENTRY(NET_HANDLERS_SERVICE::World, worldTimeApplied),
};
const ServiceEntry kEffectsEntries[] = {
    SERVICE_ENTRY(NET_HANDLERS_SERVICE::Effects, smokeStart), SERVICE_ENTRY(NET_HANDLERS_SERVICE::Effects, smokeStop),
};
const ServiceEntry kWeaponsEntries[] = {
    SERVICE_ENTRY(NET_HANDLERS_SERVICE::Weapons, startRelayedRound),
};

// One record per part, in the order of NET_HANDLERS_PART, so that the start-up check names the
// owner whose part, or entry of it, is missing.
Service gParts[NET_PART_COUNT] = {
    Service("the game's network handlers: the vehicles' part (vehRegisterClientHandlers)",
            serviceEntries<NET_HANDLERS_SERVICE::Vehicles>(kVehiclesEntries)),
    Service("the game's network handlers: the infantry's part (fpRegisterClientHandlers)",
            serviceEntries<NET_HANDLERS_SERVICE::Infantry>(kInfantryEntries)),
    Service("the game's network handlers: the interface's part (uiRegisterClientHandlers)",
            serviceEntries<NET_HANDLERS_SERVICE::Interface>(kInterfaceEntries)),
    Service("the game's network handlers: the lessons' part (luaRegisterClientHandlers)",
            serviceEntries<NET_HANDLERS_SERVICE::Lessons>(kLessonsEntries)),
    Service("the game's network handlers: the map's part (mapRegisterClientHandlers)",
            serviceEntries<NET_HANDLERS_SERVICE::Map>(kMapEntries)),
    Service("the game's network handlers: the terrain's part (trnRegisterClientHandlers)",
            serviceEntries<NET_HANDLERS_SERVICE::Terrain>(kTerrainEntries)),
    Service("the game's network handlers: the loading screen's part (rnRegisterClientHandlers)",
            serviceEntries<NET_HANDLERS_SERVICE::Loading>(kLoadingEntries)),
    Service("the game's network handlers: the persona's part (persRegisterClientHandlers)",
            serviceEntries<NET_HANDLERS_SERVICE::Persona>(kPersonaEntries)),
    Service("the game's network handlers: the world's part (skyRegisterClientHandlers)",
            serviceEntries<NET_HANDLERS_SERVICE::World>(kWorldEntries)),
    Service("the game's network handlers: the effects' part (fxRegisterClientHandlers)",
            serviceEntries<NET_HANDLERS_SERVICE::Effects>(kEffectsEntries)),
    Service("the game's network handlers: the weapons' part (weapRegisterClientHandlers)",
            serviceEntries<NET_HANDLERS_SERVICE::Weapons>(kWeaponsEntries)),
};
// Where each part sits in the table, in the same order; the parts make up the whole table.
const size_t kPartOffset[NET_PART_COUNT] = {
    offsetof(NET_HANDLERS_SERVICE, vehicles), offsetof(NET_HANDLERS_SERVICE, infantry),
    offsetof(NET_HANDLERS_SERVICE, interface), offsetof(NET_HANDLERS_SERVICE, lessons),
    offsetof(NET_HANDLERS_SERVICE, map), offsetof(NET_HANDLERS_SERVICE, terrain),
    offsetof(NET_HANDLERS_SERVICE, loading), offsetof(NET_HANDLERS_SERVICE, persona),
    offsetof(NET_HANDLERS_SERVICE, world), offsetof(NET_HANDLERS_SERVICE, effects),
    offsetof(NET_HANDLERS_SERVICE, weapons),
};
static_assert(sizeof(NET_HANDLERS_SERVICE) == sizeof(void (*)()) * (std::size(kVehiclesEntries) + std::size(kInfantryEntries) +
    std::size(kInterfaceEntries) + std::size(kLessonsEntries) + std::size(kMapEntries) + std::size(kTerrainEntries) +
    std::size(kLoadingEntries) + std::size(kPersonaEntries) + std::size(kWorldEntries) + std::size(kEffectsEntries) +
    std::size(kWeaponsEntries)), "every entry of the table belongs to a part");

}  // namespace

NET_HANDLERS_SERVICE& netHandlersService() { return gHandlers; }

NET_HANDLERS_SERVICE& netHandlersServiceFill(NET_HANDLERS_PART part)
{
  gParts[part].markInstalled(static_cast<const void*>(reinterpret_cast<const char*>(&gHandlers) + kPartOffset[part]));
  return gHandlers;
}

void netHandlersServiceReset()
{
  gHandlers = NET_HANDLERS_SERVICE{};
  for (Service& service : gParts)
    service.markInstalled(static_cast<const void*>(nullptr));
}
