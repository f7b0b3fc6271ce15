// The package "fp" (generated from fp.pkg), with its constant table.
#include "lua/fpbind.h"

#include <string>

#include "fp/fp.h"
#include "fp/fpweapon.h"
#include "lua/gamehooks.h"
#include "lua/luaconvert.h"
#include "lua/luapackages.h"

int tolua_fp_open(lua_State* L);

namespace {

std::vector<LuaConstant> fpConstants() {
  std::vector<LuaConstant> c;
  luaAddConstantGroup(c, "POSE_", 0, "STAND CROUCH PRONE TRANSITION SIT NUM_POSES");
  const struct {
    const char* name;
    double value;
  } blocks[] = {{"CB_NONE", 0}, {"CB_MOVE", 1},   {"CB_POSE", 2},    {"CB_LOOK", 4},
                {"CB_FIRE", 8}, {"CB_SELECT", 16}, {"CB_DEPLOY", 32}, {"CB_NUM_BLOCKS", 6}};
  for (const auto& b : blocks)
    c.push_back({b.name, b.value});
  luaAddConstantGroup(
      c, "", 0,
      "BRITISH_INFANTRY GERMAN_INFANTRY FRENCH_INFANTRY BRITISH_HC GERMAN_HC FRENCH_HC "
      "BRITISH_PARA_PACK GERMAN_PARA_PACK FRENCH_PARA_PACK BRITISH_PARA_NOPACK "
      "GERMAN_PARA_NOPACK FRENCH_PARA_NOPACK BRITISH_PARA_PACK_SELF GERMAN_PARA_PACK_SELF "
      "FRENCH_PARA_PACK_SELF BRITISH_ML GERMAN_ML FRENCH_ML BRITISH_LTMORTAR GERMAN_LTMORTAR "
      "FRENCH_LTMORTAR NUM_INFANTRY_TYPES");
  luaAddConstantGroup(c, "FPS_", 0,
                      "SPEED_STILL SPEED_SPRINT SPEED_TROT SPEED_WALK SPEED_CREEP SPEED_CRAWL "
                      "SPEED_SWIM SPEED_BACKWARDS SPEED_BACKWARDS_CROUCH NUM_SPEEDS");
  luaAddConstantGroup(
      c, "", 0,
      "NO_WEAPON THOMPSON MP40 MAS SATCHEL KAR98K ENFIELD LEBEL M1935A LUGER MILLS36MK1 FRBANG "
      "STIGR WEBLEY BINOCS KNIFE_AXIS KNIFE_ALLIED BREN MG34 FM29 HGR39 M18 FRSMOKE AMMO MAS36 "
      "RG_G30 RG_VB RG_MILLS BOYSMK1 PZB39 BRIDGE_REPAIR MAP ENFIELDMK4 LEBELMLE KAR98KS "
      "SATCHEL_AX LTMORTAR_UK LTMORTAR_FR LTMORTAR_DE NUM_WEAPONS");
  luaAddConstantGroup(
      c, "", 0,
      "RELOAD STAND_FIRE CROUCH_FIRE AIM_FIRE RECYCLE LOWER RAISE IDLE KNEEL AIM TROT CREEP "
      "CRAWL SPRINT PRONE PRONE_FIRE SIT RELOAD2 RELOAD3 THROW DEPLOYED DEPLOYING UNDEPLOYING "
      "DEPLOYED_FIRE DEPLOYED_RELOAD DEPLOYED_KNEEL AIM_SMG NUM_WEAP_STATES");
  luaAddConstantGroup(c, "FPS_WEAPONTYPE_", 0,
                      "SMG SATCHEL RIFLE AUTO_PISTOL GRENADE REVOLVER ITEM KNIFE LMG "
                      "RIFLE_GRENADE ATR LTMORTAR NUM_TYPES");
  luaAddConstantGroup(c, "FPS_", 0,
                      "POSITION_STAND POSITION_CROUCH POSITION_PRONE POSITION_SITTING "
                      "NUM_POSITIONS");
  return c;
}

}  // namespace

const std::vector<LuaConstant>& fpLuaConstants() {
  static const std::vector<LuaConstant> constants = fpConstants();
  return constants;
}

int luaOpenFpPackage(lua_State* L) {
  tolua_fp_open(L);
  luaSetConstants(L, "fp", fpLuaConstants());
  return 1;
}

double fpLuaGetPlayerPose() { return fpFPSGetPlayerPose(); }

double fpLuaControlInput(double value, double code, double extra) {
  fpFPSControlInput(luaToInt(value), luaToUnsigned(code), luaToUnsigned(extra));
  return 1;
}

void fpLuaKillTrooper() { fpFPSKillTrooper(); }
double fpLuaGetCurrentWeapon() { return fpFPSGetCurrentWeapon(); }
double fpLuaIsSwimming() { return fpFPSIsSwimming(); }
double fpLuaIsProne() { return fpFPSIsProne(); }
double fpLuaIsCrouch() { return fpFPSIsCrouch(); }
double fpLuaIsAim() { return fpFPSIsAim(); }
double fpLuaIsFast() { return fpFPSIsFast(); }
double fpLuaIsWalking() { return fpFPSIsWalking(); }
double fpLuaIsDead() { return fpFPSIsDead(); }
double fpLuaIsMoving(double speed) { return fpFPSIsMoving(speed); }

void fpLuaResupplySelf(const char* source) { fpFPSResupplySelf(source); }

void fpLuaSelectNextWeapon() { fpFPSSelectNextWeapon(); }
void fpLuaSelectPreviousWeapon() { fpFPSSelectPreviousWeapon(); }
void fpLuaProcessTPSEmote(double playerId, double emote) {
  fpFPSProcessTPSEmote(luaToUnsigned(playerId), luaToInt(emote));
}
bool fpLuaControlBlocked(double mask) { return fpFPSControlBlocked(luaToInt(mask)); }
void fpLuaControlBlockSet(double mask) { fpFPSControlBlockSet(luaToInt(mask)); }
void fpLuaControlBlockClear(double mask) { fpFPSControlBlockClear(luaToInt(mask)); }
void fpLuaControlBlockReset() { fpFPSControlBlockReset(); }
