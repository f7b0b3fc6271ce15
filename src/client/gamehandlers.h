// What the game client hands to the game above the network: the chat window's lines and texts,
// the vehicle manager's placements and replies, the loading screen's status, the persona's ranks
// and the world's weather. The client names no module above its own; each owner fills its own
// entries of the one table at start-up (its *_uplinks_client.cpp). An entry left empty drops the
// event, or gives the neutral answer its comment names.
#pragma once

#include <cstdint>
#include <string>

struct ACTION_OBJECT;
struct CPFacilitiesUpdate;
struct CPUpdateList;
struct DorvObjectId;
struct STRAT_SUPERCELL_PACKET;
struct VEHICLE_UPDATE_LIST;
class GameClient;
struct CLIENT_TABLE_CONTACT;
struct CrewPosition;
struct VEHICLE_REQUEST;
struct FacilityWeaponList;
class jsClient;
namespace Chat {
struct HostMessage;
struct TuneToChannel;
struct UserNLA;
struct GCIMessage;
}  // namespace Chat
namespace kaui {
class MessageLoop;
}

// What the client reads of a strategic object.
struct StrategicObjectInfo {
  const char* name = nullptr;  // UTF-8, owned by the strategic database; may be null
  int type = 0;
  int32_t posX = 0, posY = 0;
};

struct GameClientHandlers {
  // Vehicles (veh).
  // Places the player's vehicle from the spawn record; false (try again) while its type is unknown.
  bool (*placeVehicle)(const CrewPosition& spawn) = nullptr;
  void (*forcedCellExit)() = nullptr;
  void (*vehicleRequestReply)(const VEHICLE_REQUEST& reply) = nullptr;
  void (*mobileSpawnUpdate)(uint8_t action) = nullptr;
  // The mission's leader changed from `before` to `now` (packed names, 0 for none): their marks.
  void (*missionLeaderChanged)(uint64_t before, uint64_t now) = nullptr;

  // Infantry (fp).
  void (*tableContact)(const CLIENT_TABLE_CONTACT& reply) = nullptr;

  // The chat window and the interface's texts (ui). Texts without a table: "" (toWide L"").
  void (*chatHostMessage)(const Chat::HostMessage& message) = nullptr;
  void (*chatTuneToChannel)(const Chat::TuneToChannel& message) = nullptr;
  void (*chatUserNLA)(const Chat::UserNLA& message) = nullptr;
  void (*chatGCIMessage)(const Chat::GCIMessage& message) = nullptr;
  void (*showGameMessage)(int table, int kind, int number, const wchar_t* text1, const wchar_t* text2) = nullptr;
  // One chat line, shown as it is (never used as a format).
  void (*printLine)(const wchar_t* text) = nullptr;
  void (*printColoredLine)(int colour, const wchar_t* text) = nullptr;
  // A chat line from a text key with up to six texts filled in (null for those not used).
  int (*printLocalizedLine)(int icon1, int icon2, int colour, const char* key, const wchar_t* a1, const wchar_t* a2,
                            const wchar_t* a3, const wchar_t* a4, const wchar_t* a5, const wchar_t* a6) = nullptr;
  const wchar_t* (*localize)(const char* key) = nullptr;
  // UTF-8 to wide and back, each in a shared buffer the next call overwrites.
  const wchar_t* (*toWide)(const char* text) = nullptr;
  const char* (*toUtf8)(const wchar_t* text) = nullptr;
  // A UTF-8 text as a quoted script string.
  std::string (*scriptQuote)(const char* utf8) = nullptr;
  void (*squadRequestDone)() = nullptr;
  // Closes the interface's view of that name, when it is open.
  void (*closeView)(const char* name) = nullptr;
  void (*runScript)(const char* script) = nullptr;
  // The loop control-point messages are posted through; null: none are posted.
  kaui::MessageLoop* (*messageLoop)() = nullptr;
  // The interface's script object "client" (set by GameClient::SetScriptClient).
  void (*scriptEvaluate)(jsClient* client, const char* expression) = nullptr;
  void (*scriptWeaponList)(jsClient* client, const FacilityWeaponList& list) = nullptr;
  void (*scriptMission)(jsClient* client, const int32_t status[4]) = nullptr;
  void (*scriptInstanceResult)(jsClient* client, int result) = nullptr;
  void (*scriptMissionLeader)(jsClient* client, const char* name) = nullptr;

  // The lessons (lua): a waypoint (or, with `report`, a report) added, a tutorial's completion
  // mask from the server, a chat channel tuned.
  void (*tutorialWaypointAdded)(bool report) = nullptr;
  void (*tutorialCompletion)(const char* name, uint32_t maskLow, uint32_t maskHigh) = nullptr;
  void (*tutorialChannelTuned)(int32_t slot, int32_t kind) = nullptr;

  // The air-warning map's message of the chat service (map): packs a request, or unpacks and
  // applies a block; the new bit position or a negative error. Left empty the message is refused.
  int (*airWarningSend)(ACTION_OBJECT* action) = nullptr;
  int (*airWarningReceive)(ACTION_OBJECT* action) = nullptr;

  // The strategic database (trn): an object by key, false when it is unknown; a registered unit's
  // home moved from one object's unit list to the other's (an id of 0 names no object).
  bool (*strategicObject)(const DorvObjectId& key, StrategicObjectInfo* out) = nullptr;
  void (*unitHomeMoved)(uint16_t unit, const DorvObjectId& before, const DorvObjectId& after) = nullptr;

  // The control points' changes (map): each applies the record to the strategic objects and posts
  // what changed as one 'CPup' message to the client's control-point listeners.
  void (*controlPointsUpdated)(GameClient& client, const CPUpdateList& list) = nullptr;
  void (*facilitiesUpdated)(GameClient& client, const CPFacilitiesUpdate& update) = nullptr;
  void (*supercellStatus)(GameClient& client, const STRAT_SUPERCELL_PACKET& packet) = nullptr;
  void (*unitRelocated)(GameClient& client, const DorvObjectId& before, const DorvObjectId& after) = nullptr;
  void (*objectEvents)(GameClient& client, const VEHICLE_UPDATE_LIST& list) = nullptr;

  // The loading screen's status line (rn): a text key.
  void (*status)(const char* key) = nullptr;

  // The persona (pers). rankName: null for a rank not known.
  const wchar_t* (*rankName)(int rank, int country, int branch) = nullptr;
  // A report naming a player (by packed name): its label and map icon.
  void (*playerReported)(uint64_t name) = nullptr;
  // The end of each update list's handling.
  void (*updateListDone)() = nullptr;

  // The world (sky, trn, ob): the server's time block arrived; fog set and option are 1-based, 0
  // (or below) when the block names none.
  void (*worldTimeApplied)(int fogSet, int fogOption) = nullptr;
};
// The one table; owners fill their own entries.
GameClientHandlers& gameClientHandlers();

// The interface's texts through the table: UTF-8 to wide and back (each in a shared buffer the next
// call overwrites), a text key's text; L"" or "" while no interface is installed.
const wchar_t* gcToWide(const char* text);
const char* gcToUtf8(const wchar_t* text);
const wchar_t* gcLocalize(const char* key);
