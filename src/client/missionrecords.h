// Records of the chat and map services: mission members and invitations, the message of the day,
// editable texts, opinion polls and answers, waypoints, server-tracked-object energy reports and
// the brigade-control records.
//
// Every record has one `packer` (direction 1 packs, 0 unpacks) walking its fields in wire order at
// the action's bit position and returning the new position (negative on failure). Records built
// from a message also have an unpacking constructor `T(ACTION_OBJECT*)`; after it the action's
// position tells whether the record is whole (negative: it is not, and must not be used).
#pragma once

#include <cstdint>
#include <string>

#include "client/weaponrecord.h"
#include "dorv/fields.h"

// The 8-byte object ids of the wire: a world object and a strategic object key share the layout.
using FULL_OBJ_ID = DorvObjectId;
using sdm_lookup_id = DorvObjectId;

// Waypoint kind.
using WP_TYPE = uint8_t;

// High-command unit id in its 8-bit wire form: id - 911, 0 for none. Ids outside 912-1166 cannot
// travel and are sent as 0; a non-zero v unpacks as v + 911.
int hcPackUnitId(int direction, DorvBuffer buf, int pos, uint16_t* id);

// The four bytes of a WEAPON_SPEC on the wire: country 4 bits, category 3, class 4, type 5.
int packWeaponSpec(DorvFields& f, WEAPON_SPEC& spec);

// Chat message 219 (array): one member of the player's mission.
struct MissionMember {
  static constexpr int32_t kNoPosition = 2147483647;

  uint64_t callsign = 0;  // packed name
  uint8_t rank = 0;
  int32_t second = kNoPosition;  // second coordinate of the position
  int32_t first = kNoPosition;   // first coordinate
  WEAPON_SPEC vehicle{};

  MissionMember() = default;
  explicit MissionMember(ACTION_OBJECT* action);
  int packer(int direction, ACTION_OBJECT* action);
  // A member with a vehicle type and a position.
  bool spawned() const { return vehicle.wType != 0 && first != kNoPosition; }
};

// Chat message 249: an invitation to a mission (held whole for the scripts).
struct MissionInvite {
  uint32_t value = 0;
  uint32_t small1 = 0;  // 4 bits
  uint32_t small2 = 0;  // 4 bits
  uint32_t value16 = 0; // 16 bits
  uint64_t id1 = 0;
  uint64_t id2 = 0;
  uint8_t flag = 0;

  int packer(int direction, ACTION_OBJECT* action);
};

// Chat message 221: the message of the day.
struct MOTD_REPLY {
  static constexpr uint32_t kMessageMax = 800;

  uint8_t type = 0;
  uint32_t added = 0;   // time
  uint64_t poster = 0;  // packed name
  std::string message;

  MOTD_REPLY() = default;
  explicit MOTD_REPLY(ACTION_OBJECT* action);
  int packer(int direction, ACTION_OBJECT* action);
};

// Chat message 229: an editable text (field selector, 64-bit id, the text unless the flag is set).
struct EditString {
  static constexpr uint32_t kTextMax = 1000;

  uint8_t selector = 0;
  uint64_t id = 0;
  uint8_t flag = 0;
  std::string text;

  EditString() = default;
  EditString(uint8_t fieldSelector, uint64_t textId, const std::string& value);
  explicit EditString(ACTION_OBJECT* action);
  int packer(int direction, ACTION_OBJECT* action);
};

// Send callback of one-byte messages (chat 220 and 248): the record is a uint8_t.
int chatPackByteMessage(ACTION_OBJECT* action);

// Map message 14: an opinion poll with up to eight choices.
struct OpinionPoll {
  static constexpr uint32_t kQuestionMax = 240;
  static constexpr int kChoices = 8;
  static constexpr int kChoiceMax = 120;

  uint32_t id = 0;
  uint8_t count = 0;
  std::string question;
  char choices[kChoices][kChoiceMax + 1] = {};

  int packer(int direction, ACTION_OBJECT* action);
  // The count when the question is non-empty, else 0.
  int choiceCount() const { return question.empty() ? 0 : count; }
  // The question, or null unless there is a question and at least one choice.
  const char* getQuestion() const { return question.empty() || count == 0 ? nullptr : question.c_str(); }
  // The choice text at an index, null at or past the count.
  const char* choice(int index) const;
};

// Map message 15: the player's answer to a poll.
struct OpinionChoice {
  uint32_t pollId = 0;
  uint8_t index = 0;

  int packer(int direction, ACTION_OBJECT* action);
};

// Chat messages 238 and 240: a waypoint.
struct Waypoint {
  static constexpr int kLabelMax = 128;

  uint8_t flag = 0;
  uint64_t firstName = 0;   // packed; only its low 60 bits travel
  uint64_t secondName = 0;  // packed
  WP_TYPE kind = 0;
  uint32_t value = 0;       // 8 bits on the wire
  int32_t x = 0;            // 24 bits
  int32_t y = 0;            // 24 bits
  uint32_t time = 0;        // seconds of the network clock
  char label[kLabelMax + 1] = {};
  uint8_t present = 0;

  Waypoint() = default;
  // A time of 0 takes the network clock's current seconds; the label is cut to 128 characters.
  Waypoint(uint8_t flag, uint64_t firstName, uint64_t secondName, WP_TYPE kind, uint32_t value, int32_t x,
           int32_t y, uint32_t time, const char* label);
  int packer(int direction, ACTION_OBJECT* action);
};

// Chat message 239: no fields; the envelope's id and value are the whole message.
struct WaypointControlMsg {
  int packer(int direction, ACTION_OBJECT* action) { return action->position; }
};

// Chat message 245 (array): energy the player delivered to a server-tracked object.
struct STOJoules {
  uint32_t id = 0;
  int64_t amount = 0;

  int packer(int direction, ACTION_OBJECT* action);
};

// Chat message 242, sent: a brigade-control request.
struct BrigadeControlRequest {
  uint32_t type = 0;    // 6 bits
  uint8_t value1 = 0;   // 5 bits (a select request: country)
  uint8_t value2 = 0;   // 3 bits (a select request: branch)
  uint16_t brigade = 0;
  uint64_t name1 = 0;   // packed; travels only when non-zero
  uint64_t name2 = 0;
  DorvObjectId origin;
  DorvObjectId target;

  int packer(int direction, ACTION_OBJECT* action);

  // Senders of the request types (client/brigade.cpp): each fills this record, checks its
  // arguments and sends it on the chat connection; true when dorvSend succeeded. A failed check
  // or a connection of 0 or below sends nothing and returns false.
  bool sendSelect(int connection, int country, int branch);                       // 1
  bool sendNominate(int connection, int16_t brigadeId, uint64_t officer);         // 2
  bool sendVeto(int connection, int16_t brigadeId, uint64_t name);                // 3
  bool sendVetoMove(int connection, int16_t brigadeId, const DorvObjectId& from,  // 3
                    const DorvObjectId& to);
  bool sendVetoObjective(int connection, int16_t brigadeId, const DorvObjectId& objective);  // 3
  bool sendVolunteer(int connection, int16_t brigadeId);                          // 4
  bool sendResign(int connection, int16_t brigadeId);                             // 5
  bool sendReplace(int connection, int16_t brigadeId, uint64_t officer);          // 6
  bool sendRemove(int connection, int16_t brigadeId, uint64_t officer);           // 7
  bool sendMove(int connection, int16_t brigadeId, const DorvObjectId& from, const DorvObjectId& to);  // 8
  bool sendObjectiveAttack(int connection, const DorvObjectId& objective);        // 9
  bool sendObjectiveClear(int connection, const DorvObjectId& objective);         // 10
  bool sendObjectiveDefend(int connection, const DorvObjectId& objective);        // 11
};

// Chat message 242, received: a brigade-control notice (the request body and a result).
struct BrigadeControlNotice : BrigadeControlRequest {
  uint8_t kind = 0;
  uint16_t value16a = 0;  // only when the kind is 0
  uint16_t value16b = 0;
  uint8_t value8 = 0;
  uint32_t received = 0;  // network clock seconds at unpacking

  BrigadeControlNotice() = default;
  explicit BrigadeControlNotice(ACTION_OBJECT* action);
  int packer(int direction, ACTION_OBJECT* action);
};

// Chat message 243 (array): the control state of one brigade.
struct BrigadeControlList {
  uint16_t unit = 0;     // high-command unit id (8-bit form)
  uint8_t value6 = 0;    // 6 bits
  uint8_t flag1 = 0;
  uint8_t flag2 = 0;
  uint64_t officer = 0;  // packed; only when value6 is non-zero

  int packer(int direction, ACTION_OBJECT* action);
};
