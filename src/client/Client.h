// The game's client of the game servers: its connections (game host, world, chat host), the
// login parameters kept for reconnecting, the last answers of the servers with their reply slots,
// and the game data the servers keep up to date (classdata, client/classdata.h).
//
// Every operation is virtual, in a fixed order: per-frame update, requests (most send one message
// of a game service), receivers that the routers (client/route.h) call with an unpacked record, and
// connection events. GameClient (client/GameClient.h) overrides the receivers to hand the data on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/gamerecords.h"

struct ACTION_OBJECT;
struct ChatWho;
struct SquadMsg;
struct SquadControlResult;
struct Recruiter;
struct MOTD_REPLY;
struct MissionMember;
struct MissionInvite;
struct OpinionPoll;
struct Waypoint;
struct BrigadeControlNotice;
struct BrigadeControlList;
struct VEHICLE_UPDATE_HEADER;
struct VEHICLE_UPDATE_LIST;
struct VEHICLE_REQUEST;
struct VEHICLE_HIT;
struct CLIENT_TABLE_CONTACT;
struct STRAT_SUPERCELL_PACKET;
struct STRAT_CELL_PACKET;
namespace Chat {
struct HostMessage;
struct TuneToChannel;
struct UserNLA;
struct Redirect;
struct GCIMessage;
struct LocalizedMessage;
}  // namespace Chat

// The exception of the connect and login sequence: an error code and a constant text.
class ClientNetError {
 public:
  ClientNetError(int code, const char* text) : code_(code), text_(text) {}
  virtual ~ClientNetError() = default;
  int code() const { return code_; }
  const char* text() const { return text_; }

 private:
  int code_;
  const char* text_;
};

namespace qx3 {

// Reply slots: a waiting request sets its slot to 1 (pending) and a receiver overwrites it.
enum ReplySlot : int {
  kReplyMissionDetail = 0,
  kReplyPersonaSelect = 1,
  kReplyBrigadeSelect = 2,
  kReplyMissionPost = 3,
  kReplyWeaponReserve = 4,
  kReplyMotd = 5,
  kReplyBrigadeSummaries = 6,
  kReplySpawnPosition = 7,
  kReplyActivate = 8,
  kReplyDeactivate = 9,
  kReplyRedirected = 10,
  kReplyVehicleRequest = 11,
  kReplyRecruiters = 12,
  kReplyMissionInvite = 13,
  kReplySquadJoin = 14,
  kReplyInstanceSelect = 15,
  kArrivalMissionResults = 16,  // arrival times, not replies
  kArrivalPersonaList = 17,
  kReplySlotCount = 18,
};

class Client {
 public:
  struct data;       // connections, login parameters, last answers (client/classdata.h)
  struct classdata;  // the game data the servers report (client/classdata.h)

  Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // The client attached to a connection as the library's user pointer, or null.
  static Client* FromConnection(int connection);

  // ---- slots 0-2 ----
  virtual ~Client();
  virtual void Update();

  // ---- slots 3-39: requests and local state ----
  virtual int SendVehicleState();
  virtual int RequestPersonaList();
  virtual int RequestWeaponList(const sdm_lookup_id& facility, int flag1, int flag2);
  virtual int ReserveWeapon(const sdm_lookup_id& spawnPoint, WEAPON_SPEC spec, int flag);
  virtual int RequestMission(uint32_t missionId, int switchFlag);
  virtual int RequestMissionDetail(uint32_t missionId);
  virtual int Spawn(const SpawnRef& spawn, int flag);
  virtual int SelectPersona(uint32_t personaId, uint32_t country, uint32_t branch);
  virtual int SelectBrigade(uint16_t brigadeId);
  virtual int RequestBrigadeDetail(uint16_t brigadeId);
  virtual int RequestMissionList();
  virtual int RequestBrigadeSummaries();
  virtual int CreateMission(const MissionRequest& request);
  virtual int CancelWeaponReservation();
  virtual int RequestCrews(int flag);
  virtual int RequestCommanders(const sdm_lookup_id& facility);
  virtual int JoinCrew(const SpawnRef& crew);
  virtual int AcceptCrew(uint32_t word);
  virtual int ExitMission(int cancel);
  virtual int NotifyLeftWorld();
  virtual int RequestMotd(uint8_t which);
  virtual int RequestVehicle(const SpawnRef& spawn, uint32_t stamp);
  virtual int SpawnAtPosition(WEAPON_SPEC spec, const double* position);
  virtual int RequestRecruiters(uint8_t which);
  virtual void ClearWeaponSerial();
  // Forgets the pending squad invitation.
  void ClearSquadInvite();
  // Copies a recruiter into the client's own recruitment record.
  void SetRecruiter(const Recruiter& recruiter);
  // Replaces the orders text (the host's orders messages).
  void SetOrdersText(const std::wstring& text);
  virtual void SetChatFlag(uint8_t flag);
  virtual int SendWorldExit(uint32_t word, const sdm_lookup_id& key);
  virtual void SetBrigadeControlAccess(uint8_t flag);
  virtual uint8_t HasBrigadeControlAccess();
  virtual bool CommandsBrigade();
  virtual uint16_t GetCommandedBrigade();
  virtual void AddWaypoint(const Waypoint& waypoint);
  virtual void DeleteWaypoint(uint64_t id);
  virtual void SetActiveWaypoint(uint64_t id);
  virtual uint64_t GetActiveWaypointId();
  virtual Waypoint GetActiveWaypoint();
  virtual bool LeadsMission();

  // ---- slots 40-103: receivers ----
  virtual void SetHostAddress(uint32_t address, int port);
  virtual void Deactivate(int flag, uint32_t address, int port);
  virtual void Activate(int flag, uint32_t address, int port);
  virtual void ProcessWeaponList(const FacilityWeaponList& list);
  virtual void ProcessWeaponReserved(const WeaponReserved& record);
  virtual void ProcessWeaponReserveFailed(const WeaponReserveFailed& record);
  virtual void ProcessPersonaList(const PersonaSummaries& list);
  virtual void ProcessSpawnPosition(const CrewPosition& record);
  virtual void ProcessMissionDetail(const MissionDetail& detail);
  virtual void ProcessPersonaSelect(const PersonaStatus& status);
  virtual void ProcessBrigadeSelection(const BrigadeSelection& selection);
  virtual void ProcessChatRedirect(const Chat::Redirect& redirect);
  virtual void ProcessMissionList(const MissionList& list);
  virtual void ProcessBrigadeSummaries(const BrigadeSummaries& summaries);
  virtual void ProcessMissionPostReply(const MissionPostReply& reply);
  virtual void ProcessRoomListChanges(const RoomList& changes);
  virtual void ProcessCommandedWeapons(const CommandedWeapons& weapons);
  virtual void ProcessJoinPermissionRequest(const FE_JOIN_PERM_REQUEST& request);
  virtual void ProcessCrewJoinAccept(const CrewJoinAccept& record);
  virtual void ProcessCrewJoinDeny(uint32_t value);
  virtual void ProcessCrewPostExpired(const SpawnRef& spawn);
  virtual void ProcessCrewBailed(const FE_CREW_BAILED& record);
  virtual void ProcessForcedCellExit(uint32_t value);
  virtual void ProcessUpdateList(const VEHICLE_UPDATE_LIST& list);
  virtual void ProcessTableContactReply(const CLIENT_TABLE_CONTACT& reply);
  virtual void ProcessMissionStatus(const MissionStatus& status);
  virtual void ProcessMissionResults(const MissionResults& results);
  virtual void ProcessDialog(uint8_t code);
  virtual void ProcessMotd(const MOTD_REPLY& motd);
  virtual void ProcessChatHostMessage(const Chat::HostMessage& message);
  virtual void ProcessChatTuneToChannel(const Chat::TuneToChannel& message);
  virtual void ProcessChatNLA(const Chat::UserNLA& message);
  virtual void ProcessChatLocalizedMessage(const Chat::LocalizedMessage& message);
  virtual void ProcessChatGCIMessage(const Chat::GCIMessage& message);
  virtual void ProcessCPUpdateList(const CPUpdateList& list);
  virtual void ProcessCPFacilitiesUpdate(const CPFacilitiesUpdate& update);
  virtual void ProcessMissionListUpdate(uint32_t change);
  virtual void ProcessEmptyChatWhoList(uint32_t arrayId);
  virtual void ProcessChatWho(uint32_t arrayId, const ChatWho& who);
  virtual void ProcessSquadMsg(const SquadMsg& message);
  virtual void ProcessRecruiter(const Recruiter& recruiter, bool first);
  virtual void ProcessEmptyRecruiterList(int flag);
  virtual void ProcessSquadControl(const SquadControlResult& result);
  virtual void ProcessSquadInvite(const SquadMsg& message);
  virtual void ProcessWaypoint(const Waypoint& waypoint, int mode);
  virtual void ProcessWaypointControl(const Waypoint* unused, uint32_t value, uint64_t id);
  virtual void ProcessMissionMember(const MissionMember& member);
  virtual void ProcessSwingMeter(const SwingMeter& meter);
  virtual void ProcessOpinionPoll(const OpinionPoll& poll);
  virtual void ProcessStratUpdate(const FULL_OBJ_ID& object, int value, unsigned flags);
  virtual void ApplySuperCellStatus(const STRAT_SUPERCELL_PACKET& packet);
  virtual void ApplyCellStatus(const STRAT_CELL_PACKET& packet);
  virtual void ProcessPositionUpdateMsg(const VEHICLE_UPDATE_HEADER& update);
  virtual void ProcessRemoveVehicle(uint32_t handle, uint32_t reason);
  virtual void ProcessVehicleHit(const VEHICLE_HIT& hit);
  virtual void ProcessVehicleRequestResponse(const VEHICLE_REQUEST& reply);
  virtual void ProcessMobileSpawnUpdate(uint8_t action);
  virtual void ProcessBrigadeControlList(const BrigadeControlList& entry);
  virtual void ProcessBrigadeControlNotice(const BrigadeControlNotice& notice);
  virtual void ProcessMissionInvite(const MissionInvite& invite);
  virtual void ProcessHCUnitLocation(const HCUnitLocation& location);
  virtual void ProcessInstanceSelection(const InstanceSelection& selection);
  virtual void ProcessTutorialCompletion(const TutorialCompletion& completion);
  virtual bool ReceiveServerTrackedObject(int type, ACTION_OBJECT* action);

  // ---- slots 104-108: connection events ----
  virtual void Reconnected();
  virtual void Redirected();
  virtual void RedirectFailed();
  virtual void ConnectionLost(const char* text, int code);
  virtual void StatusMessage(const char* text);

  // ---- non-virtual accessors ----
  int GetHostConnection() const;
  // The world connection, or the host connection when no world connection is open.
  int GetWorldConnection() const;
  int GetChatConnection() const;
  // Sends a chat line on the chat connection; the channel gets 0x40 while the chat flag is set.
  int SendChatText(uint8_t channel, const char* text);

  // Pumps the network until the reply slot changes or `seconds` pass; the new value or -1.
  int WaitForReply(int slot, int seconds);
  void MarkReplyPending(int slot);
  void ClearReplySlot(int slot);
  int GetReplySlot(int slot) const;
  // Reply slot 16 + index: the arrival time of the mission results (0) or persona list (1).
  int GetArrivalTime(int index) const;

  classdata* GetClassData() { return classdata_; }
  const classdata* GetClassData() const { return classdata_; }
  // The player's record: persona, country, branch.
  const PersonaStatus& GetPlayerInfo() const;
  // The player's brigade selection: its brigade detail names the selected brigade and its parent.
  const BrigadeSelection& GetBrigadeSelection() const;
  // The stored brigade-control entry of a brigade, or null.
  const BrigadeControlList* FindBrigadeControlList(uint16_t brigadeId) const;
  data* GetData() { return data_; }
  const SpawnRef& GetWeaponSerial() const;
  const FacilityWeaponList& GetWeaponList() const;
  const MissionResults& GetMissionResults() const;
  // The persona list's current-persona block, which the interface shows as the active mission
  // (mission, country, branch, brigade).
  const PersonaRef& GetActiveMission() const;
  // The persona list's account flag.
  bool IsVestrum() const;
  const MissionPostReply& GetMissionPostReply() const;
  uint32_t GetMissionListChange() const;
  bool GetCanPostMission() const;
  int32_t GetDespawnTimer() const;
  int32_t GetSideBalance() const;
  bool GetSideDelay() const;
  bool GetSpawnDelay() const;
  bool IsInWorld() const;
  bool IsOutOfWorld() const;
  void EnableDespawnTimer(uint8_t on);
  // Returns the room list, sorted by rank (highest first) when asked.
  std::vector<RoomListEntry>& GetRoomList(bool sort);
  uint8_t GetNoReconnect() const;
  void SetNoReconnect(uint8_t on);

 protected:
  // Every stored join-permission request is dropped and its room entries lose flag 0x08.
  void DropJoinPermissionRequests();

  data* data_ = nullptr;
  classdata* classdata_ = nullptr;
};

}  // namespace qx3

// ---- Connecting and logging in ------------------------------------------------------------------

// Starts the network library and installs every game service's message table, once per process;
// 0, or the failing step's negative result (the bitwise OR of the installers' results).
int clientInstallAllCallbacks();
// True once every installation succeeded.
bool clientInstalled();
// One pump of the network with a yield first (the frame's and WaitForReply's step).
void clientPump(int waitMs);
// The step of the login sequence's blocking waits: a short sleep and a 5 ms pump.
void clientWaitPump();
// Logs in with GameClient::Instance and opens the chat connection; the host connection handle.
// Throws ClientNetError on failure.
int clientLogin(uint32_t address, int loginNumber, uint32_t oneTimePassword, uint32_t version, int port);
// Connects the client to the game host (address in host order), authenticates and, when chat is
// wanted, waits for the chat redirect and logs in there; the host error code (0 on success) or
// -22 while the services are not installed. Throws ClientNetError.
int connectAndLogin(qx3::Client* client, uint32_t address, int loginNumber, uint32_t oneTimePassword,
                    uint32_t version, int port, int chatWanted);
// The library's default error callback of the game's connections.
void clientTransportError(int connection, const void* report, int length, DorvPublicBlock* handle, int code);
// The client's log: one formatted line on standard output.
void clientLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The login deadlines in milliseconds (15000 and 1000); tests shorten them. A reconnect after the
// game host is lost gets `reconnectMs` in all (each of its waits ends by then at the latest), so
// that the player is told of a lost host within 20 s of the loss being seen, however the host's
// port answers (a closed connection is seen at once, a silent one after its 30 s time-out).
struct ClientLoginTimes {
  int longWaitMs = 15000;
  int shortWaitMs = 1000;
  int reconnectMs = 20000;
};
ClientLoginTimes& clientLoginTimes();
// The process-wide login state, for the game's status and for tests.
struct ClientLoginState {
  bool installed = false;
  bool connected = false;
  int hostError = 0;
  int chatError = 0;
  int hostAuthenticated = 0;
  int chatAuthenticated = 0;
  int hostReconnects = 0;
  int chatRetries = 0;
  // A redirect failure reported while the chat login waits: its code, 0 when none. The wait
  // ends with it; the library's callback only records it.
  int chatLoginFailure = 0;
};
ClientLoginState& clientLoginState();
// The version text sent at login, read as a dotted address in host order.
constexpr const char* kClientVersionText = "1.29.3.255";
