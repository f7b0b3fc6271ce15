// The game's client object: hands what the servers send to the game's subsystems and drives the
// entry into the world.
#include "client/GameClient.h"

#include <cstdio>
#include <cwchar>
#include <string>

#include "app/cfg.h"
#include "app/gameloop.h"
#include "app/worldclock.h"
#include "client/brigade.h"
#include "client/chat.h"
#include "client/classdata.h"
#include "client/comm.h"
#include "client/poscodec.h"
#include "client/stratqueue.h"
#include "client/sto.h"
#include "dorv/dorv.h"
#include "dorv/names.h"
#include "fp/fp.h"
#include "ml/ml.h"
#include "ob/ob.h"
#include "map/map.h"
#include "pers/pers.h"
#include "rn/rn.h"
#include "sky/sky.h"
#include "trn/trn.h"
#include "ui/ui.h"
#include "veh/veh.h"

namespace {

bool gActivated = false;

const wchar_t* wide(const char* text) { return uiUtf8ToWide(text ? text : ""); }

}  // namespace

GameClient* GameClient::Instance()
{
  static GameClient* client = new GameClient();
  return client;
}

GameClient::GameClient() = default;

GameClient::~GameClient() { listeners_.clear(); }

bool GameClient::Activated() { return gActivated; }

void GameClient::AddControlPointListener(kaui::MessageHandler* handler) { listeners_.insert(handler); }
void GameClient::RemoveControlPointListener(kaui::MessageHandler* handler) { listeners_.erase(handler); }

void GameClient::runHook(const char* expression)
{
  if (scriptClient_ != nullptr)
    scriptClient_->Evaluate(expression);
}

bool GameClient::placeVehicle()
{
  const CrewPosition& spawn = classdata_->spawnRecord;
  vehType* type = vehTypeGetBySpec(spawn.spawn.spec);
  if (type == nullptr)
    return false;
  if (spawn.explicitPosition != 0)
    mlSetSpawnPosition(spawn.explicitPosition, spawn.position[0], spawn.position[1], spawn.position[2]);
  else
    mlSetSpawnObject(spawn.spawn.key.x >> 4, spawn.spawn.key.y >> 4, spawn.spawn.key.id, 1);
  classdata_->spawnOverride[0] = classdata_->spawnOverride[1] = classdata_->spawnOverride[2] = 0;
  vehcommRequestVehicle(vehTypeRequestWord(type), &spawn.spawn);
  return true;
}

void GameClient::Update()
{
  if (placementPending_ && redirected_ && placeVehicle())
    placementPending_ = false;
  if (returnPending_ && redirected_ && IsOutOfWorld()) {
    if (returnTimer_ == -1) {
      returnTimer_ = gameloopTime;
    } else if (gameloopTime - returnTimer_ > 100) {
      NotifyLeftWorld();
      returnPending_ = false;
      redirected_ = false;
      returnTimer_ = -1;
    }
  }
}

// ---- entering the world ---------------------------------------------------------------------

int GameClient::Spawn(const SpawnRef& spawn, int flag)
{
  spawnRequested_ = true;
  spawnPositionKnown_ = false;
  redirected_ = false;
  return qx3::Client::Spawn(spawn, flag);
}

int GameClient::SpawnAtPosition(WEAPON_SPEC spec, const double* position)
{
  spawnRequested_ = true;
  spawnPositionKnown_ = false;
  redirected_ = false;
  return qx3::Client::SpawnAtPosition(spec, position);
}

void GameClient::ProcessSpawnPosition(const CrewPosition& record)
{
  qx3::Client::ProcessSpawnPosition(record);
  spawnPositionKnown_ = true;
  spawnRequested_ = false;
  if (gActivated)
    placementPending_ = true;
}

void GameClient::Activate(int flag, uint32_t address, int port)
{
  qx3::Client::Activate(flag, address, port);
  if (!gActivated) {
    gActivated = true;
    if (spawnPositionKnown_)
      placementPending_ = true;
  }
}

void GameClient::Deactivate(int flag, uint32_t address, int port)
{
  qx3::Client::Deactivate(flag, address, port);
  if (rnOnline && gActivated) {
    gActivated = false;
    if (spawnRequested_)
      runHook("onspawnerror()");
  }
}

void GameClient::Redirected() { redirected_ = true; }

int GameClient::SendWorldExit(uint32_t word, const sdm_lookup_id& key)
{
  redirected_ = false;
  return qx3::Client::SendWorldExit(word, key);
}

void GameClient::ProcessWeaponReserveFailed(const WeaponReserveFailed& record)
{
  qx3::Client::ProcessWeaponReserveFailed(record);
  char hook[64];
  std::snprintf(hook, sizeof hook, "onspawnerror(%u)", record.value);
  runHook(hook);
}

// ---- script hooks -----------------------------------------------------------------------------

void GameClient::ProcessWeaponList(const FacilityWeaponList& list)
{
  qx3::Client::ProcessWeaponList(list);
  if (scriptClient_)
    scriptClient_->SetWeaponList(list);
}

void GameClient::ProcessPersonaList(const PersonaSummaries& list)
{
  qx3::Client::ProcessPersonaList(list);
  squadSetSelfName(list.handle);
  runHook("onpersonas()");
}

void GameClient::ProcessMissionList(const MissionList& list)
{
  qx3::Client::ProcessMissionList(list);
  if (list.complete)
    runHook("onmissionlistchange()");
}

void GameClient::ProcessMissionPostReply(const MissionPostReply& reply)
{
  qx3::Client::ProcessMissionPostReply(reply);
  char hook[128];
  std::snprintf(hook, sizeof hook, "onmissionpostreply(%d,%d,%d)", reply.words[1], reply.words[0],
                int(int8_t(reply.words[2] & 0xFF)));
  runHook(hook);
}

void GameClient::ProcessRoomListChanges(const RoomList& changes)
{
  qx3::Client::ProcessRoomListChanges(changes);
  runHook("onmissionroomchange()");
}

void GameClient::ProcessCommandedWeapons(const CommandedWeapons& weapons)
{
  qx3::Client::ProcessCommandedWeapons(weapons);
  runHook("onmissionroomchange()");
}

void GameClient::ProcessJoinPermissionRequest(const FE_JOIN_PERM_REQUEST& request)
{
  qx3::Client::ProcessJoinPermissionRequest(request);
  runHook("onmissionroomchange()");
}

void GameClient::ProcessCrewJoinAccept(const CrewJoinAccept& record)
{
  qx3::Client::ProcessCrewJoinAccept(record);
  runHook("oncrewjoinaccept()");
}

void GameClient::ProcessCrewJoinDeny(uint32_t value)
{
  qx3::Client::ProcessCrewJoinDeny(value);
  runHook("oncrewjoindeny()");
}

void GameClient::ProcessCrewPostExpired(const SpawnRef& spawn)
{
  qx3::Client::ProcessCrewPostExpired(spawn);
  runHook("oncrewpostexpired()");
}

void GameClient::ProcessCrewBailed(const FE_CREW_BAILED&) { runHook("oncrewbailed()"); }

void GameClient::ProcessMissionStatus(const MissionStatus& status)
{
  qx3::Client::ProcessMissionStatus(status);
  if (scriptClient_)
    scriptClient_->UpdateCurrentMission(status.words);
}

void GameClient::ProcessMissionResults(const MissionResults& results)
{
  qx3::Client::ProcessMissionResults(results);
  runHook("onmissionresults()");
}

void GameClient::ProcessDialog(uint8_t code)
{
  if (code == 1)
    runHook("onbasecaptured()");
}

void GameClient::ProcessInstanceSelection(const InstanceSelection& selection)
{
  if (selection.result == 1)
    qx3::Client::ProcessInstanceSelection(selection);
  if (scriptClient_)
    scriptClient_->SetInstanceResult(selection.result);
}

// ---- hand-offs ----------------------------------------------------------------------------------

void GameClient::ProcessForcedCellExit(uint32_t) { vehReceiveServerTrackedObject(1); }
void GameClient::ProcessTableContactReply(const CLIENT_TABLE_CONTACT& reply) { fpFPSSetTableContact(reply); }
void GameClient::ProcessChatHostMessage(const Chat::HostMessage& message) { uiChatReceiveMessage(message); }
void GameClient::ProcessChatTuneToChannel(const Chat::TuneToChannel& message) { uiChatSetChannel(message); }
void GameClient::ProcessChatNLA(const Chat::UserNLA& message) { uiChatClearChannel(message); }
void GameClient::ProcessChatGCIMessage(const Chat::GCIMessage& message) { uiChatStratNews(message, false); }
void GameClient::ApplyCellStatus(const STRAT_CELL_PACKET& packet) { strtQueueCellPacket(packet); }
void GameClient::ProcessPositionUpdateMsg(const VEHICLE_UPDATE_HEADER& update) { vehProcessPositionUpdate(update); }
void GameClient::ProcessRemoveVehicle(uint32_t handle, uint32_t reason) { vehRemoveVehicle(int(handle), int(reason)); }
void GameClient::ProcessVehicleHit(const VEHICLE_HIT& hit) { vehProcessVehicleHit(hit); }
void GameClient::ProcessVehicleRequestResponse(const VEHICLE_REQUEST& reply) { vehcommProcessVehicleRequestResponse(&reply); }
void GameClient::ProcessMobileSpawnUpdate(uint8_t action) { vehProcessMobileSpawnUpdate(action); }
bool GameClient::ReceiveServerTrackedObject(int type, ACTION_OBJECT* action) { return stoReceive(type, action); }
void GameClient::StatusMessage(const char* text) { rnlogoSetStatus("%s", text); }
void GameClient::Reconnected() { uiChatShowGameMessage(3, 2, 255, nullptr, nullptr); }
void GameClient::RedirectFailed() {}

void GameClient::ProcessEmptyChatWhoList(uint32_t arrayId)
{
  if (arrayId == 0)
    return;
  if (arrayId == 2)
    uiChatShowGameMessage(3, 169, 256, nullptr, nullptr);
  else
    uiChatShowGameMessage(3, -1, 45, nullptr, nullptr);
}

void GameClient::ProcessWaypointControl(const Waypoint* unused, uint32_t value, uint64_t id)
{
  qx3::Client::ProcessWaypointControl(unused, value, id);
  static const int kMessages[5] = {547, 548, 549, 0, 550};
  if (value <= 4 && kMessages[value] != 0)
    uiChatShowGameMessage(0, -1, kMessages[value], nullptr, nullptr);
}

void GameClient::ProcessSwingMeter(const SwingMeter& meter) { qx3::Client::ProcessSwingMeter(meter); }
void GameClient::ProcessMissionInvite(const MissionInvite& invite) { qx3::Client::ProcessMissionInvite(invite); }
void GameClient::ProcessSquadMsg(const SquadMsg& message) { qx3::Client::ProcessSquadMsg(message); }
void GameClient::ProcessOpinionPoll(const OpinionPoll& poll) { qx3::Client::ProcessOpinionPoll(poll); }
void GameClient::ProcessBrigadeControlList(const BrigadeControlList& entry)
{
  qx3::Client::ProcessBrigadeControlList(entry);
}

void GameClient::ProcessChatLocalizedMessage(const Chat::LocalizedMessage& message)
{
  MissionDetail& mission = classdata_->currentMission;
  if (message.table == 253) {
    classdata_->ordersText = wide(message.text1);
    if (message.number == 316) {
      if (vehVehicle* old = vehmainFindVehicleByChatHandle(mission.poster))
        vehSetMarkerFlags(old, 0, 0x400 | 0x800);
      const uint64_t leader = nameEncode(message.text1);
      if (vehVehicle* now = vehmainFindVehicleByChatHandle(leader))
        vehSetMarkerFlags(now, (vehGetMarkerFlags(now) & 0x200) ? 0xC00 : 0x400, 0);
      mission.poster = leader;
      mission.playerIsLeader = leader != 0 && leader == classdata_->personas.handle ? 1 : 0;
    }
  }
  std::wstring first = wide(message.text1);
  std::wstring second = wide(message.text2);
  uiChatShowGameMessage(3, message.table, message.number, first.c_str(), second.c_str());
  if (message.table == 253) {
    if (message.number == 316 && scriptClient_)
      scriptClient_->SetCurrentMissionLeader(message.text1);
    runHook("game.onorders()");
  }
  if (message.table == 1 && message.number == 254) {
    classdata_->ordersText = wide(message.text1);
    runHook("game.onorders(false)");
  }
}

void GameClient::ConnectionLost(const char* text, int code)
{
  if (!rnOnline)
    return;
  const unsigned shown = code < 0 ? unsigned(10000 - code) : unsigned(code);
  if (GetHostConnection() > 0) {
    uiChatPrintWide(L"Chat connection lost, reconnecting");
    return;
  }
  uiChatPrintColored(int(0xff00ffff), L"%ls: Error #%u", wide(text), shown);
  runHook("game.cthlerror()");
}

void GameClient::ProcessChatWho(uint32_t arrayId, const ChatWho& who)
{
  qx3::Client::ProcessChatWho(arrayId, who);
  if (arrayId == 0 || who.handle == 0)
    return;
  if (who.online && who.country != 0 && who.rank != 0 && persRankGet(who.rank) != nullptr) {
    std::wstring name = nameToWide(who.handle);
    if (who.afk || who.leader || who.hc) {
      name += L"(";
      name += uiLocalize(who.afk ? "chat.afk" : who.leader ? "chat.ml" : "chat.hc");
      name += L")";
    }
    std::wstring description = persRankName(who.rank, int(who.country), int(who.branch));
    uiChatPrintWide(L"%ls: %ls", name.c_str(), description.c_str());
  } else {
    uiChatShowGameMessage(0, -1, 534, nameToWide(who.handle), nullptr);
  }
}

void GameClient::ProcessSquadControl(const SquadControlResult& result)
{
  wchar_t text[401] = {};
  const wchar_t* name = nameToWide(result.name);
  if (result.command == 1 && result.result == 36) {
    std::swprintf(text, 400, L"%ls", uiLocalize("squad.control.newaccept"));
  } else {
    char key[80];
    std::snprintf(key, sizeof key, "squad.control.%s", result.printResult());
    std::swprintf(text, 400, L"%ls", uiLocalize(key));
  }
  // A localised text with '%' takes the name in place of its first conversion; the text itself
  // is never used as a format.
  std::wstring shown = text;
  const size_t at = shown.find(L'%');
  if (at != std::wstring::npos) {
    size_t end = at + 1;
    while (end < shown.size() && (shown[end] == L'l' || shown[end] == L'h'))
      ++end;
    shown.replace(at, end < shown.size() ? end - at + 1 : end - at, name);
  }
  std::wcsncpy(text, shown.c_str(), 400);
  uiChatPrintWide(L"%ls", text);
  char hook[432];
  if (result.command == 1) {
    if (result.result == 36)
      std::snprintf(hook, sizeof hook, "game.onsquadaccept('%s', true)", nameToNarrow(result.name));
    else if (result.result == 37)
      std::snprintf(hook, sizeof hook, "game.onsquadaccept('%s', false)", nameToNarrow(result.name));
    else if (result.result != 1)
      std::snprintf(hook, sizeof hook, "game.onsquadcreate('%s')", uiWideToUtf8(text));
    if (result.result != 1)
      runHook(hook);
  } else if (result.command == 13) {
    data_->replies[qx3::kReplySquadJoin] = 0;
    if (result.result == 36) {
      std::snprintf(hook, sizeof hook, "game.onrecruited('%s')", nameToNarrow(result.name));
      runHook(hook);
    }
  }
  uiSquadRequestDone();
}

void GameClient::ProcessSquadInvite(const SquadMsg& message)
{
  int allowed = 1;
  if (cfgGetInt("app.squadinvites", &allowed) && allowed == 0) {
    SquadControl decline;
    decline.sendDecline(GetChatConnection());
    return;
  }
  uiChatPrintWide(L"%ls", uiLocalize(message.who != 0 && message.id == 0 ? "squad.control.createinvite1"
                                                                        : "squad.control.joininvite"));
  qx3::Client::ProcessSquadInvite(message);
}

void GameClient::ProcessBrigadeControlNotice(const BrigadeControlNotice& notice)
{
  qx3::Client::ProcessBrigadeControlNotice(notice);
  brigadeShowNotice(notice, *this);
}

void GameClient::ProcessWaypoint(const Waypoint& waypoint, int mode)
{
  if (mode == 1 && waypoint.firstName == 0 && LeadsMission()) {
    uiChatPrintColored(int(0xff00ff00), L"%ls %ls", uiLocalize("mission.contact"), nameToWide(waypoint.secondName));
    runHook("game.oncontact()");
  }
  if (waypoint.kind == 12) {
    // A report naming a player: shown on the map, never stored.
    uiMapSetPlayerIconState(uint32_t(waypoint.secondName), uint32_t(waypoint.secondName >> 32), 4,
                            gameloopTime + 30000, 0);
    return;
  }
  qx3::Client::ProcessWaypoint(waypoint, mode);
}

void GameClient::ProcessMissionDetail(const MissionDetail& detail)
{
  qx3::Client::ProcessMissionDetail(detail);
}

// ---- strategic updates -----------------------------------------------------------------------

void GameClient::ProcessCPUpdateList(const CPUpdateList& list)
{
  if (list.count > uint32_t(kMaxControlPoints)) {
    clientLog("[GameClient] control-point list of %u entries refused (storage %d)", list.count, kMaxControlPoints);
    return;
  }
}

void GameClient::ProcessCPFacilitiesUpdate(const CPFacilitiesUpdate& update)
{
  if (update.count > uint32_t(kMaxFacilities)) {
    clientLog("[GameClient] control-point facility list of %u entries refused (storage %d)", update.count,
              kMaxFacilities);
    return;
  }
}

void GameClient::ApplySuperCellStatus(const STRAT_SUPERCELL_PACKET& packet) { strtQueueSupercellPacket(packet); }

void GameClient::ProcessHCUnitLocation(const HCUnitLocation&) {}

void GameClient::ProcessUpdateList(const VEHICLE_UPDATE_LIST& list)
{
  if (!rnOnline)
    return;
  qx3::Client::ProcessUpdateList(list);
  if (list.events != nullptr && list.eventCount > 0)
    for (int i = 0; i < list.eventCount; ++i)
      strtQueueEvent(list.events[i].event);
  if (list.flags & VUPD_MSG_WORLDTIME) {
    clockSetSecondOfDay(list.secondOfDay);
    clockSetRate(float(list.clockRate));
    if (int32_t(list.fogSet) > 0 && int32_t(list.fogOption) > 0) {
      trnSetFog(int(list.fogSet) - 1, int(list.fogOption) - 1, 0);
      cloudsOnWeatherChange();
    }
    trnSetResetFlag(1);
    obUpdateCollisionList(1);
  }
  persHUDSampleFrameTime();
}
