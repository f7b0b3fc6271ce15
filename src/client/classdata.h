// The client object's records: `qx3::Client::data` (connections, login parameters, the servers'
// last answers and the reply slots) and `qx3::Client::classdata` (the game data the servers keep
// up to date: personas, brigades, missions with their rooms, members and waypoints, the squad,
// recruitment, brigade command, the message of the day and the opinion poll).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "client/Client.h"
#include "client/chat.h"
#include "client/gamerecords.h"
#include "client/missionrecords.h"
#include "dorv/records.h"

// The squad invitation: the network clock's seconds when it arrived (0: none) and the message.
struct SquadInvite {
  uint32_t time = 0;
  SquadMsg message;

  SquadInvite() = default;
  explicit SquadInvite(const SquadMsg& msg);
};

// The recruiting list of squads.
struct SquadRecruitment {
  uint32_t received = 0;
  Recruiter recruiter;
  std::vector<Recruiter> list;
};

struct qx3::Client::data {
  int32_t clientNumber = 0;
  int32_t hostConnection = -1;
  int32_t worldConnection = -1;
  int32_t chatConnection = -1;
  uint8_t inWorld = 0;
  uint8_t outOfWorld = 0;
  FacilityWeaponList weaponList;
  SpawnRef weaponSerial;
  MissionPostReply missionPostReply;
  CrewJoinAccept crewJoinAccept;
  MissionResults missionResults;
  int32_t despawnTimer = 0;
  uint8_t despawnTimerEnabled = 0;
  Chat::Redirect savedRedirect;
  uint8_t redirectSaved = 0;
  uint8_t canPostMission = 0;
  MissionStatus missionStatus;
  uint32_t missionListChange = 0;
  uint8_t chatFlag = 0;
  VEHICLE_REQUEST vehicleRequestResponse;
  // Login parameters kept for reconnecting.
  uint8_t chatWanted = 0;
  uint8_t brigadeControlAccess = 0;
  uint32_t oneTimePassword = 0;
  uint32_t version = 0;
  int32_t loginNumber = 0;
  uint32_t hostAddress = 0;
  int16_t hostPort = 0;
  uint64_t activeWaypoint = 0;
  int32_t sideBalance = 0;
  uint32_t sideDelay = 0;
  uint8_t spawnDelay = 0;
  int32_t replies[kReplySlotCount] = {};
  uint8_t noReconnect = 0;
};

struct qx3::Client::classdata {
  PersonaSummaries personas;
  PersonaStatus playerStatus;
  BrigadeSelection selectedBrigade;
  BrigadeSummaries brigadeSummaries;
  MissionDetail currentMission;
  BrigadeSelection lookedUpBrigade;
  CrewPosition spawnRecord;
  std::string text;
  std::vector<RoomListEntry> roomList;
  std::vector<COMMANDED_WEAPON> commandedWeapons;
  std::vector<FE_JOIN_PERM_REQUEST> joinRequests;
  std::vector<MissionDetail> missions;
  std::vector<Waypoint> waypoints;
  std::vector<MissionMember> missionMembers;
  std::map<int32_t, BrigadeControlList> brigadeControl;
  std::vector<BrigadeControlNotice> brigadeNotices;
  ClientSquad squad;
  SquadInvite squadInvite;
  std::wstring ordersText;
  MOTD_REPLY motd;
  OpinionPoll poll;
  MissionDetail lookedUpDetail;
  uint32_t awaitedDetailId = 0;
  SquadRecruitment recruitment;
  MissionInvite missionInvite;
  InstanceSelection instance;
  double spawnOverride[3] = {};
  // Tutorial completion masks by packed tutorial name.
  std::map<uint64_t, uint64_t> tutorials;
};
