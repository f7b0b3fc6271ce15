// The package "input" (generated from input.pkg), with its constant table.
#include "lua/inputbind.h"

#include <cstdio>

#include "lua/luaconvert.h"
#include "lua/luapackages.h"
#include "ui/input.h"

int tolua_input_open(lua_State* L);

namespace {

constexpr double kJoystickStride = 16777216;  // the values of joystick n + 1 lie this far above n's

void add(std::vector<LuaConstant>& out, const char* name, double value) { out.push_back({name, value}); }

std::string joystick(int j, const char* rest) {
  char name[64];
  std::snprintf(name, sizeof name, "IAC_JOYSTICK%d_%s", j, rest);
  return name;
}

std::vector<LuaConstant> inputConstants() {
  std::vector<LuaConstant> c;
  // Keyboard keys, numbered from 1.
  add(c, "IAC_US_KEYBOARD_BEGIN", 1);
  luaAddConstantGroup(
      c, "IAC_", 1,
      "ESCAPE F1 F2 F3 F4 F5 F6 F7 F8 F9 F10 F11 F12 SYSRQ SCROLL PAUSE GRAVE 1 2 3 4 5 6 7 8 9 0 "
      "MINUS EQUALS BACKSPACE INSERT HOME PAGEUP NUMLOCK NUMPADDIVIDE NUMPADMULTIPLY "
      "NUMPADSUBTRACT TAB Q W E R T Y U I O P LEFTBRACKET RIGHTBRACKET BACKSLASH DELETE END "
      "PAGEDOWN NUMPAD7 NUMPAD8 NUMPAD9 NUMPADADD CAPSLOCK A S D F G H J K L SEMICOLON APOSTROPHE "
      "ENTER NUMPAD4 NUMPAD5 NUMPAD6 LEFTSHIFT Z X C V B N M COMMA PERIOD SLASH RIGHTSHIFT UP "
      "NUMPAD1 NUMPAD2 NUMPAD3 NUMPADENTER LEFTCONTROL LEFTALT SPACE RIGHTALT RIGHTCONTROL LEFT "
      "DOWN RIGHT NUMPAD0 NUMPADDECIMAL NUMPADEQUALS LEFTMODKEY RIGHTMODKEY OEM_8 OEM_102");
  add(c, "IAC_US_KEYBOARD_END", 107);
  add(c, "IAC_US_MAX_KEYS", 106);
  // Mouse axes, buttons and wheel.
  add(c, "IAC_MOUSE_AXIS_BEGIN", 2147483648.0);
  luaAddConstantGroup(c, "IAC_", 2147483648.0, "MOUSEX MOUSEY MOUSEZ MOUSE_AXIS_END");
  add(c, "IAC_MOUSE_MAX_AXES", 3);
  add(c, "IAC_MOUSE_BUTTON_BEGIN", 1879048192);
  luaAddConstantGroup(c, "IAC_", 1879048192,
                      "MOUSEBUTTON1 MOUSEBUTTON2 MOUSEBUTTON3 MOUSEBUTTON4 MOUSEBUTTON5 "
                      "MOUSE_BUTTON_END");
  add(c, "IAC_MOUSE_MAX_BUTTONS", 5);
  add(c, "IAC_MOUSE_WHEEL_BEGIN", 1879052288);
  luaAddConstantGroup(c, "IAC_", 1879052288, "MOUSE_WHEEL_UP MOUSE_WHEEL_DOWN MOUSE_WHEEL_END");
  add(c, "IAC_MAX_JOYSTICKS", 4);
  // Joystick axes, four joysticks, then head tracking.
  add(c, "IAC_JOYSTICK_AXIS_BEGIN", 2164260864.0);
  static const char* const kAxes[] = {"POSX", "POSY", "POSZ", "ROTX",
                                      "ROTY", "ROTZ", "SLIDER1", "SLIDER2"};
  for (int j = 1; j <= 4; ++j) {
    const double base = 2164260864.0 + (j - 1) * kJoystickStride;
    c.push_back({joystick(j, "AXIS_BEGIN"), base});
    for (int a = 0; a < 8; ++a)
      c.push_back({joystick(j, kAxes[a]), base + a});
    c.push_back({joystick(j, "AXIS_END"), base + 8});
  }
  add(c, "IAC_JOYSTICK_TRACK_IR_BEGIN", 2298478592.0);
  luaAddConstantGroup(c, "IAC_JOYSTICK_TRACK_IR_", 2298478592.0, "X Y Z TX TY TZ END");
  add(c, "IAC_JOYSTICK_AXIS_END", 2298478599.0);
  add(c, "IAC_JOYSTICK_MAX_AXES", 8);
  // Joystick buttons.
  add(c, "IAC_JOYSTICK_BUTTON_BEGIN", 1895825408);
  for (int j = 1; j <= 4; ++j) {
    const double base = 1895825408 + (j - 1) * kJoystickStride;
    c.push_back({joystick(j, "BUTTON_BEGIN"), base});
    for (int b = 1; b <= 32; ++b)
      c.push_back({joystick(j, ("BUTTON" + std::to_string(b)).c_str()), base + b - 1});
    c.push_back({joystick(j, "BUTTON_END"), base + 32});
  }
  add(c, "IAC_JOYSTICK_BUTTON_END", 1946157089);
  add(c, "IAC_JOYSTICK_MAX_BUTTONS", 32);
  // Joystick hat switches: four hats of eight directions each.
  add(c, "IAC_JOYSTICK_POV_MAX", 4);
  add(c, "IAC_JOYSTICK_POV_POS", 8);
  add(c, "IAC_JOYSTICK_POV_BEGIN", 1610612736);
  static const char* const kDirections[] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
  for (int j = 1; j <= 4; ++j) {
    const double base = 1610612736 + (j - 1) * kJoystickStride;
    c.push_back({joystick(j, "POV_BEGIN"), base});
    for (int h = 1; h <= 4; ++h)
      for (int d = 0; d < 8; ++d)
        c.push_back({joystick(j, ("POV" + std::to_string(h) + "_" + kDirections[d]).c_str()),
                     base + (h - 1) * 8 + d});
    c.push_back({joystick(j, "POV_END"), base + 32});
  }
  add(c, "IAC_JOYSTICK_POV_END", 1660944417);

  // Control function codes, by group.
  const struct {
    double first;
    const char* names;
  } functions[] = {
      {0, "NO_FUNCTION MOM_GEARHANDLE MOM_MIXTURE_OFF MOM_MIXTURE_LEAN MOM_MIXTURE_RICH "
          "MOM_PANELLIGHT MOM_HATCHCONTROL MOM_CANOPYCONTROL MOM_DEPLOYDIVEBRAKES MOM_STARTER_ON "
          "MOM_STARTER_OFF MOM_TOGGLE_TAILLOCK MOM_TOGGLE_BOMBBAYDOOR MOM_TOGGLE_DEPLOYWEAPON "
          "MOM_TOGGLE_TOWBAR MOM_SHIFTUP MOM_SHIFTDOWN MOM_REVERSE MOM_TOGGLEWEP "
          "TORPEDO_DEPTH_INCREASE TORPEDO_DEPTH_DECREASE RIDE_TRANSPORT AUTOPILOT MOBILE_SPAWN"},
      {256, "MOM_TOGGLE_INTERNAL_EXTERNAL_VIEWS MOM_INTERNAL_VIEW MOM_EXTERNAL_VIEW "
            "MOM_EXTERNAL_LOCKED MOM_EXTERNAL_RUBBERBAND MOM_EXTERNAL_FIXED HOLD_SLEWVIEWLEFT "
            "HOLD_SLEWVIEWRIGHT HOLD_SLEWVIEWUP HOLD_SLEWVIEWDOWN HOLD_ROLLVIEWLEFT "
            "HOLD_ROLLVIEWRIGHT MOM_SET_FIXED_CAMERA TMP_CHANGE_FOV TMP_CHANGE_FOV_UP "
            "TMP_CHANGE_FOV_DOWN HOLD_ZOOMIN HOLD_ZOOMOUT"},
      {512, "MOM_SHOW_GUI MOM_SHOW_GUI_CURSOR MOM_SHOW_GUI_CHAT_WINDOW MOM_SHOW_RADIO_BUFFER "
            "MOM_UI_MAP_ZOOMIN MOM_UI_MAP_ZOOMOUT CONTINUE_TUTORIAL"},
      {768, "MOM_SHOW_IN_GAME_MAP MOM_TAKE_SCREEN_SHOT MOM_TOGGLE_HUD MOM_RESET_HUD "
            "TMP_EXIT_VEHICLE SHOW_INFO SHOW_STATS CYCLE_ICON_MODE MOM_TOGGLE_CHATHEIGHT"},
      {1024, "TMP_INSTRUMENT_VIEW TMP_GUNSIGHT_VIEW TMP_CYCLE_AMMO TMP_RANGEFIND HOLD_MAINTRIGGER "
             "HOLD_SECONDTRIGGER JETTISON_ORDNANCE"},
      {1280, "HOLD_GUNSIGHT_RANGE_DEC HOLD_GUNSIGHT_RANGE_INC HOLD_BOMBSIGHT_SPEED_DEC "
             "HOLD_BOMBSIGHT_SPEED_INC HOLD_BOMBSIGHT_ALT_DEC HOLD_BOMBSIGHT_ALT_INC "
             "TARGET_SPEED_INC TARGET_SPEED_DEC TARGET_ANGLE_OFF_INC TARGET_ANGLE_OFF_DEC "
             "TARGET_MARK_BEARING TARGET_CALC_SOLUTION GUNSIGHT_CONVERGENCE_INC "
             "GUNSIGHT_CONVERGENCE_DEC"},
      {1536, "MOM_POSITION_1 MOM_POSITION_2 MOM_POSITION_3 MOM_POSITION_4 MOM_POSITION_5 "
             "MOM_POSITION_6 MOM_POSITION_7 MOM_POSITION_8 MOM_POSITION_9 MOM_POSITION_10"},
      {1792, "LOOK_START"},  // the same value as the first look direction
      {1792, "LOOK_FORWARD LOOK_BACK LOOK_UP LOOK_DOWN LOOK_FORWARD_RIGHT LOOK_FORWARD_LEFT "
             "LOOK_RIGHT LOOK_LEFT LOOK_BACK_RIGHT LOOK_BACK_LEFT LOOK_FORWARD_UP "
             "LOOK_FORWARD_RIGHT_UP LOOK_FORWARD_LEFT_UP LOOK_RIGHT_UP LOOK_LEFT_UP "
             "LOOK_BACK_RIGHT_UP LOOK_BACK_LEFT_UP LOOK_FORWARD_DOWN LOOK_FORWARD_RIGHT_DOWN "
             "LOOK_FORWARD_LEFT_DOWN LOOK_RIGHT_DOWN LOOK_LEFT_DOWN LOOK_BACK_RIGHT_DOWN "
             "LOOK_BACK_LEFT_DOWN LOOK_BACK_DOWN LOOK_BACK_UP LOOK_END TOGGLE_MOUSE_LOOK "
             "MOUSE_LOOK_X MOUSE_LOOK_Y MOUSE_LOOK_Z HEAD_TRANSLATE_X HEAD_TRANSLATE_Y "
             "HEAD_TRANSLATE_Z"},
      {2048, "HOLD_FP_SPRINT HOLD_FP_AUTORUN HOLD_FP_CROUCH HOLD_FP_PRONE HOLD_FP_FORWARD "
             "HOLD_FP_BACKWARD HOLD_FP_STRAFE_RIGHT HOLD_FP_STRAFE_LEFT HOLD_FP_TURN_RIGHT "
             "HOLD_FP_TURN_LEFT HOLD_FP_LOOK_LEFT HOLD_FP_LOOK_RIGHT MOM_FP_RIDE_UNRIDE_VEHICLE "
             "HOLD_FP_RELOAD HOLD_FP_DEPLOY HOLD_FP_GUNSIGHT HOLD_FP_FIRE HOLD_FP_RELAXED "
             "HOLD_FP_WALK HOLD_FP_LEAN_LEFT HOLD_FP_LEAN_RIGHT HOLD_FP_NEXT_WEAPON "
             "HOLD_FP_PREV_WEAPON"},
      {2304, "HOLD_FP_WEAPON_1 HOLD_FP_WEAPON_2 HOLD_FP_WEAPON_3 HOLD_FP_WEAPON_4 "
             "HOLD_FP_WEAPON_5 HOLD_FP_WEAPON_6 HOLD_FP_WEAPON_7 HOLD_FP_WEAPON_8 "
             "HOLD_FP_WEAPON_9 HOLD_FP_WEAPON_10 HOLD_FP_CE_DOUBLE HOLD_FP_CE_GETDOWN "
             "HOLD_FP_CE_HALT HOLD_FP_CE_MOVEOUT HOLD_FP_CE_AMMO HOLD_FP_CE_JUMP"},
      {2816, "ASX_FP_TORSO_VERTICAL_AXIS ASX_FP_TORSO_HORIZONTAL_AXIS"},
      {3072, "ASX_ROLL ASX_PITCH ASX_YAW ASX_THROTTLE ASX_GAS ASX_CLUTCH ASX_LEFTTRACKCLUTCH "
             "ASX_RIGHTTRACKCLUTCH ASX_FLAPCONTROL ASX_LEFTBRAKE ASX_RIGHTBRAKE ASX_CENTERBRAKE "
             "ASX_STEERING ASX_TURRET_TRAVERSE ASX_TURRET_ELEVATE ASX_ELEV_TRIM ASX_AILERON_TRIM "
             "ASX_RUDDER_TRIM ASX_ATGUN_MOVEMENT_LEFTRIGHT ASX_ATGUN_MOVEMENT_FORWARDBACKWARDS "
             "ASX_WINCH CENTER_AXIS"},
      {3584, "MOM_STUKASIREN"},
      {3840, "MOM_SUPERCHARGER_STAGE1 MOM_SUPERCHARGER_STAGE2 MOM_SUPERCHARGER_NEUTRAL "
             "MOM_LLSWITCH MOM_FUELCOCK_NEXTTANK MOM_COWLFLAPS MOM_AUXSIGHT MOM_RADIO "
             "MOM_ORDTRIGGER MOM_ORDSELECTOR MOM_AUTODIVE MOM_MAP MOM_FLAPEXECUTE "
             "MOM_ADJUST_PROP_UP MOM_ADJUST_PROP_DOWN ASX_TURRET_TRAVERSE_SECONDARY "
             "ASX_TURRET_ELEVATE_SECONDARY ASX_RPMLEVER ASX_PITCHLEVER ASX_FLAPLEVER"},
      {4096, "BUZZARD_FORWARD BUZZARD_BACK BUZZARD_LEFT BUZZARD_RIGHT BUZZARD_UP BUZZARD_DOWN "
             "BUZZARD_PITCH_UP BUZZARD_PITCH_DOWN BUZZARD_YAW_LEFT BUZZARD_YAW_RIGHT "
             "BUZZARD_SPEED1 BUZZARD_SPEED2 BUZZARD_SPEED3"},
  };
  for (const auto& group : functions)
    luaAddConstantGroup(c, "IMAP_", group.first, group.names);
  // Function categories.
  luaAddConstantGroup(c, "QX3_FUNC_", 0,
                      "CATEGORY_GENERAL CATEGORY_VIEW CATEGORY_AIR CATEGORY_TANK CATEGORY_TRUCK "
                      "CATEGORY_ATGUN CATEGORY_PERSON CATEGORY_SEA NUM_CATEGORIES");
  return c;
}

}  // namespace

const std::vector<LuaConstant>& inputLuaConstants() {
  static const std::vector<LuaConstant> constants = inputConstants();
  return constants;
}

int luaOpenInputPackage(lua_State* L) {
  tolua_input_open(L);
  luaSetConstants(L, "input", inputLuaConstants());
  return 1;
}

const char* inputLuaGetFuncName(double code) { return qx3GetFuncName(luaToUnsigned(code)); }
const char* inputLuaFuncHeader(double code) { return qx3funcHeader(luaToUnsigned(code)); }
const char* inputLuaFunctionControlName(double code) {
  return qx3FunctionControlName(luaToUnsigned(code));
}
double inputLuaKeymapInit(double mode) { return qx3KeymapInit(luaToInt(mode)); }
void inputLuaKeymapKill() { qx3KeymapKill(); }
const char* inputLuaGetFuncKeyname(double category, double vehicleTypeIndex, double code, double) {
  return qx3imapGetFuncKeyname(luaToInt(category), luaToInt(vehicleTypeIndex), luaToUnsigned(code));
}
