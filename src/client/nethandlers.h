// The game's network handlers: what the network client hands to the modules above it, one service
// of the client module. A message's handler is registered by the module that owns what the message
// is about: at start-up each owner fills its own member of the table (its *_uplinks_client.cpp, all
// called from the shell's startupInstallClientHandlers at the start of rnmainInit) through
// netHandlersServiceFill, which records its part as installed; the start-up check names any part
// left unfilled and any entry of a filled part left empty. The table lives as long as the process.
// Before it is filled (the tests' start from nothing), an empty entry drops the event, or gives
// the neutral answer its comment names.
#pragma once

#include <cstdint>

#include "app/core/servicelist.h"

struct ACTION_OBJECT;
struct CPFacilitiesUpdate;
struct CPUpdateList;
struct DorvObjectId;
struct STRAT_SUPERCELL_PACKET;
struct VEHICLE_UPDATE_LIST;
class GameClient;
struct CLIENT_TABLE_CONTACT;
struct CrewPosition;
class SmokeGrenadeSTO;
struct VEHICLE_HIT;
struct VEHICLE_UPDATE_HEADER;
class VehicleSTO;
struct VEHICLE_REQUEST;
struct TRNCELL;  // handle: the terrain's cells, handed back to its part of the handlers
struct StrtCellView;
namespace Chat {
struct HostMessage;
struct GCIMessage;
}  // namespace Chat

// What the client reads of a strategic object.
struct StrategicObjectInfo {
  const char* name = nullptr;  // UTF-8, owned by the strategic database; may be null
  int type = 0;
  int32_t posX = 0, posY = 0;
};

// Each owner's part, its entries in order, each ENTRY(return type, name, (parameters))
// (app/core/servicelist.h).

// The vehicles (veh): the player's vehicle placed from the spawn record (false: its type is not
// known yet, try again), the forced cell exit, the replies to vehicle requests, mobile spawns,
// the mission leader's marks (packed names, 0 for none); the comm service's hits (43), relayed
// states (35, each entry; false refuses it) and removals (35); the tracked vehicles' mirrors
// (false refuses the activation; left empty, a vehicle activates without one).
#define NET_VEHICLES_HANDLERS(ENTRY)                                 \
  ENTRY(bool, placeVehicle, (const CrewPosition& spawn))             \
  ENTRY(void, forcedCellExit, ())                                    \
  ENTRY(void, vehicleRequestReply, (const VEHICLE_REQUEST& reply))   \
  ENTRY(void, mobileSpawnUpdate, (uint8_t action))                   \
  ENTRY(void, missionLeaderChanged, (uint64_t before, uint64_t now)) \
  ENTRY(void, vehicleHit, (const VEHICLE_HIT& hit))                  \
  ENTRY(bool, vehicleState, (const VEHICLE_UPDATE_HEADER& update))   \
  ENTRY(void, vehicleRemoved, (int handle, int reason))              \
  ENTRY(bool, activateVehicle, (VehicleSTO& object))                 \
  ENTRY(void, deactivateVehicle, (VehicleSTO& object))

// The infantry (fp): a facility contact's reply; a resupply (the comm service's 67, or the
// second channel's).
#define NET_INFANTRY_HANDLERS(ENTRY)                             \
  ENTRY(void, tableContact, (const CLIENT_TABLE_CONTACT& reply)) \
  ENTRY(void, resupply, (const wchar_t* supplier))

// The chat window and the interface (ui): the chat host's records, a numbered game message, a
// view of that name closed when it is open. The game's own chat lines go to the chat sink.
#define NET_INTERFACE_HANDLERS(ENTRY)                                                                         \
  ENTRY(void, chatHostMessage, (const Chat::HostMessage& message))                                            \
  ENTRY(void, chatGCIMessage, (const Chat::GCIMessage& message))                                              \
  ENTRY(void, showGameMessage, (int table, int kind, int number, const wchar_t* text1, const wchar_t* text2)) \
  ENTRY(void, closeView, (const char* name))

// The lessons (lua): a tutorial's completion mask from the server.
#define NET_LESSONS_HANDLERS(ENTRY)                                                        \
  ENTRY(void, tutorialCompletion, (const char* name, uint32_t maskLow, uint32_t maskHigh))

// The strategic map (map): an air-warning block of the chat service unpacked and applied (the
// new bit position or a negative error; left empty the block is refused; the client packs a
// request itself, client/awswire.h); the control points' changes applied to the strategic
// objects and posted as 'CPup' messages to the client's control-point listeners.
#define NET_MAP_HANDLERS(ENTRY)                                                                           \
  ENTRY(int, airWarningReceive, (ACTION_OBJECT* action))                                                  \
  ENTRY(void, controlPointsUpdated, (GameClient& client, const CPUpdateList& list))                       \
  ENTRY(void, facilitiesUpdated, (GameClient& client, const CPFacilitiesUpdate& update))                  \
  ENTRY(void, supercellStatus, (GameClient& client, const STRAT_SUPERCELL_PACKET& packet))                \
  ENTRY(void, unitRelocated, (GameClient& client, const DorvObjectId& before, const DorvObjectId& after)) \
  ENTRY(void, objectEvents, (GameClient& client, const VEHICLE_UPDATE_LIST& list))

// The strategic database (trn): an object by key (false when it is unknown); a registered
// unit's home moved from one object's unit list to the other's (an id of 0 names no object).
// The loaded cells the strategic queue applies its reports to (client/stratqueue.h): a cell by
// supercell coordinates (null: not loaded; left empty, no cell is loaded and every report
// waits), its strategic view (false: none), a building's owner and damage (-1 keeps one), a
// strategic object's country and value, a control point's damage state.
#define NET_TERRAIN_HANDLERS(ENTRY)                                                                  \
  ENTRY(bool, strategicObject, (const DorvObjectId& key, StrategicObjectInfo* out))                  \
  ENTRY(void, unitHomeMoved, (uint16_t unit, const DorvObjectId& before, const DorvObjectId& after)) \
  ENTRY(TRNCELL*, findCell, (int x, int y))                                                          \
  ENTRY(bool, cellView, (TRNCELL* cell, StrtCellView* out))                                          \
  ENTRY(void, setBuildingState, (TRNCELL* cell, int index, int owner, int damage))                   \
  ENTRY(void, updateStratObject, (int cellX, int cellY, int index, int country, int value))          \
  ENTRY(void, setBuildingDamage, (int cellX, int cellY, int index, int state, int damage))

// The loading screen (rn): its status line, a text key.
#define NET_LOADING_HANDLERS(ENTRY)      \
  ENTRY(void, status, (const char* key))

// The persona (pers): a rank's name (null for a rank not known); a report naming a player (by
// packed name); the comm service's death by a building (65) and the position set on the
// player's vehicle (68; false, or no handler, refuses it: no vehicle to place).
#define NET_PERSONA_HANDLERS(ENTRY)                                    \
  ENTRY(const wchar_t*, rankName, (int rank, int country, int branch)) \
  ENTRY(void, playerReported, (uint64_t name))                         \
  ENTRY(void, deathByBuilding, ())                                     \
  ENTRY(bool, positionSet, (double x, double y, double z))

// The world (sky): the server's time block arrived; fog set and option are 1-based, 0 (or below)
// when the block names none.
#define NET_WORLD_HANDLERS(ENTRY)                            \
  ENTRY(void, worldTimeApplied, (int fogSet, int fogOption))

// The effects (fx): a tracked smoke grenade's smoke and sounds started for the milliseconds
// left, and stopped (detached: their end no longer reaches the grenade). Left empty, a grenade
// shows and sounds nothing.
#define NET_EFFECTS_HANDLERS(ENTRY)                                        \
  ENTRY(void, smokeStart, (SmokeGrenadeSTO& grenade, int32_t remainingMs)) \
  ENTRY(void, smokeStop, (SmokeGrenadeSTO& grenade, bool detach))

// The weapons (weap): a relayed round started (ammunition, position in metres, velocity in
// metres per second, launch time, seed); 0, or no handler, refuses it.
#define NET_WEAPONS_HANDLERS(ENTRY)                                                                \
  ENTRY(int, startRelayedRound, (int ammoIndex, const double position[3], const float velocity[3], \
      float launchTime, uint32_t seed))

// The table's parts in order, one per owner, each PART(its struct, its member, the owner's value of
// NET_HANDLERS_PART, its list of entries, what the start-up check calls it).
#define NET_HANDLERS_PARTS(PART) \
  PART(Vehicles, vehicles, NET_PART_VEHICLES, NET_VEHICLES_HANDLERS, "the vehicles' part (vehRegisterClientHandlers)") \
  PART(Infantry, infantry, NET_PART_INFANTRY, NET_INFANTRY_HANDLERS, "the infantry's part (fpRegisterClientHandlers)") \
  PART(Interface, interface, NET_PART_INTERFACE, NET_INTERFACE_HANDLERS, "the interface's part (uiRegisterClientHandlers)") \
  PART(Lessons, lessons, NET_PART_LESSONS, NET_LESSONS_HANDLERS, "the lessons' part (luaRegisterClientHandlers)") \
  PART(Map, map, NET_PART_MAP, NET_MAP_HANDLERS, "the map's part (mapRegisterClientHandlers)") \
  PART(Terrain, terrain, NET_PART_TERRAIN, NET_TERRAIN_HANDLERS, "the terrain's part (trnRegisterClientHandlers)") \
  PART(Loading, loading, NET_PART_LOADING, NET_LOADING_HANDLERS, "the loading screen's part (rnRegisterClientHandlers)") \
  PART(Persona, persona, NET_PART_PERSONA, NET_PERSONA_HANDLERS, "the persona's part (persRegisterClientHandlers)") \
  PART(World, world, NET_PART_WORLD, NET_WORLD_HANDLERS, "the world's part (skyRegisterClientHandlers)") \
  PART(Effects, effects, NET_PART_EFFECTS, NET_EFFECTS_HANDLERS, "the effects' part (fxRegisterClientHandlers)") \
  PART(Weapons, weapons, NET_PART_WEAPONS, NET_WEAPONS_HANDLERS, "the weapons' part (weapRegisterClientHandlers)")

#define NET_HANDLERS_PART_STRUCT(Part, member, owner, entries, name) \
  struct Part {                                                    \
    entries(SERVICE_MEMBER)                                        \
  } member;
struct NET_HANDLERS_SERVICE {
  NET_HANDLERS_PARTS(NET_HANDLERS_PART_STRUCT)
};

// The owners of the table's parts, each filling its own entries: NET_PART_VEHICLES (veh) to
// NET_PART_WEAPONS (weap).
#define NET_HANDLERS_PART_OWNER(Part, member, owner, entries, name) owner,
enum NET_HANDLERS_PART { NET_HANDLERS_PARTS(NET_HANDLERS_PART_OWNER) NET_PART_COUNT };

// The one table, as the client reads it.
NET_HANDLERS_SERVICE& netHandlersService();
// The table for the owner of `part` to fill its member in; records the part as installed.
NET_HANDLERS_SERVICE& netHandlersServiceFill(NET_HANDLERS_PART part);
// Empties the table and records every part as not installed (the tests' start from nothing).
void netHandlersServiceReset();
