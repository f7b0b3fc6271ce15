// The packages "input", "vehicle", "player", "fp", "strat", "weapon", "terrain" and "ob" through
// the real Lua host: constants, conversions, argument errors, nil for what does not exist, and
// the records behind the usertypes. The accessors of the vehicle layer, the persona and the weapon
// records are answered here (the linker sends the bindings' calls to them), each answering
// "nothing" until a test gives it a record. Terrain collision records are the terrain's own, their
// strategic objects read from a cell file held in memory.
#include <gtest/gtest.h>

#include <tolua++.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "lua/fpbind.h"
#include "lua/gamehooks.h"
#include "lua/inputbind.h"
#include "lua/lua.h"
#include "lua/stratbind.h"
#include "ob/ob.h"
#include "lua_fixture.h"
#include "support/stratfixture.h"
#include "ui/input.h"

// ---- the accessors' answers ---------------------------------------------------------------------

// Opaque records: the bindings only ever hold their addresses.
struct vehType {
  // The tag only gives the record a body; no test reads it, and records are told apart by address.
  int tag;
};
struct vehVehicle {
  int tag;
};
// The player object with the persona's methods, answered by the test.
class Player {
 public:
  int tag;
  // These methods are declared without bodies: calls to them are sent to the __wrap_ functions
  // below. Name, parameters and const must match the real class, because all three are part of the
  // mangled names being wrapped.
  vehVehicle* GetVehicle() const;
  int GetCountry() const;
  int GetSide() const;
  double GetRangeSetting() const;
  double GetHealth() const;
  double GetEnergy() const;
  void ShakeHead();
};

namespace {
vehType fakeType{};
// The tests read country 4, class 7 and type 3 from this. One test changes the type for a moment
// and must put it back, as SetUp does not.
WEAPON_SPEC fakeTypeSpec{4, 2, 7, 3};
// The first is the player's own vehicle, the second somebody else's; any other address gets no
// record.
vehVehicle fakeOwn{}, fakeOther{};
vehVehicle* fakePlayerVehicle = nullptr;  // null: in the menus
Player fakePlayer{};
bool playerExists = false;
// SetUp does not reset this, so a test has to move the vehicle before reading it.
double movedTo[3] = {};
int hudToggles = 0;
weaponType fakeWeapon{};
}  // namespace

// The accessors the bindings call, answered here: the linker sends the lua module's calls of the
// real ones (tests/lua/CMakeLists.txt) to these, so the modules that define them link unchanged.
extern "C" {
// The linker's wrap option sends calls of a symbol to the same name with __wrap_ in front. These
// names hold the mangled signature, so changing a parameter type of the real function changes its
// symbol and this answer no longer catches the call.
bool __wrap__Z19vehTypeGetLuaFieldsP7vehTypeP16vehTypeLuaFields(vehType* type, vehTypeLuaFields* out) {
  if (type != &fakeType)
    return false;
  out->vehicleTypeNum = 17;
  out->category = 4;
  // The address of the shared spec is handed out and not a copy, which is what lets a test see
  // later changes through the type.
  out->spec = &fakeTypeSpec;
  out->multiCrew = true;
  out->onlineOnly = false;
  out->id = "tank_pzIV";
  return true;
}
vehType* __wrap__Z17vehtypeGetByIndexj(uint32_t index) { return index == 17 ? &fakeType : nullptr; }
// strcmp needs a real string, so a null id must be turned away before it gets here.
vehType* __wrap__Z14vehTypeGetByIdPKc(const char* id) { return std::strcmp(id, "tank_pzIV") == 0 ? &fakeType : nullptr; }
// The 901 shows that a type arrived at the call; a null type gives 0. Position, heading and the
// flag are ignored.
int __wrap__Z13vehmainAddSTOP7vehTypedddfb(vehType* type, double, double, double, float, bool) { return type ? 901 : 0; }
bool __wrap__Z22vehVehicleGetLuaFieldsPK10vehVehicleP19vehVehicleLuaFields(const vehVehicle* vehicle,
                                                                      vehVehicleLuaFields* out) {
  if (vehicle != &fakeOwn && vehicle != &fakeOther)
    return false;
  out->type = &fakeType;
  // The value needs more than 32 bits, so a binding that narrowed it on the way to Lua would be
  // noticed.
  out->chatHandle = 0x123456789ull;
  out->rank = 12;
  out->country = 4;
  out->side = 2;
  out->decal = 200;
  // The other player is a squad mate and the local player's mission leader.
  out->relation = vehicle == &fakeOther ? (1u << 5) | (1u << 11) : 0;
  out->handle = vehicle == &fakeOwn ? "Hansi" : "Fritz";
  return true;
}
bool __wrap__Z19vehSetModelPositionP10vehVehicleddd(vehVehicle* vehicle, double x, double y, double z) {
  if (vehicle != &fakeOwn)
    return false;  // only the player's own vehicle has a physics model
  // Recorded only for the own vehicle; a refused call leaves the last position as it was.
  movedTo[0] = x;
  movedTo[1] = y;
  movedTo[2] = z;
  return true;
}
bool __wrap__Z14vehSetModelYawP10vehVehicled(vehVehicle*, double) { return false; }
// The sum stands in for a distance so that a test can tell that all three coordinates arrived: 1,
// 2, 3 gives 6.
double __wrap__Z13vehDistanceToPK10vehVehicleddd(const vehVehicle*, double x, double y, double z) { return x + y + z; }

Player* __wrap__Z15playerGetPlayerv() { return playerExists ? &fakePlayer : nullptr; }
vehVehicle* __wrap__Z16playerGetVehiclev() { return fakePlayerVehicle; }
// Answers the same pointer as playerGetVehicle, so both ways to the vehicle agree in a test.
vehVehicle* __wrap__ZNK6Player10GetVehicleEv(const Player*) { return fakePlayerVehicle; }
int __wrap__ZNK6Player10GetCountryEv(const Player*) { return 3; }
int __wrap__ZNK6Player7GetSideEv(const Player*) { return 1; }
// The range, health and energy are sums of powers of two, so adding them in Lua gives an exact
// result that can be compared as text.
double __wrap__ZNK6Player15GetRangeSettingEv(const Player*) { return 400; }
double __wrap__ZNK6Player9GetHealthEv(const Player*) { return 0.5; }
double __wrap__ZNK6Player9GetEnergyEv(const Player*) { return 0.75; }
void __wrap__ZN6Player9ShakeHeadEv(Player*) {}
int __wrap__Z16persHUDToggleHUDijj(int value, uint32_t, uint32_t) {
  // Only a press, a value other than 0, is counted.
  if (value != 0)
    ++hudToggles;
  return 0;
}

bool __wrap__Z22weaponTypeGetLuaFieldsPK10weaponTypeP19weaponTypeLuaFields(const weaponType* type,
                                                                        weaponTypeLuaFields* out) {
  if (type != &fakeWeapon)
    return false;
  out->name = "Kar98k";
  out->fireType = 1;
  // One half is exact in binary, so Lua prints it as 0.5 with no rounding digits.
  out->rateOfFire = 0.5f;
  out->numRoundsInClip = 5;
  out->isPlacedWeapon = 0;
  // A negative value shows whether the sign survives the way to Lua.
  out->clipType = -3;
  return true;
}
}  // extern "C"

namespace {

class GamePackages : public luatest::LuaFixture {
 protected:
  // The answers go back to "nothing" before the packages load, so no test inherits a player, a
  // vehicle or a toggle count from the one before.
  void SetUp() override {
    fakePlayerVehicle = nullptr;
    playerExists = false;
    hudToggles = 0;
    LuaFixture::SetUp();
    // Every test gets all eight packages. LoadLib is expected to answer nil, and the first package
    // that answers anything else stops the test and is named.
    for (const char* package :
         {"input", "vehicle", "player", "fp", "strat", "weapon", "terrain", "ob"})
      ASSERT_EQ(eval(std::string("result = game.LoadLib('") + package + "')"), "nil") << package;
  }
  // Sets a global to an object of a usertype.
  void setObject(const char* global, void* object, const char* type) {
    // The object is pushed without handing it to Lua's collector, so tests may pass their own
    // locals; each must outlive its last use from Lua.
    tolua_pushusertype(L, object, type);
    lua_setglobal(L, global);
  }
};

}  // namespace

// ---- input ----------------------------------------------------------------------------------------

TEST_F(GamePackages, InputPublishesTheWholeCodeTableWithDistinctNames) {
  const auto& constants = inputLuaConstants();
  EXPECT_EQ(constants.size(), 688u);
  std::set<std::string> names;
  for (const auto& c : constants)
    EXPECT_TRUE(names.insert(c.name).second) << c.name;
  // Only numbers are counted, because the package table holds functions as well.
  EXPECT_EQ(eval("n = 0 for k, v in pairs(input) do if type(v) == 'number' then n = n + 1 end end "
                 "result = n"),
            "688");
}

TEST_F(GamePackages, InputCodesHaveTheirValues) {
  // Names are unique but values need not be: IAC_US_KEYBOARD_BEGIN and IAC_ESCAPE are both 1, and
  // IMAP_LOOK_START equals IMAP_LOOK_FORWARD.
  const struct {
    const char* name;
    const char* value;
  } cases[] = {
      {"IAC_US_KEYBOARD_BEGIN", "1"},        {"IAC_ESCAPE", "1"},
      {"IAC_F12", "13"},                     {"IAC_0", "27"},
      {"IAC_ENTER", "71"},                   {"IAC_SPACE", "94"},
      {"IAC_OEM_8", "105"},                  {"IAC_OEM_102", "106"},
      {"IAC_US_KEYBOARD_END", "107"},        {"IAC_US_MAX_KEYS", "106"},
      {"IAC_MOUSEZ", "2147483650"},          {"IAC_MOUSE_AXIS_END", "2147483651"},
      {"IAC_MOUSEBUTTON5", "1879048196"},    {"IAC_MOUSE_WHEEL_END", "1879052290"},
      {"IAC_JOYSTICK4_AXIS_BEGIN", "2214592512"},
      {"IAC_JOYSTICK2_SLIDER2", "2181038087"},
      {"IAC_JOYSTICK_TRACK_IR_TZ", "2298478597"},
      {"IAC_JOYSTICK_AXIS_END", "2298478599"},
      {"IAC_JOYSTICK4_BUTTON_BEGIN", "1946157056"},
      {"IAC_JOYSTICK1_BUTTON32", "1895825439"},
      {"IAC_JOYSTICK_BUTTON_END", "1946157089"},
      {"IAC_JOYSTICK1_POV2_N", "1610612744"},
      {"IAC_JOYSTICK1_POV4_NW", "1610612767"},
      {"IAC_JOYSTICK4_POV_BEGIN", "1660944384"},
      {"IAC_JOYSTICK_POV_END", "1660944417"},
      {"IMAP_MOBILE_SPAWN", "23"},           {"IMAP_CONTINUE_TUTORIAL", "518"},
      {"IMAP_LOOK_START", "1792"},           {"IMAP_LOOK_FORWARD", "1792"},
      {"IMAP_LOOK_END", "1818"},             {"IMAP_HEAD_TRANSLATE_Z", "1825"},
      {"IMAP_HOLD_FP_CE_JUMP", "2319"},      {"IMAP_CENTER_AXIS", "3093"},
      {"IMAP_ASX_FLAPLEVER", "3859"},        {"IMAP_BUZZARD_SPEED3", "4108"},
      {"QX3_FUNC_CATEGORY_SEA", "7"},        {"QX3_FUNC_NUM_CATEGORIES", "8"},
  };
  // The '%.0f' format prints plain digits without exponent or fraction, so large codes such as
  // 2298478599 can be compared as text.
  for (const auto& c : cases)
    EXPECT_EQ(eval(std::string("result = string.format('%.0f', input.") + c.name + ")"), c.value)
        << c.name;
}

TEST_F(GamePackages, InputCodesAgreeWithTheInputMapping) {
  // The codes the input mapping itself names must be the package's.
  const struct {
    const char* name;
    // Held as double, the type of a Lua number, which represents every 32-bit code exactly.
    double value;
  } mapping[] = {
      {"IMAP_TMP_EXIT_VEHICLE", IMAP_TMP_EXIT_VEHICLE},
      {"IMAP_MOM_STUKASIREN", IMAP_MOM_STUKASIREN},
      {"IMAP_LOOK_BACK_LEFT_DOWN", IMAP_LOOK_BACK_LEFT_DOWN},
      {"IMAP_MOUSE_LOOK_Z", IMAP_MOUSE_LOOK_Z},
      {"IMAP_HOLD_FP_PREV_WEAPON", IMAP_HOLD_FP_PREV_WEAPON},
      {"IMAP_ASX_TURRET_ELEVATE_SECONDARY", IMAP_ASX_TURRET_ELEVATE_SECONDARY},
      {"IMAP_TARGET_CALC_SOLUTION", IMAP_TARGET_CALC_SOLUTION},
      {"IMAP_MOM_POSITION_10", IMAP_MOM_POSITION_10},
      {"IAC_ENTER", IAC_ENTER},
      {"IAC_MOUSEY", IAC_MOUSEY},
      {"IAC_MOUSE_WHEEL_DOWN", IAC_MOUSE_WHEEL_DOWN},
      {"IAC_JOYSTICK1_BUTTON1", IAC_JOYSTICK_BUTTON_BASE},
      {"IAC_JOYSTICK1_POSX", IAC_JOYSTICK_AXIS_BASE},
      {"IAC_JOYSTICK1_POV1_N", IAC_JOYSTICK_POV_BASE},
      {"IAC_JOYSTICK_TRACK_IR_X", IAC_TRACKIR_BASE},
  };
  for (const auto& m : mapping) {
    // Tells a name the package lacks from one whose value differs; without it a missing name would
    // pass unnoticed.
    bool found = false;
    for (const auto& c : inputLuaConstants())
      if (c.name == m.name) {
        EXPECT_EQ(c.value, m.value) << m.name;
        found = true;
      }
    EXPECT_TRUE(found) << m.name;
  }
}

TEST_F(GamePackages, InputNamesComeFromTheFunctionTable) {
  EXPECT_EQ(eval("result = input.qx3FunctionControlName(input.IMAP_MOM_TOGGLE_HUD)"),
            qx3FunctionControlName(IMAP_MOM_TOGGLE_HUD));
  // A function number out of range is answered like function 0 and raises no error.
  EXPECT_EQ(eval("result = input.qx3FunctionControlName(-5)"), qx3FunctionControlName(0));
  // A category above 7 has no key names.
  EXPECT_EQ(eval("result = input.qx3imapGetFuncKeyname(8, -1, input.IMAP_MOM_TOGGLE_HUD, 0)"), "");
  // The fourth argument is left out, and the error must name the function that was called.
  EXPECT_NE(error("input.qx3imapGetFuncKeyname(0, -1, 770)").find("qx3imapGetFuncKeyname"),
            std::string::npos);
}

// ---- vehicle ----------------------------------------------------------------------------------------

TEST_F(GamePackages, VehicleLookupsFindNothingThatDoesNotExist) {
  EXPECT_EQ(eval("result = vehicle.vehPlayerVehicle()"), "nil");
  EXPECT_EQ(eval("result = vehicle.vehtypeGetByIndex(3)"), "nil");
  EXPECT_EQ(eval("result = vehicle.vehTypeGetById('nosuch')"), "nil");
  // An unknown id finds no type, and a nil type is treated the same way: the result is 0, not an
  // error.
  EXPECT_EQ(eval("result = vehicle.vehmainAddSTO('nosuch', 1, 2, 3, 0, false)"), "0");
  EXPECT_EQ(eval("result = vehicle.vehmainAddSTO(nil, 1, 2, 3, 0, false)"), "0");
  // A handle that is negative, or that was never given out such as 77, is answered with false.
  EXPECT_EQ(eval("result = vehicle.vehmainRemoveSTO(-4)"), "false");
  EXPECT_EQ(eval("result = vehicle.vehmainDriveSTO(-4, 0, -3, 0)"), "false");
  EXPECT_EQ(eval("result = vehicle.vehmainDriveSTO(77, 0, -3, 0)"), "false");
  EXPECT_EQ(eval("result = vehicle.VEH_TYPE_SEA"), "5");
}

TEST_F(GamePackages, VehicleTypesShowTheirRecordAndTheIdentityInPlace) {
  // Globals set by one eval stay for the next, so t and later s are used again further down.
  EXPECT_EQ(eval("t = vehicle.vehtypeGetByIndex(17) result = t.Id"), "tank_pzIV");
  // The sum checks two fields at once: 17 + 4 = 21.
  EXPECT_EQ(eval("result = t.VehicleTypeNum + t.Type"), "21");
  EXPECT_EQ(eval("result = t.VehicleIsMultiCrew and not t.OnlineOnly"), "true");
  // Multiplying by 1000 keeps the two fields apart in one number: country 4 and class 7 read as
  // 4007.
  EXPECT_EQ(eval("s = t.WeaponSpec result = s.wCountry * 1000 + s.wClass"), "4007");
  EXPECT_EQ(eval("result = s:side()"), "2");
  // The identity is the one inside the type: a change there shows through.
  fakeTypeSpec.wType = 9;
  // The spec s was fetched before the change and still shows the 9, so it is a view of the type's
  // own spec and not a copy.
  EXPECT_EQ(eval("result = s.wType"), "9");
  // Put back because the spec is shared by all tests.
  fakeTypeSpec.wType = 3;
  // The type may be given by id or as the object itself; both forms must reach the same call and
  // answer 901.
  EXPECT_EQ(eval("result = vehicle.vehmainAddSTO('tank_pzIV', 1, 2, 3, 90, true)"), "901");
  EXPECT_EQ(eval("result = vehicle.vehmainAddSTO(t, 1, 2, 3, 90, true)"), "901");
}

TEST_F(GamePackages, VehiclesAnswerFromTheirRecordsAndIsMeStaysFalse) {
  // From here on the player sits in a vehicle; the other one can only be reached through the
  // global set below.
  fakePlayerVehicle = &fakeOwn;
  setObject("other", &fakeOther, "vehVehicle");
  EXPECT_EQ(eval("own = vehicle.vehPlayerVehicle() result = own:GetHandle()"), "Hansi");
  // The answer is false even for the player's own vehicle, and scripts see exactly that.
  EXPECT_EQ(eval("result = own:IsMe()"), "false");
  EXPECT_EQ(eval("result = other:IsMe()"), "false");
  EXPECT_EQ(eval("result = string.format('%x', own:GetChatHandle())"), "123456789");
  EXPECT_EQ(eval("result = own:GetRank() + own:GetDecal()"), "212");
  EXPECT_EQ(eval("result = own:GetType().Id"), "tank_pzIV");
  // The relation bits are set for the other vehicle only: squad mate and mission leader hold for
  // it, mission mate does not, and the own vehicle has no relation to itself.
  EXPECT_EQ(eval("result = tostring(other:IsSquadMate()) .. tostring(other:IsMyMissLeader()) .. "
                 "tostring(other:IsMissMate()) .. tostring(own:IsSquadMate())"),
            "truetruefalsefalse");
  EXPECT_EQ(eval("result = own:DistanceTo(1, 2, 3)"), "6");
  eval("own:SetPosition(10, 20, 30) other:SetPosition(7, 7, 7)");
  // The second move is refused, so the recorded position is still 10 + 20 + 30 = 60; had it gone
  // through, the sum would be 21.
  EXPECT_EQ(movedTo[0] + movedTo[1] + movedTo[2], 60);
  // A method called without its object calls nothing.
  EXPECT_NE(error("vehicle.vehVehicle.GetRank()").find("error in function 'GetRank'"),
            std::string::npos);
  // The object passed as self is a vehicle type, not a vehicle, so the type test rejects it before
  // any record is read.
  EXPECT_NE(error("own.GetRank(own:GetType())").find("error in function 'GetRank'"),
            std::string::npos);
  // A nil object passes the type test and is refused by name.
  EXPECT_NE(error("own.GetRank(nil)").find("invalid 'self' in function 'GetRank'"),
            std::string::npos);
}

TEST_F(GamePackages, WeaponSpecsPackOrParseAndBelongToLua) {
  // The type is cut to its low 8 bits: 263 is 256 + 7 and comes back as 7.
  EXPECT_EQ(eval("s = vehicle.weapCreateSpec(4, 2, 3, 263) "
                 "result = table.concat({s.wCountry, s.wCategory, s.wClass, s.wType}, ',')"),
            "4,2,3,7");
  EXPECT_EQ(eval("result = s:isNull()"), "false");
  // A spec made of four zeros is the null spec.
  EXPECT_EQ(eval("result = vehicle.weapCreateSpec(0, 0, 0, 0):isNull()"), "true");
  EXPECT_EQ(eval("result = vehicle.weapCreateSpec(8, 1, 1, 1):side()"), "3");
  const WEAPON_SPEC parsed = weapSpecFromString("not a spec");
  // A single string selects the parsing form. The expected value comes from the C++ parser itself,
  // so the test demands agreement and not a particular result for bad text.
  EXPECT_EQ(eval("s = vehicle.weapCreateSpec('not a spec') result = s.wCountry * 1000 + s.wType"),
            std::to_string(parsed.wCountry * 1000 + parsed.wType));
  // Specs made by the package are collected with their userdata.
  EXPECT_EQ(eval("for i = 1, 1000 do vehicle.weapCreateSpec(1, 1, 1, i) end collectgarbage() "
                 "result = 1"),
            "1");
}

// ---- player -------------------------------------------------------------------------------------------

TEST_F(GamePackages, PlayerIsAbsentInTheMenus) {
  EXPECT_EQ(eval("result = player.playerGetPlayer()"), "nil");
  EXPECT_EQ(eval("result = player.playerGetVehicle()"), "nil");
  // Constants are there even when no player exists.
  EXPECT_EQ(eval("result = player.HUD_CYCLE_INVALID"), "3");
}

TEST_F(GamePackages, PlayerReadsThePersonaAndPressesHudKeys) {
  playerExists = true;
  // A player without a vehicle answers nil. The same p is used after the vehicle appears, so the
  // vehicle is looked up at each call.
  EXPECT_EQ(eval("p = player.playerGetPlayer() result = p:GetVehicle()"), "nil");
  fakePlayerVehicle = &fakeOwn;
  EXPECT_EQ(eval("result = p:GetVehicle():GetHandle()"), "Hansi");
  // 0.75 + 0.5 + 400 = 401.25.
  EXPECT_EQ(eval("result = p:GetEnergy() + p:GetHealth() + p:GetRangeSetting()"), "401.25");
  // Side 1 goes in the tens and country 3 in the units, so swapped answers would read 31.
  EXPECT_EQ(eval("result = p:GetSide() * 10 + p:GetCountry()"), "13");
  // A release (value 0) changes nothing; a press toggles; the result is always 0.
  EXPECT_EQ(eval("result = player.persHUDToggleHUD(0, 770, 0)"), "0");
  EXPECT_EQ(hudToggles, 0);
  EXPECT_EQ(eval("result = player.persHUDToggleHUD(1, 770, 0)"), "0");
  EXPECT_EQ(hudToggles, 1);
  // These three only have to run without an error; what they do to the display is not looked at.
  EXPECT_EQ(error("player.persHUDLock(true) player.persHUDShowHUD() player.persHUDHideHUD(false)"),
            "");
}

// ---- fp ---------------------------------------------------------------------------------------------------

TEST_F(GamePackages, FpPublishesTheInfantryEnumerations) {
  const struct {
    const char* name;
    const char* value;
  } cases[] = {
      {"POSE_SIT", "4"},          {"POSE_NUM_POSES", "5"},         {"CB_DEPLOY", "32"},
      {"CB_NUM_BLOCKS", "6"},     {"FRENCH_LTMORTAR", "20"},      {"NUM_INFANTRY_TYPES", "21"},
      {"FPS_SPEED_SWIM", "6"},    {"FPS_NUM_SPEEDS", "9"},        {"KNIFE_ALLIED", "16"},
      {"LTMORTAR_DE", "38"},      {"NUM_WEAPONS", "39"},          {"DEPLOYED", "20"},
      {"NUM_WEAP_STATES", "27"},  {"FPS_WEAPONTYPE_LTMORTAR", "11"},
      {"FPS_WEAPONTYPE_NUM_TYPES", "12"}, {"FPS_POSITION_SITTING", "3"},
      {"FPS_NUM_POSITIONS", "4"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(eval(std::string("result = fp.") + c.name), c.value) << c.name;
}

TEST_F(GamePackages, FpControlBlocksAndCalls) {
  // Starts from no blocks, whatever ran before.
  eval("fp.fpFPSControlBlockReset()");
  EXPECT_EQ(eval("result = fp.fpFPSControlBlocked(fp.CB_MOVE + fp.CB_FIRE)"), "false");
  eval("fp.fpFPSControlBlockSet(fp.CB_FIRE)");
  // A query for several blocks is true as soon as one of them is set: only CB_FIRE is, and CB_MOVE
  // alone answers false in the next check.
  EXPECT_EQ(eval("result = fp.fpFPSControlBlocked(fp.CB_MOVE + fp.CB_FIRE)"), "true");
  EXPECT_EQ(eval("result = fp.fpFPSControlBlocked(fp.CB_MOVE)"), "false");
  eval("fp.fpFPSControlBlockClear(fp.CB_FIRE)");
  EXPECT_EQ(eval("result = fp.fpFPSControlBlocked(fp.CB_FIRE)"), "false");
  eval("fp.fpFPSControlBlockSet(fp.CB_LOOK) fp.fpFPSControlBlockReset()");
  // 63 has the lowest six bits set, one for each of the CB_NUM_BLOCKS blocks, so this asks whether
  // anything at all is still blocked.
  EXPECT_EQ(eval("result = fp.fpFPSControlBlocked(63)"), "false");
  EXPECT_EQ(eval("result = fp.fpFPSControlInput(1, 2048, 0)"), "1");
  EXPECT_EQ(eval("result = fp.fpFPSIsMoving()"), "0");
  EXPECT_EQ(eval("result = fp.fpFPSIsProne()"), "0");
  // A name with a letter outside ASCII must pass through without an error.
  EXPECT_EQ(error("fp.fpFPSResupplySelf('Ünteroffizier')"), "");
  EXPECT_NE(error("fp.fpFPSControlInput(1, 2)").find("error in function 'fpFPSControlInput'"),
            std::string::npos);
  // The message must carry the marker tolua++ uses for an absent argument.
  EXPECT_NE(error("fp.fpFPSKillTrooper(1)").find("[no object]"), std::string::npos);
}

// ---- strat ---------------------------------------------------------------------------------------------

TEST_F(GamePackages, StratObjectsReadAndChangeTheClientsCopy) {
  // The object stays in the test and Lua only refers to it, so what the script changes is read
  // straight from its fields.
  StratDB::StratObject cp;
  cp.stratClass = 1;
  cp.type = 3;
  cp.posX = 1000;
  cp.posY = -2000;
  cp.side = 1;
  cp.country = 3;
  cp.name = "Ashford";
  setObject("cp", &cp, "StratDB::StratObject");
  // The pieces run together: Ashford, 1000, -2000 and class 1 give Ashford1000-20001.
  EXPECT_EQ(eval("result = cp:Name() .. cp:PosX() .. cp:PosY() .. cp:StratClass()"),
            "Ashford1000-20001");
  EXPECT_EQ(eval("result = cp:StratType() == strat.CP_MEDIUM"), "true");
  eval("cp:AddStratFlags(strat.CP_STAT_ALLIED_ATTACK_OBJ + strat.CP_STAT_OPEN)");
  // Clears a whole group of flags. The attack flag belongs to it and goes; the remaining 1 is the
  // bit outside the group.
  eval("cp:ClearStratFlags(strat.CP_ALLIED_OBJECTIVES)");
  EXPECT_EQ(cp.stratFlags, 1u);
  // Flags are clamped to the range of 32 unsigned bits: -1 becomes 0, and 1e12 below becomes
  // 4294967295.
  eval("cp:SetStratFlags(-1)");
  EXPECT_EQ(cp.stratFlags, 0u);
  eval("cp:SetStratFlags(1e12)");
  EXPECT_EQ(cp.stratFlags, 4294967295u);
  // The fraction is cut off, not rounded: 2.9 gives 2.
  eval("cp:SetVisLevel(2.9) cp:SetUpdateTime(77)");
  EXPECT_EQ(cp.visLevel, 2);
  EXPECT_EQ(cp.updateTime, 77);
  // The list stays sorted and without duplicates. 70000 does not fit in 16 bits and is dropped;
  // wrapped round it would have appeared as 4464.
  eval("cp:AddUnit(40) cp:AddUnit(12) cp:AddUnit(40) cp:AddUnit(70000)");
  EXPECT_EQ(cp.units, (std::vector<uint16_t>{12, 40}));
  eval("cp:RemoveUnit(40)");
  EXPECT_EQ(cp.units, (std::vector<uint16_t>{12}));
  // 65548 is 65536 + 12, so a query that narrowed the number first would wrongly find unit 12.
  EXPECT_EQ(eval("result = tostring(cp:IsUnitHere(12)) .. tostring(cp:IsUnitHere(65548))"),
            "truefalse");
  EXPECT_EQ(eval("id = cp:FullObjID() result = id ~= nil"), "true");
  // With no parent set, the answer is nil.
  EXPECT_EQ(eval("result = cp:ParentStratObject()"), "nil");
}

TEST_F(GamePackages, StratFindStratObjectOverloads) {
  // One string and nil: by name (nothing of that name here).
  EXPECT_EQ(eval("result = strat.StratDB.FindStratObject('Nowhere', nil)"), "nil");
  // One string alone falls to the id overload, which raises the argument error.
  EXPECT_NE(error("strat.StratDB.FindStratObject('Nowhere')").find("error in function 'FindStratObject'"),
            std::string::npos);
  const struct {
    const char* name;
    const char* value;
  } cases[] = {
      {"MAX_CP_TYPES", "6"},           {"FACILITY_NAVALBASE", "10"},  {"MAX_FACILITY_TYPES", "11"},
      {"FACTORY_VEHICLE", "7"},        {"DEPOT_PORTER", "8"},         {"OMT_SEA", "4"},
      {"BUILDING_BRIDGE", "6"},        {"AUTOGUNNER_ATHEAVY", "16"},  {"MAX_WAYPOINT_TYPES", "3"},
      {"CLASS_WAYPOINT", "5"},         {"MAX_STRAT_FLAGS", "3"},      {"GLOBAL_FLAG_NEW", "32768"},
      {"CP_STAT_MAKES_RDP", "67108864"}, {"BRIDGE_STAT_MASK", "66847682"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(eval(std::string("result = strat.") + c.name), c.value) << c.name;
  STRT_DTL_HEADER header{};
  setObject("h", &header, "STRT_DTL_HEADER");
  // A 16-bit header field drops the fraction and keeps the low 16 bits, so 65537.7 becomes 65537
  // and then 1. The strategic object's flags above clamp instead.
  eval("h.numCPs = 65537.7 h.numLinks = 3");
  EXPECT_EQ(header.numCPs, 1);
  EXPECT_EQ(header.numLinks, 3);
  // Numbers no 16-bit field holds: defined results, never an undefined conversion.
  const struct { const char* number; int expected; } outside[] = {{"-1", 65535}, {"1e300", 0}, {"0/0", 0}, {"-1e300", 0}};
  for (const auto& c : outside) {
    // -1 wraps to 65535, while numbers far out of range and 0/0, which is not a number, store 0.
    eval(std::string("h.numCPs = ") + c.number);
    EXPECT_EQ(header.numCPs, c.expected) << c.number;
  }
}

// ---- weapon, terrain, ob -------------------------------------------------------------------------------

TEST_F(GamePackages, WeaponTypesShowTheirFields) {
  setObject("w", &fakeWeapon, "weaponType");
  // The fields in order are Kar98k, 1, 5 and -3, joined without separators.
  EXPECT_EQ(eval("result = w.Name .. w.FireType .. w.NumRoundsInClip .. w.ClipType"), "Kar98k15-3");
  EXPECT_EQ(eval("result = w.RateOfFire"), "0.5");
  EXPECT_EQ(eval("result = w.IsPlacedWeapon"), "0");
}

TEST_F(GamePackages, TerrainRecordsAndObjects) {
  // A collision record of a placed object without a model instance, in supercell 26, 210.
  OBJECT terrainObject{};
  // The script sees 11, which is 0x0B: bit 8 and bit 31 are set here as well and must not show
  // through ObjFlags.
  terrainObject.flags = 0x8000010Bu;
  trnCDTerrainObject record{};
  record.object = &terrainObject;
  record.cellX = 26;
  record.cellY = 210;
  record.objectId = 2;
  // Installs a fixture without any cell, so the first search for a strategic object finds nothing.
  qx3test::stratFixtureInstall({});
  setObject("r", &record, "trnCDTerrainObject");
  // Without a model instance there is no name to give, and the result is an empty string, not nil.
  EXPECT_EQ(eval("result = r:ObjName()"), "");
  EXPECT_EQ(eval("result = r:ObjFlags()"), "11");
  EXPECT_EQ(eval("result = r:SupercellX() .. ',' .. r:SupercellY()"), "26,210");
  EXPECT_EQ(eval("result = r:StratObj()"), "nil");
  // Its strategic object: the control point of the same id in that supercell's file.
  qx3test::SdmCell cell;
  qx3test::SdmCP cp;
  // This must equal the record's objectId, since the control point is found by that id within
  // supercell 26, 210.
  cp.id = 2;
  cp.name = cp.filename = "Brecken";
  cell.cps.push_back(cp);
  qx3test::stratFixtureInstall({{{26, 210}, qx3test::sdmCellBytes(cell)}});
  // The same r answered nil before the cell was installed, so the search is made afresh at each
  // call.
  EXPECT_EQ(eval("result = r:StratObj():Name()"), "Brecken");
  // The cell has no object 3. The change is seen at once because Lua refers to this record and not
  // to a copy.
  record.objectId = 3;
  EXPECT_EQ(eval("result = r:StratObj()"), "nil");
  // Takes the fixture's loader and loaded cells away again, so that later tests do not find
  // Brecken.
  StratDB::SetSupercellLoader(nullptr);
  StratDB::Clear();

  OBJECT object{};
  std::memset(object.name, 'n', sizeof object.name);  // a full name has no terminator
  object.materialName = "brick";
  setObject("o", &object, "OBJECT");
  // The reading must stop at the end of the 32-byte array, as there is no terminator to stop it.
  EXPECT_EQ(eval("result = o.name"), std::string(32, 'n'));
  // A texture name that was never set reads as an empty string, so nothing follows the bar.
  EXPECT_EQ(eval("result = o.matname .. '|' .. o.texname"), "brick|");
}
