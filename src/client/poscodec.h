// The position-update codec: the bit format of a vehicle's state as the client sends its own
// (comm message 34) and as the server relays the others' (comm message 35), and the client's
// report of hits on strategic objects (comm message 63).
//
// Positions travel in centimetres inside 100 m cells (cell = position / 10000, truncating toward
// zero), altitude with 2000 m added. Motion travels in fine (16-bit) or coarse (8-bit) forms.
#pragma once

#include <cstdint>
#include <vector>

#include "client/missionrecords.h"
#include "client/weaponrecord.h"
#include "dorv/fields.h"

// Flags word of a vehicle state.
enum : uint32_t {
  VUPD_WEAPONS_LOW = 0x0001,
  VUPD_WEAPONS_HIGH = 0x0002,
  VUPD_EVENTS = 0x0004,
  VUPD_MOTION = 0x0008,
  VUPD_TURRETS = 0x0010,
  VUPD_EXTRA = 0x0020,
  VUPD_IDENTITY = 0x0040,
  VUPD_INCAPACITATED = 0x0200,
  VUPD_SIGNAL = 0x0400,
  VUPD_CARRIER = 0x0800,
  VUPD_RIDER = 0x1000,
  VUPD_EXIT = 0x2000,
};

// Message flags of a position-update list.
enum : uint32_t {
  VUPD_MSG_ENTRIES = 0x01,
  VUPD_MSG_EVENTS = 0x10,
  VUPD_MSG_REMOVALS = 0x20,
  VUPD_MSG_WORLDTIME = 0x40,
  VUPD_MSG_TRAILER = 0x80,
};

constexpr int VUPD_CELL_CM = 10000;
// The altitude field's highest value (cm above 2000 m below sea level); a sender puts any higher
// altitude as this end of the field.
constexpr int32_t VUPD_ALTITUDE_TOP_CM = (1 << 21) - 1;
constexpr int VUPD_MAX_ENTRIES = 32;
constexpr int VUPD_MAX_REMOVALS = 200;
constexpr int VUPD_MAX_EVENTS_PER_LIST = 16;
constexpr int VUPD_OWNSTATE_BYTES = 1400;

// Motion slots and their forms.
enum { VUPD_VELOCITY = 0, VUPD_ACCELERATION = 1, VUPD_ANGULAR_RATE = 2, VUPD_ATTITUDE = 3, VUPD_SLOTS = 4 };
enum { VUPD_ABSENT = 0, VUPD_FINE = 1, VUPD_COARSE = 2 };

// One vehicle's state.
struct VEHICLE_UPDATE_HEADER {
  uint64_t receiveTime;     // library ms clock at decoding (motion block present)
  uint32_t receiveClock;    // library 20-bit clock at decoding
  uint32_t handle;
  int32_t group;            // precision group 0-2 it was read in
  uint32_t carrierHandle;
  uint32_t flagsCopy;
  uint32_t extraBits;
  uint32_t exitRequest;     // kept, not sent
  uint16_t weaponBitsLow;
  uint16_t weaponBitsHigh;
  uint16_t timeStamp;
  uint16_t riderPosition;   // 8 bits; 255 a free position
  uint16_t timeStampCopy;
  uint16_t relationFlags;   // 8 bits
  uint8_t country;
  uint8_t side;
  uint8_t extraByte;
  uint16_t hcUnit;
  char name[16];
  int32_t absolute[3];      // cm, z with the 2000 m offset
  int32_t cell[2];
  uint8_t rank;             // 7 bits
  int16_t riderOffset[3];   // cm
  int8_t riderHeading;
  int16_t fine[VUPD_SLOTS][3];
  int8_t coarse[VUPD_SLOTS][3];
  uint16_t structureId;
  uint8_t turrets[8][2];
  char squadName[28];
  WEAPON_SPEC spec;
  uint32_t flags;           // 16 bits
  uint32_t eventBits;       // 16 bits
  uint16_t turretCount;
  uint16_t turretMask;      // bits 0-7 travel
  int32_t relative[3];      // x, y inside the cell; z; the sender stores the absolute position here
  int32_t encodedSize;      // bytes of the last encoding
  uint32_t trailing[2];
};

struct CP_OBJ_EVENT {
  sdm_lookup_id key;
  int32_t value;      // kind 2 only
  uint8_t unused[2];
  uint8_t kind;       // 2 bits
  uint8_t code;       // 6 bits
};

struct CP_EVENT_NODE {
  uint32_t reserved[4];
  CP_OBJ_EVENT event;
};

struct VUPD_REMOVAL {
  uint32_t handle;
  uint32_t reason;
};

// A decoded message 35; one process-wide record, cleared before each message.
struct VEHICLE_UPDATE_LIST {
  uint32_t mode;
  int32_t count;
  uint32_t flags;
  int32_t refCell[2];
  uint32_t secondOfDay, clockRate, fogSet, fogOption;
  VEHICLE_UPDATE_HEADER entries[VUPD_MAX_ENTRIES];
  int32_t decoded;          // entries actually read (the groups may hold fewer than the count)
  VUPD_REMOVAL removals[VUPD_MAX_REMOVALS];
  int32_t removalCount;
  const CP_EVENT_NODE* events;
  int32_t eventCount;
  int8_t trailer[2];        // -1 when absent; the first is the despawn timer
  int32_t refused;          // entries that failed their own checks (vupdRecordFault; set by the receiver)
};

// Message 63's entry and list.
struct VUPD_STRAT_HIT {
  int16_t scx16;  // supercell x * 16
  int16_t scy16;
  uint16_t id;
  uint8_t zero;
  int32_t amount;
};
struct VUPD_STRAT_HITS {
  static constexpr int kMax = 16;
  uint8_t count = 0;
  VUPD_STRAT_HIT hits[kMax] = {};
};

// ---- conversions ----------------------------------------------------------------------------
// Fine and coarse forms of one component of a motion slot, and their inverses.
int16_t vupdFineOf(int slot, double value);
int8_t vupdCoarseOf(int slot, double value);
double vupdFineValue(int slot, int16_t fine);
double vupdCoarseValue(int slot, int8_t coarse);
// An angle wrapped into [-pi, pi].
double vupdWrapAngle(double a);
// Turret axis byte of v in [-1, 1] (kind 1 first axis: [-1, 1) taken as v + 1 when negative).
uint8_t vupdTurretByte(double v, bool firstAxisOfKind1);
double vupdTurretValue(uint8_t b);
// Form of a motion slot at a precision level 0-2.
int vupdSlotForm(int level, int slot);
// Side of a country: 1 for 1, 2, 3, 7, 9; 2 for 4, 5, 6; 0 otherwise.
uint8_t vupdSideOf(uint8_t country);
// What a record of another vehicle carries that no sound record does, the first of these in this
// order. A record that passes may still be refused where it is applied (a vehicle type this
// client lacks, a full vehicle pool): that is this client's limit, not a fault of the record.
enum VupdRecordFault {
  VUPD_RECORD_SOUND = 0,
  VUPD_RECORD_MIRROR_HANDLE,    // a handle of the local mirrors, which are negative
  VUPD_RECORD_ALTITUDE_AT_END,  // a motion record's altitude at either end of its field, where a
                                // sender puts one it could not carry
  VUPD_RECORD_FOREIGN_COUNTRY,  // an identity of a country beyond 10
};
// The fault of a record whose position is `position`: the record's own `absolute` as decoded, or,
// with no server connection, its `relative`, where the own-state sender put its position.
VupdRecordFault vupdRecordFault(const VEHICLE_UPDATE_HEADER& entry, const int32_t position[3]);

// ---- blocks ---------------------------------------------------------------------------------
// Each (direction, buffer, bit position, record) returns the new bit position or a negative error.
int vupdPackHeader(int direction, DorvBuffer buf, int pos, VEHICLE_UPDATE_HEADER* h);
int vupdPackIdentity(int direction, DorvBuffer buf, int pos, VEHICLE_UPDATE_HEADER* h);
int vupdPackPosition(int direction, DorvBuffer buf, int pos, VEHICLE_UPDATE_HEADER* h);
int vupdPackMotion(int direction, DorvBuffer buf, int pos, VEHICLE_UPDATE_HEADER* h, int level);
int vupdPackCarrier(int direction, DorvBuffer buf, int pos, VEHICLE_UPDATE_HEADER* h);
int vupdPackRider(int direction, DorvBuffer buf, int pos, VEHICLE_UPDATE_HEADER* h);
int vupdPackTurrets(int direction, DorvBuffer buf, int pos, VEHICLE_UPDATE_HEADER* h);
int vupdPackObjectKey(int direction, DorvBuffer buf, int pos, sdm_lookup_id* key);
int vupdPackCpEvent(int direction, DorvBuffer buf, int pos, CP_OBJ_EVENT* event);
int vupdReadCpEventList(int direction, DorvBuffer buf, int pos, VEHICLE_UPDATE_LIST* list);

// The reference supercell of the message being coded (cell >> 7).
void vupdSetReferenceCell(int32_t cellX, int32_t cellY);
int16_t vupdReferenceSupercellX();
int16_t vupdReferenceSupercellY();

// absolute = cell * 10000 + relative for x and y, z unchanged; its cell = absolute / 10000.
void vupdSplitCell(const int32_t cell[2], const int32_t relative[3], VEHICLE_UPDATE_HEADER* out);

// Encodes the player's own state (the absolute position stored in `relative`) into the message-34
// staging buffer; the bit position after the record, its byte size stored in the record.
int vupdEncodeOwnState(int direction, DorvBuffer buf, int pos, VEHICLE_UPDATE_HEADER* h);
// Decodes message 35 into the list (cleared first); the new bit position or -22.
int vupdDecodeUpdateList(int direction, DorvBuffer buf, int pos, VEHICLE_UPDATE_LIST* list);
// Message 63's body.
int vupdPackStratHits(int direction, DorvBuffer buf, int pos, VUPD_STRAT_HITS* hits);

// The process-wide decoded list and the node vector of its control-point events.
VEHICLE_UPDATE_LIST& vupdUpdateList();
const std::vector<CP_EVENT_NODE>& vupdEventNodes();

// Source of the local player's squad name, given to entries of the player's own squad (null: the
// squad of GameClient::Instance).
void vupdSetLocalSquadName(const char* (*source)());
