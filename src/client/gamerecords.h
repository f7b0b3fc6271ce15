// Records of the map, mission, player, instance and high-command services as the client object
// keeps them: personas, brigades, missions, rooms, spawn references and crews. The storage sizes
// are fixed; every count that arrives from the network is checked against them before use.
#pragma once

#include <cstdint>
#include <cstring>

#include "client/comm.h"
#include "client/missionrecords.h"
#include "dorv/fields.h"
#include "weap/weap.h"

// Storage of the records that travel with counts.
constexpr int kMaxPersonas = 12;
constexpr int kMaxBrigades = 40;
constexpr int kMaxMissions = 38;
constexpr int kMaxControlPoints = 88;
constexpr int kMaxFacilities = 64;
constexpr int kMaxBuildings = 800;
constexpr int kMaxRoomEntries = 63;
constexpr int kBriefingMax = 480;

// A high-command unit: id (911 and above), kind, callsign and where it stands.
struct HCUnit {
  uint16_t id = 0;
  uint8_t kind = 0;
  uint8_t unitType = 0;
  uint64_t callsign = 0;
  sdm_lookup_id location;

  HCUnit() = default;
  HCUnit(uint16_t unitId, uint8_t unitKind) : id(unitId), kind(unitKind) {}
};

struct BrigadeSummary {
  HCUnit unit;
  uint8_t country = 0;
  uint8_t branch = 0;
  uint32_t words[4] = {};
  FULL_OBJ_ID object;

  explicit BrigadeSummary(uint16_t brigadeId = 0) : unit(brigadeId, 1) {}
};

struct BrigadeDetail : BrigadeSummary {
  uint8_t flags[4] = {};
  uint32_t details[4] = {};

  explicit BrigadeDetail(uint16_t brigadeId = 0) : BrigadeSummary(brigadeId) {}
};

// Brigade selection status: 1 looked up, 2 selected, 3-6 refusals.
struct BrigadeSelection {
  int32_t status = 0;
  BrigadeDetail detail;

  BrigadeSelection() = default;
  BrigadeSelection(int32_t selectionStatus, uint16_t brigadeId) : status(selectionStatus), detail(brigadeId) {}
};

struct BrigadeSummaries {
  uint32_t flag = 0;
  uint32_t count = 0;  // at most kMaxBrigades
  BrigadeSummary summaries[kMaxBrigades];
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
  uint8_t availability = 0;
};

struct PersonaRef {
  uint32_t personaId = 0;
  uint8_t country = 0;
  uint8_t branch = 0;
  uint16_t brigade = 0;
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
};

struct RoomListEntry {
  uint32_t change = 0;
  uint64_t callsign = 0;
  WEAPON_SPEC weapon{};
  uint32_t serial = 0;
  uint16_t flags = 0;
  uint8_t rank = 0;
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

// Mission 203: the reply to a mission post.
struct MissionPostReply {
  int32_t words[3] = {};
};

// Mission 208: the mission results.
struct MissionResults {
  int32_t words[6] = {};
  SpawnRef spawn;
};

// Mission 210: the mission status.
struct MissionStatus {
  int32_t words[4] = {};
};

// Mission 202: a mission post.
struct MissionRequest {
  sdm_lookup_id origin;
  sdm_lookup_id target;
  int8_t values[2] = {};
  int16_t textLength = 0;
  char text[kBriefingMax + 1] = {};
};

// Mission 209: a count of room-list changes.
struct RoomList {
  uint32_t count = 0;  // at most kMaxRoomEntries
  RoomListEntry entries[kMaxRoomEntries];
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
};

// Map 13: a high-command unit moved.
struct HCUnitLocation {
  uint16_t unitId = 0;
  sdm_lookup_id key;
};

// Map 16: a tutorial's completion mask.
struct TutorialCompletion {
  uint64_t name = 0;
  uint32_t maskLow = 0;
  uint32_t maskHigh = 0;
};

// Mission 212: the list-update message has no fields of its own.
struct MissionListUpdateMsg {};

// Client control 3: activation and deactivation.
struct VORN_ACTIVATE {
  uint32_t type = 0;  // 1 activate, 2 deactivate
  uint32_t address = 0;
  uint16_t port = 0;
};

// Instance listing: a selection reply (result word and six words).
struct InstanceSelection {
  int32_t result = 0;
  int32_t words[6] = {};
};
