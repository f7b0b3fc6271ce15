// The game's client object: hands what the servers send to the game's subsystems and drives the
// entry into the world.
#include "client/GameClient.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "app/core/cfg.h"
#include "app/core/chatsink.h"
#include "app/core/loc.h"
#include "app/core/frameclock.h"
#include "app/core/worldclock.h"
#include "base/utf8.h"
#include "client/brigade.h"
#include "client/chat.h"
#include "client/classdata.h"
#include "client/comm.h"
#include "client/nethandlers.h"
#include "client/hcunit.h"
#include "client/online.h"
#include "client/poscodec.h"
#include "client/stratqueue.h"
#include "client/strtservice.h"
#include "client/sto.h"
#include "dorv/dorv.h"
#include "dorv/names.h"
#include "str/str.h"

namespace {

bool gActivated = false;
int gUpdateIntervals[GC_UPDATE_INTERVALS] = {};
int gLastUpdate = 0;

void showGameMessage(int table, int kind, int number, const wchar_t* text1, const wchar_t* text2)
{
  if (netHandlersService().interface.showGameMessage)
    netHandlersService().interface.showGameMessage(table, kind, number, text1, text2);
}

// One chat line of a format and its arguments; the result is shown as it is.
void printLine(const wchar_t* format, ...)
{
  wchar_t text[4096];
  va_list args;
  va_start(args, format);
  const int n = std::vswprintf(text, sizeof text / sizeof text[0], format, args);
  va_end(args);
  if (n < 0)
    text[sizeof text / sizeof text[0] - 1] = L'\0';
  chatWideFull(text);
}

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

// Hands the record to the handler its owner registered; nothing when none is.
template <typename Handler, typename... Args>
void handOff(Handler handler, Args&&... args)
{
  if (handler)
    handler(std::forward<Args>(args)...);
}

// ---- the world clock's witness ----
// A host's time of day is taken as it comes while it agrees with the running clock; one that
// differs from it (or a new rate) is taken only when the next list with a time confirms it, so a
// list whose time block alone was corrupted (every record of it passing its checks) moves no clock.
// The first time from a host connection is taken at once: there is no running clock of its own yet.
constexpr uint32_t kSecondsOfDay = CLOCK_LAST_SECOND_OF_DAY + 1;
// How far a time may lie from the one expected and still be the same time: five real seconds of
// the clock's running (the network's delay and the frames' steps), in seconds of the day.
constexpr float kWorldTimeSlackSeconds = 5.0f;

struct WorldTimeWitness {
  int connection = -2;  // the host connection the clock's time came from; -2 none yet
  bool pending = false;  // a time that differs, waiting for the next list
  uint32_t second = 0, rate = 0;
  int at = 0;  // the frame clock when it came (ms)
};
WorldTimeWitness gWorldTime;

uint32_t secondsApart(uint32_t a, uint32_t b)
{
  const uint32_t d = a > b ? a - b : b - a;
  return std::min(d, kSecondsOfDay - d);
}

bool sameTime(uint32_t second, uint32_t expected, float rate)
{
  return float(secondsApart(second, expected)) <= kWorldTimeSlackSeconds * std::max(1.0f, rate);
}

// Whether a time of day (within the day) and rate from a host may set the clock now.
bool worldTimeTaken(int connection, uint32_t second, uint32_t rate, int now)
{
  WorldTimeWitness& w = gWorldTime;
  if (w.connection != connection) {
    w = WorldTimeWitness{};
    w.connection = connection;
    return true;
  }
  uint32_t running = 0;
  float runningRate = 0;
  clockGetSecondOfDay(&running);
  clockGetRate(&runningRate);
  if (float(rate) == runningRate && sameTime(second, running, runningRate)) {
    w.pending = false;
    return true;
  }
  if (w.pending && rate == w.rate) {
    const double ran = double(w.rate) * double(now - w.at) / 1000.0;
    const auto expected = uint32_t(std::fmod(double(w.second) + std::max(0.0, ran), double(kSecondsOfDay)));
    if (sameTime(second, expected, float(rate))) {
      w.pending = false;
      std::fprintf(stderr, "[clock] world time of second %u (rate %u) confirmed by the next list; taken\n",
                   unsigned(second), unsigned(rate));
      return true;
    }
  }
  std::fprintf(stderr,
               "[clock] world time of second %u (rate %u) differs from the running clock's %u (rate %g); taken "
               "once the next list confirms it\n",
               unsigned(second), unsigned(rate), unsigned(running), double(runningRate));
  w.pending = true;
  w.second = second;
  w.rate = rate;
  w.at = now;
  return false;
}

}  // namespace

void gcForgetWorldTime() { gWorldTime = WorldTimeWitness{}; }

int gcSampleUpdateAt(int now)
{
  if (now == gLastUpdate)
    return 1;
  const int d = now - gLastUpdate;
  if (d >= -199 && d <= 199) {
    for (int i = GC_UPDATE_INTERVALS - 1; i > 0; i--)
      gUpdateIntervals[i] = gUpdateIntervals[i - 1];
    gUpdateIntervals[0] = d;
  }
  gLastUpdate = now;
  return 0;
}

const int* gcUpdateIntervals() { return gUpdateIntervals; }

void gcClearUpdateIntervals()
{
  for (int& i : gUpdateIntervals)
    i = 0;
  gLastUpdate = 0;
}

GameClient* GameClient::Instance()
{
  static GameClient* client = new GameClient();
  return client;
}

GameClient::GameClient() = default;

GameClient::~GameClient() = default;

bool GameClient::Activated() { return gActivated; }

void GameClient::runHook(const char* expression)
{
  if (scriptClient_ != nullptr && hooksReady_)
    scriptClient_->RunHook(expression);
}

bool GameClient::placeVehicle()
{
  if (netHandlersService().vehicles.placeVehicle == nullptr || !netHandlersService().vehicles.placeVehicle(classdata_->spawnRecord))
    return false;
  classdata_->spawnOverride[0] = classdata_->spawnOverride[1] = classdata_->spawnOverride[2] = 0;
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

void GameClient::ProcessForcedCellExit(uint32_t) { handOff(netHandlersService().vehicles.forcedCellExit); }
void GameClient::ProcessTableContactReply(const CLIENT_TABLE_CONTACT& reply)
{
  handOff(netHandlersService().infantry.tableContact, reply);
}
void GameClient::ProcessChatHostMessage(const Chat::HostMessage& message)
{
  handOff(netHandlersService().interface.chatHostMessage, message);
}
void GameClient::ProcessChatTuneToChannel(const Chat::TuneToChannel& message)
{
  chatTuneChannel(message);
}
void GameClient::ProcessChatNLA(const Chat::UserNLA& message) { chatClearChannel(message); }
void GameClient::ProcessChatGCIMessage(const Chat::GCIMessage& message)
{
  handOff(netHandlersService().interface.chatGCIMessage, message);
}
void GameClient::ApplyCellStatus(const STRAT_CELL_PACKET& packet) { strtQueueCellPacket(packet); }
void GameClient::ProcessVehicleRequestResponse(const VEHICLE_REQUEST& reply)
{
  handOff(netHandlersService().vehicles.vehicleRequestReply, reply);
}
void GameClient::ProcessMobileSpawnUpdate(uint8_t action) { handOff(netHandlersService().vehicles.mobileSpawnUpdate, action); }
bool GameClient::ReceiveServerTrackedObject(int type, ACTION_OBJECT* action) { return stoReceive(type, action); }
void GameClient::StatusMessage(const char* text) { handOff(netHandlersService().loading.status, text); }
void GameClient::Reconnected() { showGameMessage(3, 2, 255, nullptr, nullptr); }
void GameClient::RedirectFailed() {}

void GameClient::ProcessEmptyChatWhoList(uint32_t arrayId)
{
  if (arrayId == 0)
    return;
  if (arrayId == 2)
    showGameMessage(3, 169, 256, nullptr, nullptr);
  else
    showGameMessage(3, -1, 45, nullptr, nullptr);
}

void GameClient::ProcessWaypointControl(const Waypoint* unused, uint32_t value, uint64_t id)
{
  qx3::Client::ProcessWaypointControl(unused, value, id);
  static const int kMessages[5] = {547, 548, 549, 0, 550};
  if (value <= 4 && kMessages[value] != 0)
    showGameMessage(0, -1, kMessages[value], nullptr, nullptr);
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
    classdata_->ordersText = utf8Widen(message.text1);
    if (message.number == 316) {
      const uint64_t leader = nameEncode(message.text1);
      handOff(netHandlersService().vehicles.missionLeaderChanged, mission.poster, leader);
      mission.poster = leader;
      mission.playerIsLeader = leader != 0 && leader == classdata_->personas.handle ? 1 : 0;
    }
  }
  std::wstring first = utf8Widen(message.text1);
  std::wstring second = utf8Widen(message.text2);
  showGameMessage(3, message.table, message.number, first.c_str(), second.c_str());
  if (message.table == 253) {
    if (message.number == 316 && scriptClient_)
      scriptClient_->SetCurrentMissionLeader(message.text1);
    runHook("game.onorders()");
  }
  if (message.table == 1 && message.number == 254) {
    classdata_->ordersText = utf8Widen(message.text1);
    runHook("game.onorders(false)");
  }
}

void GameClient::ConnectionLost(const char* text, int code)
{
  if (!rnOnline)
    return;
  const unsigned shown = code < 0 ? unsigned(10000 - code) : unsigned(code);
  if (GetHostConnection() > 0) {
    printLine(L"Chat connection lost, reconnecting");
    return;
  }
  wchar_t line[512];
  if (std::swprintf(line, sizeof line / sizeof line[0], L"%ls: Error #%u", utf8Widen(text).c_str(), shown) < 0)
    line[sizeof line / sizeof line[0] - 1] = L'\0';
  chatWideFull(line, 0xff00ffffu);
  runHook("game.cthlerror()");
}

std::wstring gcWhoLine(const ChatWho& who, const wchar_t* rankName)
{
  std::wstring name = nameToWide(who.handle);
  if (who.afk || who.leader || who.hc) {
    name += L"(";
    name += locText(who.afk ? "chat.afk" : who.leader ? "chat.ml" : "chat.hc");
    name += L")";
  }
  // Rank, then country and branch by their numbered interface texts.
  std::wstring description = rankName ? rankName : L"";
  description += L" (";
  description += locText(locKey(LOC_CATEGORY_UI, 534 + int(who.country)));
  description += L" ";
  description += locText(locKey(LOC_CATEGORY_UI, 543 + int(who.branch)));
  description += L")";
  // The brigade, and where a spawned player is.
  const HCUnit* brigade = who.brigade != 0 ? HCUnit::FindById(who.brigade) : nullptr;
  if (brigade != nullptr) {
    description += L" ";
    description += utf8Widen(brigade->name);
    if (who.extended && who.spawned) {
      StrategicObjectInfo near;
      if (netHandlersService().terrain.strategicObject && netHandlersService().terrain.strategicObject(who.nearestCP, &near)) {
        description += L" ";
        description += locText("chat.near");
        description += L" ";
        description += utf8Widen(near.name);
      } else {
        description += L" (";
        description += locText("chat.ingame");
        description += L")";
      }
    }
  } else {
    description += L" ";
    description += locText("chat.brigade.select");
  }
  return name + L": " + description;
}

void GameClient::ProcessChatWho(uint32_t arrayId, const ChatWho& who)
{
  qx3::Client::ProcessChatWho(arrayId, who);
  if (arrayId == 0 || who.handle == 0)
    return;
  const wchar_t* rankName = who.online && who.country != 0 && who.rank != 0 && netHandlersService().persona.rankName
                               ? netHandlersService().persona.rankName(int(who.rank), int(who.country), int(who.branch))
                               : nullptr;
  if (rankName != nullptr) {
    const std::wstring rank = rankName;
    printLine(L"%ls", gcWhoLine(who, rank.c_str()).c_str());
  } else {
    showGameMessage(0, -1, 534, nameToWide(who.handle), nullptr);
  }
}

void GameClient::ProcessSquadControl(const SquadControlResult& result)
{
  const wchar_t* name = nameToWide(result.name);
  const wchar_t* localised;
  if (result.command == 1 && result.result == 36) {
    localised = locText("squad.control.newaccept");
  } else {
    char key[80];
    std::snprintf(key, sizeof key, "squad.control.%s", result.printResult());
    localised = locText(key);
  }
  // A localised text with '%' takes the name in place of its first conversion; the text itself
  // is never used as a format.
  std::wstring shown = fillLocalized(localised, {name});
  if (shown.size() > 400)
    shown.resize(400);
  printLine(L"%ls", shown.c_str());
  const std::string quotedName = strScriptQuote(nameToNarrow(result.name));
  std::string hook;
  if (result.command == 1) {
    if (result.result == 36)
      hook = "game.onsquadaccept(" + quotedName + ", true)";
    else if (result.result == 37)
      hook = "game.onsquadaccept(" + quotedName + ", false)";
    else if (result.result != 1)
      hook = "game.onsquadcreate(" + strScriptQuote(utf8Narrow(shown.c_str()).c_str()) + ")";
  } else if (result.command == 13) {
    data_->replies[qx3::kReplySquadJoin] = 0;
    if (result.result == 36)
      hook = "game.onrecruited(" + quotedName + ")";
  }
  if (!hook.empty())
    runHook(hook.c_str());
  ++squadReplies_;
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
  const std::wstring shortName = utf8Widen(message.shortname.c_str());
  const std::wstring squadName = utf8Widen(message.name.c_str());
  if (message.who != 0 && message.id == 0) {
    // An invitation to found a squad: five founders are needed, and the rank offered.
    printLine(L"%ls",
              fillLocalized(locText("squad.control.createinvite1"), {inviter, shortName, squadName, L"5"}).c_str());
    const std::wstring rank = locText(message.value == 4 ? "common.squads.ranks.rank4" : "common.squads.ranks.rank2");
    printLine(L"%ls", fillLocalized(locText("squad.control.createinvite2"), {rank}).c_str());
  } else {
    printLine(L"%ls", fillLocalized(locText("squad.control.joininvite"), {inviter, shortName, squadName}).c_str());
  }
  qx3::Client::ProcessSquadInvite(message);
}

void GameClient::ProcessBrigadeControlNotice(const BrigadeControlNotice& notice)
{
  qx3::Client::ProcessBrigadeControlNotice(notice);
  const std::string hook = brigadeNoticeHook(notice, *this);
  if (!hook.empty())
    runHook(hook.c_str());
  brigadeShowNotice(notice, *this);
}

void GameClient::ProcessWaypoint(const Waypoint& waypoint, int mode)
{
  if (mode == 1 && waypoint.firstName == 0 && LeadsMission()) {
    wchar_t line[512];
    if (std::swprintf(line, sizeof line / sizeof line[0], L"%ls %ls", locText("mission.contact"),
                      nameToWide(waypoint.secondName)) < 0)
      line[sizeof line / sizeof line[0] - 1] = L'\0';
    chatWideFull(line, 0xff00ff00u);
    runHook("game.oncontact()");
  }
  if (waypoint.kind == 12) {
    // A report naming a player: its label shows when the player is within range; never stored.
    handOff(netHandlersService().persona.playerReported, waypoint.secondName);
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
  StrategicObjectInfo originInfo, targetInfo;
  const auto strategicObject = netHandlersService().terrain.strategicObject;
  const StrategicObjectInfo* origin =
      strategicObject && strategicObject(detail.origin, &originInfo) ? &originInfo : nullptr;
  const StrategicObjectInfo* target =
      strategicObject && strategicObject(detail.target, &targetInfo) ? &targetInfo : nullptr;
  // Local waypoints (flag 1, not present): AddWaypoint keeps them without sending them.
  if (origin != nullptr && !(target != nullptr && (target->posX == origin->posX || target->posY == origin->posY))) {
    Waypoint waypoint(1, originName(), detail.poster, 8, 0, origin->posX, origin->posY, 0,
                      utf8Narrow(locText("waypoints.origin")).c_str());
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

void GameClient::ProcessCPUpdateList(const CPUpdateList& list)
{
  handOff(netHandlersService().map.controlPointsUpdated, *this, list);
}

void GameClient::ProcessCPFacilitiesUpdate(const CPFacilitiesUpdate& update)
{
  if (update.key.id == 0)
    return;
  handOff(netHandlersService().map.facilitiesUpdated, *this, update);
}

void GameClient::ApplySuperCellStatus(const STRAT_SUPERCELL_PACKET& packet)
{
  strtQueueSupercellPacket(packet);
  handOff(netHandlersService().map.supercellStatus, *this, packet);
}

void GameClient::ProcessHCUnitLocation(const HCUnitLocation& location)
{
  HCUnit* unit = HCUnit::FindById(location.unitId);
  if (unit == nullptr)
    return;
  const sdm_lookup_id old = unit->home;
  HCUnit::SetHome(unit, location.key);
  handOff(netHandlersService().map.unitRelocated, *this, old, location.key);
}

void GameClient::ProcessUpdateList(const VEHICLE_UPDATE_LIST& list)
{
  if (!rnOnline)
    return;
  qx3::Client::ProcessUpdateList(list);
  // The terrain's side of each event is queued for its cell; the strategic objects' side follows.
  if (list.events != nullptr && list.eventCount > 0)
    for (int i = 0; i < list.eventCount; ++i)
      strtQueueEvent(list.events[i].event);
  handOff(netHandlersService().map.objectEvents, *this, list);
  if (list.flags & VUPD_MSG_WORLDTIME) {
    // A second beyond the day's last (the field holds up to 262143) is no time of day, and a list
    // with records that fail their own checks is no good witness of the time either (a corrupted
    // list's flag and block set the clock to anything): that block's clock (second and rate) is
    // refused. A sound one sets the clock once the time agrees with the clock or is confirmed.
    if (list.refused > 0) {
      std::fprintf(stderr, "[clock] world time of second %u (rate %u) in a list with %d faulty record(s); not taken\n",
                   unsigned(list.secondOfDay), unsigned(list.clockRate), int(list.refused));
    } else if (list.secondOfDay <= CLOCK_LAST_SECOND_OF_DAY) {
      if (worldTimeTaken(GetHostConnection(), list.secondOfDay, list.clockRate, gameloopTime)) {
        clockSetSecondOfDay(list.secondOfDay);
        clockSetRate(float(list.clockRate));
      }
    } else {
      std::fprintf(stderr, "[clock] world time of second %u (rate %u) is beyond the day's last second %u; refused\n",
                   unsigned(list.secondOfDay), unsigned(list.clockRate), unsigned(CLOCK_LAST_SECOND_OF_DAY));
    }
    handOff(netHandlersService().world.worldTimeApplied, int32_t(list.fogSet), int32_t(list.fogOption));
  }
  gcSampleUpdateAt(gameloopTime);
}
