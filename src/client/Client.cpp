// The client object: its records, requests, the base receivers that store what the servers send,
// and the accessors of its data.
#include "client/Client.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/core/lessonsink.h"
#include "client/chat.h"
#include "client/classdata.h"
#include "client/comm.h"
#include "client/nethandlers.h"
#include "client/mapservice.h"
#include "client/online.h"
#include "client/playerservice.h"
#include "client/route.h"
#include "client/poscodec.h"
#include "dorv/dorv.h"
#include "dorv/names.h"

int rnOnline = 0;

namespace {

// Process-wide counter of constructed clients.
int gClientCounter = 0;
// Process-wide counter of local waypoint ids (1-1000).
uint64_t gLocalWaypointId = 0;

// Sends a record on a game service's message; the service's registered send callback packs it.
// -22 when the message is not registered (the service is not installed).
int sendRecord(int connection, uint8_t service, uint8_t message, void* record)
{
  const uint8_t ids[2] = {service, message};
  DorvHandle handle = dorvHandleOfMessage(ids);
  if (handle == nullptr)
    return -DORV_EINVAL;
  return dorvSend(connection, handle, record);
}

// Compares the folded forms, so two spellings that nameFold maps to one value count as the same
// callsign.
bool sameCallsign(uint64_t a, uint64_t b) { return nameFold(a) == nameFold(b); }

// Lists the servers grow one entry at a time are bounded, so that no peer can exhaust memory: past
// the bound the oldest entry goes.
constexpr size_t kListBound = 1024;

// Erasing the front and growing the vector both invalidate iterators, so an iterator found before
// the call must not be used after it. At 1024 entries one goes and one comes, and the size stays
// 1024.
template <class T>
void appendBounded(std::vector<T>& list, const T& entry, const char* what)
{
  if (list.size() >= kListBound) {
    clientLog("[qx3::Client] %s list full (%zu); oldest entry dropped", what, list.size());
    list.erase(list.begin());
  }
  list.push_back(entry);
}

}  // namespace

// Adds the newline itself and flushes, so each call is one complete line and the format should not
// end in a newline.
void clientLog(const char* format, ...)
{
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Stamps the invitation with the clock's seconds at the moment it is stored.
SquadInvite::SquadInvite(const SquadMsg& msg) : time(dorvClockSeconds()), message(msg) {}

namespace qx3 {

// Both records belong to the client and are freed by the destructor.
Client::Client()
{
  classdata_ = new classdata();
  data_ = new data();
  data_->clientNumber = gClientCounter++;
  // -1 stands for "no connection"; GetWorldConnection relies on it to fall back to the host.
  data_->hostConnection = data_->worldConnection = data_->chatConnection = -1;
  classdata_->instance.words[4] = 1;  // the fifth word: the instance number (category)
}

// A connection's user data is cleared only while it still points to this client, so one that has
// since been given to another client is left alone.
Client::~Client()
{
  // A destroyed client is no longer found through its connections.
  if (dorvIsInitialized())
    for (int connection : {data_->hostConnection, data_->worldConnection, data_->chatConnection})
      if (connection >= 0 && dorvGetUserData(connection) == this)
        dorvSetUserData(connection, nullptr);
  delete data_;
  delete classdata_;
}

// The cast holds only as long as connections carry a Client pointer, or null, as their user data.
Client* Client::FromConnection(int connection)
{
  if (!dorvIsInitialized())
    return nullptr;
  return static_cast<Client*>(dorvGetUserData(connection));
}

void Client::Update() {}

// ---- requests -----------------------------------------------------------------------------------

int Client::SendVehicleState()
{
  // The game sends its own state through the vehicle manager; this slot only keeps the order.
  return 0;
}

int Client::RequestPersonaList() { return mapRequestPersonaList(GetHostConnection()); }

// The flags are reduced to 0 or 1 before they are sent.
int Client::RequestWeaponList(const sdm_lookup_id& facility, int flag1, int flag2)
{
  MissionSpawnSelect request{facility, {uint8_t(flag1 != 0), uint8_t(flag2 != 0)}};
  return sendRecord(GetHostConnection(), 238, 204, &request);
}

// The return value tells only about the send. The host's answer comes later through
// ProcessWeaponReserved or ProcessWeaponReserveFailed, which set the kReplyWeaponReserve slot to 0
// or -1.
int Client::ReserveWeapon(const sdm_lookup_id& spawnPoint, WEAPON_SPEC spec, int flag)
{
  PlayerReserveRequest request{spawnPoint, spec, uint32_t(flag)};
  return sendRecord(GetHostConnection(), 227, 200, &request);
}

// A switch empties what was gathered for the mission being left before the request goes out, so
// old entries do not mix with those of the new one. With switchFlag 0 the stored lists stay as
// they are. The return value is 0 whatever the send gives.
int Client::RequestMission(uint32_t missionId, int switchFlag)
{
  if (switchFlag) {
    classdata_->roomList.clear();
    classdata_->commandedWeapons.clear();
    classdata_->joinRequests.clear();
    classdata_->waypoints.clear();
    classdata_->missionMembers.clear();
    classdata_->ordersText.clear();
  }
  dorv_network_msg<MissionDetail> request;
  request.id = missionId;
  request.value = uint32_t(switchFlag);
  request.kind = ACTION_REQUEST;
  sendRecord(GetHostConnection(), 238, 201, &request);
  return 0;
}

// The awaited id is set before the request is sent, so that ProcessMissionDetail puts the answer
// in lookedUpDetail and leaves the current mission alone. The blank record shows until then.
int Client::RequestMissionDetail(uint32_t missionId)
{
  classdata_->lookedUpDetail = MissionDetail();
  classdata_->awaitedDetailId = missionId;
  RequestMission(missionId, 0);
  return 0;
}

int Client::Spawn(const SpawnRef& spawn, int flag)
{
  PlayerSpawnRequest request{spawn, uint8_t(flag != 0)};
  return sendRecord(GetHostConnection(), 227, 214, &request);
}

int Client::SelectPersona(uint32_t personaId, uint32_t country, uint32_t branch)
{
  return mapSendPersonaStatus(GetHostConnection(), personaId, country, branch);
}

// Differs from RequestBrigadeDetail in the second argument, 2 here and 1 there.
// ProcessBrigadeSelection likewise stores an answer of status 2 as the selected brigade and one of
// status 1 as the looked-up brigade.
int Client::SelectBrigade(uint16_t brigadeId)
{
  return mapSendBrigadeSelection(GetHostConnection(), 2, brigadeId);
}

int Client::RequestBrigadeDetail(uint16_t brigadeId)
{
  return mapSendBrigadeSelection(GetHostConnection(), 1, brigadeId);
}

int Client::RequestMissionList()
{
  // Cleared before asking, so a change announced after this request marks the list again.
  data_->missionListChange = 0;
  return mapRequestMissionList(GetHostConnection());
}

int Client::RequestBrigadeSummaries() { return mapRequestBrigadeSummaries(GetHostConnection()); }

int Client::CreateMission(const MissionRequest& request)
{
  // sendRecord takes a non-const pointer, so the caller's constant record is copied first.
  MissionRequest copy = request;
  return sendRecord(GetHostConnection(), 238, 202, &copy);
}

int Client::CancelWeaponReservation()
{
  // The message carries the serial held now, so it is sent before the clear. The serial is dropped
  // even when the send fails.
  SpawnRef serial = data_->weaponSerial;
  const int r = sendRecord(GetHostConnection(), 227, 212, &serial);
  ClearWeaponSerial();
  return r;
}

// Asks about the weapon whose serial is held, so a reservation or spawn record should have come in
// first; otherwise a blank serial is sent.
int Client::RequestCrews(int flag)
{
  PlayerCrewsRequest request{data_->weaponSerial, uint32_t(flag)};
  return sendRecord(GetHostConnection(), 227, 209, &request);
}

int Client::RequestCommanders(const sdm_lookup_id& facility)
{
  sdm_lookup_id key = facility;
  return sendRecord(GetHostConnection(), 227, 203, &key);
}

int Client::JoinCrew(const SpawnRef& crew)
{
  // Joining a crew settles the open join requests, so they and their marks in the room list go
  // first.
  DropJoinPermissionRequests();
  SpawnRef copy = crew;
  return sendRecord(GetHostConnection(), 227, 205, &copy);
}

int Client::AcceptCrew(uint32_t word)
{
  return sendRecord(GetHostConnection(), 227, 210, &word);
}

// The local state is left before the host is told: with current at 0, LeadsMission is false at
// once. The mission's id is kept, and is sent when cancel is set; otherwise 0 is sent.
int Client::ExitMission(int cancel)
{
  ClearWeaponSerial();
  classdata_->currentMission.current = 0;
  classdata_->waypoints.clear();
  data_->activeWaypoint = 0;
  uint32_t id = cancel ? classdata_->currentMission.id : 0;
  return sendRecord(GetHostConnection(), 238, 211, &id);
}

int Client::NotifyLeftWorld()
{
  return sendRecord(GetHostConnection(), 238, 207, nullptr);
}

int Client::RequestMotd(uint8_t which) { return chatRequestMotd(GetChatConnection(), which); }

// The answer arrives in ProcessVehicleRequestResponse, which sets the kReplyVehicleRequest slot to
// 0; the 0 returned here says nothing about the send.
int Client::RequestVehicle(const SpawnRef& spawn, uint32_t stamp)
{
  VEHICLE_REQUEST request;
  request.stamp = int32_t(stamp);
  request.ref = spawn;
  commSendVehicleRequest(GetWorldConnection(), request);
  return 0;
}

// position is null or points to three doubles. With null, zeros are sent and the last field is 0,
// which tells them from a real position at the origin.
int Client::SpawnAtPosition(WEAPON_SPEC spec, const double* position)
{
  PlayerVehicleReport request{spec, {0, 0, 0}, uint8_t(position != nullptr)};
  if (position)
    std::copy(position, position + 3, request.position);
  return sendRecord(GetHostConnection(), 227, 220, &request);
}

int Client::RequestRecruiters(uint8_t which) { return chatRequestRecruiters(GetChatConnection(), which); }

// A blank SpawnRef means that no weapon is held.
void Client::ClearWeaponSerial() { data_->weaponSerial = SpawnRef(); }
void Client::ClearSquadInvite() { classdata_->squadInvite = SquadInvite{}; }
void Client::SetRecruiter(const Recruiter& recruiter) { classdata_->recruitment.recruiter = recruiter; }
void Client::SetOrdersText(const std::wstring& text) { classdata_->ordersText = text; }

void Client::SetChatFlag(uint8_t flag) { data_->chatFlag = flag; }

int Client::SendWorldExit(uint32_t word, const sdm_lookup_id& key)
{
  return commSendWorldExit(GetWorldConnection(), 0, word, key);
}

void Client::SetBrigadeControlAccess(uint8_t flag) { data_->brigadeControlAccess = flag; }
uint8_t Client::HasBrigadeControlAccess() { return data_->brigadeControlAccess; }
bool Client::CommandsBrigade() { return GetCommandedBrigade() != 0; }

// Returns the first brigade whose officer has the player's callsign, or 0 for none. Zero names are
// left out on both sides; otherwise a player without a handle would match a brigade without an
// officer.
uint16_t Client::GetCommandedBrigade()
{
  const uint64_t self = classdata_->personas.handle;
  for (const auto& [id, list] : classdata_->brigadeControl)
    if (self != 0 && list.officer != 0 && sameCallsign(list.officer, self))
      return uint16_t(id);
  return 0;
}

// The result points into the stored entry, so a later ProcessBrigadeControlList for the same
// brigade changes what the caller sees. Null when no list has come for that brigade.
const BrigadeControlList* Client::FindBrigadeControlList(uint16_t brigadeId) const
{
  auto it = classdata_->brigadeControl.find(int32_t(brigadeId));
  return it == classdata_->brigadeControl.end() ? nullptr : &it->second;
}

// firstName is the waypoint's id: a known id is overwritten in place, and a new one is added and
// reported to the lessons. In both cases a waypoint marked present is also sent on the chat
// connection.
void Client::AddWaypoint(const Waypoint& waypoint)
{
  auto& wps = classdata_->waypoints;
  auto it = std::find_if(wps.begin(), wps.end(), [&](const Waypoint& w) { return w.firstName == waypoint.firstName; });
  if (it != wps.end()) {
    *it = waypoint;
  } else {
    appendBounded(wps, waypoint, "waypoint");
    lessonPost(TUT_EVENT_MAP, {waypoint.kind == 3 ? TUT_MAP_REPORT : TUT_MAP_WAYPOINT});
  }
  if (waypoint.present) {
    dorv_network_msg<Waypoint> message(waypoint, 1, 0, ACTION_RECORD);
    message.send(GetChatConnection());
  }
}

void Client::DeleteWaypoint(uint64_t id)
{
  // The active mark goes even when the waypoint turns out not to be in the list or is not erased
  // below.
  if (id == data_->activeWaypoint)
    data_->activeWaypoint = 0;
  auto& wps = classdata_->waypoints;
  auto it = std::find_if(wps.begin(), wps.end(), [&](const Waypoint& w) { return w.firstName == id; });
  if (it == wps.end())
    return;
  // Flagged waypoints are erased here, except kinds 8 and 9, which stay. For the others the
  // mission's leader sends a control message and the list keeps the entry; ProcessWaypointControl
  // is what erases it. Anyone else's request has no effect on them.
  if (it->flag) {
    if (it->kind != 8 && it->kind != 9)
      wps.erase(it);
  } else if (LeadsMission()) {
    dorv_network_msg<WaypointControlMsg> message(WaypointControlMsg(), id, 3, ACTION_RECORD);
    message.send(GetChatConnection());
  }
}

void Client::SetActiveWaypoint(uint64_t id) { data_->activeWaypoint = id; }
uint64_t Client::GetActiveWaypointId() { return data_->activeWaypoint; }

// Returns a copy, so changes to it do not reach the list; a blank waypoint when the active id is
// not listed.
Waypoint Client::GetActiveWaypoint()
{
  for (const Waypoint& w : classdata_->waypoints)
    if (w.firstName == data_->activeWaypoint)
      return w;
  return Waypoint();
}

// The test for poster 0 keeps a mission without a poster from matching a player without a handle.
// ExitMission ends the lead by setting current to 0.
bool Client::LeadsMission()
{
  const MissionDetail& m = classdata_->currentMission;
  return m.current && m.poster != 0 && m.poster == classdata_->personas.handle;
}

// ---- receivers ----------------------------------------------------------------------------------

void Client::SetHostAddress(uint32_t address, int port)
{
  data_->hostAddress = address;
  // Only 16 bits are kept, as a signed value: 40000 becomes -25536, and a cast to uint16_t gives
  // 40000 back.
  data_->hostPort = int16_t(port);
}

// inWorld and outOfWorld are two separate fields, so Activate and Deactivate must set both to keep
// them opposite.
void Client::Deactivate(int, uint32_t, int)
{
  data_->inWorld = 0;
  data_->outOfWorld = 1;
  data_->despawnTimerEnabled = 0;
  data_->replies[kReplyDeactivate] = 0;
}

void Client::Activate(int, uint32_t, int)
{
  data_->inWorld = 1;
  data_->outOfWorld = 0;
  data_->despawnTimerEnabled = 0;
  data_->replies[kReplyActivate] = 0;
}

void Client::ProcessWeaponList(const FacilityWeaponList& list) { data_->weaponList = list; }

// The serial stored here is what later crew requests and the cancelling of the reservation send.
void Client::ProcessWeaponReserved(const WeaponReserved& record)
{
  data_->weaponSerial = record.spawn;
  data_->replies[kReplyWeaponReserve] = 0;
  DropJoinPermissionRequests();
}

void Client::ProcessWeaponReserveFailed(const WeaponReserveFailed&)
{
  data_->replies[kReplyWeaponReserve] = -1;
  DropJoinPermissionRequests();
}

void Client::ProcessPersonaList(const PersonaSummaries& list)
{
  classdata_->personas = list;
  // This slot holds the clock reading of the arrival instead of a reply state; the cast keeps it
  // in the slot's type.
  data_->replies[kArrivalPersonaList] = int32_t(dorvClockMs20());
}

// A spawn record also brings the serial of the weapon, so it ends the open join requests just as a
// reservation does.
void Client::ProcessSpawnPosition(const CrewPosition& record)
{
  data_->replies[kReplySpawnPosition] = 0;
  classdata_->spawnRecord = record;
  data_->weaponSerial = record.spawn;
  DropJoinPermissionRequests();
}

// Any detail settles the reply slot, with -1 for a status above 1. A looked-up detail then goes to
// its own record and ends there. Of the rest, status 1 replaces the current mission, and others
// change nothing more.
void Client::ProcessMissionDetail(const MissionDetail& detail)
{
  data_->replies[kReplyMissionDetail] = detail.status > 1 ? -1 : 0;
  if (classdata_->awaitedDetailId != 0 && detail.id == classdata_->awaitedDetailId) {
    classdata_->lookedUpDetail = detail;
    // Good for one answer: the next detail with the same id is handled as news of the current
    // mission.
    classdata_->awaitedDetailId = 0;
    return;
  }
  if (detail.status == 1) {
    classdata_->currentMission = detail;
    auto& list = classdata_->missions;
    // Refreshes the mission's entry if it is listed; a mission not listed is not added.
    auto it = std::find_if(list.begin(), list.end(), [&](const MissionDetail& m) { return m.id == detail.id; });
    if (it != list.end())
      *it = detail;
  }
}

// Kinds 1 and 2 confirm the persona and store its status, kind 3 settles the reply without storing
// anything, and any other kind marks it failed with -1.
void Client::ProcessPersonaSelect(const PersonaStatus& status)
{
  if (status.kind == 1 || status.kind == 2) {
    std::printf("[client] persona %d confirmed by the game host\n", status.personaId);
    classdata_->playerStatus = status;
    data_->replies[kReplyPersonaSelect] = 0;
    PersonaSummaries& p = classdata_->personas;
    // The count comes from the server, so it is limited to the size of the array before the loop
    // uses it.
    const uint32_t count = std::min<uint32_t>(p.count, kMaxPersonas);
    for (uint32_t i = 0; i < count; ++i) {
      PersonaSummary& s = p.personas[i];
      // The persona is found by country and branch and not by its id, because the id may still be
      // 0 and is then filled in here.
      if (s.country == status.country && s.branch == status.branch) {
        s.rank = uint8_t(status.value8);
        // Only the low byte is taken: 0x0132 gives 0x32, which is 50.
        s.rankPercent = uint8_t(status.value16 & 0xFF);
        if (s.personaId == 0)
          s.personaId = uint32_t(status.personaId);
        break;
      }
    }
  } else if (status.kind == 3) {
    data_->replies[kReplyPersonaSelect] = 0;
  } else {
    data_->replies[kReplyPersonaSelect] = -1;
  }
}

// Status 2 makes the brigade the selected one and also writes its id into the persona of the same
// country and branch, so that both records agree. Status 1 answers a lookup, 3 to 6 are failures,
// and any other value leaves the reply slot as it was.
void Client::ProcessBrigadeSelection(const BrigadeSelection& selection)
{
  if (selection.status == 2) {
    data_->replies[kReplyBrigadeSelect] = 0;
    classdata_->selectedBrigade = selection;
    PersonaSummaries& p = classdata_->personas;
    const uint32_t count = std::min<uint32_t>(p.count, kMaxPersonas);
    for (uint32_t i = 0; i < count; ++i) {
      PersonaSummary& s = p.personas[i];
      if (s.country == selection.detail.country && s.branch == selection.detail.branch) {
        s.brigade = selection.detail.id;
        break;
      }
    }
  } else if (selection.status == 1) {
    data_->replies[kReplyBrigadeSelect] = 0;
    classdata_->lookedUpBrigade = selection;
  } else if (selection.status >= 3 && selection.status <= 6) {
    data_->replies[kReplyBrigadeSelect] = -1;
  }
}

// Lists with listFlag set are ignored whole. Without replace the entries are added to those
// already held, so a list can arrive in several messages.
void Client::ProcessMissionList(const MissionList& list)
{
  if (list.listFlag != 0)
    return;
  if (list.replace)
    classdata_->missions.clear();
  // Limits the server's count to what the record's array can hold.
  const uint32_t count = std::min<uint32_t>(list.count, kMaxMissions);
  for (uint32_t i = 0; i < count; ++i)
    appendBounded(classdata_->missions, list.missions[i], "mission");
  data_->missionListChange = 0;
  data_->canPostMission = list.canPostMission != 0;
}

void Client::ProcessBrigadeSummaries(const BrigadeSummaries& summaries)
{
  BrigadeSummaries& stored = classdata_->brigadeSummaries;
  stored = summaries;
  data_->replies[kReplyBrigadeSummaries] = 0;
  // The unit part of each listed summary comes from the registered unit of its id, when there is one.
  const uint32_t count = std::min<uint32_t>(stored.count, kMaxBrigades);
  // The cast to HCUnit& assigns only that base part, so the summary's other fields keep what the
  // server sent. A summary without a registered unit stays as received.
  for (uint32_t i = 0; i < count; ++i)
    if (const HCUnit* unit = HCUnit::FindById(stored.summaries[i].id))
      static_cast<HCUnit&>(stored.summaries[i]) = *unit;
}

void Client::ProcessMissionPostReply(const MissionPostReply& reply)
{
  data_->missionPostReply = reply;
  // The new mission's id becomes the current one, so that ExitMission with cancel set can send it.
  classdata_->currentMission.id = uint32_t(reply.words[1]);
  data_->replies[kReplyMissionPost] = 0;
}

// Applies the changes in their order: 0 empties the list, 1 adds or overwrites, 2 removes, and 3
// overwrites only an entry already there. A message that starts with 0 and goes on with 1s
// therefore replaces the whole list.
void Client::ProcessRoomListChanges(const RoomList& changes)
{
  auto& rooms = classdata_->roomList;
  const uint32_t count = std::min<uint32_t>(changes.count, kMaxRoomEntries);
  for (uint32_t i = 0; i < count; ++i) {
    const RoomListEntry& e = changes.entries[i];
    // Looked up anew for each change, since the one before may have moved or removed entries.
    auto it = std::find_if(rooms.begin(), rooms.end(), [&](const RoomListEntry& r) { return r.callsign == e.callsign; });
    switch (e.change) {
      case 0:
        rooms.clear();
        break;
      case 1:
        if (it != rooms.end())
          *it = e;
        else
          appendBounded(rooms, e, "room");
        break;
      case 2:
        if (it != rooms.end())
          rooms.erase(it);
        break;
      case 3:
        if (it != rooms.end())
          *it = e;
        break;
      default:
        break;
    }
  }
}

// A value of 0 takes the commander's weapon off the list, and any other value adds it. The
// commander's room entry follows through bit 0x04, which is set for 0 and cleared otherwise. A
// commander missing from the room list changes only the weapon list.
void Client::ProcessCommandedWeapons(const CommandedWeapons& weapons)
{
  auto& stored = classdata_->commandedWeapons;
  const uint32_t count = std::min<uint32_t>(weapons.count, kMaxFacilities);
  for (uint32_t i = 0; i < count; ++i) {
    const COMMANDED_WEAPON& w = weapons.entries[i];
    if (w.value == 0) {
      auto it = std::find_if(stored.begin(), stored.end(),
                             [&](const COMMANDED_WEAPON& s) { return s.commander == w.commander; });
      if (it != stored.end())
        stored.erase(it);
      appendBounded(stored, w, "commanded weapon");
    }
    for (RoomListEntry& r : classdata_->roomList) {
      if (r.callsign == w.commander) {
        if (w.value == 0)
          r.flags |= 0x04;
        else
          r.flags &= uint16_t(~0x04);
        break;
      }
    }
  }
}

// Bit 0x08 marks the requester in the room list. The request is kept as well, because
// DropJoinPermissionRequests needs the name to find the entry and clear the bit again.
void Client::ProcessJoinPermissionRequest(const FE_JOIN_PERM_REQUEST& request)
{
  for (RoomListEntry& r : classdata_->roomList)
    if (r.callsign == request.requester)
      r.flags |= 0x08;
  appendBounded(classdata_->joinRequests, request, "join request");
}

// Acceptance gives the player the crew's serial, which replaces any held before.
void Client::ProcessCrewJoinAccept(const CrewJoinAccept& record)
{
  data_->weaponSerial = record.spawn;
  data_->crewJoinAccept = record;
  DropJoinPermissionRequests();
}

// Denial and an expired crew post end in the same way as acceptance does: no request stays open.
void Client::ProcessCrewJoinDeny(uint32_t) { DropJoinPermissionRequests(); }
void Client::ProcessCrewPostExpired(const SpawnRef&) { DropJoinPermissionRequests(); }
void Client::ProcessCrewBailed(const FE_CREW_BAILED&) {}
void Client::ProcessForcedCellExit(uint32_t) {}

void Client::ProcessUpdateList(const VEHICLE_UPDATE_LIST& list) { data_->despawnTimer = list.trailer[0]; }

void Client::ProcessTableContactReply(const CLIENT_TABLE_CONTACT&) {}
void Client::ProcessMissionStatus(const MissionStatus& status) { data_->missionStatus = status; }

// Serial 0 in the results means that no weapon is left to the player, so the held one is cleared.
void Client::ProcessMissionResults(const MissionResults& results)
{
  data_->missionResults = results;
  data_->replies[kArrivalMissionResults] = int32_t(dorvClockMs20());
  if (results.spawn.serial != 0)
    data_->weaponSerial = results.spawn;
  else
    ClearWeaponSerial();
}

void Client::ProcessDialog(uint8_t) {}

void Client::ProcessMotd(const MOTD_REPLY& motd)
{
  data_->replies[kReplyMotd] = 0;
  classdata_->motd = motd;
}

void Client::ProcessChatHostMessage(const Chat::HostMessage&) {}
void Client::ProcessChatTuneToChannel(const Chat::TuneToChannel&) {}
void Client::ProcessChatNLA(const Chat::UserNLA&) {}
void Client::ProcessChatLocalizedMessage(const Chat::LocalizedMessage&) {}
void Client::ProcessChatGCIMessage(const Chat::GCIMessage&) {}
void Client::ProcessCPUpdateList(const CPUpdateList&) {}
void Client::ProcessCPFacilitiesUpdate(const CPFacilitiesUpdate&) {}
// Kept until RequestMissionList or ProcessMissionList sets it back to 0.
void Client::ProcessMissionListUpdate(uint32_t change) { data_->missionListChange = change; }
void Client::ProcessEmptyChatWhoList(uint32_t) {}

// Ignored while the player has no squad (id 0). A member with a squad rank is stored; one without
// is removed, but only when arrayId is 0, so such entries in other arrays change nothing.
void Client::ProcessChatWho(uint32_t arrayId, const ChatWho& who)
{
  ClientSquad& squad = classdata_->squad;
  if (squad.id == 0)
    return;
  if (who.insquad && who.squadrank != 0)
    chatWhoStore(squad, who);
  else if (arrayId == 0)
    chatWhoRemove(squad, who);
}

// Command 0 empties the squad, 3 and 4 replace its data, and other commands are ignored.
void Client::ProcessSquadMsg(const SquadMsg& message)
{
  ClientSquad& squad = classdata_->squad;
  if (message.command == 0) {
    squad = ClientSquad();
  } else if (message.command == 3 || message.command == 4) {
    // Copied before the reset, because the message fills only the Squad part; the members known so
    // far are put back from this copy.
    ClientSquad previous = squad;
    squad = ClientSquad();
    static_cast<Squad&>(squad) = static_cast<const Squad&>(message);
    if (previous.id != 0 && !previous.members.empty())
      chatWhoStoreAll(squad, previous.members);
  }
}

// The first recruiter of an answer empties the list, and the following ones are added to it.
void Client::ProcessRecruiter(const Recruiter& recruiter, bool first)
{
  SquadRecruitment& r = classdata_->recruitment;
  if (first) {
    r.list.clear();
    r.received = 1;
  }
  appendBounded(r.list, recruiter, "recruiter");
  data_->replies[kReplyRecruiters] = 0;
}

// Setting received beside an empty list tells "there are none" from "no answer yet".
void Client::ProcessEmptyRecruiterList(int)
{
  classdata_->recruitment.list.clear();
  classdata_->recruitment.received = 1;
  data_->replies[kReplyRecruiters] = 0;
}

void Client::ProcessSquadControl(const SquadControlResult&) {}

void Client::ProcessSquadInvite(const SquadMsg& message) { classdata_->squadInvite = SquadInvite(message); }

// Mode -1 empties the list, 1 and 2 bring a waypoint, and other modes are ignored. A waypoint with
// an id overwrites its namesake or is added; one without gets a local id below.
void Client::ProcessWaypoint(const Waypoint& waypoint, int mode)
{
  auto& wps = classdata_->waypoints;
  if (mode == -1) {
    wps.clear();
    data_->activeWaypoint = 0;
    return;
  }
  if (mode != 1 && mode != 2)
    return;
  if (waypoint.firstName != 0) {
    auto it = std::find_if(wps.begin(), wps.end(), [&](const Waypoint& w) { return w.firstName == waypoint.firstName; });
    if (it != wps.end())
      *it = waypoint;
    else
      appendBounded(wps, waypoint, "waypoint");
    return;
  }
  // Local ids run from 1 to 1000 and then start again at 1. They skip 0, which stands for "no
  // active waypoint".
  if (++gLocalWaypointId > 1000)
    gLocalWaypointId = 1;
  // For the mission's leader a new mode 1 waypoint first pushes out a flagged one of kind 3 with
  // the same secondName, so such entries do not pile up.
  if (mode == 1 && LeadsMission()) {
    auto it = std::find_if(wps.begin(), wps.end(), [&](const Waypoint& w) {
      return w.flag && w.kind == 3 && w.secondName == waypoint.secondName;
    });
    if (it != wps.end())
      wps.erase(it);
  }
  Waypoint local(1, gLocalWaypointId, waypoint.secondName, waypoint.kind, waypoint.value, waypoint.x, waypoint.y,
                 waypoint.time, waypoint.label);
  appendBounded(wps, local, "waypoint");
}

// Values 1 to 4 all erase the waypoint, and others are ignored. The active mark is cleared first,
// so it does not outlive the entry.
void Client::ProcessWaypointControl(const Waypoint*, uint32_t value, uint64_t id)
{
  if (value < 1 || value > 4)
    return;
  if (id == data_->activeWaypoint)
    data_->activeWaypoint = 0;
  auto& wps = classdata_->waypoints;
  auto it = std::find_if(wps.begin(), wps.end(), [&](const Waypoint& w) { return w.firstName == id; });
  if (it != wps.end())
    wps.erase(it);
}

// Members are keyed by callsign. Rank 0 means that the member has left; any other rank adds or
// overwrites the entry.
void Client::ProcessMissionMember(const MissionMember& member)
{
  auto& members = classdata_->missionMembers;
  auto it = std::find_if(members.begin(), members.end(), [&](const MissionMember& m) { return m.callsign == member.callsign; });
  if (member.rank != 0) {
    if (it != members.end())
      *it = member;
    else
      appendBounded(members, member, "mission member");
  } else if (it != members.end()) {
    members.erase(it);
  }
}

void Client::ProcessSwingMeter(const SwingMeter& meter)
{
  data_->sideBalance = meter.sideBalance;
  data_->sideDelay = meter.sideDelay ? 1 : 0;
  data_->spawnDelay = meter.spawnDelay;
}

void Client::ProcessOpinionPoll(const OpinionPoll& poll) { classdata_->poll = poll; }
void Client::ProcessStratUpdate(const FULL_OBJ_ID&, int, unsigned) {}
void Client::ApplySuperCellStatus(const STRAT_SUPERCELL_PACKET&) {}
void Client::ApplyCellStatus(const STRAT_CELL_PACKET&) {}
void Client::ProcessPositionUpdateMsg(const VEHICLE_UPDATE_HEADER&) {}
void Client::ProcessRemoveVehicle(uint32_t, uint32_t) {}
void Client::ProcessVehicleHit(const VEHICLE_HIT&) {}

void Client::ProcessVehicleRequestResponse(const VEHICLE_REQUEST& reply)
{
  data_->vehicleRequestResponse = reply;
  data_->replies[kReplyVehicleRequest] = 0;
}

void Client::ProcessMobileSpawnUpdate(uint8_t) {}

// Each brigade has one entry, and a later list for the same unit overwrites it.
void Client::ProcessBrigadeControlList(const BrigadeControlList& entry)
{
  classdata_->brigadeControl[int32_t(entry.unit)] = entry;
}

// Kind 5 names a new officer and kind 8 removes the officer, which changes the result of
// GetCommandedBrigade. Both touch only a brigade whose list is already held, while every notice of
// nonzero kind is kept in the list of notices.
void Client::ProcessBrigadeControlNotice(const BrigadeControlNotice& notice)
{
  if (notice.kind == 0)
    return;
  auto it = classdata_->brigadeControl.find(int32_t(notice.brigade));
  if (notice.kind == 5 && it != classdata_->brigadeControl.end())
    it->second.officer = notice.name1;
  if (notice.kind == 8 && it != classdata_->brigadeControl.end()) {
    it->second.officer = 0;
    it->second.flag1 = 0;
  }
  appendBounded(classdata_->brigadeNotices, notice, "brigade notice");
}

void Client::ProcessMissionInvite(const MissionInvite& invite)
{
  classdata_->missionInvite = invite;
  data_->replies[kReplyMissionInvite] = 0;
}

void Client::ProcessHCUnitLocation(const HCUnitLocation&) {}

void Client::ProcessInstanceSelection(const InstanceSelection& selection)
{
  // Copies as many words as the message has, so instance.words must be at least that long.
  std::copy(std::begin(selection.words), std::end(selection.words), classdata_->instance.words);
  data_->replies[kReplyInstanceSelect] = 0;
}

void Client::ProcessTutorialCompletion(const TutorialCompletion& completion)
{
  auto& tutorials = classdata_->tutorials;
  // Unlike the lists, a full table keeps its old entries and drops the new name; tutorials already
  // in it are still updated.
  if (tutorials.size() >= kListBound && tutorials.count(completion.name) == 0) {
    clientLog("[qx3::Client] tutorial list full; completion of an unknown tutorial dropped");
    return;
  }
  // Widened before the shift, because shifting a 32-bit value by 32 is undefined. High 1 and low 2
  // give 0x100000002.
  tutorials[completion.name] = (uint64_t(completion.maskHigh) << 32) | completion.maskLow;
  if (netHandlersService().lessons.tutorialCompletion)
    netHandlersService().lessons.tutorialCompletion(nameToNarrow(completion.name), completion.maskLow, completion.maskHigh);
}

bool Client::ReceiveServerTrackedObject(int, ACTION_OBJECT*) { return false; }

void Client::Reconnected() {}
void Client::Redirected() { data_->replies[kReplyRedirected] = 0; }
void Client::RedirectFailed() {}
void Client::ConnectionLost(const char*, int) {}
void Client::StatusMessage(const char*) {}

// ---- accessors ----------------------------------------------------------------------------------

int Client::GetHostConnection() const { return data_->hostConnection; }

// Until there is a world connection of its own, world messages go over the host connection.
int Client::GetWorldConnection() const
{
  return data_->worldConnection != -1 ? data_->worldConnection : data_->hostConnection;
}

int Client::GetChatConnection() const { return data_->chatConnection; }

int Client::SendChatText(uint8_t channel, const char* text)
{
  // With the chat flag set, the channel is moved up by 0x40: channel 3 is sent as 67.
  const int ch = data_->chatFlag ? channel + 0x40 : channel;
  return chatSendText(GetChatConnection(), ch, text);
}

// A reply slot goes from 1 (waiting) to 0 (answered) or -1 (failed) when the receiver runs. Call
// this for a request that is to be watched, since the request methods here do not do so
// themselves. A slot out of range is ignored.
void Client::MarkReplyPending(int slot)
{
  if (slot >= 0 && slot < kReplySlotCount)
    data_->replies[slot] = 1;
}

void Client::ClearReplySlot(int slot)
{
  if (slot >= 0 && slot < kReplySlotCount)
    data_->replies[slot] = 0;
}

// A slot out of range gives -1, the same value as a failed request.
int Client::GetReplySlot(int slot) const
{
  return slot >= 0 && slot < kReplySlotCount ? data_->replies[slot] : -1;
}

// Any nonzero index reads the slot right after kArrivalMissionResults, so the order of those two
// slots matters.
int Client::GetArrivalTime(int index) const { return GetReplySlot(kArrivalMissionResults + (index ? 1 : 0)); }

const SpawnRef& Client::GetWeaponSerial() const { return data_->weaponSerial; }
const PersonaStatus& Client::GetPlayerInfo() const { return classdata_->playerStatus; }
const BrigadeSelection& Client::GetBrigadeSelection() const { return classdata_->selectedBrigade; }
const FacilityWeaponList& Client::GetWeaponList() const { return data_->weaponList; }
const MissionResults& Client::GetMissionResults() const { return data_->missionResults; }
// Comes from the persona list, so ProcessPersonaList changes it and ProcessMissionDetail does not.
const PersonaRef& Client::GetActiveMission() const { return classdata_->personas.current; }
bool Client::IsVestrum() const { return classdata_->personas.finalFlag != 0; }
const MissionPostReply& Client::GetMissionPostReply() const { return data_->missionPostReply; }
uint32_t Client::GetMissionListChange() const { return data_->missionListChange; }
bool Client::GetCanPostMission() const { return data_->canPostMission != 0; }
int32_t Client::GetDespawnTimer() const { return data_->despawnTimer; }
int32_t Client::GetSideBalance() const { return data_->sideBalance; }
bool Client::GetSideDelay() const { return data_->sideDelay != 0; }
bool Client::GetSpawnDelay() const { return data_->spawnDelay != 0; }
bool Client::IsInWorld() const { return data_->inWorld != 0; }
bool Client::IsOutOfWorld() const { return data_->outOfWorld != 0; }
void Client::EnableDespawnTimer(uint8_t on) { data_->despawnTimerEnabled = on; }
uint8_t Client::GetNoReconnect() const { return data_->noReconnect; }
void Client::SetNoReconnect(uint8_t on) { data_->noReconnect = on; }

// Sorting walks the list backwards with an ascending test, so the highest rank comes first: 1, 3,
// 2 becomes 3, 2, 1. It reorders the stored list itself, so the order remains for later calls, and
// entries of equal rank may change places.
std::vector<RoomListEntry>& Client::GetRoomList(bool sort)
{
  auto& rooms = classdata_->roomList;
  if (sort)
    std::sort(rooms.rbegin(), rooms.rend(), [](const RoomListEntry& a, const RoomListEntry& b) { return a.rank < b.rank; });
  return rooms;
}

// The marks are cleared before the requests, since the requests hold the names needed to find
// them. A requester no longer in the room list is passed over.
void Client::DropJoinPermissionRequests()
{
  for (const FE_JOIN_PERM_REQUEST& q : classdata_->joinRequests)
    for (RoomListEntry& r : classdata_->roomList)
      if (r.callsign == q.requester)
        r.flags &= uint16_t(~0x08);
  classdata_->joinRequests.clear();
}

}  // namespace qx3
