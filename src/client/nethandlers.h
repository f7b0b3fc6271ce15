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

struct NET_HANDLERS_SERVICE {
  // The vehicles (veh): the player's vehicle placed from the spawn record (false: its type is not
  // known yet, try again), the forced cell exit, the replies to vehicle requests, mobile spawns,
  // the mission leader's marks (packed names, 0 for none); the comm service's hits (43), relayed
  // states (35, each entry; false refuses it) and removals (35); the tracked vehicles' mirrors
  // (false refuses the activation; left empty, a vehicle activates without one).
  struct Vehicles {
    bool (*placeVehicle)(const CrewPosition& spawn) = nullptr;
    void (*forcedCellExit)() = nullptr;
    void (*vehicleRequestReply)(const VEHICLE_REQUEST& reply) = nullptr;
    void (*mobileSpawnUpdate)(uint8_t action) = nullptr;
    void (*missionLeaderChanged)(uint64_t before, uint64_t now) = nullptr;
    void (*vehicleHit)(const VEHICLE_HIT& hit) = nullptr;
    bool (*vehicleState)(const VEHICLE_UPDATE_HEADER& update) = nullptr;
    void (*vehicleRemoved)(int handle, int reason) = nullptr;
    bool (*activateVehicle)(VehicleSTO& object) = nullptr;
    void (*deactivateVehicle)(VehicleSTO& object) = nullptr;
  } vehicles;

  // The infantry (fp): a facility contact's reply; a resupply (the comm service's 67, or the
  // second channel's).
  struct Infantry {
    void (*tableContact)(const CLIENT_TABLE_CONTACT& reply) = nullptr;
    void (*resupply)(const wchar_t* supplier) = nullptr;
  } infantry;

  // The chat window and the interface (ui): the chat host's records, a numbered game message, a
  // view of that name closed when it is open. The game's own chat lines go to the chat sink.
  struct Interface {
    void (*chatHostMessage)(const Chat::HostMessage& message) = nullptr;
    void (*chatGCIMessage)(const Chat::GCIMessage& message) = nullptr;
    void (*showGameMessage)(int table, int kind, int number, const wchar_t* text1, const wchar_t* text2) = nullptr;
    void (*closeView)(const char* name) = nullptr;
  } interface;

  // The lessons (lua): a tutorial's completion mask from the server.
  struct Lessons {
    void (*tutorialCompletion)(const char* name, uint32_t maskLow, uint32_t maskHigh) = nullptr;
  } lessons;

  // The strategic map (map): an air-warning block of the chat service unpacked and applied (the
  // new bit position or a negative error; left empty the block is refused; the client packs a
  // request itself, client/awswire.h); the control points' changes applied to the strategic
  // objects and posted as 'CPup' messages to the client's control-point listeners.
  struct Map {
    int (*airWarningReceive)(ACTION_OBJECT* action) = nullptr;
    void (*controlPointsUpdated)(GameClient& client, const CPUpdateList& list) = nullptr;
    void (*facilitiesUpdated)(GameClient& client, const CPFacilitiesUpdate& update) = nullptr;
    void (*supercellStatus)(GameClient& client, const STRAT_SUPERCELL_PACKET& packet) = nullptr;
    void (*unitRelocated)(GameClient& client, const DorvObjectId& before, const DorvObjectId& after) = nullptr;
    void (*objectEvents)(GameClient& client, const VEHICLE_UPDATE_LIST& list) = nullptr;
  } map;

  // The strategic database (trn): an object by key (false when it is unknown); a registered
  // unit's home moved from one object's unit list to the other's (an id of 0 names no object).
  // The loaded cells the strategic queue applies its reports to (client/stratqueue.h): a cell by
  // supercell coordinates (null: not loaded; left empty, no cell is loaded and every report
  // waits), its strategic view (false: none), a building's owner and damage (-1 keeps one), a
  // strategic object's country and value, a control point's damage state.
  struct Terrain {
    bool (*strategicObject)(const DorvObjectId& key, StrategicObjectInfo* out) = nullptr;
    void (*unitHomeMoved)(uint16_t unit, const DorvObjectId& before, const DorvObjectId& after) = nullptr;
    TRNCELL* (*findCell)(int x, int y) = nullptr;
    bool (*cellView)(TRNCELL* cell, StrtCellView* out) = nullptr;
    void (*setBuildingState)(TRNCELL* cell, int index, int owner, int damage) = nullptr;
    void (*updateStratObject)(int cellX, int cellY, int index, int country, int value) = nullptr;
    void (*setBuildingDamage)(int cellX, int cellY, int index, int state, int damage) = nullptr;
  } terrain;

  // The loading screen (rn): its status line, a text key.
  struct Loading {
    void (*status)(const char* key) = nullptr;
  } loading;

  // The persona (pers): a rank's name (null for a rank not known); a report naming a player (by
  // packed name); the comm service's death by a building (65) and the position set on the
  // player's vehicle (68; false, or no handler, refuses it: no vehicle to place).
  struct Persona {
    const wchar_t* (*rankName)(int rank, int country, int branch) = nullptr;
    void (*playerReported)(uint64_t name) = nullptr;
    void (*deathByBuilding)() = nullptr;
    bool (*positionSet)(double x, double y, double z) = nullptr;
  } persona;

  // The world (sky): the server's time block arrived; fog set and option are 1-based, 0 (or below)
  // when the block names none.
  struct World {
    void (*worldTimeApplied)(int fogSet, int fogOption) = nullptr;
  } world;

  // The effects (fx): a tracked smoke grenade's smoke and sounds started for the milliseconds
  // left, and stopped (detached: their end no longer reaches the grenade). Left empty, a grenade
  // shows and sounds nothing.
  struct Effects {
    void (*smokeStart)(SmokeGrenadeSTO& grenade, int32_t remainingMs) = nullptr;
    void (*smokeStop)(SmokeGrenadeSTO& grenade, bool detach) = nullptr;
  } effects;

  // The weapons (weap): a relayed round started (ammunition, position in metres, velocity in
  // metres per second, launch time, seed); 0, or no handler, refuses it.
  struct Weapons {
    int (*startRelayedRound)(int ammoIndex, const double position[3], const float velocity[3], float launchTime,
                             uint32_t seed) = nullptr;
  } weapons;
};

// The owners of the table's parts, each filling its own entries.
enum NET_HANDLERS_PART {
  NET_PART_VEHICLES,   // veh
  NET_PART_INFANTRY,   // fp
  NET_PART_INTERFACE,  // ui
  NET_PART_LESSONS,    // lua
  NET_PART_MAP,        // map
  NET_PART_TERRAIN,    // trn
  NET_PART_LOADING,    // rn
  NET_PART_PERSONA,    // pers
  NET_PART_WORLD,      // sky
  NET_PART_EFFECTS,    // fx
  NET_PART_WEAPONS,    // weap
  NET_PART_COUNT
};

// The one table, as the client reads it.
NET_HANDLERS_SERVICE& netHandlersService();
// The table for the owner of `part` to fill its member in; records the part as installed.
NET_HANDLERS_SERVICE& netHandlersServiceFill(NET_HANDLERS_PART part);
// Empties the table and records every part as not installed (the tests' start from nothing).
void netHandlersServiceReset();
