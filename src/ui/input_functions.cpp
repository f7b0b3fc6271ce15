// The vocabulary of the input mapping: the table of bindable control functions with their
// categories, and the names of every input control (keyboard keys, mouse, joysticks, head
// tracker) in the files, on screen and in long form.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/core/loc.h"
#include "ui/input.h"
#include "ui/ui.h"

namespace {

// Each row gives, in order, the function's code, script name, name text number (-1 for none),
// analogue flag, category mask, kind bits and header text number. The category mask has one bit
// per category, so the steering row's 152 is 128 + 16 + 8 and puts it in categories 7, 4 and 3.
// Row order matters: the searches return the first match, and qx3FunctionByCategory numbers its
// results by position. Script names must stay lower case without spaces, because folded input is
// compared with them directly.
const QX3_FUNCTION_INFO kFunctionTable[] = {
    {IMAP_TMP_EXIT_VEHICLE, "exitvehicle", 239, 0, 1, 0, 2008},
    {IMAP_MOM_SHOW_GUI_CURSOR, "guicursor", 201, 0, 1, 0, 2008},
    {IMAP_MOM_SHOW_IN_GAME_MAP, "showingamemap", 731, 0, 1, 0, 2008},
    {IMAP_MOM_TOGGLE_HUD, "changehudmode", 708, 0, 1, 0, 2008},
    {IMAP_MOM_RESET_HUD, "resethud", 710, 0, 1, 0, 2008},
    {IMAP_MOM_TOGGLE_CHATHEIGHT, "changechatheight", 709, 0, 1, 0, 2008},
    {IMAP_MOM_UI_MAP_ZOOMIN, "mapin", 732, 0, 1, 0, 2008},
    {IMAP_MOM_UI_MAP_ZOOMOUT, "mapout", 733, 0, 1, 0, 2008},
    {IMAP_CYCLE_ICON_MODE, "cycleiconmode", 8, 0, 1, 0, 2008},
    {IMAP_SHOW_STATS, "showstats", 6, 0, 1, 0, 2008},
    {IMAP_SHOW_INFO, "showinfo", 5, 0, 1, 0, 2008},
    {IMAP_MOM_TAKE_SCREEN_SHOT, "screenshot", 704, 0, 1, 0, 2008},
    {IMAP_CENTER_AXIS, "centeraxis", 4, 0, 1, 0, 2008},
    {IMAP_CONTINUE_TUTORIAL, "continuetutorial", 9, 0, 1, 0, 2008},
    {IMAP_MOM_EXTERNAL_LOCKED, "externallocked", 196, 0, 1, 0, 2009},
    {IMAP_MOM_TOGGLE_INTERNAL_EXTERNAL_VIEWS, "toggleinternalexternalviews", 183, 0, 1, 0, 2009},
    {IMAP_MOM_EXTERNAL_RUBBERBAND, "externalrubberband", 197, 0, 1, 0, 2009},
    {IMAP_MOM_EXTERNAL_FIXED, "externalfixed", 198, 0, 1, 0, 2009},
    {IMAP_MOM_SET_FIXED_CAMERA, "setfixedcamera", 199, 0, 1, 0, 2009},
    {IMAP_HOLD_SLEWVIEWLEFT, "slewviewleft", 243, 0, 1, 0, 2009},
    {IMAP_HOLD_SLEWVIEWRIGHT, "slewviewright", 244, 0, 1, 0, 2009},
    {IMAP_HOLD_SLEWVIEWUP, "slewviewup", 245, 0, 1, 0, 2009},
    {IMAP_HOLD_SLEWVIEWDOWN, "slewviewdown", 246, 0, 1, 0, 2009},
    {IMAP_TMP_CHANGE_FOV, "changefov", 236, 0, 1, 0, 2009},
    {IMAP_TMP_CHANGE_FOV_UP, "changefovup", -1, 0, 0, 0, 2009},
    {IMAP_TMP_CHANGE_FOV_DOWN, "changefovdown", -1, 0, 0, 0, 2009},
    {IMAP_HOLD_ZOOMIN, "zoomin", 316, 0, 1, 0, 2009},
    {IMAP_HOLD_ZOOMOUT, "zoomout", 317, 0, 1, 0, 2009},
    {IMAP_HOLD_FP_FORWARD, "fpforward", 261, 0, 64, 0, 2000},
    {IMAP_HOLD_FP_BACKWARD, "fpbackward", 262, 0, 64, 0, 2000},
    {IMAP_HOLD_FP_STRAFE_LEFT, "fpstrafeleft", 270, 0, 64, 0, 2000},
    {IMAP_HOLD_FP_STRAFE_RIGHT, "fpstraferight", 269, 0, 64, 0, 2000},
    {IMAP_HOLD_FP_LEAN_LEFT, "fpleanleft", 301, 0, 64, 0, 2000},
    {IMAP_HOLD_FP_LEAN_RIGHT, "fpleanright", 300, 0, 64, 0, 2000},
    {IMAP_HOLD_FP_CROUCH, "fpcrouch", 263, 0, 64, 0, 2000},
    {IMAP_HOLD_FP_PRONE, "fpprone", 259, 0, 64, 0, 2000},
    {IMAP_HOLD_FP_SPRINT, "fpfast", 264, 0, 64, 0, 2000},
    {IMAP_HOLD_FP_AUTORUN, "fpautorun", 265, 0, 64, 0, 2000},
    {IMAP_HOLD_FP_WALK, "fpwalk", 267, 0, 64, 0, 2000},
    {IMAP_MOM_FP_RIDE_UNRIDE_VEHICLE, "fprideunridevehicle", 287, 0, 64, 0, 2000},
    {IMAP_ASX_FP_TORSO_VERTICAL_AXIS, "fptorsoverticalaxis", 314, 1, 64, 4, 2000},
    {IMAP_ASX_FP_TORSO_HORIZONTAL_AXIS, "fptorsohorizontalaxis", 315, 1, 64, 4, 2000},
    {IMAP_HOLD_FP_LOOK_LEFT, "fplookleft", 274, 0, 64, 0, 2001},
    {IMAP_HOLD_FP_LOOK_RIGHT, "fplookright", 275, 0, 64, 0, 2001},
    {IMAP_TOGGLE_MOUSE_LOOK, "togglemouselook", 917, 0, 66, 0, 2001},
    {IMAP_MOUSE_LOOK_X, "mouselookx", 918, 1, 66, 4, 2001},
    {IMAP_MOUSE_LOOK_Y, "mouselooky", 919, 1, 66, 4, 2001},
    {IMAP_MOUSE_LOOK_Z, "mouselookz", 920, 1, 66, 4, 2001},
    {IMAP_LOOK_FORWARD, "lookviewone", 204, 0, 2, 0, 2001},
    {IMAP_LOOK_LEFT, "lookvieweight", 211, 0, 2, 0, 2001},
    {IMAP_LOOK_RIGHT, "lookviewseven", 210, 0, 2, 0, 2001},
    {IMAP_LOOK_FORWARD_RIGHT, "lookviewfive", 208, 0, 2, 0, 2001},
    {IMAP_LOOK_FORWARD_LEFT, "lookviewsix", 209, 0, 2, 0, 2001},
    {IMAP_LOOK_BACK_RIGHT, "lookviewnine", 212, 0, 2, 0, 2001},
    {IMAP_LOOK_BACK_LEFT, "lookviewten", 213, 0, 2, 0, 2001},
    {IMAP_LOOK_UP, "lookviewthree", 206, 0, 2, 0, 2001},
    {IMAP_LOOK_DOWN, "lookviewfour", 207, 0, 2, 0, 2001},
    {IMAP_LOOK_BACK, "lookviewtwo", 845, 0, 2, 0, 2001},
    {IMAP_LOOK_FORWARD_UP, "lookvieweleven", 214, 0, 2, 0, 2001},
    {IMAP_LOOK_FORWARD_RIGHT_UP, "lookviewtwelve", 215, 0, 2, 0, 2001},
    {IMAP_LOOK_FORWARD_LEFT_UP, "lookviewthirteen", 216, 0, 2, 0, 2001},
    {IMAP_LOOK_RIGHT_UP, "lookviewfourteen", 217, 0, 2, 0, 2001},
    {IMAP_LOOK_LEFT_UP, "lookviewfifteen", 218, 0, 2, 0, 2001},
    {IMAP_LOOK_BACK_RIGHT_UP, "lookviewsixteen", 219, 0, 2, 0, 2001},
    {IMAP_LOOK_BACK_LEFT_UP, "lookviewseventeen", 220, 0, 2, 0, 2001},
    {IMAP_LOOK_FORWARD_RIGHT_DOWN, "lookviewnineteen", 222, 0, 2, 0, 2001},
    {IMAP_LOOK_FORWARD_LEFT_DOWN, "lookviewtwenty", 223, 0, 2, 0, 2001},
    {IMAP_LOOK_RIGHT_DOWN, "lookviewtwentyone", 224, 0, 2, 0, 2001},
    {IMAP_LOOK_LEFT_DOWN, "lookviewtwentytwo", 225, 0, 2, 0, 2001},
    {IMAP_LOOK_BACK_RIGHT_DOWN, "lookviewtwentythree", 226, 0, 2, 0, 2001},
    {IMAP_LOOK_BACK_LEFT_DOWN, "lookviewtwentyfour", 227, 0, 2, 0, 2001},
    {IMAP_HOLD_FP_FIRE, "fpfire", 288, 0, 64, 0, 2003},
    {IMAP_HOLD_FP_GUNSIGHT, "fpgunsight", 276, 0, 64, 0, 2003},
    {IMAP_HOLD_FP_NEXT_WEAPON, "fpnextweapon", 1100, 0, 64, 0, 2003},
    {IMAP_HOLD_FP_PREV_WEAPON, "fpprevweapon", 1101, 0, 64, 0, 2003},
    {IMAP_HOLD_FP_WEAPON_1, "fpweapon0", 277, 0, 64, 0, 2003},
    {IMAP_HOLD_FP_WEAPON_2, "fpweapon1", 278, 0, 64, 0, 2003},
    {IMAP_HOLD_FP_WEAPON_3, "fpweapon2", 279, 0, 64, 0, 2003},
    {IMAP_HOLD_FP_WEAPON_4, "fpweapon3", 280, 0, 64, 0, 2003},
    {IMAP_HOLD_FP_WEAPON_5, "fpweapon4", 281, 0, 64, 0, 2003},
    {IMAP_HOLD_FP_WEAPON_6, "fpweapon5", 282, 0, 64, 0, 2003},
    {IMAP_HOLD_FP_WEAPON_7, "fpweapon6", 283, 0, 64, 0, 2003},
    {IMAP_HOLD_FP_WEAPON_8, "fpweapon7", 284, 0, 64, 0, 2003},
    {IMAP_HOLD_FP_WEAPON_9, "fpweapon8", 285, 0, 64, 0, 2003},
    {IMAP_HOLD_FP_WEAPON_10, "fpweapon9", 286, 0, 64, 0, 2003},
    {IMAP_HOLD_FP_RELOAD, "fpreload", 273, 0, 64, 0, 2003},
    {IMAP_HOLD_FP_DEPLOY, "fpdeploy", 260, 0, 64, 0, 2003},
    {IMAP_HOLD_FP_RELAXED, "fprelaxed", 266, 0, 64, 0, 2003},
    {IMAP_ASX_PITCH, "elevator", 290, 1, 4, 1, 2004},
    {IMAP_ASX_ROLL, "aileron", 289, 1, 4, 1, 2004},
    {IMAP_ASX_YAW, "rudder", 291, 1, 4, 1, 2004},
    {IMAP_ASX_THROTTLE, "throttle", 292, 1, 4, 2, 2004},
    {IMAP_ASX_FLAPCONTROL, "flapcontrol", 302, 1, 4, 34, 2004},
    {IMAP_ASX_ELEV_TRIM, "elevtrim", 309, 1, 4, 129, 2004},
    {IMAP_ASX_AILERON_TRIM, "ailerontrim", 310, 1, 4, 129, 2004},
    {IMAP_ASX_RUDDER_TRIM, "ruddertrim", 311, 1, 4, 129, 2004},
    {IMAP_MOM_ADJUST_PROP_UP, "adjustpropup", 193, 0, 4, 0, 2004},
    {IMAP_MOM_ADJUST_PROP_DOWN, "adjustpropdown", 194, 0, 4, 0, 2004},
    {IMAP_MOM_TOGGLEWEP, "togglewep", 195, 0, 4, 0, 2004},
    {IMAP_MOM_TOGGLE_TAILLOCK, "toggletaillock", 185, 0, 4, 0, 2004},
    {IMAP_ASX_STEERING, "steering", 306, 1, 152, 41, 2004},
    {IMAP_ASX_ATGUN_MOVEMENT_LEFTRIGHT, "atgunleftright", 531, 1, 32, 41, 2004},
    {IMAP_ASX_ATGUN_MOVEMENT_FORWARDBACKWARDS, "atgunforwardbackwards", 532, 1, 32, 41, 2004},
    {IMAP_ASX_GAS, "gas", 293, 1, 152, 42, 2004},
    {IMAP_ASX_LEFTTRACKCLUTCH, "lefttrackclutch", 295, 1, 24, 42, 2004},
    {IMAP_ASX_RIGHTTRACKCLUTCH, "righttrackclutch", 296, 1, 24, 42, 2004},
    {IMAP_ASX_LEFTBRAKE, "leftbrake", 303, 1, 28, 42, 2004},
    {IMAP_ASX_RIGHTBRAKE, "rightbrake", 304, 1, 28, 42, 2004},
    {IMAP_ASX_CENTERBRAKE, "bothbrake", 305, 1, 56, 42, 2004},
    {IMAP_MOM_SHIFTUP, "shiftup", 189, 0, 152, 0, 2004},
    {IMAP_MOM_SHIFTDOWN, "shiftdown", 190, 0, 152, 0, 2004},
    {IMAP_MOM_REVERSE, "reverse", 191, 0, 152, 0, 2004},
    {IMAP_MOM_STARTER_ON, "engstart", 184, 0, 156, 0, 2004},
    {IMAP_MOM_POSITION_1, "positionone", 249, 0, 188, 0, 2004},
    {IMAP_MOM_POSITION_2, "positiontwo", 250, 0, 188, 0, 2004},
    {IMAP_MOM_POSITION_3, "positionthree", 251, 0, 188, 0, 2004},
    {IMAP_MOM_POSITION_4, "positionfour", 252, 0, 188, 0, 2004},
    {IMAP_MOM_POSITION_5, "positionfive", 253, 0, 188, 0, 2004},
    {IMAP_MOM_POSITION_6, "positionsix", 254, 0, 188, 0, 2004},
    {IMAP_MOM_POSITION_7, "positionseven", 255, 0, 188, 0, 2004},
    {IMAP_MOM_POSITION_8, "positioneight", 256, 0, 188, 0, 2004},
    {IMAP_MOM_POSITION_9, "positionnine", 257, 0, 188, 0, 2004},
    {IMAP_MOM_POSITION_10, "positionten", 258, 0, 188, 0, 2004},
    {IMAP_MOM_TOGGLE_DEPLOYWEAPON, "deployweapon", 187, 0, 172, 0, 2003},
    {IMAP_MOM_TOGGLE_BOMBBAYDOOR, "bombbaydoor", 186, 0, 4, 0, 2003},
    {IMAP_ASX_TURRET_TRAVERSE, "turretraverse", 307, 1, 188, 41, 2003},
    {IMAP_ASX_TURRET_ELEVATE, "turretelevate", 308, 1, 188, 41, 2003},
    {IMAP_ASX_TURRET_TRAVERSE_SECONDARY, "turrettraversesecondary", 843, 1, 8, 41, 2003},
    {IMAP_ASX_TURRET_ELEVATE_SECONDARY, "turretelevatesecondary", 844, 1, 8, 41, 2003},
    {IMAP_HOLD_MAINTRIGGER, "primarytrigger", 241, 0, 188, 0, 2003},
    {IMAP_HOLD_SECONDTRIGGER, "secondarytrigger", 242, 0, 188, 0, 2003},
    {IMAP_TMP_CYCLE_AMMO, "cycleammo", 240, 0, 172, 0, 2003},
    {IMAP_TMP_GUNSIGHT_VIEW, "gunsightview", 238, 0, 188, 0, 2003},
    {IMAP_JETTISON_ORDNANCE, "jettison", 7, 0, 4, 0, 2003},
    {IMAP_TMP_INSTRUMENT_VIEW, "instrumentview", 237, 0, 188, 0, 2003},
    {IMAP_MOM_CANOPYCONTROL, "canopycontrol", 176, 0, 188, 0, 2003},
    {IMAP_MOM_HATCHCONTROL, "hatchcontrol", 175, 0, 184, 0, 2003},
    {IMAP_MOM_TOGGLE_TOWBAR, "toggletowbar", 188, 0, 32, 0, 2003},
    {IMAP_RIDE_TRANSPORT, "ridetransport", 916, 0, 56, 0, 2003},
    {IMAP_MOM_GEARHANDLE, "gearhandle", 162, 0, 4, 0, 2003},
    {IMAP_AUTOPILOT, "autopilot", 921, 0, 4, 0, 2003},
    {IMAP_MOM_STUKASIREN, "stukasiren", 192, 0, 4, 0, 2003},
    {IMAP_MOM_DEPLOYDIVEBRAKES, "deploydivebrakes", 179, 0, 4, 0, 2003},
    {IMAP_HOLD_BOMBSIGHT_SPEED_DEC, "bombsightspeeddec", 839, 0, 4, 0, 2003},
    {IMAP_HOLD_BOMBSIGHT_SPEED_INC, "bombsightspeedinc", 840, 0, 4, 0, 2003},
    {IMAP_HOLD_BOMBSIGHT_ALT_DEC, "bombsightaltdec", 841, 0, 4, 0, 2003},
    {IMAP_HOLD_BOMBSIGHT_ALT_INC, "bombsightaltinc", 842, 0, 4, 0, 2003},
    {IMAP_MOBILE_SPAWN, "mobilespawn", 922, 0, 16, 0, 2003},
    {IMAP_ASX_WINCH, "winch", 915, 1, 128, 2, 2003},
    {IMAP_HOLD_GUNSIGHT_RANGE_DEC, "gunsightrangedec", 833, 0, 248, 0, 2003},
    {IMAP_HOLD_GUNSIGHT_RANGE_INC, "gunsightrangeinc", 834, 0, 248, 0, 2003},
    {IMAP_TMP_RANGEFIND, "rangefind", 835, 0, 184, 0, 2003},
    {IMAP_TARGET_SPEED_INC, "targetspeedinc", 900, 0, 128, 0, 2006},
    {IMAP_TARGET_SPEED_DEC, "targetspeeddec", 901, 0, 128, 0, 2006},
    {IMAP_TARGET_ANGLE_OFF_INC, "targetangleinc", 902, 0, 128, 0, 2006},
    {IMAP_TARGET_ANGLE_OFF_DEC, "targetangledec", 903, 0, 128, 0, 2006},
    {IMAP_TARGET_MARK_BEARING, "targetmarkbearing", 904, 0, 128, 0, 2006},
    {IMAP_TARGET_CALC_SOLUTION, "targetcalcsolution", 907, 0, 128, 0, 2006},
    {IMAP_TORPEDO_DEPTH_INCREASE, "torpedodepthinc", 905, 0, 128, 0, 2006},
    {IMAP_TORPEDO_DEPTH_DECREASE, "torpedodepthdec", 906, 0, 128, 0, 2006},
    {IMAP_HOLD_FP_CE_DOUBLE, "fpcedouble", 1000, 0, 64, 0, 2002},
    {IMAP_HOLD_FP_CE_GETDOWN, "fpcegetdown", 1001, 0, 64, 0, 2002},
    {IMAP_HOLD_FP_CE_HALT, "fpcehalt", 1002, 0, 64, 0, 2002},
    {IMAP_HOLD_FP_CE_MOVEOUT, "fpcemoveout", 1003, 0, 64, 0, 2002},
    {IMAP_HOLD_FP_CE_AMMO, "fpceammo", 1004, 0, 64, 0, 2002},
    {IMAP_HOLD_FP_CE_JUMP, "fpcejump", 1005, 0, 64, 0, 2002},
    {0, nullptr, -1, 0, 0, 0, 0},
};

// The count leaves out the closing row, whose script name is null. The loops below hand scriptName
// to strcmp and to std::string, so they must stop before it.
constexpr int kFunctionRows = int(sizeof kFunctionTable / sizeof kFunctionTable[0]) - 1;

// Script names of the keyboard keys 1..106; keys 1..102 have display texts "loc.iac.<340 + key>".
const char* const kKeyNames[] = {
    "escape",
    "f1",
    "f2",
    "f3",
    "f4",
    "f5",
    "f6",
    "f7",
    "f8",
    "f9",
    "f10",
    "f11",
    "f12",
    "sysreq",
    "scroll",
    "pause",
    "grave",
    "one",
    "two",
    "three",
    "four",
    "five",
    "six",
    "seven",
    "eight",
    "nine",
    "zero",
    "minus",
    "equals",
    "backspace",
    "insert",
    "home",
    "pageup",
    "numlock",
    "numpaddivide",
    "numpadmultiply",
    "numpadsubtract",
    "tab",
    "q",
    "w",
    "e",
    "r",
    "t",
    "y",
    "u",
    "i",
    "o",
    "p",
    "leftbracket",
    "rightbracket",
    "backslash",
    "delete",
    "end",
    "pagedown",
    "numpadseven",
    "numpadeight",
    "numpadnine",
    "numpadadd",
    "capslock",
    "a",
    "s",
    "d",
    "f",
    "g",
    "h",
    "j",
    "k",
    "l",
    "semicolon",
    "apostrophe",
    "enter",
    "numpadfour",
    "numpadfive",
    "numpadsix",
    "leftshift",
    "z",
    "x",
    "c",
    "v",
    "b",
    "n",
    "m",
    "comma",
    "period",
    "slash",
    "rightshift",
    "up",
    "numpadone",
    "numpadtwo",
    "numpadthree",
    "numpadenter",
    "leftcontrol",
    "leftalt",
    "space",
    "rightalt",
    "rightcontrol",
    "left",
    "down",
    "right",
    "numpadzero",
    "numpaddecimal",
    "numpadequals",
    "leftmodkey",
    "rightmodkey",
    "oem8",
    "oem102",
};
// The position in the array is the key code minus one: "escape" is key 1 and "oem102" is key 106.
// Inserting or removing a name would shift the code of every key after it.
constexpr int kKeyCount = int(sizeof kKeyNames / sizeof kKeyNames[0]);
// Key 1 therefore takes text 341 and key 102, "numpadequals", takes text 442.
constexpr int kKeyNameBase = 340;
// Keys above this limit have no text number of their own, so keyEnglishName gives their script
// names without a lookup.
constexpr int kNamedKeys = 102;

// Indexed by the low bits of a joystick axis code. The first three entries also serve as the mouse
// axes, so x, y and z must stay in front.
const char* const kAxisNames[8] = {"x", "y", "z", "rx", "ry", "rz", "slider1", "slider2"};
// Clockwise from north in steps of 45 degrees. The index is the low three bits of a hat control's
// number, which makes the order part of the control codes.
const char* const kHatDirections[8] = {"n", "ne", "e", "se", "s", "sw", "w", "nw"};
// Indexed by the distance from IAC_TRACKIR_BASE, like the display names in the next table; the two
// must keep the same order.
const char* const kTrackIrNames[6] = {"trackirx", "trackiry", "trackirz", "trackirxtrans", "trackirytrans",
                                      "trackirztrans"};
// Fixed texts that qx3ControlDisplayName returns directly, so they read the same in every
// language.
const char* const kTrackIrDisplay[6] = {"Track IR X", "Track IR Y", "Track IR Z", "Track IR X Trans",
                                        "Track IR Y Trans", "Track IR Z Trans"};

// Both pointers stay null until qx3InputSetLocalizers is called, and a null pointer selects the
// interface's own lookup. They are shared by all the naming functions in this file.
Qx3Localizer englishText = nullptr;
Qx3Localizer currentText = nullptr;

// A localised text, or "" when the table lacks the key ("?key?").
std::string localized(Qx3Localizer with, const char* key)
{
    // A null localizer means the interface's current language. A null result counts as a missing
    // text, and the returned std::string is a copy, so callers don't depend on the localizer's
    // storage.
    const char* text = with ? with(key) : uiLocalizeUtf8(key);
    if (!text)
        return "";
    size_t n = std::strlen(text);
    // The length test keeps a lone "?" as a real text, since its first and last character would be
    // the same one. Turning the marker into "" lets callers test for a missing text with empty()
    // and choose their own fallback.
    if (n >= 2 && text[0] == '?' && text[n - 1] == '?')
        return "";
    return text;
}

// The control-set files name controls and functions in English whatever the language: without
// an English table installed, the interface's English texts.
std::string english(int table, int number)
{
    // This text is used to match names as well as to write them, so a name written under one
    // English table may not be found again under another.
    return localized(englishText ? englishText : uiLocalizeEnglish, locKey(table, number));
}
// Used for what the player sees. Names that go into or come from control files use english()
// instead, so they don't change with the language.
std::string current(int table, int number) { return localized(currentText, locKey(table, number)); }

// Names compare ignoring ASCII case and white space.
std::string folded(const char* text)
{
    // "Left Shift" and "LEFTSHIFT" both become "leftshift". Only white space is dropped; hyphens
    // and other punctuation still count in a comparison.
    std::string out;
    // A null name is treated as empty, and callers take an empty result as no name. The casts to
    // unsigned char are needed because isspace and tolower have undefined behaviour for negative
    // values, which bytes of UTF-8 text can give where char is signed.
    for (const char* p = text ? text : ""; *p; ++p)
        if (!std::isspace((unsigned char)*p))
            out += char(std::tolower((unsigned char)*p));
    return out;
}

// A display format from the string table with its conversions (%d, %s, %ls, %u) replaced by the
// texts given, in order; the format is data, so it is never handed to printf.
std::string substitute(const std::string& format, std::initializer_list<std::string> args)
{
    // With the arguments "2" and "rx", a format such as "Stick %d, axis %ls" gives "Stick 2, axis
    // rx". Arguments are used strictly from left to right whatever the conversion letter, so a
    // translation can't change their order.
    std::string out;
    auto next = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        // "%%" stands for one percent sign and uses up no argument.
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        // Length prefixes are skipped so that %ls and %ld count as one conversion.
        while (j < format.size() && (format[j] == 'l' || format[j] == 'h'))
            ++j;
        if (j < format.size() && std::strchr("dsuic", format[j])) {
            // A conversion with no argument left disappears from the output, and arguments left
            // over at the end are ignored.
            if (next != args.end())
                out += *next++;
            i = j;
            continue;
        }
        // Anything else after a percent sign is copied as it stands. In "%02d" the 0 is not a
        // known conversion letter, so the whole sequence appears in the result and no argument is
        // taken.
        out += '%';
    }
    return out;
}

void copyOut(const std::string& text, char* buffer, int capacity)
{
    // With no usable buffer nothing is written, so callers may pass null when they don't want the
    // name.
    if (!buffer || capacity <= 0)
        return;
    // snprintf cuts the text to capacity - 1 bytes and ends it with a zero. Passing the text as an
    // argument to "%s" keeps percent signs inside it from being read as conversions.
    std::snprintf(buffer, size_t(capacity), "%s", text.c_str());
}

// The English display name of a function, or its script name when the table has none.
std::string functionEnglishName(const QX3_FUNCTION_INFO& row)
{
    // Rows with name number -1, such as "changefovup", skip the lookup and go straight to the
    // script name, so the result is not empty for any counted row.
    std::string name = row.nameId >= 0 ? english(LOC_CATEGORY_FUNCTION, row.nameId) : "";
    return name.empty() ? row.scriptName : name;
}

std::string keyEnglishName(int key)
{
    // The key must lie in 1..kKeyCount, because the fallback indexes kKeyNames with key - 1 and
    // has no check of its own. The callers test the range or loop inside it.
    std::string name = key <= kNamedKeys ? english(LOC_CATEGORY_IAC, kKeyNameBase + key) : "";
    return name.empty() ? kKeyNames[key - 1] : name;
}

// Takes the low half of the top byte: 0x71 gives joystick 1 and 0x84 gives joystick 4. It doesn't
// suit hat codes, whose top byte starts at 0x60 for joystick 1, so those are worked out separately
// as high - 0x60 + 1.
int joystickOf(uint32_t code) { return int((code >> 24) & 0x0f); }

}  // namespace

// ---- function table -----------------------------------------------------------------------------

int qx3FunctionCount() { return kFunctionRows; }

const QX3_FUNCTION_INFO* qx3FunctionRow(int index)
{
    // Valid indexes run from 0 to qx3FunctionCount() - 1. The closing row is refused like any
    // other index out of range.
    return index >= 0 && index < kFunctionRows ? &kFunctionTable[index] : nullptr;
}

// The other lookups by code go through this linear search. The pointer leads into the constant
// table, so it stays valid for the whole run and must not be freed.
const QX3_FUNCTION_INFO* qx3FunctionFind(uint32_t code)
{
    for (int i = 0; i < kFunctionRows; ++i)
        if (uint32_t(kFunctionTable[i].code) == code)
            return &kFunctionTable[i];
    return nullptr;
}

// The category is a bit number, not a mask, and n counts from 0 in table order. Category 1 with n
// = 0 gives "togglemouselook", the first row whose mask has bit 1 set, and n = 4 gives
// "lookviewone". A result of 0 means there are no more, so a caller can raise n until it gets 0.
int32_t qx3FunctionByCategory(int category, int n)
{
    if (category < 0 || category >= QX3_FUNC_NUM_CATEGORIES || n < 0)
        return 0;
    for (int i = 0; i < kFunctionRows; ++i)
        if ((kFunctionTable[i].categories >> category) & 1)
            if (n-- == 0)
                return kFunctionTable[i].code;
    return 0;
}

void qx3RegisterFunctions()
{
    // Passes on the analogue flag along with the code, so that the mapping knows which functions
    // take an axis and which a button.
    for (int i = 0; i < kFunctionRows; ++i)
        imapRegisterFunction(uint32_t(kFunctionTable[i].code), kFunctionTable[i].analogue);
}

const char* qx3FunctionControlName(uint32_t code)
{
    // An unknown code gives "" and not null, so the result can be used as a string without a
    // check.
    const QX3_FUNCTION_INFO* row = qx3FunctionFind(code);
    return row ? row->scriptName : "";
}

// The comparison is exact, including case and spaces. qx3FunctionCallback relies on this
// strictness for its first pass and on 0 meaning no match; looser matching is left to its later
// passes.
int32_t qx3FunctionByName(const char* scriptName)
{
    if (!scriptName)
        return 0;
    for (int i = 0; i < kFunctionRows; ++i)
        if (std::strcmp(kFunctionTable[i].scriptName, scriptName) == 0)
            return kFunctionTable[i].code;
    return 0;
}

const char* qx3GetFuncName(uint32_t code)
{
    // The buffer is shared by all calls, so the next call overwrites the text returned by this
    // one. Copy it if it must last. Names longer than 127 bytes are cut.
    static char buffer[128];
    const QX3_FUNCTION_INFO* row = qx3FunctionFind(code);
    std::string name = row && row->nameId >= 0 ? current(LOC_CATEGORY_FUNCTION, row->nameId) : "";
    // Only rows that have a name number fall back to the script name. For "changefovup", with -1,
    // the result stays empty, unlike functionEnglishName, which would give the script name.
    if (row && row->nameId >= 0 && name.empty())
        name = row->scriptName;
    copyOut(name, buffer, sizeof buffer);
    return buffer;
}

int32_t qx3FunctionNameId(uint32_t code)
{
    const QX3_FUNCTION_INFO* row = qx3FunctionFind(code);
    // The result is -1 both for an unknown code and for a known function without a display text.
    return row ? row->nameId : -1;
}

int32_t qx3FunctionAnalogue(uint32_t code)
{
    const QX3_FUNCTION_INFO* row = qx3FunctionFind(code);
    // An unknown code answers 0, the same as a button function; use qx3FunctionFind to tell them
    // apart.
    return row ? row->analogue : 0;
}

int32_t qx3FunctionKind(uint32_t code)
{
    const QX3_FUNCTION_INFO* row = qx3FunctionFind(code);
    return row ? row->kind : 0;
}

int qx3FunctionEngineKind(uint32_t code)
{
    int32_t kind = qx3FunctionKind(code);
    // Reduces the kind bits to one number, testing the highest of the three first and ignoring
    // bits above 4. Kind 34, for the flap control, is 32 + 2 and gives 2; 129, for the trims,
    // gives 1; the mouse look axes have 4 and give 3. Buttons have kind 0 and give 0.
    return (kind & 4) ? 3 : (kind & 2) ? 2 : (kind & 1) ? 1 : 0;
}

// Picks one category for a function that may belong to several. Vehicle class 0 accepts any
// category, and a non-zero class limits categories 2 to 7. The result is 255 when the code is
// unknown or nothing fits. "gas" has mask 152 (bits 3, 4 and 7): class 0 or 4 gives 3, class 5
// gives 7, and class 3 gives 255.
int qx3FunctionCategory(uint32_t code, int vehicleClass)
{
    const QX3_FUNCTION_INFO* row = qx3FunctionFind(code);
    if (!row)
        return 255;
    const int c = row->categories;
    const int v = vehicleClass;
    // Categories 0 and 1 are tested first and without regard to the vehicle class, so
    // "togglemouselook", with mask 66, gives 1 even for class 2, which would otherwise select
    // category 6.
    if (c & 1)
        return 0;
    if (c & 2)
        return 1;
    if ((c & 4) && (v == 0 || v == 3))
        return 2;
    // Categories 3, 4 and 5 share vehicle class 4, and the lowest set bit wins. "bothbrake", with
    // mask 56, has all three and gives 3.
    for (int bit = 3; bit <= 5; ++bit)
        if ((c & (1 << bit)) && (v == 0 || v == 4))
            return bit;
    if ((c & 64) && (v == 0 || v == 2))
        return 6;
    if ((c & 128) && (v == 0 || v == 5))
        return 7;
    return 255;
}

const char* qx3funcHeader(uint32_t code)
{
    // This buffer is separate from the one in qx3GetFuncName, so a header and a name can be held
    // at once, but a second header replaces the first. The text is the English one, and a missing
    // header text or an unknown code gives "".
    static char buffer[64];
    const QX3_FUNCTION_INFO* row = qx3FunctionFind(code);
    copyOut(row ? english(LOC_CATEGORY_FUNCTION, row->headerId) : "", buffer, sizeof buffer);
    return buffer;
}

void qx3InputSetLocalizers(Qx3Localizer englishLookup, Qx3Localizer currentLookup)
{
    // Only the function pointers are kept, so the functions must stay callable while names are in
    // use. Passing null for either one brings back the interface's own lookup for that language.
    englishText = englishLookup;
    currentText = currentLookup;
}

// ---- control names ------------------------------------------------------------------------------

imapControlInfo qx3ControlInfo(uint32_t code)
{
    // The initialisers below start with the device number, the device kind (1 keyboard, 2 mouse, 3
    // joystick or head tracker) and the analogue flag. A code that no branch recognises leaves
    // everything zero, and kind 0 is refused by qx3ControlByShortName.
    imapControlInfo info{};
    const uint32_t high = code >> 24;
    if (code >= 1 && code <= IAC_US_MAX_KEYS) {
        info.deviceKind = 1;
    } else if (code >= IAC_MOUSEX && code <= IAC_MOUSEZ) {
        info = imapControlInfo{0, 2, 1, 3};
    } else if ((code >= IAC_MOUSEBUTTON1 && code <= IAC_MOUSEBUTTON1 + 4) || code == IAC_MOUSE_WHEEL_UP ||
               code == IAC_MOUSE_WHEEL_DOWN) {
        // Mouse buttons and wheel steps set only the device kind, so the analogue flag stays 0 and
        // the reverse lookup searches them as buttons.
        info.deviceKind = 2;
    } else if (high >= 0x71 && high <= 0x74 && (code & 0xffffff) < 32) {
        info = imapControlInfo{joystickOf(code), 3, 0, 0};
    } else if (high >= 0x81 && high <= 0x84 && (code & 0xffffff) < 8) {
        info = imapControlInfo{joystickOf(code), 3, 1, 1};
    } else if (high >= 0x60 && high <= 0x63 && (code & 0xffffff) < 32) {
        // The 32 hat controls are 4 hats of 8 directions. The top byte counts from 0x60, so 1 is
        // added to get the joystick number.
        info = imapControlInfo{int(high - 0x60) + 1, 3, 0, 0};
    } else if (code >= IAC_TRACKIR_BASE && code <= IAC_TRACKIR_BASE + 5) {
        // The head tracker is reported as an analogue control of joystick 1, which sends the
        // reverse lookup into the branch that also tries the Track IR names.
        info = imapControlInfo{1, 3, 1, 1};
    }
    return info;
}

// The short name doesn't include the device: "1" can be a mouse button or a button on any
// joystick, and "x" an axis of either. It identifies a control only together with the values from
// qx3ControlInfo, as qx3KeyCallback hands them out.
std::string qx3ControlShortName(uint32_t code)
{
    const uint32_t high = code >> 24;
    const uint32_t low = code & 0xffffff;
    if (code >= 1 && code <= uint32_t(kKeyCount))
        return keyEnglishName(int(code));
    if (code >= IAC_MOUSEX && code <= IAC_MOUSEZ)
        return kAxisNames[code - IAC_MOUSEX];
    if (code >= IAC_MOUSEBUTTON1 && code <= IAC_MOUSEBUTTON1 + 4)
        return std::to_string(code - IAC_MOUSEBUTTON1 + 1);
    if (code == IAC_MOUSE_WHEEL_UP)
        return "wheelup";
    if (code == IAC_MOUSE_WHEEL_DOWN)
        return "wheeldown";
    if (high >= 0x71 && high <= 0x74 && low < 32)
        return std::to_string(low + 1);
    if (high >= 0x81 && high <= 0x84 && low < 8)
        return kAxisNames[low];
    // The low part holds hat * 8 + direction, both from 0. For 13 that is 13 / 8 + 1 = 2 and 13 %
    // 8 = 5, so the name is "POV2sw".
    if (high >= 0x60 && high <= 0x63 && low < 32)
        return "POV" + std::to_string(low / 8 + 1) + kHatDirections[low % 8];
    if (code >= IAC_TRACKIR_BASE && code <= IAC_TRACKIR_BASE + 5)
        return kTrackIrNames[code - IAC_TRACKIR_BASE];
    // An unrecognised code gives an empty name, which qx3ControlByShortName turns back into 0.
    return "";
}

// Reverses qx3ControlShortName with the help of the device values. It returns 0 when the name is
// empty, the device kind is unknown or the device has no such control.
uint32_t qx3ControlByShortName(const char* name, int deviceKind, int deviceIndex, int analogue)
{
    const std::string n = folded(name);
    if (n.empty())
        return 0;
    if (deviceKind == 1) {
        // A key is found by its folded English text or by its script name, so files written with
        // either can be read. If two keys share a name, the lower code wins.
        for (int k = 1; k <= kKeyCount; ++k)
            if (folded(keyEnglishName(k).c_str()) == n || n == kKeyNames[k - 1])
                return uint32_t(k);
        return 0;
    }
    if (deviceKind == 2) {
        if (analogue) {
            for (uint32_t a = 0; a < 3; ++a)
                if (n == kAxisNames[a])
                    return IAC_MOUSEX + a;
            return 0;
        }
        if (n == "wheelup")
            return IAC_MOUSE_WHEEL_UP;
        if (n == "wheeldown")
            return IAC_MOUSE_WHEEL_DOWN;
        for (uint32_t b = 1; b <= 5; ++b)
            if (n == std::to_string(b))
                return IAC_MOUSEBUTTON1 + b - 1;
        return 0;
    }
    // Joysticks are numbered 1 to 4; other numbers would shift the top byte outside the range that
    // the decoding functions accept.
    if (deviceKind != 3 || deviceIndex < 1 || deviceIndex > 4)
        return 0;
    // The joystick number goes into the top byte counted from 0, so joystick 2 adds 0x01000000 to
    // the base code.
    const uint32_t stick = uint32_t(deviceIndex - 1) << 24;
    if (analogue) {
        for (uint32_t a = 0; a < 8; ++a)
            if (n == kAxisNames[a])
                return IAC_JOYSTICK_AXIS_BASE + stick + a;
        // The joystick number plays no part in a Track IR code, so these names match under any
        // valid number.
        for (uint32_t a = 0; a < 6; ++a)
            if (n == kTrackIrNames[a])
                return IAC_TRACKIR_BASE + a;
        return 0;
    }
    for (uint32_t b = 1; b <= 32; ++b)
        if (n == std::to_string(b))
            return IAC_JOYSTICK_BUTTON_BASE + stick + b - 1;
    // The prefix is lower case because the name has been folded, though qx3ControlShortName writes
    // "POV". "POV2sw" matches at h = 1 and d = 5, giving 1 * 8 + 5 = 13 again.
    for (uint32_t h = 0; h < 4; ++h)
        for (uint32_t d = 0; d < 8; ++d)
            if (n == "pov" + std::to_string(h + 1) + kHatDirections[d])
                return IAC_JOYSTICK_POV_BASE + stick + h * 8 + d;
    return 0;
}

// Builds the name shown to the player in the current language. Texts 0 to 4 of the category are
// formats whose arguments go in a fixed order: the joystick number first, then the hat if there is
// one, then the button, axis or direction.
std::string qx3ControlDisplayName(uint32_t code)
{
    const uint32_t high = code >> 24;
    const uint32_t low = code & 0xffffff;
    std::string text;
    if (code >= 1 && code <= uint32_t(kNamedKeys)) {
        text = current(LOC_CATEGORY_IAC, kKeyNameBase + int(code));
        // A key without a translated text shows its script name at once, not its English text as
        // the short name would.
        return text.empty() ? kKeyNames[code - 1] : text;
    }
    if (code >= IAC_MOUSEBUTTON1 && code <= IAC_MOUSEBUTTON1 + 4)
        text = substitute(current(LOC_CATEGORY_IAC, 0), {std::to_string(code - IAC_MOUSEBUTTON1 + 1)});
    else if (code >= IAC_MOUSEX && code <= IAC_MOUSEZ)
        text = substitute(current(LOC_CATEGORY_IAC, 1), {kAxisNames[code - IAC_MOUSEX]});
    else if (code == IAC_MOUSE_WHEEL_UP)
        text = current(LOC_CATEGORY_IAC, 6);
    else if (code == IAC_MOUSE_WHEEL_DOWN)
        text = current(LOC_CATEGORY_IAC, 7);
    else if (high >= 0x81 && high <= 0x84 && low < 8)
        text = substitute(current(LOC_CATEGORY_IAC, 2), {std::to_string(joystickOf(code)), kAxisNames[low]});
    else if (high >= 0x71 && high <= 0x74 && low < 32)
        text = substitute(current(LOC_CATEGORY_IAC, 3), {std::to_string(joystickOf(code)), std::to_string(low + 1)});
    else if (high >= 0x60 && high <= 0x63 && low < 32)
        text = substitute(current(LOC_CATEGORY_IAC, 4),
                          {std::to_string(high - 0x60 + 1), std::to_string(low / 8 + 1), kHatDirections[low % 8]});
    else if (code >= IAC_TRACKIR_BASE && code <= IAC_TRACKIR_BASE + 5)
        return kTrackIrDisplay[code - IAC_TRACKIR_BASE];
    else
        text = current(LOC_CATEGORY_IAC, 5);
    // When the table lacks the format, substitute returns "" and the short name stands in, without
    // the device number.
    return text.empty() ? qx3ControlShortName(code) : text;
}

// Reads names that carry their device in the text, such as "Mouse Button 3", "Joystick 2 Axis RX"
// or "Joystick 1 POV 2 SW". Case and spaces don't matter. Keys are tried first, and any name that
// doesn't fit completely gives 0.
uint32_t qx3ParseLongControlName(const char* name)
{
    const std::string n = folded(name);
    if (n.empty())
        return 0;
    for (int k = 1; k <= kKeyCount; ++k)
        if (folded(keyEnglishName(k).c_str()) == n)
            return uint32_t(k);
    // Matches a prefix followed by a decimal number in lo..hi. On success, at stands just behind
    // the digits. It may have moved on failure too, once the prefix matched, so callers must reset
    // it before trying another form.
    auto numberAfter = [&](const std::string& prefix, size_t& at, int lo, int hi, int& out) {
        if (n.compare(at, prefix.size(), prefix) != 0)
            return false;
        at += prefix.size();
        size_t start = at;
        int v = 0;
        // Reading at most three digits keeps v from overflowing. A fourth digit stays unread and
        // then fails the caller's test for the end of the name.
        while (at < n.size() && std::isdigit((unsigned char)n[at]) && at - start < 3)
            v = v * 10 + (n[at++] - '0');
        if (at == start || v < lo || v > hi)
            return false;
        out = v;
        return true;
    };
    size_t at = 0;
    int v = 0, j = 0, h = 0;
    // The test against n.size() refuses trailing text, so "mousebutton1x" is not taken for button
    // 1.
    if (numberAfter("mousebutton", at, 1, 5, v) && at == n.size())
        return IAC_MOUSEBUTTON1 + uint32_t(v - 1);
    for (uint32_t a = 0; a < 3; ++a)
        if (n == std::string("mouseaxis") + kAxisNames[a])
            return IAC_MOUSEX + a;
    if (n == "mousewheelup")
        return IAC_MOUSE_WHEEL_UP;
    if (n == "mousewheeldown")
        return IAC_MOUSE_WHEEL_DOWN;
    for (uint32_t a = 0; a < 6; ++a)
        if (n == kTrackIrNames[a])
            return IAC_TRACKIR_BASE + a;
    // The mouse button attempt may have left at behind its prefix. Without this reset,
    // "mousebuttonjoystick1button1" would be read as a joystick button.
    at = 0;
    if (!numberAfter("joystick", at, 1, 4, j))
        return 0;
    const uint32_t stick = uint32_t(j - 1) << 24;
    const size_t rest = at;
    if (numberAfter("button", at, 1, 32, v) && at == n.size())
        return IAC_JOYSTICK_BUTTON_BASE + stick + uint32_t(v - 1);
    // Goes back to just behind the joystick number, since a failed button attempt may have passed
    // "button". Otherwise "joystick1buttonaxisx" would be accepted as an axis.
    at = rest;
    if (n.compare(at, 4, "axis") == 0) {
        std::string axis = n.substr(at + 4);
        for (uint32_t a = 0; a < 8; ++a)
            if (axis == kAxisNames[a])
                return IAC_JOYSTICK_AXIS_BASE + stick + a;
        return 0;
    }
    // The hat number is followed directly by its direction, so the rest of the name must equal one
    // entry of kHatDirections. "joystick1pov2sw" gives h = 2 and d = 5, and so control (2 - 1) * 8
    // + 5 = 13 of joystick 1.
    if (numberAfter("pov", at, 1, 4, h)) {
        std::string dir = n.substr(at);
        for (uint32_t d = 0; d < 8; ++d)
            if (dir == kHatDirections[d])
                return IAC_JOYSTICK_POV_BASE + stick + uint32_t(h - 1) * 8 + d;
    }
    return 0;
}

// Translates in both directions. With direction 1 the code is the input, and name and info are
// filled in; with any other value name and info are the input and the code is written. The return
// value is 0 in every case, so a failed name lookup shows only as a code of 0.
int qx3KeyCallback(int direction, const char* language, const char* keyboard, uint32_t* code, char* name,
                   int capacity, imapControlInfo* info)
{
    if (!code)
        return 0;
    if (direction == 1) {
        if (info)
            *info = qx3ControlInfo(*code);
        copyOut(qx3ControlShortName(*code), name, capacity);
        return 0;
    }
    // Without info the device kind is 0, so the lookup finds nothing and the code becomes 0.
    // Callers that read names must supply the device values.
    const imapControlInfo given = info ? *info : imapControlInfo{};
    *code = qx3ControlByShortName(name, given.deviceKind, given.deviceIndex, given.analogue);
    return 0;
}

// The counterpart of qx3KeyCallback for functions, with the same meaning of direction and the same
// constant return value. The code is cleared before the name is looked at, so a null, empty or
// unknown name leaves 0 in it.
int qx3FunctionCallback(int direction, const char* language, uint32_t* code, char* name, int capacity,
                        imapFunctionInfo* info)
{
    if (!code)
        return 0;
    if (direction == 1) {
        const QX3_FUNCTION_INFO* row = qx3FunctionFind(*code);
        // An unknown code gives 0 in both fields and, below, an empty name.
        if (info)
            *info = imapFunctionInfo{row ? row->analogue : 0, qx3FunctionEngineKind(*code)};
        copyOut(row ? functionEnglishName(*row) : "", name, capacity);
        return 0;
    }
    *code = 0;
    if (!name)
        return 0;
    // Exact names first: the English names number some functions from 1 where their script names
    // number from 0 ("FP Weapon 2" is "fpweapon1"), so a name folded the English way would take
    // "fpweapon2" for its neighbour.
    if (int32_t exact = qx3FunctionByName(name)) {
        *code = uint32_t(exact);
        return 0;
    }
    // The second pass wants the English name exactly as functionEnglishName writes it, so names
    // produced by direction 1 are found before any looser comparison.
    for (int i = 0; i < kFunctionRows; ++i) {
        if (functionEnglishName(kFunctionTable[i]) == name) {
            *code = uint32_t(kFunctionTable[i].code);
            return 0;
        }
    }
    const std::string n = folded(name);
    if (n.empty())
        return 0;
    // The last pass ignores case and spaces and takes the first row that fits. With the English
    // names numbered as described above, "fp weapon 2" folds to "fpweapon2" and meets the row
    // "fpweapon1" first through its English name, so it gets the function that the English text
    // means.
    for (int i = 0; i < kFunctionRows; ++i) {
        if (folded(functionEnglishName(kFunctionTable[i]).c_str()) == n || n == kFunctionTable[i].scriptName) {
            *code = uint32_t(kFunctionTable[i].code);
            return 0;
        }
    }
    return 0;
}
