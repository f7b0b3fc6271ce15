// Records of the map, mission, player, instance and high-command services as the client object
// keeps them: personas, brigades, missions, rooms, spawn references and crews. The storage sizes
// are fixed; every count that arrives from the network is checked against them before use.
#pragma once

#include <cstdint>
#include <cstring>

#include "client/comm.h"
#include "client/hcunit.h"
#include "client/missionrecords.h"
#include "client/weaponrecord.h"
#include "dorv/fields.h"

// Storage of the records that travel with counts.
constexpr int kMaxPersonas = 12;
constexpr int kMaxBrigades = 40;
constexpr int kMaxMissions = 38;
constexpr int kMaxControlPoints = 88;
constexpr int kMaxFacilities = 64;
constexpr int kMaxBuildings = 800;
constexpr int kMaxRoomEntries = 63;
constexpr int kBriefingMax = 480;

// Brigade selection status: 1 looked up, 2 selected, 3-6 refusals.
struct BrigadeSelection {
  int32_t status = 0;
  BrigadeDetail detail;

  BrigadeSelection() = default;
  BrigadeSelection(int32_t selectionStatus, uint16_t brigadeId) : status(selectionStatus), detail(brigadeId) {}
  // Status (8 bits); for status 1 or 2 the whole detail, otherwise only the unit id.
  int packer(int direction, ACTION_OBJECT* action);
};

struct BrigadeSummaries {
  uint32_t flag = 0;
  uint32_t count = 0;  // at most kMaxBrigades
  BrigadeSummary summaries[kMaxBrigades];

  // Flag (1 bit); when clear a count (7 bits) and at most 40 summaries (a larger count reads 40).
  int packer(int direction, ACTION_OBJECT* action);
};

struct PersonaSummary {
  uint32_t personaId = 0;
  uint8_t country = 0;
  uint8_t branch = 0;
  uint8_t rank = 0;
  uint8_t rankPercent = 0;
  uint32_t lastUsed = 0;
  uint32_t lockedThrough = 0;
  uint16_t brigade = 0;
  uint8_t availabilityCode = 0;

  // The availability as the scripts read it: "available", "onleave", "banned", "delayed",
  // "noswap", "arenalock"; "invalid" for any other code.
  const char* availability() const;
  // The seconds still locked, `elapsed` seconds after receipt (never below 0).
  uint32_t lockedAfter(uint32_t elapsed) const { return lockedThrough > elapsed ? lockedThrough - elapsed : 0; }
  // The seconds since last use, `elapsed` seconds after receipt.
  uint32_t lastUsedAfter(uint32_t elapsed) const { return lastUsed + elapsed; }
  int packer(int direction, ACTION_OBJECT* action);
};

struct PersonaRef {
  uint32_t personaId = 0;
  uint8_t country = 0;
  uint8_t branch = 0;
  uint16_t brigade = 0;

  // Persona id (32 bits); when non-zero country (4), branch (3) and brigade (8-bit unit id).
  int packer(int direction, ACTION_OBJECT* action);
};

// The persona list of map message 1.
struct PersonaSummaries {
  uint32_t request = 0;
  uint32_t count = 0;  // at most kMaxPersonas
  uint64_t handle = 0; // the player's packed name
  PersonaSummary personas[kMaxPersonas];
  uint32_t sideLock = 0;
  PersonaRef current;
  uint32_t finalFlag = 0;

  // Unpacking refuses a count above 12 (-22).
  int packer(int direction, ACTION_OBJECT* action);
};

// The persona status of map message 2, held as eight words.
struct PersonaStatus {
  int32_t kind = 0;
  int32_t personaId = 0;
  int32_t country = 0;
  int32_t branch = 0;
  uint32_t valueLow = 0;
  uint32_t valueHigh = 0;
  int32_t value8 = 0;
  int32_t value16 = 0;
  int packer(int direction, ACTION_OBJECT* action);
};

// One mission; the client's record carries the player-is-leader word that never travels.
struct MissionDetail {
  uint32_t id = 0;
  uint32_t type = 4;
  int8_t subtype = 0;
  sdm_lookup_id origin;
  sdm_lookup_id target;
  uint8_t mobileSpawn = 0;
  uint64_t poster = 0;
  uint8_t current = 0;
  uint32_t playerIsLeader = 0;
  uint8_t population = 0;
  uint32_t status = 2;
  uint32_t launchTime = 0;
  char briefing[kBriefingMax + 1] = {};
  uint16_t brigade = 0;

  // The full record of mission message 201: status, then, for status 0 and 1, the core, launch
  // time, briefing text and brigade.
  int packer(int direction, ACTION_OBJECT* action);
};

// The mission list of map message 5.
struct MissionList {
  uint32_t listFlag = 1;
  uint32_t replace = 1;
  uint32_t complete = 1;
  uint32_t count = 0;  // at most kMaxMissions
  MissionDetail missions[kMaxMissions];
  uint32_t canPostMission = 0;
  PersonaRef current;

  // A non-zero list flag carries no missions (replace and complete read 1, count 0); a count
  // above 38 reads 38 mission cores.
  int packer(int direction, ACTION_OBJECT* action);
};

struct WeaponCounter {
  uint16_t capacity = 0;
  uint16_t current = 0;
  uint16_t status = 0;
};

// The spawn list of a facility; `source` is the client's own word, it never travels.
struct FacilityWeaponList {
  uint32_t status = 0;
  uint32_t source = 0;
  sdm_lookup_id facility;
  WEAPON_SPEC types[kMaxFacilities] = {};
  WeaponCounter counters[kMaxFacilities] = {};
  int8_t minimumRank[kMaxFacilities] = {};
  uint16_t count = 0;  // at most kMaxFacilities
  uint16_t value8 = 30;
  uint16_t nextSupply = 0;

  FacilityWeaponList() = default;
  FacilityWeaponList(uint32_t sourceWord, const sdm_lookup_id& object) : source(sourceWord), facility(object) {}
  // Mission message 205; a count above kMaxFacilities is refused (-22).
  int packer(int direction, ACTION_OBJECT* action);
};

struct RoomListEntry {
  uint32_t change = 0;
  uint64_t callsign = 0;
  WEAPON_SPEC weapon{};
  uint32_t serial = 0;
  uint16_t flags = 0;
  uint8_t rank = 0;

  int packer(int direction, ACTION_OBJECT* action);
};

struct COMMANDED_WEAPON {
  uint32_t value = 0;  // 0: the weapon is commanded
  uint64_t commander = 0;
  SpawnRef spawn;
};

struct FE_JOIN_PERM_REQUEST {
  uint32_t value = 0;
  uint64_t requester = 0;
};

struct FE_CREW_BAILED {
  uint32_t words[2] = {};
};

// Player 201: the reservation of a weapon.
struct WeaponReserved {
  uint32_t value = 0;
  SpawnRef spawn;
  int16_t value16 = 0;
  uint8_t flag = 0;
};

// Player 202: a refused reservation.
struct WeaponReserveFailed {
  WEAPON_SPEC spec{};
  uint32_t value = 0;
  uint8_t flag = 0;
};

// Player 206: the crew join acceptance (eight words in memory, its SpawnRef first).
struct CrewJoinAccept {
  SpawnRef spawn;
  int32_t words[4] = {};
};

// Player 215: the crew position, the spawn record of the classdata.
struct CrewPosition {
  SpawnRef spawn;
  int32_t explicitPosition = 0;
  float position[3] = {};
  uint8_t value8 = 0;
  uint8_t flags = 0;
};

// Mission 203: the reply to a mission post (signed 32 bits, 32 bits, signed 8 bits).
struct MissionPostReply {
  int32_t words[3] = {};

  int packer(int direction, ACTION_OBJECT* action);
};

// Mission 208: the mission results.
struct MissionResults {
  static constexpr int kEntriesMax = 100;

  uint64_t handle = 0;       // the player's packed name
  uint32_t missionId = 0;
  uint32_t elapsedTime = 0;  // 24 bits
  uint16_t kills = 0;
  uint16_t count = 0;        // entries below, at most kEntriesMax
  WEAPON_SPEC typeHit[kEntriesMax] = {};
  uint16_t numHit[kEntriesMax] = {};     // 12 bits
  uint16_t numKilled[kEntriesMax] = {};  // 12 bits
  uint8_t missionSuccess = 0;
  uint8_t promoted = 0;
  uint8_t missionInvalid = 0;
  uint32_t value2 = 0;       // 2 bits, passed on unread
  uint32_t rtbCode = 0;      // 3 bits
  sdm_lookup_id rtbFacility;
  SpawnRef spawn;            // the reserved weapon (location, serial, type)
  uint8_t rank = 0;
  uint16_t captureEvents = 0;   // 12 bits
  uint16_t captureAssists = 0;  // 12 bits
  uint32_t mobileSpawnees = 0;  // 12 bits
  uint32_t aisHit = 0;          // 12 bits
  uint32_t bridgesHit = 0;      // 12 bits
  uint32_t bridgesRepaired = 0; // 12 bits
  uint32_t factoriesHit = 0;    // 16 bits
  uint32_t firebasesHit = 0;    // 12 bits
  uint32_t flag1 = 0;           // 1 bit, passed on unread
  uint32_t pointsScored = 0;    // 20 bits
  uint32_t pointsAccumulated = 0;
  uint32_t pointsNextRank = 0;
  uint8_t nextRank = 0;         // 0: none
  uint32_t resupplies = 0;      // 16 bits
  uint32_t scoredResupplies = 0;
  uint16_t guardingKills = 0;   // 12 bits
  uint16_t capperKills = 0;     // 12 bits
  uint64_t killedBy = 0;        // packed; travels only when non-zero
  uint16_t guardingPoints = 0;

  // A count above kEntriesMax is refused (-22).
  int packer(int direction, ACTION_OBJECT* action);
};

// Mission 210: the mission status as four words: mission id, launch time (network clock
// seconds), a 3-bit value and the mobile spawn flag.
struct MissionStatus {
  int32_t words[4] = {};

  int packer(int direction, ACTION_OBJECT* action);
};

// Mission 202: a mission post.
struct MissionRequest {
  sdm_lookup_id origin;
  sdm_lookup_id target;
  int8_t values[2] = {};
  int16_t textLength = 0;
  char text[kBriefingMax + 1] = {};

  // Mission message 202; the text is cut to kBriefingMax bytes when packing.
  int packer(int direction, ACTION_OBJECT* action);
};

// Mission 204: a spawn selection (facility key and two flags).
struct MissionSpawnSelect {
  sdm_lookup_id facility;
  uint8_t flags[2] = {};

  int packer(int direction, ACTION_OBJECT* action);
};

// Mission 209: a count of room-list changes.
struct RoomList {
  uint32_t count = 0;  // at most kMaxRoomEntries
  RoomListEntry entries[kMaxRoomEntries];

  int packer(int direction, ACTION_OBJECT* action);
};

// Player 204: the commanded weapons.
struct CommandedWeapons {
  uint32_t count = 0;  // at most kMaxFacilities
  COMMANDED_WEAPON entries[kMaxFacilities];
};

// Map 12: control-point updates.
struct CPUpdateEntry {
  sdm_lookup_id key;
  uint32_t value4 = 0;
  uint32_t country = 0;
  int32_t flags = -1;
};
struct CPUpdateList {
  uint32_t count = 0;  // at most kMaxControlPoints
  CPUpdateEntry entries[kMaxControlPoints];

  // A count above 88 reads 88 entries.
  int packer(int direction, ACTION_OBJECT* action);
};

// Strategic 14: a control point and its facilities.
struct CPFacilityEntry {
  sdm_lookup_id key;
  uint32_t country = 0;
  int32_t flags = -1;
};
struct CPFacilitiesUpdate {
  sdm_lookup_id key;
  uint32_t value4 = 0;
  uint32_t country = 0;
  int32_t flags = -1;
  uint32_t count = 0;  // at most kMaxFacilities
  CPFacilityEntry facilities[kMaxFacilities];
};

// Map 17: the side balance meter.
struct SwingMeter {
  int32_t sideBalance = 0;
  uint8_t spawnDelay = 0;
  uint8_t sideDelay = 0;
  int packer(int direction, ACTION_OBJECT* action);
};

// Map 13: a high-command unit moved.
struct HCUnitLocation {
  uint16_t unitId = 0;
  sdm_lookup_id key;
  int packer(int direction, ACTION_OBJECT* action);
};

// Map 16: a tutorial's completion mask.
struct TutorialCompletion {
  uint64_t name = 0;
  uint32_t maskLow = 0;
  uint32_t maskHigh = 0;
  int packer(int direction, ACTION_OBJECT* action);
};

// Mission 212: the list-update message has no fields of its own.
struct MissionListUpdateMsg {
  int packer(int, ACTION_OBJECT* action) { return action->position; }
};

// Client control 3: activation and deactivation.
struct VORN_ACTIVATE {
  static constexpr int kAddresses = 4;
  static constexpr int kKeyBytes = 40;

  uint32_t type = 0;  // 1 activate, 2 deactivate
  uint32_t address = 0;  // the first address with the library's address prefix applied
  uint16_t port = 0;
  // The wire fields (client/vornclient.cpp): the announced addresses (the record keeps 4), the
  // game host's clock in seconds, the second channel's three values and its public key.
  uint32_t addressCount = 0;
  uint32_t addresses[kAddresses] = {};
  uint32_t serverTime = 0;
  uint32_t channel1 = 0;  // 14 bits
  uint32_t channel2 = 0;
  uint32_t channel3 = 0;
  uint8_t keyData[kKeyBytes] = {};  // only when channel1 and channel2 are both non-zero

  int packer(unsigned direction, ACTION_OBJECT* action);
};

// Instance listing: a selection reply (result word and six words).
struct InstanceSelection {
  int32_t result = 0;
  int32_t words[6] = {};
};
