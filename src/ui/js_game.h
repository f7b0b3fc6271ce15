// The game object's services for the interface scripts (preferences, sounds, web addresses,
// content pages, colours) and the settings object, added to the game object at start-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kaui/src/ScriptObject.h"

namespace kaui {
class View;
}
namespace StratDB {
class StratObject;
}

// Adds the service natives and the read-only values (settings, screen size, time, ...) to the
// game object.
void jsGameAddServices(kaui::js::Object* game);

// Registers the interface's own layout elements ("imageuv").
void jsRegisterElements();

// Adds the key-map natives to the game object and registers the layout element "keymap".
void jsGameAddKeymaps(kaui::js::Object* game);

// The clock that the sound debounce reads (milliseconds, wrapping); null restores the system
// clock. Tests step it by hand.
void jsGameSetClock(uint32_t (*clock)());
// What playsound hands the sound layer; null restores the game's interface sounds. Returns the
// slot, or -1.
typedef int (*JsSoundPlayer)(const char* file, bool once, float volume);
void jsGameSetSoundPlayer(JsSoundPlayer player);

// True for an address the game hands to the platform's opener: "http://" or "https://" (any
// case) followed by a host, without spaces, control characters or quotes.
bool jsIsOpenableUrl(const char* address);
// True for a content path that stays inside the data folder: relative, no "..", no drive or
// scheme, no backslash.
bool jsIsDataRelativePath(const std::string& path);

// The settings object (script class "settings").
kaui::js::Object* jsNewSettings();
// The cursor object (script class "cursor"), the game object's "cursor".
kaui::js::Object* jsNewCursor();
// A colour object (script class "color"), white.
kaui::js::Object* jsNewColor(int r, int g, int b);
// Parses "#rrggbb" or "rrggbb"; false unless three hexadecimal components are found.
bool jsParseHexColor(const char* text, int* r, int* g, int* b);

// ---- the interface's element types -------------------------------------------------------------

// Registers "rankicon", "compass", "movie", "mapkeyicon" and "target" and the script classes
// "movie" and "target".
void jsRegisterGameElements();
// Frees the map key's icon sheet (the interface's shutdown).
void jsFreeElementSheets();
// The compass rose's turn in degrees: the camera's heading from its depth axis.
double jsCompassAngle();
// Where the target marker reads the player's vehicle position; false while there is none. The
// default knows no vehicle (range 0).
void jsTargetSetVehicleSource(bool (*source)(double out[3]));
// The whole metres from the player's vehicle to a world position (0 without a vehicle).
unsigned jsTargetRange(const double world[3]);
// Puts every target view's point on the screen through the camera's matrices in place (those of
// the world just drawn): the interface calls it before it draws over the world.
void jsUpdateTargets();
// The text a target view draws beside its point (empty for another view).
std::string jsTargetLabel(kaui::View* view);
// Whether a target view drew its edge arrow at its last draw.
bool jsTargetArrowDrawn(kaui::View* view);
// The corners (left, bottom, right, top, in the view's coordinates) of the label box a target
// view drew at its last draw with its point ahead; false for another view.
bool jsTargetLabelBox(kaui::View* view, float box[4]);
// The icon index of an icon view (-1 for another view).
int jsIconIndex(kaui::View* view);

// ---- play, world and tutorials ------------------------------------------------------------------

// The game object's values read on every access (beside the start-up's own ids).
enum { kGameCps = 101, kGameTime, kGameSpawnableVehicles, kGameTraining };
// Answers the game object's ids above; false for other ids.
bool jsGameGetProperty(int tinyid, kaui::js::jsval* vp);
// Adds spawn, despawn, arena, the tutorial natives, getworldtoscreen, resetcontrollers, the
// calibration natives, enableimapinput, reloadchat and the values above to the game object.
void jsGameAddPlay(kaui::js::Object* game);
// Reads spawn's vehicle-type argument (type index and vehicle class); false for any other value.
// The default reads "vehtype" objects (their type's index and category); null restores it.
typedef bool (*JsVehtypeReader)(kaui::js::jsval v, int* typeIndex, int* vehicleClass);
void jsGameSetVehtypeReader(JsVehtypeReader reader);
// Appends a "vehtype" object for every vehicle type of the database in database order, leaving
// out the hidden ones unless the data comes from loose files.
void jsGameFillSpawnable(kaui::js::Array* list);
// The vehicle database as the key maps see it (installed as their vehicle-type source by
// jsGameAddPlay): every type in database order with its class name in lower case.
struct Qx3InputVehicleType;
std::vector<Qx3InputVehicleType> jsGameKeymapVehicleTypes();
// The spawn building linked to a strategic object for a vehicle class: a building of the spawn
// type whose name starts with "gv" (class 4), "in" (2) or "sv" (5), any for class 1; null when
// none.
const StratDB::StratObject* jsFindSpawnObject(const StratDB::StratObject* object, int vehicleClass);
// Projects a world position (world origin taken off x and y) with the current camera into
// window x, y and depth, the world matrix identity meanwhile.
void jsWorldToScreen(const double world[3], double out[3]);
