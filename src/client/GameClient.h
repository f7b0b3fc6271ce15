// The one client object of the game: a qx3::Client whose receivers hand what the servers send to
// the game (chat window, vehicle manager, terrain, strategic queue, the script client), and which
// drives the entry into the world: once the spawn position and the activation have arrived and the
// server redirect finished, Update places the player's vehicle.
#pragma once

#include <cstdint>
#include <string>

#include "client/Client.h"
#include "client/clientscript.h"

// The squared distance within which a reported player's label shows: 1000000 when the reported
// vehicle's type kind is 2 or 4 and the own type is of category 2 and class 6; 40000 when the
// reported kind is 2 and the own type is of category 4, class 9 and type 1; otherwise 0 (never).
double gcReportRange(int reportedKind, int ownCategory, int ownClass, int ownType);
// A who-list entry's chat line for a known rank: the name (with its afk, mission-leader or
// high-command mark), the rank's name, country and branch, and the brigade with where a spawned
// player is, or the hint to select a brigade.
std::wstring gcWhoLine(const ChatWho& who, const wchar_t* rankName);

// The intervals between the update lists the game client handles (ms), newest first, for the
// HUD's game information: the last GC_UPDATE_INTERVALS, each within 199 ms either way (a longer
// one is not stored, and the next is measured from the late list).
enum { GC_UPDATE_INTERVALS = 75 };
// Samples an update list at `now` (ms): 1 when no time passed since the last sample, else 0.
int gcSampleUpdateAt(int now);
const int* gcUpdateIntervals();
void gcClearUpdateIntervals();
// Forgets the host's world time the clock runs on: the next time from a host is taken at once, as
// the first from a new host connection is. Called when the game host's connection ends (lost,
// refused or closed): the next connection may carry the ended one's number.
void gcForgetWorldTime();

class GameClient : public qx3::Client {
 public:
  // The process-wide client, created on the first call and never destroyed by the game.
  static GameClient* Instance();

  GameClient();
  ~GameClient() override;

  // The script object "client" of the interface sets itself here; hooks run only while it is set.
  void SetScriptClient(ClientScript* client) { scriptClient_ = client; }
  // Set once the interface's game script has run and defined the hooks' functions: a record that
  // arrives before (the persona and mission lists come while the game still loads) is stored
  // and shown by the first screen, and its hook is not called into a script not yet there.
  void SetScriptHooksReady(bool ready) { hooksReady_ = ready; }
  // How many squad-control replies have come (the squad commands wait for the next one).
  uint32_t SquadControlReplies() const { return squadReplies_; }
  // Set by the interface when it returns from the world to the results page.
  void SetReturnPending(bool on) { returnPending_ = on; }

  // Entry-into-world state, for the game's status and for tests.
  bool SpawnRequested() const { return spawnRequested_; }
  bool SpawnPositionKnown() const { return spawnPositionKnown_; }
  bool PlacementPending() const { return placementPending_; }
  bool IsRedirected() const { return redirected_; }
  int32_t ReturnTimer() const { return returnTimer_; }
  // The process-wide activated flag.
  static bool Activated();

  void Update() override;
  int Spawn(const SpawnRef& spawn, int flag) override;
  int SpawnAtPosition(WEAPON_SPEC spec, const double* position) override;
  int SendWorldExit(uint32_t word, const sdm_lookup_id& key) override;
  void Deactivate(int flag, uint32_t address, int port) override;
  void Activate(int flag, uint32_t address, int port) override;
  void ProcessWeaponList(const FacilityWeaponList& list) override;
  void ProcessWeaponReserveFailed(const WeaponReserveFailed& record) override;
  void ProcessPersonaList(const PersonaSummaries& list) override;
  void ProcessSpawnPosition(const CrewPosition& record) override;
  void ProcessMissionDetail(const MissionDetail& detail) override;
  void ProcessMissionList(const MissionList& list) override;
  void ProcessMissionPostReply(const MissionPostReply& reply) override;
  void ProcessRoomListChanges(const RoomList& changes) override;
  void ProcessCommandedWeapons(const CommandedWeapons& weapons) override;
  void ProcessJoinPermissionRequest(const FE_JOIN_PERM_REQUEST& request) override;
  void ProcessCrewJoinAccept(const CrewJoinAccept& record) override;
  void ProcessCrewJoinDeny(uint32_t value) override;
  void ProcessCrewPostExpired(const SpawnRef& spawn) override;
  void ProcessCrewBailed(const FE_CREW_BAILED& record) override;
  void ProcessForcedCellExit(uint32_t value) override;
  void ProcessUpdateList(const VEHICLE_UPDATE_LIST& list) override;
  void ProcessTableContactReply(const CLIENT_TABLE_CONTACT& reply) override;
  void ProcessMissionStatus(const MissionStatus& status) override;
  void ProcessMissionResults(const MissionResults& results) override;
  void ProcessDialog(uint8_t code) override;
  void ProcessChatHostMessage(const Chat::HostMessage& message) override;
  void ProcessChatTuneToChannel(const Chat::TuneToChannel& message) override;
  void ProcessChatNLA(const Chat::UserNLA& message) override;
  void ProcessChatLocalizedMessage(const Chat::LocalizedMessage& message) override;
  void ProcessChatGCIMessage(const Chat::GCIMessage& message) override;
  void ProcessCPUpdateList(const CPUpdateList& list) override;
  void ProcessCPFacilitiesUpdate(const CPFacilitiesUpdate& update) override;
  void ProcessEmptyChatWhoList(uint32_t arrayId) override;
  void ProcessChatWho(uint32_t arrayId, const ChatWho& who) override;
  void ProcessSquadMsg(const SquadMsg& message) override;
  void ProcessSquadControl(const SquadControlResult& result) override;
  void ProcessSquadInvite(const SquadMsg& message) override;
  void ProcessWaypoint(const Waypoint& waypoint, int mode) override;
  void ProcessWaypointControl(const Waypoint* unused, uint32_t value, uint64_t id) override;
  void ProcessSwingMeter(const SwingMeter& meter) override;
  void ProcessOpinionPoll(const OpinionPoll& poll) override;
  void ApplySuperCellStatus(const STRAT_SUPERCELL_PACKET& packet) override;
  void ApplyCellStatus(const STRAT_CELL_PACKET& packet) override;
  void ProcessVehicleRequestResponse(const VEHICLE_REQUEST& reply) override;
  void ProcessMobileSpawnUpdate(uint8_t action) override;
  void ProcessBrigadeControlList(const BrigadeControlList& entry) override;
  void ProcessBrigadeControlNotice(const BrigadeControlNotice& notice) override;
  void ProcessMissionInvite(const MissionInvite& invite) override;
  void ProcessHCUnitLocation(const HCUnitLocation& location) override;
  void ProcessInstanceSelection(const InstanceSelection& selection) override;
  bool ReceiveServerTrackedObject(int type, ACTION_OBJECT* action) override;
  void Reconnected() override;
  void Redirected() override;
  void RedirectFailed() override;
  void ConnectionLost(const char* text, int code) override;
  void StatusMessage(const char* text) override;

 private:
  // Evaluates a script hook in the script client; nothing while there is none.
  void runHook(const char* expression);
  // Places the player's vehicle from the spawn record; false while its type is unknown.
  bool placeVehicle();

  ClientScript* scriptClient_ = nullptr;
  bool hooksReady_ = false;
  uint32_t squadReplies_ = 0;
  bool spawnRequested_ = false;
  bool spawnPositionKnown_ = false;
  bool placementPending_ = false;
  bool redirected_ = false;
  bool returnPending_ = false;
  int32_t returnTimer_ = -1;
};
