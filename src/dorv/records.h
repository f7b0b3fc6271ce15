// Squad and who-list records of the chat service: who-list entries, squads, squad commands and
// their results, recruiters, and the squad's member map keyed by folded packed names.
//
// Every record has one `packer` (direction 1 packs, 0 unpacks) that walks its fields in wire
// order at the action's bit position and returns the new position (negative on failure); records
// built from a message have an unpacking constructor `T(ACTION_OBJECT*)`.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dorv/fields.h"

// One who-list entry; also the member record of squads.
struct ChatWho {
  uint64_t handle = 0;  // packed name
  uint8_t online = 0;
  uint8_t insquad = 0;
  uint8_t afk = 0;
  uint8_t hc = 0;
  uint8_t extended = 0;
  uint8_t spawned = 0;
  uint8_t leader = 0;
  uint8_t recruiting = 0;
  uint32_t country = 0;  // 4 bits on the wire
  uint32_t branch = 0;   // 3 bits
  uint8_t rank = 0;      // 6 bits
  uint16_t brigade = 0;
  DorvObjectId nearestCP;
  uint8_t squadrank = 0;  // 3 bits
  uint32_t missionid = 0;
  uint32_t cleared[2] = {0, 0};
  uint32_t joined = 0;  // squad join time, seconds of the network clock

  ChatWho() = default;
  explicit ChatWho(ACTION_OBJECT* action);
  int packer(int direction, ACTION_OBJECT* action);
};

// A squad's details.
struct Squad {
  static constexpr uint32_t kNameMax = 40, kDescriptionMax = 255, kMotdMax = 400, kHomepageMax = 80,
                            kShortnameMax = 13, kSloganMax = 80;
  uint32_t id = 0;
  uint64_t shortName = 0;  // packed
  uint64_t name2 = 0;
  uint64_t co = 0;         // commanding officer, packed
  uint64_t value4 = 0;
  uint32_t created = 0;    // seconds
  uint32_t value32 = 0;
  uint32_t rookiedays = 7;
  uint8_t night = 0;       // day of week
  uint8_t hour = 0;
  uint8_t language = 0;
  int8_t timezone = 0;     // hours from UTC
  uint8_t voting = 1;
  uint8_t recruiting = 0;
  std::string name;
  std::string description;
  std::string motd;
  std::string homepage;
  std::string shortname;  // the short name as text
  std::string extraText;  // carried by no packer
  std::string slogan;

  Squad() = default;
  Squad(uint32_t id, uint64_t packedShortName, const std::string& name);
  // Cuts every text to its maximum.
  void clampTexts();
};

// Chat message 227: a squad, a command, a packed name and an 8-bit value.
struct SquadMsg : Squad {
  uint8_t command = 0;
  uint64_t who = 0;  // non-zero: an invitation
  uint8_t value = 0;

  int packer(int direction, ACTION_OBJECT* action);
  // The squad body carried when the command is above 2.
  int packBody(int direction, ACTION_OBJECT* action);
};

// The player's own squad with its members, keyed by the folded packed name of their handles.
struct ClientSquad : Squad {
  // The server adds members one who entry at a time: past this many a new member is dropped with a
  // log line (known members are still updated).
  static constexpr size_t kMemberBound = 1024;

  uint8_t changed = 1;
  std::map<uint64_t, ChatWho> members;

  using Squad::Squad;
  // The member map; clears the changed flag when asked.
  const std::map<uint64_t, ChatWho>& GetMembers(bool clearChanged);
};

// Chat message 228, sent: a squad command.
struct SquadControl {
  enum : uint32_t {
    kCreate = 1, kDisband = 2, kRecruit = 3, kAccept = 4, kDecline = 5, kRemove = 6, kLeave = 7,
    kPromote = 8, kDemote = 9, kSetDetail = 10, kResign = 11, kJoin = 13, kInteger = 14,
  };
  static constexpr uint32_t kTextMax = 400;
  static constexpr size_t kCreateMembersKept = 4;

  uint32_t command = 0;
  uint64_t name = 0;
  std::string text;
  std::vector<uint64_t> members;
  std::vector<uint64_t> others;
  uint8_t value8 = 0;
  uint32_t value32 = 0;

  int packer(int direction, ACTION_OBJECT* action);

  // Stores command, name and text and sends the record on chat message 228; -22 for a
  // connection of 0 or less.
  int sendCommand(int connection, uint32_t command, uint64_t name, const std::string& text);
  int sendDisband(int connection) { return sendCommand(connection, kDisband, 0, ""); }
  int sendRecruit(int connection, uint64_t who) { return sendCommand(connection, kRecruit, who, ""); }
  int sendAccept(int connection) { return sendCommand(connection, kAccept, 0, ""); }
  int sendDecline(int connection) { return sendCommand(connection, kDecline, 0, ""); }
  int sendLeave(int connection) { return sendCommand(connection, kLeave, 0, ""); }
  int sendPromote(int connection, uint64_t who) { return sendCommand(connection, kPromote, who, ""); }
  int sendDemote(int connection, uint64_t who) { return sendCommand(connection, kDemote, who, ""); }
  int sendResign(int connection, uint64_t who) { return sendCommand(connection, kResign, who, ""); }
  int sendJoin(int connection, uint64_t who) { return sendCommand(connection, kJoin, who, ""); }
  int sendInteger(int connection, uint8_t which, uint32_t value);
};

// Chat message 228, received: the result of a squad command.
struct SquadControlResult {
  uint8_t result = 0;
  uint8_t command = 0;
  uint64_t name = 0;

  int packer(int direction, ACTION_OBJECT* action);
  // The name of the result code ("invalid", "done", ...); the client shows "squad.control.<name>".
  const char* printResult() const;
};

// One entry of the recruiting list (chat message 247).
struct Recruiter {
  uint64_t recruiter = 0;  // packed name
  uint64_t shortName = 0;  // the squad's packed short name
  uint8_t values[5] = {0, 0, 0, 0, 1};  // values[2] is the squad's language
  std::string name;    // at most 40
  std::string slogan;  // at most 80
  DorvObjectId location;
  DorvObjectId location2;  // held, never carried

  Recruiter() = default;
  Recruiter(uint64_t packedName, const Squad* squad);
  explicit Recruiter(ACTION_OBJECT* action);
  int packer(int direction, ACTION_OBJECT* action);
};

// Member map operations.
void chatWhoStore(ClientSquad& squad, const ChatWho& who);
void chatWhoStoreAll(ClientSquad& squad, const std::map<uint64_t, ChatWho>& members);
void chatWhoRemove(ClientSquad& squad, const ChatWho& who);
bool squadHasMember(const ClientSquad& squad, uint64_t packedName);
// True when a member's mission (brigade) is the given id; with skipSelf the local player is not counted.
bool squadHasMemberInMission(const ClientSquad& squad, uint32_t missionId, bool skipSelf);
bool squadHasMemberInBrigade(const ClientSquad& squad, uint32_t brigadeId, bool skipSelf);
// The local player's packed name, which skipSelf leaves out (set by the client at login).
void squadSetSelfName(uint64_t packedName);

// Handle of chat message 228 for sending squad commands (registered by the chat service).
extern DorvHandle chatSquadControlSendHandle;
