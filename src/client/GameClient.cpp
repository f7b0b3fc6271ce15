// The game's client object: hands what the servers send to the game's subsystems and drives the
// entry into the world.
#include "client/GameClient.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/cfg.h"
#include "app/loc.h"
#include "app/frameclock.h"
#include "app/worldclock.h"
#include "client/brigade.h"
#include "client/chat.h"
#include "client/classdata.h"
#include "client/comm.h"
#include "client/hcunit.h"
#include "client/poscodec.h"
#include "client/stratqueue.h"
#include "client/strtservice.h"
#include "client/sto.h"
#include "dorv/dorv.h"
#include "dorv/names.h"
#include "kaui/src/Message.h"
#include "kaui/src/MessageHandler.h"
#include "fp/fp.h"
#include "ml/ml.h"
#include "ob/ob.h"
#include "map/map.h"
#include "pers/pers.h"
#include "rn/rn.h"
#include "sky/sky.h"
#include "trn/trn.h"
#include "ui/chat.h"
#include "ui/ui.h"
#include "veh/veh.h"

namespace {

bool gActivated = false;

const wchar_t* wide(const char* text) { return uiUtf8ToWide(text ? text : ""); }

// A localised text with printf-style conversions, filled with texts in order. The text comes from
// the string tables and is never used as a format: each conversion ("%ls", "%s", "%d", "%u" with
// any flags, width and length) takes the next argument, "%%" is one '%', a conversion without an
// argument left stays as written, and anything else stays as it is.
std::wstring fillLocalized(const wchar_t* text, std::initializer_list<std::wstring> args)
{
  std::wstring out;
  auto next = args.begin();
  for (const wchar_t* p = text ? text : L""; *p; ++p) {
    if (*p != L'%') {
      out += *p;
      continue;
    }
    if (p[1] == L'%') {
      out += L'%';
      ++p;
      continue;
    }
    const wchar_t* q = p + 1;
    while (*q && std::wcschr(L"-+ #0123456789.lhqjzt", *q))
      ++q;
    if (*q && std::wcschr(L"sSdiuxXcC", *q)) {
      if (next != args.end())
        out += *next++;
      else
        out.append(p, size_t(q - p) + 1);
      p = q;
    } else {
      out += *p;
    }
  }
  return out;
}

// The object ids and states of a 'CPup' message, posted as one message to every listener.
class ControlPointUpdate {
 public:
  ControlPointUpdate() : message_(kaui::FourCC("CPup")) {}
  void add(const StratDB::StratObject* object)
  {
    if (object == nullptr)
      return;
    message_.AddLong("sx", object->supercellX);
    message_.AddLong("sy", object->supercellY);
    message_.AddLong("id", object->id);
    message_.AddLong("owner", object->country);
    message_.AddLong("flags", int32_t(object->stratFlags));
  }
  void post(const std::set<kaui::MessageHandler*>& listeners, kaui::MessageLoop* loop)
  {
    if (loop == nullptr)
      return;
    for (kaui::MessageHandler* handler : listeners)
      loop->PostMessage(&message_, handler);
  }

 private:
  kaui::Message message_;
};

// The object update step: owner (with its side), change time and flags unless they are -1.
StratDB::StratObject* updateObject(const sdm_lookup_id& key, int country, int32_t flags)
{
  StratDB::StratObject* object = FindStratObject(&key);
  if (object == nullptr)
    return nullptr;
  object->SetCountry(country);
  object->SetUpdateTime(gameloopTime);
  if (flags != -1)
    object->SetStratFlags(uint32_t(flags));
  return object;
}

// The packed names of the mission's two local waypoints.
uint64_t originName()
{
  static const uint64_t name = nameEncode("ORIGIN");
  return name;
}
uint64_t targetName()
{
  static const uint64_t name = nameEncode("TARGET");
  return name;
}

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
  if (scriptClient_ != nullptr && hooksReady_)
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

void GameClient::ProcessForcedCellExit(uint32_t) { vehmainDespawn(1); }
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

std::wstring gcWhoLine(const ChatWho& who, const wchar_t* rankName)
{
  std::wstring name = nameToWide(who.handle);
  if (who.afk || who.leader || who.hc) {
    name += L"(";
    name += uiLocalize(who.afk ? "chat.afk" : who.leader ? "chat.ml" : "chat.hc");
    name += L")";
  }
  // Rank, then country and branch by their numbered interface texts.
  std::wstring description = rankName ? rankName : L"";
  description += L" (";
  description += uiLocalize(locKey(LOC_CATEGORY_UI, 534 + int(who.country)));
  description += L" ";
  description += uiLocalize(locKey(LOC_CATEGORY_UI, 543 + int(who.branch)));
  description += L")";
  // The brigade, and where a spawned player is.
  const HCUnit* brigade = who.brigade != 0 ? HCUnit::FindById(who.brigade) : nullptr;
  if (brigade != nullptr) {
    description += L" ";
    description += wide(brigade->name);
    if (who.extended && who.spawned) {
      if (const StratDB::StratObject* near = FindStratObject(&who.nearestCP)) {
        description += L" ";
        description += uiLocalize("chat.near");
        description += L" ";
        description += wide(near->Name());
      } else {
        description += L" (";
        description += uiLocalize("chat.ingame");
        description += L")";
      }
    }
  } else {
    description += L" ";
    description += uiLocalize("chat.brigade.select");
  }
  return name + L": " + description;
}

void GameClient::ProcessChatWho(uint32_t arrayId, const ChatWho& who)
{
  qx3::Client::ProcessChatWho(arrayId, who);
  if (arrayId == 0 || who.handle == 0)
    return;
  if (who.online && who.country != 0 && who.rank != 0 && persRankGet(who.rank) != nullptr) {
    const std::wstring rank = persRankName(who.rank, int(who.country), int(who.branch));
    uiChatPrintWide(L"%ls", gcWhoLine(who, rank.c_str()).c_str());
  } else {
    uiChatShowGameMessage(0, -1, 534, nameToWide(who.handle), nullptr);
  }
}

void GameClient::ProcessSquadControl(const SquadControlResult& result)
{
  const wchar_t* name = nameToWide(result.name);
  const wchar_t* localised;
  if (result.command == 1 && result.result == 36) {
    localised = uiLocalize("squad.control.newaccept");
  } else {
    char key[80];
    std::snprintf(key, sizeof key, "squad.control.%s", result.printResult());
    localised = uiLocalize(key);
  }
  // A localised text with '%' takes the name in place of its first conversion; the text itself
  // is never used as a format.
  std::wstring shown = fillLocalized(localised, {name});
  if (shown.size() > 400)
    shown.resize(400);
  uiChatPrintWide(L"%ls", shown.c_str());
  const std::string quotedName = uiScriptQuote(nameToNarrow(result.name));
  std::string hook;
  if (result.command == 1) {
    if (result.result == 36)
      hook = "game.onsquadaccept(" + quotedName + ", true)";
    else if (result.result == 37)
      hook = "game.onsquadaccept(" + quotedName + ", false)";
    else if (result.result != 1)
      hook = "game.onsquadcreate(" + uiScriptQuote(uiWideToUtf8(shown.c_str())) + ")";
  } else if (result.command == 13) {
    data_->replies[qx3::kReplySquadJoin] = 0;
    if (result.result == 36)
      hook = "game.onrecruited(" + quotedName + ")";
  }
  if (!hook.empty())
    runHook(hook.c_str());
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
  // Texts from the chat host arrive as UTF-8; each is copied before the next conversion reuses
  // the shared buffer.
  const std::wstring inviter = nameToWide(message.who);
  const std::wstring shortName = wide(message.shortname.c_str());
  const std::wstring squadName = wide(message.name.c_str());
  if (message.who != 0 && message.id == 0) {
    // An invitation to found a squad: five founders are needed, and the rank offered.
    uiChatPrintWide(L"%ls",
                    fillLocalized(uiLocalize("squad.control.createinvite1"), {inviter, shortName, squadName, L"5"}).c_str());
    const std::wstring rank = uiLocalize(message.value == 4 ? "common.squads.ranks.rank4" : "common.squads.ranks.rank2");
    uiChatPrintWide(L"%ls", fillLocalized(uiLocalize("squad.control.createinvite2"), {rank}).c_str());
  } else {
    uiChatPrintWide(L"%ls", fillLocalized(uiLocalize("squad.control.joininvite"), {inviter, shortName, squadName}).c_str());
  }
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
    // A report naming a player: its label shows when the player is within range; never stored.
    vehVehicle* own = persGetVehicle();
    vehVehicle* reported = vehmainFindVehicleByChatHandle(waypoint.secondName);
    VEH_RANGE_INFO mine{}, theirs{};
    if (own != nullptr && reported != nullptr && own != reported && vehGetRangeInfo(own, &mine) &&
        vehGetRangeInfo(reported, &theirs)) {
      const double range = gcReportRange(theirs.kind, mine.category, mine.cls, mine.type);
      double squared = 0.0;
      for (int i = 0; i < 3; ++i)
        squared += (mine.position[i] - theirs.position[i]) * (mine.position[i] - theirs.position[i]);
      if (range > 0.0 && squared <= range) {
        vehtagShowUntil(reported, 30000);
        uiGameEvent(25, "'%s'", nameToNarrow(waypoint.secondName));
      }
    }
    uiMapSetPlayerIconState(uint32_t(waypoint.secondName), uint32_t(waypoint.secondName >> 32), 4, 0,
                            gameloopTime + 30000);
    return;
  }
  qx3::Client::ProcessWaypoint(waypoint, mode);
}

double gcReportRange(int reportedKind, int ownCategory, int ownClass, int ownType)
{
  if ((reportedKind == 2 || reportedKind == 4) && ownCategory == 2 && ownClass == 6)
    return 1000000.0;
  if (reportedKind == 2 && ownCategory == 4 && ownClass == 9 && ownType == 1)
    return 40000.0;
  return 0.0;
}

void GameClient::ProcessMissionDetail(const MissionDetail& detail)
{
  qx3::Client::ProcessMissionDetail(detail);
  if (detail.status != 1)
    return;
  const StratDB::StratObject* origin = FindStratObject(&detail.origin);
  const StratDB::StratObject* target = FindStratObject(&detail.target);
  // Local waypoints (flag 1, not present): AddWaypoint keeps them without sending them.
  if (origin != nullptr && !(target != nullptr && (target->posX == origin->posX || target->posY == origin->posY))) {
    Waypoint waypoint(1, originName(), detail.poster, 8, 0, origin->posX, origin->posY, 0,
                      uiWideToUtf8(uiLocalize("waypoints.origin")));
    waypoint.present = 0;
    AddWaypoint(waypoint);
  }
  if (target != nullptr) {
    Waypoint waypoint(1, targetName(), detail.poster, 9, 0, target->posX, target->posY, 0, detail.briefing);
    waypoint.present = 0;
    AddWaypoint(waypoint);
    SetActiveWaypoint(targetName());
  }
}

// ---- strategic updates -----------------------------------------------------------------------

kaui::MessageLoop* GameClient::messageLoop() const { return messageLoop_ ? messageLoop_ : uiGetMessageLoop(); }

void GameClient::ProcessCPUpdateList(const CPUpdateList& list)
{
  ControlPointUpdate message;
  const FULL_OBJ_ID& attached = chatGetSenderId();
  const uint32_t count = std::min(list.count, uint32_t(kMaxControlPoints));
  for (uint32_t i = 0; i < count; ++i) {
    const CPUpdateEntry& entry = list.entries[i];
    StratDB::StratObject* object = FindStratObject(&entry.key);
    if (object == nullptr)
      continue;
    // Objects linked to a control point that is neither contested nor enemy-linked follow its owner.
    if (!(entry.flags & int32_t(CP_STAT_CONTENTION | CP_STAT_ENEMY_LINKED))) {
      for (StratDB::StratObject* linked : StratDB::GetLinked(object)) {
        linked->SetCountry(object->country);
        linked->SetUpdateTime(gameloopTime);
        if (linked->stratClass == CLASS_FACILITY && linked->type == 7)
          linked->ClearStratFlags(CP_STAT_OPEN);
        message.add(linked);
      }
    }
    updateObject(entry.key, int(entry.country), entry.flags);
    message.add(object);
    // The control point the player is attached to: ask for its facilities.
    if (attached.id != 0 && object->supercellX == attached.x >> 4 && object->supercellY == attached.y >> 4 &&
        object->id == attached.id)
      strtRequestCPFacilities(GetHostConnection(), entry.key);
  }
  message.post(listeners_, messageLoop());
}

void GameClient::ProcessCPFacilitiesUpdate(const CPFacilitiesUpdate& update)
{
  if (update.key.id == 0)
    return;
  ControlPointUpdate message;
  message.add(updateObject(update.key, int(update.country), update.flags));
  const uint32_t count = std::min(update.count, uint32_t(kMaxFacilities));
  for (uint32_t i = 0; i < count; ++i) {
    const CPFacilityEntry& entry = update.facilities[i];
    message.add(updateObject(entry.key, int(entry.country), entry.flags));
  }
  message.post(listeners_, messageLoop());
}

void GameClient::ApplySuperCellStatus(const STRAT_SUPERCELL_PACKET& packet)
{
  strtQueueSupercellPacket(packet);
  ControlPointUpdate message;
  std::vector<StratDB::StratObject*> objects;
  StratDB::GetSupercellFacilities(objects, packet.x, packet.y);
  if (int32_t(objects.size()) != packet.facilityCount)
    return;
  for (const StratDB::StratObject* facility : objects)
    message.add(facility);
  objects.clear();
  StratDB::GetSupercellCPs(objects, packet.x, packet.y);
  if (int32_t(objects.size()) != packet.controlPointCount)
    return;
  for (const StratDB::StratObject* controlPoint : objects)
    message.add(controlPoint);
  message.post(listeners_, messageLoop());
}

void GameClient::ProcessHCUnitLocation(const HCUnitLocation& location)
{
  HCUnit* unit = HCUnit::FindById(location.unitId);
  if (unit == nullptr)
    return;
  const sdm_lookup_id old = unit->home;
  HCUnit::SetHome(unit, location.key);
  ControlPointUpdate before, after;
  before.add(FindStratObject(&old));
  before.post(listeners_, messageLoop());
  after.add(FindStratObject(&location.key));
  after.post(listeners_, messageLoop());
}

void GameClient::ProcessUpdateList(const VEHICLE_UPDATE_LIST& list)
{
  if (!rnOnline)
    return;
  qx3::Client::ProcessUpdateList(list);
  ControlPointUpdate message;
  if (list.events != nullptr && list.eventCount > 0) {
    for (int i = 0; i < list.eventCount; ++i) {
      const CP_OBJ_EVENT& event = list.events[i].event;
      strtQueueEvent(event);
      // Kind 2 reports a change of owner (the code) and flags (the value).
      StratDB::StratObject* object = FindStratObject(&event.key);
      if (object != nullptr && event.kind == 2) {
        object->SetCountry(int(event.code));
        if (event.value != -1)
          object->SetStratFlags(uint32_t(event.value));
      }
      message.add(object);
    }
  }
  message.post(listeners_, messageLoop());
  if (list.flags & VUPD_MSG_WORLDTIME) {
    // The server's time is applied as it comes, but a second beyond the day's last (the field
    // holds up to 262143) is no time of day: that block's clock (second and rate) is refused.
    if (list.secondOfDay <= CLOCK_LAST_SECOND_OF_DAY) {
      clockSetSecondOfDay(list.secondOfDay);
      clockSetRate(float(list.clockRate));
    } else {
      std::fprintf(stderr, "[clock] world time of second %u (rate %u) is beyond the day's last second %u; refused\n",
                   unsigned(list.secondOfDay), unsigned(list.clockRate), unsigned(CLOCK_LAST_SECOND_OF_DAY));
    }
    if (int32_t(list.fogSet) > 0 && int32_t(list.fogOption) > 0) {
      trnSetFog(int(list.fogSet) - 1, int(list.fogOption) - 1, 0);
      cloudsOnWeatherChange();
    }
    trnSetResetFlag(1);
    obUpdateCollisionList(1);
  }
  persHUDSampleFrameTime();
}
