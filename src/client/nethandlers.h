// The game's network handlers: what the network client hands to the modules above it, one service
// of the client module. A message's handler is registered by the module that owns what the message
// is about: at start-up each owner fills its own entries (its *_uplinks_client.cpp, all called from
// the shell's startupInstallClientHandlers at the start of rnmainInit) through
// netHandlersServiceFill, which records its part as installed; the start-up check names any part
// left unfilled. The table lives as long as the process. An entry left empty drops the event, or
// gives the neutral answer its comment names.
#pragma once

#include <cstdint>
#include <string>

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
namespace Chat {
struct HostMessage;
struct TuneToChannel;
struct UserNLA;
struct GCIMessage;
}  // namespace Chat

// What the client reads of a strategic object.
struct StrategicObjectInfo {
  const char* name = nullptr;  // UTF-8, owned by the strategic database; may be null
  int type = 0;
  int32_t posX = 0, posY = 0;
};

struct NET_HANDLERS_SERVICE {
  // Vehicles (veh).
  // Places the player's vehicle from the spawn record; false (try again) while its type is unknown.
  bool (*placeVehicle)(const CrewPosition& spawn) = nullptr;
  void (*forcedCellExit)() = nullptr;
  void (*vehicleRequestReply)(const VEHICLE_REQUEST& reply) = nullptr;
  void (*mobileSpawnUpdate)(uint8_t action) = nullptr;
  // The mission's leader changed from `before` to `now` (packed names, 0 for none): their marks.
  void (*missionLeaderChanged)(uint64_t before, uint64_t now) = nullptr;

  // Infantry (fp).
  void (*tableContact)(const CLIENT_TABLE_CONTACT& reply) = nullptr;

  // The chat window and the interface (ui); the game's own chat lines go to the chat sink and
  // texts come from app/core/loc.h.
  void (*chatHostMessage)(const Chat::HostMessage& message) = nullptr;
  void (*chatTuneToChannel)(const Chat::TuneToChannel& message) = nullptr;
  void (*chatUserNLA)(const Chat::UserNLA& message) = nullptr;
  void (*chatGCIMessage)(const Chat::GCIMessage& message) = nullptr;
  void (*showGameMessage)(int table, int kind, int number, const wchar_t* text1, const wchar_t* text2) = nullptr;
  // Closes the interface's view of that name, when it is open.
  void (*closeView)(const char* name) = nullptr;

  // The lessons (lua): a tutorial's completion mask from the server (what a lesson waits for goes
  // to the lesson sink).
  void (*tutorialCompletion)(const char* name, uint32_t maskLow, uint32_t maskHigh) = nullptr;

  // The air-warning map's message of the chat service (map): unpacks and applies a block; the new
  // bit position or a negative error. Left empty the message is refused. (A request is packed by
  // the client itself, client/awswire.h.)
  int (*airWarningReceive)(ACTION_OBJECT* action) = nullptr;

  // The strategic database (trn): an object by key, false when it is unknown; a registered unit's
  // home moved from one object's unit list to the other's (an id of 0 names no object).
  bool (*strategicObject)(const DorvObjectId& key, StrategicObjectInfo* out) = nullptr;
  void (*unitHomeMoved)(uint16_t unit, const DorvObjectId& before, const DorvObjectId& after) = nullptr;

  // The control points' changes (map): each applies the record to the strategic objects and posts
  // what changed as one 'CPup' message to the client's control-point listeners.
  void (*controlPointsUpdated)(GameClient& client, const CPUpdateList& list) = nullptr;
  void (*facilitiesUpdated)(GameClient& client, const CPFacilitiesUpdate& update) = nullptr;
  void (*supercellStatus)(GameClient& client, const STRAT_SUPERCELL_PACKET& packet) = nullptr;
  void (*unitRelocated)(GameClient& client, const DorvObjectId& before, const DorvObjectId& after) = nullptr;
  void (*objectEvents)(GameClient& client, const VEHICLE_UPDATE_LIST& list) = nullptr;

  // The loading screen's status line (rn): a text key.
  void (*status)(const char* key) = nullptr;

  // The persona (pers). rankName: null for a rank not known.
  const wchar_t* (*rankName)(int rank, int country, int branch) = nullptr;
  // A report naming a player (by packed name): its label and map icon.
  void (*playerReported)(uint64_t name) = nullptr;

  // The world (sky, trn, ob): the server's time block arrived; fog set and option are 1-based, 0
  // (or below) when the block names none.
  void (*worldTimeApplied)(int fogSet, int fogOption) = nullptr;

  // The comm service's messages: hits on a vehicle, each relayed vehicle state and each removal
  // (veh); death by a building and the position set on the player's vehicle (pers); a resupply
  // (fp). A position set without a handler, or whose handler has no vehicle to place (false), is
  // refused; the message number at the end of each line.
  void (*vehicleHit)(const VEHICLE_HIT& hit) = nullptr;                  // 43
  bool (*vehicleState)(const VEHICLE_UPDATE_HEADER& update) = nullptr;   // 35, each entry; false: refused
  void (*vehicleRemoved)(int handle, int reason) = nullptr;              // 35, each removal
  void (*deathByBuilding)() = nullptr;                                   // 65
  void (*resupply)(const wchar_t* supplier) = nullptr;                   // 67
  bool (*positionSet)(double x, double y, double z) = nullptr;           // 68

  // The tracked objects: the vehicles' mirrors (veh), the smoke grenade's effect and sounds (fx) and
  // a relayed round (weap). Left empty, a vehicle activates without a mirror, a grenade shows and
  // sounds nothing and a relayed round is refused.
  // Mirrors the object as a vehicle; false refuses the activation.
  bool (*activateVehicle)(VehicleSTO& object) = nullptr;
  void (*deactivateVehicle)(VehicleSTO& object) = nullptr;
  // The smoke for the `remainingMs` left of its lifetime, a pop when the grenade is fresh and a
  // fizz looping until the end: sets its effectId and sound slots.
  void (*smokeStart)(SmokeGrenadeSTO& grenade, int32_t remainingMs) = nullptr;
  // Ends the smoke (effectId 0) and has the sounds stop at once; with `detach` their end no longer
  // reaches the grenade (it is going away).
  void (*smokeStop)(SmokeGrenadeSTO& grenade, bool detach) = nullptr;
  // Starts the relayed round of ammunition `ammoIndex` at `position` (metres) with `velocity`
  // (metres per second) fired at `launchTime`, its body seeded with `seed`; 0 refuses it (unknown
  // ammunition or a type whose rounds are not relayed). Unset: every relayed round is refused.
  int (*startRelayedRound)(int ammoIndex, const double position[3], const float velocity[3], float launchTime,
                           uint32_t seed) = nullptr;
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
// The table for the owner of `part` to fill its entries in; records the part as installed.
NET_HANDLERS_SERVICE& netHandlersServiceFill(NET_HANDLERS_PART part);
// Empties the table and records every part as not installed (the tests' start from nothing).
void netHandlersServiceReset();
