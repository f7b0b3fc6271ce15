// The game's side of the input mapping: the table of bindable control functions and the names
// of every input control (the vocabulary of key maps), the key-map store of every category and
// vehicle type, the composition of the engine's slots for the player's vehicle, calibration files,
// presets, and the developer keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imap/src/imap.h"

// ---- function table ---------------------------------------------------------------------------

enum {
    QX3_FUNC_CATEGORY_GENERAL = 0,
    QX3_FUNC_CATEGORY_VIEW = 1,
    QX3_FUNC_CATEGORY_AIR = 2,
    QX3_FUNC_CATEGORY_TANK = 3,
    QX3_FUNC_CATEGORY_TRUCK = 4,
    QX3_FUNC_CATEGORY_ATGUN = 5,
    QX3_FUNC_CATEGORY_PERSON = 6,
    QX3_FUNC_CATEGORY_SEA = 7,
    QX3_FUNC_NUM_CATEGORIES = 8,
};

// The control-function codes of the table.
enum : int32_t {
    IMAP_TMP_EXIT_VEHICLE = 772,
    IMAP_MOM_SHOW_GUI_CURSOR = 513,
    IMAP_MOM_SHOW_IN_GAME_MAP = 768,
    IMAP_MOM_TOGGLE_HUD = 770,
    IMAP_MOM_RESET_HUD = 771,
    IMAP_MOM_TOGGLE_CHATHEIGHT = 776,
    IMAP_MOM_UI_MAP_ZOOMIN = 516,
    IMAP_MOM_UI_MAP_ZOOMOUT = 517,
    IMAP_CYCLE_ICON_MODE = 775,
    IMAP_SHOW_STATS = 774,
    IMAP_SHOW_INFO = 773,
    IMAP_MOM_TAKE_SCREEN_SHOT = 769,
    IMAP_CENTER_AXIS = 3093,
    IMAP_CONTINUE_TUTORIAL = 518,
    IMAP_MOM_EXTERNAL_LOCKED = 259,
    IMAP_MOM_TOGGLE_INTERNAL_EXTERNAL_VIEWS = 256,
    IMAP_MOM_EXTERNAL_RUBBERBAND = 260,
    IMAP_MOM_EXTERNAL_FIXED = 261,
    IMAP_MOM_SET_FIXED_CAMERA = 268,
    IMAP_HOLD_SLEWVIEWLEFT = 262,
    IMAP_HOLD_SLEWVIEWRIGHT = 263,
    IMAP_HOLD_SLEWVIEWUP = 264,
    IMAP_HOLD_SLEWVIEWDOWN = 265,
    IMAP_TMP_CHANGE_FOV = 269,
    IMAP_TMP_CHANGE_FOV_UP = 270,
    IMAP_TMP_CHANGE_FOV_DOWN = 271,
    IMAP_HOLD_ZOOMIN = 272,
    IMAP_HOLD_ZOOMOUT = 273,
    IMAP_HOLD_FP_FORWARD = 2052,
    IMAP_HOLD_FP_BACKWARD = 2053,
    IMAP_HOLD_FP_STRAFE_LEFT = 2055,
    IMAP_HOLD_FP_STRAFE_RIGHT = 2054,
    IMAP_HOLD_FP_LEAN_LEFT = 2067,
    IMAP_HOLD_FP_LEAN_RIGHT = 2068,
    IMAP_HOLD_FP_CROUCH = 2050,
    IMAP_HOLD_FP_PRONE = 2051,
    IMAP_HOLD_FP_SPRINT = 2048,
    IMAP_HOLD_FP_AUTORUN = 2049,
    IMAP_HOLD_FP_WALK = 2066,
    IMAP_MOM_FP_RIDE_UNRIDE_VEHICLE = 2060,
    IMAP_ASX_FP_TORSO_VERTICAL_AXIS = 2816,
    IMAP_ASX_FP_TORSO_HORIZONTAL_AXIS = 2817,
    IMAP_HOLD_FP_LOOK_LEFT = 2058,
    IMAP_HOLD_FP_LOOK_RIGHT = 2059,
    IMAP_TOGGLE_MOUSE_LOOK = 1819,
    IMAP_MOUSE_LOOK_X = 1820,
    IMAP_MOUSE_LOOK_Y = 1821,
    IMAP_MOUSE_LOOK_Z = 1822,
    IMAP_LOOK_FORWARD = 1792,
    IMAP_LOOK_LEFT = 1799,
    IMAP_LOOK_RIGHT = 1798,
    IMAP_LOOK_FORWARD_RIGHT = 1796,
    IMAP_LOOK_FORWARD_LEFT = 1797,
    IMAP_LOOK_BACK_RIGHT = 1800,
    IMAP_LOOK_BACK_LEFT = 1801,
    IMAP_LOOK_UP = 1794,
    IMAP_LOOK_DOWN = 1795,
    IMAP_LOOK_BACK = 1793,
    IMAP_LOOK_FORWARD_UP = 1802,
    IMAP_LOOK_FORWARD_RIGHT_UP = 1803,
    IMAP_LOOK_FORWARD_LEFT_UP = 1804,
    IMAP_LOOK_RIGHT_UP = 1805,
    IMAP_LOOK_LEFT_UP = 1806,
    IMAP_LOOK_BACK_RIGHT_UP = 1807,
    IMAP_LOOK_BACK_LEFT_UP = 1808,
    IMAP_LOOK_FORWARD_RIGHT_DOWN = 1810,
    IMAP_LOOK_FORWARD_LEFT_DOWN = 1811,
    IMAP_LOOK_RIGHT_DOWN = 1812,
    IMAP_LOOK_LEFT_DOWN = 1813,
    IMAP_LOOK_BACK_RIGHT_DOWN = 1814,
    IMAP_LOOK_BACK_LEFT_DOWN = 1815,
    IMAP_HOLD_FP_FIRE = 2064,
    IMAP_HOLD_FP_GUNSIGHT = 2063,
    IMAP_HOLD_FP_NEXT_WEAPON = 2069,
    IMAP_HOLD_FP_PREV_WEAPON = 2070,
    IMAP_HOLD_FP_WEAPON_1 = 2304,
    IMAP_HOLD_FP_WEAPON_2 = 2305,
    IMAP_HOLD_FP_WEAPON_3 = 2306,
    IMAP_HOLD_FP_WEAPON_4 = 2307,
    IMAP_HOLD_FP_WEAPON_5 = 2308,
    IMAP_HOLD_FP_WEAPON_6 = 2309,
    IMAP_HOLD_FP_WEAPON_7 = 2310,
    IMAP_HOLD_FP_WEAPON_8 = 2311,
    IMAP_HOLD_FP_WEAPON_9 = 2312,
    IMAP_HOLD_FP_WEAPON_10 = 2313,
    IMAP_HOLD_FP_RELOAD = 2061,
    IMAP_HOLD_FP_DEPLOY = 2062,
    IMAP_HOLD_FP_RELAXED = 2065,
    IMAP_ASX_PITCH = 3073,
    IMAP_ASX_ROLL = 3072,
    IMAP_ASX_YAW = 3074,
    IMAP_ASX_THROTTLE = 3075,
    IMAP_ASX_FLAPCONTROL = 3080,
    IMAP_ASX_ELEV_TRIM = 3087,
    IMAP_ASX_AILERON_TRIM = 3088,
    IMAP_ASX_RUDDER_TRIM = 3089,
    IMAP_MOM_ADJUST_PROP_UP = 3853,
    IMAP_MOM_ADJUST_PROP_DOWN = 3854,
    IMAP_MOM_TOGGLEWEP = 18,
    IMAP_MOM_TOGGLE_TAILLOCK = 11,
    IMAP_ASX_STEERING = 3084,
    IMAP_ASX_ATGUN_MOVEMENT_LEFTRIGHT = 3090,
    IMAP_ASX_ATGUN_MOVEMENT_FORWARDBACKWARDS = 3091,
    IMAP_ASX_GAS = 3076,
    IMAP_ASX_LEFTTRACKCLUTCH = 3078,
    IMAP_ASX_RIGHTTRACKCLUTCH = 3079,
    IMAP_ASX_LEFTBRAKE = 3081,
    IMAP_ASX_RIGHTBRAKE = 3082,
    IMAP_ASX_CENTERBRAKE = 3083,
    IMAP_MOM_SHIFTUP = 15,
    IMAP_MOM_SHIFTDOWN = 16,
    IMAP_MOM_REVERSE = 17,
    IMAP_MOM_STARTER_ON = 9,
    IMAP_MOM_POSITION_1 = 1536,
    IMAP_MOM_POSITION_2 = 1537,
    IMAP_MOM_POSITION_3 = 1538,
    IMAP_MOM_POSITION_4 = 1539,
    IMAP_MOM_POSITION_5 = 1540,
    IMAP_MOM_POSITION_6 = 1541,
    IMAP_MOM_POSITION_7 = 1542,
    IMAP_MOM_POSITION_8 = 1543,
    IMAP_MOM_POSITION_9 = 1544,
    IMAP_MOM_POSITION_10 = 1545,
    IMAP_MOM_TOGGLE_DEPLOYWEAPON = 13,
    IMAP_MOM_TOGGLE_BOMBBAYDOOR = 12,
    IMAP_ASX_TURRET_TRAVERSE = 3085,
    IMAP_ASX_TURRET_ELEVATE = 3086,
    IMAP_ASX_TURRET_TRAVERSE_SECONDARY = 3855,
    IMAP_ASX_TURRET_ELEVATE_SECONDARY = 3856,
    IMAP_HOLD_MAINTRIGGER = 1028,
    IMAP_HOLD_SECONDTRIGGER = 1029,
    IMAP_TMP_CYCLE_AMMO = 1026,
    IMAP_TMP_GUNSIGHT_VIEW = 1025,
    IMAP_JETTISON_ORDNANCE = 1030,
    IMAP_TMP_INSTRUMENT_VIEW = 1024,
    IMAP_MOM_CANOPYCONTROL = 7,
    IMAP_MOM_HATCHCONTROL = 6,
    IMAP_MOM_TOGGLE_TOWBAR = 14,
    IMAP_RIDE_TRANSPORT = 21,
    IMAP_MOM_GEARHANDLE = 1,
    IMAP_AUTOPILOT = 22,
    IMAP_MOM_STUKASIREN = 3584,
    IMAP_MOM_DEPLOYDIVEBRAKES = 8,
    IMAP_HOLD_BOMBSIGHT_SPEED_DEC = 1282,
    IMAP_HOLD_BOMBSIGHT_SPEED_INC = 1283,
    IMAP_HOLD_BOMBSIGHT_ALT_DEC = 1284,
    IMAP_HOLD_BOMBSIGHT_ALT_INC = 1285,
    IMAP_MOBILE_SPAWN = 23,
    IMAP_ASX_WINCH = 3092,
    IMAP_HOLD_GUNSIGHT_RANGE_DEC = 1280,
    IMAP_HOLD_GUNSIGHT_RANGE_INC = 1281,
    IMAP_TMP_RANGEFIND = 1027,
    IMAP_TARGET_SPEED_INC = 1286,
    IMAP_TARGET_SPEED_DEC = 1287,
    IMAP_TARGET_ANGLE_OFF_INC = 1288,
    IMAP_TARGET_ANGLE_OFF_DEC = 1289,
    IMAP_TARGET_MARK_BEARING = 1290,
    IMAP_TARGET_CALC_SOLUTION = 1291,
    IMAP_TORPEDO_DEPTH_INCREASE = 19,
    IMAP_TORPEDO_DEPTH_DECREASE = 20,
    IMAP_HOLD_FP_CE_DOUBLE = 2314,
    IMAP_HOLD_FP_CE_GETDOWN = 2315,
    IMAP_HOLD_FP_CE_HALT = 2316,
    IMAP_HOLD_FP_CE_MOVEOUT = 2317,
    IMAP_HOLD_FP_CE_AMMO = 2318,
    IMAP_HOLD_FP_CE_JUMP = 2319,
};

// One row of the function table.
struct QX3_FUNCTION_INFO {
    int32_t code;
    const char* scriptName;
    int32_t nameId;      // the display name is "loc.function.<id>"; -1 for none
    int32_t analogue;    // 1 for functions driven by values
    int32_t categories;  // bit n: category n
    int32_t kind;        // bit 0 centred axis, 1 one-sided, 2 relative; bits 3-7 for the editor
    int32_t headerId;    // "loc.function.<id>" heads the function's section
};

// The rows in table order (166), and the row of a code or null.
int qx3FunctionCount();
const QX3_FUNCTION_INFO* qx3FunctionRow(int index);
const QX3_FUNCTION_INFO* qx3FunctionFind(uint32_t code);

// Code of the n-th function (table order) of a category; 0 past the end.
int32_t qx3FunctionByCategory(int category, int n);
// Registers every row with the engine (code and analogue flag).
void qx3RegisterFunctions();
// The script name; "" for a code not in the table.
const char* qx3FunctionControlName(uint32_t code);
// The code of an exact script name; 0 when absent.
int32_t qx3FunctionByName(const char* scriptName);
// The display name in the current language (static 128-byte buffer; "" when absent).
const char* qx3GetFuncName(uint32_t code);
int32_t qx3FunctionNameId(uint32_t code);
int32_t qx3FunctionAnalogue(uint32_t code);
int32_t qx3FunctionKind(uint32_t code);
// The kind the engine sees: 3 relative, 2 one-sided, 1 centred, 0 button.
int qx3FunctionEngineKind(uint32_t code);
// The category under which the function is shown for a vehicle class (0 any, 2 person, 3 air,
// 4 ground, 5 sea); 255 when none.
int qx3FunctionCategory(uint32_t code, int vehicleClass);
// The English header text of the function's section (static 64-byte buffer).
const char* qx3funcHeader(uint32_t code);

// ---- control names ------------------------------------------------------------------------------

constexpr uint32_t IAC_ESCAPE = 1, IAC_F1 = 2, IAC_F6 = 7, IAC_ENTER = 71, IAC_US_MAX_KEYS = 106;
constexpr uint32_t IAC_MOUSEX = 0x80000000u, IAC_MOUSEY = 0x80000001u, IAC_MOUSEZ = 0x80000002u;
constexpr uint32_t IAC_MOUSEBUTTON1 = 0x70000000u, IAC_MOUSE_WHEEL_UP = 0x70001000u,
                   IAC_MOUSE_WHEEL_DOWN = 0x70001001u;
constexpr uint32_t IAC_JOYSTICK_BUTTON_BASE = 0x71000000u, IAC_JOYSTICK_AXIS_BASE = 0x81000000u,
                   IAC_JOYSTICK_POV_BASE = 0x60000000u, IAC_TRACKIR_BASE = 0x89000000u;

// The information the engine keeps per control.
imapControlInfo qx3ControlInfo(uint32_t code);
// The short name used in control-set files ("" when the code has none).
std::string qx3ControlShortName(uint32_t code);
// The code of a short name for a device kind (1 keyboard, 2 mouse, 3 joystick), joystick number
// and analogue flag; names compare ignoring case and white space; 0 when not found.
uint32_t qx3ControlByShortName(const char* name, int deviceKind, int deviceIndex, int analogue);
// The display name of any control in the current language.
std::string qx3ControlDisplayName(uint32_t code);
// Parses a long control name ("mousebutton3", "joystick2pov3sw", a key's English name); 0 when
// nothing matches.
uint32_t qx3ParseLongControlName(const char* name);

// The engine's name callbacks.
int qx3KeyCallback(int direction, const char* language, const char* keyboard, uint32_t* code, char* name,
                   int capacity, imapControlInfo* info);
int qx3FunctionCallback(int direction, const char* language, uint32_t* code, char* name, int capacity,
                        imapFunctionInfo* info);

// Where localised texts come from: the English table and the current language's, each returning
// UTF-8 text or "?key?" for a missing key. Null returns to the interface's string table.
typedef const char* (*Qx3Localizer)(const char* key);
void qx3InputSetLocalizers(Qx3Localizer english, Qx3Localizer current);

// ---- vehicle types ------------------------------------------------------------------------------

// What the input configuration needs to know of the vehicle database.
struct Qx3InputVehicleType {
    std::string id;         // file base name of the type's key maps
    std::string name;       // display name
    std::string className;  // "tank", "truck", "gun", ...
    int vehicleClass = 0;   // 1 floater, 2 person, 3 air, 4 ground, 5 sea
    int country = 0;
    bool hidden = false;
};
// The vehicle database seen by the key maps: every type in database order. The default source
// reports none; the vehicle database installs its own.
typedef std::vector<Qx3InputVehicleType> (*Qx3VehicleTypeSource)();
void qx3InputSetVehicleTypes(Qx3VehicleTypeSource source);

// ---- input configuration ----------------------------------------------------------------------

// One preset of a category: category index, required device (0 none, 1 joystick, 2 mouse,
// 3 keyboard), label, path inside "cfml".
struct imap_preset {
    int category = 0;
    int required = 0;
    std::string label;
    std::string path;
};

// The category file names "general" ... "sea"; null outside 0..7.
const char* qx3CategoryName(int category);

// Start-up and shutdown of the input mapping.
void qx3InputInit();
void qx3InputShutdown();
// Loads every category's and vehicle type's key maps and the global calibration.
int qx3KeymapInit(int mode);
// Frees them, writing the global calibration file first.
void qx3KeymapKill();
// Fills the engine's slots and calibrations for a vehicle type (index into the type list, or by
// id); -1 when the type does not exist. A negative index loads the keymaps of no vehicle.
int qx3LoadVehicleKeymaps(int vehicleTypeIndex);
int qx3LoadVehicleKeymapsById(const char* id);
// Asks for a vehicle type's key maps to be loaded once the frame's input has been processed: a
// reload from inside a handler would free the calibrations the engine is evaluating. The latest
// request wins.
void qx3QueueVehicleKeymapsReload(int vehicleTypeIndex);
// Runs the queued reload (the frame's input step, after the engine has processed the events);
// true when one ran.
bool qx3RunQueuedKeymapsReload();
// The display name of what drives a function ("" when nothing); static 128-byte buffer.
const char* qx3imapGetFuncKeyname(int category, int vehicleTypeIndex, uint32_t functionCode);

// The store, addressed by category and vehicle position (-1: the category itself).
imapKeymap* qx3KeymapGet(int category, int position, bool defaults);
int qx3KeymapFindBinding(int category, int position, uint32_t functionCode, uint32_t id, int type,
                         imapBinding* out, int* level);
int qx3KeymapSetBinding(int category, int position, uint32_t functionCode, uint32_t id, const imapBinding& b);
int qx3KeymapClearBinding(int category, int position, uint32_t functionCode, uint32_t id, int type);
// One key (or key combination) serves one function: after `functionCode` got the keys of
// `given` in `category` (and the vehicle at `position`, or -1), every other function that the
// same vehicle loads with it (the general and view keys with every category) and that those
// very keys drive loses that binding (cleared in its user keymap). The functions unbound.
std::vector<uint32_t> qx3KeymapUnbindOthers(int category, int position, uint32_t functionCode,
                                            const imapBinding& given);
int qx3KeymapResetBinding(int category, int position, uint32_t functionCode, uint32_t id, int type);
int qx3KeymapRemoveAll(int category, int position);
int qx3KeymapRestore(int category, int position);
int qx3KeymapSave(int category, int position);
int qx3KeymapSaveAll();
int qx3KeymapHasUser(int category, int position);
int qx3KeymapIsDirty(int category, int position);
int qx3KeymapVehicleName(int category, int position, char* buffer, int size);
const std::vector<imap_preset>* qx3KeymapPresets(int category);
bool qx3SetKeymapPreset(int category, int index);
// The selected preset of a category (-1 when it has none).
int qx3KeymapSelectedPreset(int category);
// Reads "cfml/presets.xml" and selects each category's preset.
void qx3LoadPresets();

// ---- calibration files ------------------------------------------------------------------------

struct Qx3AxisCalibration {
    uint32_t code = 0;
    float values[4] = {0.0f, 0.5f, 0.5f, 1.0f};  // dead zone, bend x, bend y, saturation
};
struct Qx3Calibration {
    float mouseX = 1.0f;
    float mouseY = 1.0f;
    std::vector<Qx3AxisCalibration> axes;  // newest first
};
// Reads a calibration file from the preferences folder (missing: sensitivities 1 and no axes).
Qx3Calibration qx3ReadCalibration(const char* name);
// Parses calibration text (what the file holds).
Qx3Calibration qx3ParseCalibration(const std::string& text);
// The text of a calibration as the global file holds it.
std::string qx3FormatCalibration(const Qx3Calibration& calibration);
// Writes it to a file of the preferences folder (replaced whole); false when it cannot.
bool qx3WriteCalibration(const char* name, const Qx3Calibration& calibration);
// Pushes a calibration into the engine (clearing the engine's first).
void qx3PushCalibration(const Qx3Calibration& calibration);
// The global record's accessors (the calibration view and the script object).
float qx3GetMouseSensitivity();
void qx3SetMouseSensitivity(float value);
void qx3GetAxisCalibration(uint32_t code, float values[4]);
void qx3SetAxisCalibration(uint32_t code, const float values[4]);
void qx3ResetCalibration();

// The user folder of key maps and calibrations in the preferences folder ("usercfml" with loose
// data files, else "cfml").
const char* qx3UserFolder();

// Developer keys, once a frame: F9 (menus) screenshot, F11 (offline) the next whole hour, F12
// (offline) clock rate 100 / 1. `keys` is the 128-byte key state by desktop key code.
void qx3DeveloperKeys(const unsigned char* keys, bool inPlay, bool online);
