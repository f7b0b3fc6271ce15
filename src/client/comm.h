// The comm service (140): the game world's traffic on the world connection. The player's own
// state and the relayed states of other vehicles (their formats are the position-update codec's),
// vehicle requests and replies, hits, captures, mobile spawns, resupply, world exits and position
// sets. Records that fail to unpack are dropped with a log line and never handed on.
#pragma once

#include <cstdint>

#include "client/missionrecords.h"
#include "client/weaponrecord.h"
#include "dorv/fields.h"

constexpr uint8_t COMM_SERVICE = 140;

// A weapon (vehicle) at a spawn point.
struct SpawnRef {
  sdm_lookup_id key;    // spawn point
  uint32_t serial = 0;
  WEAPON_SPEC spec{};
};

// Wire form of a SpawnRef: serial (32 bits), object id, WEAPON_SPEC.
int commPackSpawnRef(DorvFields& f, SpawnRef& ref);

// Messages 44 and 30 (request) and 31 (reply).
struct VEHICLE_REQUEST {
  int32_t stamp = 0;
  SpawnRef ref;
  union {
    int32_t replyCode = 0;  // reply
    uint8_t small[4];       // request: three small values in the first three bytes
  };
  uint16_t value16 = 0;
  uint8_t trailing[3] = {};

  // Request wire form: stamp, SpawnRef, small[2] (4 bits), small[1] (2), small[0] (2).
  int packRequest(int direction, ACTION_OBJECT* action);
  // Reply wire form: stamp, SpawnRef, trailing[0] (3 bits), trailing[2] (3), reply code (signed 4),
  // value16 (6); unpacking sets trailing[1] to the WEAPON_SPEC's country.
  int packReply(int direction, ACTION_OBJECT* action);
};

// Messages 42 and 43: hits on a vehicle, up to 16 slots.
struct VEHICLE_HIT {
  static constexpr int kSlots = 16;

  int32_t value = 0;
  uint32_t value2 = 0;
  uint32_t value3 = 0;
  uint32_t count = 0;  // 8 bits
  uint8_t part[kSlots] = {};
  uint8_t hits[kSlots] = {};  // a slot is in use when non-zero
  uint16_t amount[kSlots] = {};

  // Packing sends the slots in use; unpacking needs a count of 1-16 and fills slots 0 upwards.
  int packer(int direction, ACTION_OBJECT* action);
};

// Message 61: a capture start (flag 0) or report (flag 1).
struct CommCaptureReport {
  uint32_t flag = 0;
  FULL_OBJ_ID object;
  uint32_t value = 0;

  int packer(int direction, ACTION_OBJECT* action);
};

// Message 62, received: the reply to a facility contact.
struct CLIENT_TABLE_CONTACT {
  uint32_t flag = 0;
  FULL_OBJ_ID object;
  uint32_t value = 0;
  uint16_t value16 = 0;
  uint8_t small1 = 0;  // 4 bits
  uint8_t small2 = 0;  // 1 bit
  uint8_t small3 = 0;  // 1 bit

  int packer(int direction, ACTION_OBJECT* action);
};

// Message 53: a world exit.
struct CommWorldExit {
  uint32_t word1 = 0;
  uint32_t word2 = 0;
  FULL_OBJ_ID object;

  int packer(int direction, ACTION_OBJECT* action);
};

// Message 64: a mobile spawn (action, then x, y, z as raw floats; only the action is read).
struct CommMobileSpawn {
  uint8_t action = 0;
  float x = 0, y = 0, z = 0;

  int packer(int direction, ACTION_OBJECT* action);
};

// Message 67, received: a resupply by a player.
struct CommResupply {
  uint32_t value = 0;
  uint64_t supplier = 0;  // packed name

  int packer(int direction, ACTION_OBJECT* action);
};

// Message 68, received: the player's vehicle is placed at x, y, z.
struct CommPositionSet {
  int32_t x = 0, y = 0, z = 0;

  int packer(int direction, ACTION_OBJECT* action);
};

// Message 65 (object wrapper), received: the player was killed by a building; no payload.
struct DeathByBuilding {
  int packer(int direction, ACTION_OBJECT* action) { return action->position; }
};

struct VEHICLE_UPDATE_HEADER;

// What the service's messages change above the network layer is handed to the game's network
// handlers (client/nethandlers.h); a message whose handler is not registered is read and dropped.

// Registers service 140's messages (after the codec's sizing); 0 or negative.
int commInstallClientCallbacks();
// Forgets the service's message handles after the library was shut down (tests).
void commForgetHandles();
// Receive handling of message 35: decodes the update list and, only when it decoded whole, hands
// each entry, each removal and then the whole list on. The decoder's result.
int commProcessPositionUpdates(int connection, DorvBuffer buffer, int position);
int commSendVehicleRequest(int connection, VEHICLE_REQUEST& request);
int commSendWorldExit(int connection, uint32_t word1, uint32_t word2, const FULL_OBJ_ID& object);
int commSendCaptureStart(int connection, const FULL_OBJ_ID& object);
// -1 without sending when the value is 0.
int commSendCaptureReport(int connection, const FULL_OBJ_ID& object, uint32_t value);
int commSendMobileSpawn(CommMobileSpawn& record, int connection);
int commSendHitAck(int connection, uint32_t value);
int commSendVehicleHit(int connection, VEHICLE_HIT& hit);
// Message 34: the own-state record already encoded into `bytes` (see vupdEncodeOwnState).
int commSendOwnState(int connection, const uint8_t* bytes, int byteCount);
// Message 63: the strategic-hit list.
struct VUPD_STRAT_HITS;
int commSendStratHits(int connection, VUPD_STRAT_HITS& hits);
