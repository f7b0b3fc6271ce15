// The game's user interface: start-up services, localisation, chat output, input feed, script
// objects that the client drives, and the preferences file table.
#pragma once

#include <cstdint>
#include <string>

#include "client/clientscript.h"
#include "kaui/src/FileAccess.h"
#include "kaui/src/MessageHandler.h"
#include "kaui/src/ScriptObject.h"

struct INPUT_EVENT;       // one input event {code, value, down} of the input layer
struct CHARACTER_EVENT;   // one typed character {character, game key code, down}
struct INPUT_PLACE;       // where a click of the frame was {x, y, placed}
struct FacilityWeaponList;
namespace kaui {
class View;
class Viewport;
}
namespace Chat {
struct HostMessage;
struct TuneToChannel;
struct UserNLA;
struct GCIMessage;
}

// ---- scripts, fonts, localisation ------------------------------------------------------------

// Evaluates the text with the game object as scope; nothing before the game object exists.
void uiRunScript(const char* text);
// Sets the interface's default font (point size scaled by screen height / 768); true on success.
int uiSetFont(int pointSize, const char* file);
// Reloads the interface string table of the current language.
void uiLoadLocalization(const char* language);
// Localises the dot-command aliases and help texts.
void uiDotCmdLocalize();
// Reloads the bad-word list of the current language.
void uiChatLoadBadWords();
void uiSetTooltipsEnabled(bool on);
void uiSetCursorVisible(int visible);

// The localised text of a key (wide, owned by the table); a missing key gives "?key?" in a
// static buffer and is logged as a fault.
const wchar_t* uiLocalize(const char* key);
// The localised text of a key, or null (and no fault) when the table lacks it: for texts that
// have a fallback of their own.
const wchar_t* uiLocalizeOptional(const char* key);
// The same as UTF-8.
const char* uiLocalizeUtf8(const char* key);
// Conversions into static buffers.
const wchar_t* uiUtf8ToWide(const char* text);
const char* uiWideToUtf8(const wchar_t* text);

// Evaluates "game.ongameevent(%d, %s)" with the formatted arguments (or without them when the
// format is null); returns the code. The format holds the quotes ("'%s'"); every text argument
// is escaped into the literal, so no text can end it.
int uiGameEvent(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same with arguments that are script code already (the scripting layer's own), taken as
// they are (99 characters at most); null for none.
int uiGameEventScript(int code, const char* arguments);
// The in-world popup's event: with its text as one quoted argument (escaped), or without (null).
void uiPopupEvent(int code, const char* text);

// ---- input ------------------------------------------------------------------------------------

// Input set-up of the interface (input mapping, callbacks, debug keys); 0.
int uiInputInit();
// Per-frame debug-key handling.
void uiDebugKeys();
// Global time at which the chat last reported the player away; 0 when not away.
int32_t uiGetAfkTime();
// The away-message-sent switch.
void uiSetAfkSent(bool sent);
bool uiGetAfkSent();
// Hands the frame's input events, typed characters and the places of its clicks (one for each
// event; null: every click at the pointer's place as the frame reads it) to the interface.
void uiHandleInput(const INPUT_EVENT* events, int count, const CHARACTER_EVENT* characters,
                   int characterCount, const INPUT_PLACE* places = nullptr);
// True when a view has keyboard focus.
bool uiHasKeyFocus();
// True while the interface takes the mouse.
bool uiOwnsMouse();
// Shows the cursor as the screen now needs it: in play exactly while a visible modal view (other
// than the one named, when a name is given) is up; out of play always.
void uiUpdateCursor(const char* skipView);
// Reloads the input presets (picked by the keyboard, joystick and other-controller queries).
void uiInputPresetsReset();

// ---- frame --------------------------------------------------------------------------------------

// Per-frame interface tick (tutorial and map-layer updates, queued messages, periodicals).
void uiPulse();
// Draws the whole interface.
void uiDraw();
// A pass over the interface that draws nothing and sums up what uiDraw would draw now: equal
// fingerprints mean an equal picture. False when a view on screen draws what no fingerprint
// follows (the map, the compass): its picture counts as changed.
bool uiDrawFingerprint(uint64_t* fingerprint);
// Every few frames checks the interface's pending textures.
void uiPollTextures();
// The root view, or null before the interface starts.
kaui::Viewport* uiGetViewport();
// The interface's message loop, or null before the interface starts.
kaui::MessageLoop* uiGetMessageLoop();
// Texture handle of an interface image path (cached by path); -1 when no file loads.
int uiGetTexture(const char* path);

// File table over the preferences folder: open and create through fileOpenPrefs and
// fileCreatePrefs, with fileRead, fileWrite, fileClose and relative fileSeek.
extern const kaui::FileOps uiPrefsFileOps;

// ---- chat output ----------------------------------------------------------------------------

// Adds a plain chat line from a UTF-8 printf format; -1 when there is no chat list.
int uiChatPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Starts a private message to a player: when the chat input exists it is activated and holds
// ".m <name> ", ready for the text.
void uiChatStartPrivateMessage(const wchar_t* name);
// Adds a plain chat line from a wide format; -1 while the chat list view does not exist, else 1.
int uiChatPrintWide(const wchar_t* format, ...);
// The same in a colour.
int uiChatPrintColored(int colour, const wchar_t* format, ...);
// Prints the localised line of a key with up to six wide texts for {1}..{6}.
int uiChatPrintLocArgs(int icon1, int icon2, int colour, const char* key,
                       const wchar_t* a1 = nullptr, const wchar_t* a2 = nullptr,
                       const wchar_t* a3 = nullptr, const wchar_t* a4 = nullptr,
                       const wchar_t* a5 = nullptr, const wchar_t* a6 = nullptr);
// Prints the localised game message of a table and number with two texts as {1} and {2}.
void uiChatShowGameMessage(int table, int kind, int number, const wchar_t* text1,
                           const wchar_t* text2);
// The chat host's messages.
void uiChatReceiveMessage(const Chat::HostMessage& message);
void uiChatStratNews(const Chat::GCIMessage& message, bool quiet);

// ---- start-up and services -------------------------------------------------------------------

// Brings the interface up (string tables, file table, viewport, font, hooks, script engine, game
// object); 0. Run once by the renderer's start-up before the network.
int uiInit();
// The display's drawing surface changed size: the root view and the layouts' display size follow.
void uiSetScreenSize(int width, int height);
// Loads the interface atlases and runs "ui/game.js"; 0.
int uiLoadGameScript();
// Frees what the interface loaded for its own drawing; 0.
int uiShutdown();
// The game script object (global scope of every interface script), or null before uiInit.
kaui::js::Object* uiGetGameObject();
// Evaluates the text with the view's element script object as scope (nothing without one).
void uiRunViewScript(kaui::View* view, const char* text);
// Reports the player's context target to the scripts (event 2); see the interface's notes.
int uiSetContextTarget(const char* name, bool active);
void uiCollectGarbage();
// Appends formatted text to the console display; 0.
int uiConsoleprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Builds "<name>.uixml" (from "ui/xml/"); with add it joins the viewport and gets its element
// objects, with show it is shown. Null when the layout does not load.
kaui::View* uiLoadScreen(const char* name, bool add, bool show);
// The view of that id anywhere under the viewport, or null.
kaui::View* uiFindView(const char* id);
// Closes the view of that id when it is open.
void uiCloseView(const char* id);
// True when some view under the viewport has keyboard focus.
bool uiHasFocus();
// The away mark (frame-clock milliseconds, 0 = not away) and whether the client sent it itself.
void uiSetAfkTime(int32_t time);
bool uiIsAfkByClient();
void uiSetAfkByClient(bool byClient);

// ---- localisation, files, textures ----------------------------------------------------------

// The English text of a "loc.function." or "loc.iac." key, else "?key?" (static buffer).
const char* uiLocalizeEnglish(const char* key);
// True when the key is in the interface string table.
bool uiHasLocString(const char* key);
const wchar_t* uiTextToWide(const char* text);
// The data path of an interface file name ("loc://" names, ".uixml" and ".ttf" folders).
std::string uiResolvePath(const char* name);
// Releases the cached texture of a path (one reference) and forgets it.
void uiReleaseTexture(const char* path);
// File table over the data folder (interface names resolved, ".dtd" names assembled per
// language in the preferences folder).
extern const kaui::FileOps uiDataFileOps;

// ---- frame and screens ------------------------------------------------------------------------

// Passes the frame's mouse and key events to the viewport; true when the interface took any.
// `places` as for uiHandleInput.
bool uiFeedInput(const INPUT_EVENT* events, int count, const CHARACTER_EVENT* characters,
                 int characterCount, const INPUT_PLACE* places = nullptr);
// Per-frame step after drawing: dismisses the spawn screen one call after it appeared.
void uiUpdate();
// The vehicle manager's screen changes: the spawn screen while the world loads, the despawn
// screen after leaving it.
void uiShowSpawnScreen();
void uiShowDespawnScreen();
// Whether the exit-vehicle dialog is open (1); opening it drops the held key's cursor first.
int uiExitDialogOpen();
void uiOpenExitDialog();
// The player leaves the game: the in-game map closes and the player icons' states are cleared.
void uiLeaveGame();
// Sets the despawn screen's name and argument (negative arguments become 0).
void uiSetDespawnUI(const char* name, int argument);
// The spawn point of the game object's spawn at a strategic object for a vehicle class: its linked
// spawn building for the class, or a town's facility's one, else the first building of theirs
// whose model is one of the terrain's spawn buildings; null when none.
namespace StratDB {
class StratObject;
}
const StratDB::StratObject* uiFindSpawnPoint(const StratDB::StratObject* object, int vehicleClass);
// The handler of the function that frees the mouse while held: a non-zero value shows a hidden
// cursor, 0 hides it again when it was shown this way; 0.
int uiTemporaryCursor(int value, int functionCode, void* info);

// ---- the script object "client" --------------------------------------------------------------

namespace qx3 {
class Client;
}
class jsClient : public kaui::js::Object, public ClientScript {
public:
  // The client object over a game client (not owned); its child objects are built on reads.
  explicit jsClient(qx3::Client* client);
  ~jsClient() override;
  bool GetProperty(int tinyid, kaui::js::jsval* vp) override;
  bool SetProperty(int tinyid, kaui::js::jsval* vp) override;
  qx3::Client* GetClient() const { return client_; }
  // What the object holds between reads (arrays, current mission, persona, ...).
  struct Held;
  Held& held() { return *held_; }
  // What the game client tells it (client/GameClient.h).
  void RunHook(const char* expression) override { Evaluate(expression); }
  void SetWeaponList(const FacilityWeaponList& list) override;
  void UpdateCurrentMission(const int32_t status[4]) override;
  void SetInstanceResult(int code) override;
  void SetCurrentMissionLeader(const char* orders) override;

private:
  qx3::Client* client_ = nullptr;
  Held* held_ = nullptr;
};

// Installs the simulation's screens service (veh/screensservice.h): what the vehicles, the soldier
// and the effects show and bind through the interface (at start-up).
void uiInstallScreensService();

// The "capture" layout, shown during a capture, whose element script draws the progress: opened
// (or the open one), its script run, closed. A handle no longer the open layout is never followed.
void* uiCaptureViewOpen();
bool uiCaptureViewRun(void* view, const char* script);
void uiCaptureViewClose(void* view);

// Fills the interface's part of the game's network handlers (client/nethandlers.h); part of the
// start-up.
void uiRegisterClientHandlers();
