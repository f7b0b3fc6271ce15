// The package "strat" (generated from strat.pkg), with its constant table.
#include "lua/stratbind.h"

#include "lua/luaconvert.h"
#include "lua/luapackages.h"

// Opens the strategic package and adapts the script's doubles to the integer types that StratDB
// takes. Opening runs the generated bindings first and then sets the constants in the "strat"
// table, from a list built once and shared by every state that opens the package. The object
// functions convert a number and forward it to a StratObject method; those for units first pass it
// through unitId, which screens out numbers too large for an id. The two finders turn a null key
// into a null result.
int tolua_strat_open(lua_State* L);

namespace {

std::vector<LuaConstant> stratConstants() {
  std::vector<LuaConstant> c;
  const struct {
    const char* name;
    double value;
  } limits[] = {{"MAX_STRT_NAME_LENGTH", 64}, {"MAX_OBJNAME_LENGTH", 32},
                {"GLOBAL_FLAG_NEW", 0x8000},  {"GLOBAL_FLAG_CHANGED", 0x4000},
                {"LINK_FLAG_SETOPEN", 1},     {"LINK_FLAG_DISABLED", 2},
                {"LINK_FLAG_CONVOY", 4}};
  // The names are string literals, so they stay valid after this local table is gone.
  for (const auto& l : limits)
    c.push_back({l.name, l.value});
  // Enumerations numbered from 1; the last name is the count.
  const char* const groups[] = {
      "CP_GENERIC CP_SMALL CP_MEDIUM CP_LARGE CP_BRIDGE MAX_CP_TYPES",
      "FACILITY_CITY FACILITY_FACTORY FACILITY_BASE FACILITY_DEPOT FACILITY_OMT "
      "FACILITY_SHIPYARD FACILITY_FIREBASE FACILITY_AIRBASE FACILITY_ARMYBASE "
      "FACILITY_NAVALBASE MAX_FACILITY_TYPES",
      "FACTORY_GENERIC FACTORY_MUNITIONS FACTORY_AIRCRAFT FACTORY_OIL_REFINERY "
      "FACTORY_CHEMICAL_PLANT FACTORY_MACHINERY FACTORY_VEHICLE MAX_FACTORY_SUBTYPES",
      "DEPOT_GENERIC DEPOT_TRAIN DEPOT_TRUCK DEPOT_BARGE DEPOT_CONVOY DEPOT_PACK_ANIMAL "
      "DEPOT_WAGON DEPOT_PORTER MAX_DEPOT_SUBTYPES",
      "OMT_GENERIC OMT_RAIL OMT_ROAD OMT_SEA MAX_OMT_SUBTYPES",
      "BUILDING_GENERIC BUILDING_RESEARCH BUILDING_SPAWN BUILDING_AUTOGUNNER BUILDING_CAPTURE "
      "BUILDING_BRIDGE MAX_BUILDING_TYPES",
      "AUTOGUNNER_MGNEST AUTOGUNNER_RIFLEMAN AUTOGUNNER_RIFLEPIT AUTOGUNNER_MORTARPIT "
      "AUTOGUNNER_ARTILLERYLIGHT AUTOGUNNER_ARTILLERYMEDIUM AUTOGUNNER_ARTILLERYHEAVY "
      "AUTOGUNNER_COASTDEFENSE AUTOGUNNER_FORTCUPOUT AUTOGUNNER_AAALIGHT AUTOGUNNER_AAAMEDIUM "
      "AUTOGUNNER_AAAHEAVY AUTOGUNNER_TORPEDO AUTOGUNNER_ATLIGHT AUTOGUNNER_ATMEDIUM "
      "AUTOGUNNER_ATHEAVY MAX_AUTOGUNNER_SUBTYPES",
      "WAYPOINT_NORMAL WAYPOINT_BRIDGE MAX_WAYPOINT_TYPES",
      "CLASS_CP CLASS_FACILITY CLASS_BUILDING CLASS_LINK CLASS_WAYPOINT MAX_STRAT_CLASSES",
      "STRAT_MODIFIED STRAT_CONTROL MAX_STRAT_FLAGS",
  };
  // A name's place in its string sets its value, so CP_SMALL is 2 and a name inserted in the
  // middle renumbers those after it.
  for (const char* group : groups)
    luaAddConstantGroup(c, "", 1, group);
  // The masks at the end are written as plain numbers and must follow any change to the bits above
  // them. For example, 0x40 + 0x80 + 0x100 + 0x200 is 0x3C0, the heavy counterparts are the same
  // bits shifted left by 16, and BRIDGE_STAT_MASK joins CP_STAT_CONTENTION, both enemy groups and
  // CP_OBJECTIVES: 0x2 + 0x3C003C0 + 0x3C0000 = 0x3FC03C2.
  const struct {
    const char* name;
    double value;
  } status[] = {
      {"CP_STAT_NONE", 0},
      {"CP_STAT_OPEN", 0x1},
      {"CP_STAT_CONTENTION", 0x2},
      {"CP_STAT_HAS_NAVYBASE", 0x4},
      {"CP_STAT_HAS_AIRBASE", 0x10},
      {"CP_STAT_IN_SUPPLY", 0x20},
      {"CP_STAT_ENEMY_ARMOR", 0x40},
      {"CP_STAT_ENEMY_INFANTRY", 0x80},
      {"CP_STAT_ENEMY_SEACRAFT", 0x100},
      {"CP_STAT_ENEMY_AIRCRAFT", 0x200},
      {"CP_STAT_HAS_RARE_INF", 0x400},
      {"CP_STAT_HAS_RARE_GROUND", 0x800},
      {"CP_STAT_HAS_RARE_NAVY", 0x1000},
      {"CP_STAT_HAS_RARE_AIR", 0x2000},
      {"CP_STAT_ENEMY_LINKED", 0x4000},
      {"CP_STAT_OWN_HAAC", 0x8000},
      {"CP_STAT_FALLBACK", 0x10000},
      {"CP_STAT_OVERRUN", 0x20000},
      {"CP_STAT_ALLIED_ATTACK_OBJ", 0x40000},
      {"CP_STAT_ALLIED_DEFEND_OBJ", 0x80000},
      {"CP_STAT_AXIS_ATTACK_OBJ", 0x100000},
      {"CP_STAT_AXIS_DEFEND_OBJ", 0x200000},
      {"CP_STAT_HEAVY_ENEMY_ARMOR", 0x400000},
      {"CP_STAT_HEAVY_ENEMY_INF", 0x800000},
      {"CP_STAT_HEAVY_ENEMY_SEA", 0x1000000},
      {"CP_STAT_HEAVY_ENEMY_AIR", 0x2000000},
      {"CP_STAT_MAKES_RDP", 0x4000000},
      {"CP_NORM_EWS_FLAG_MASK", 0x3C0},
      {"CP_HEAVY_EWS_FLAG_MASK", 0x3C00000},
      {"CP_EWS_FLAG_MASK", 0x3C003C0},
      {"CP_ALLIED_OBJECTIVES", 0xC0000},
      {"CP_AXIS_OBJECTIVES", 0x300000},
      {"CP_OBJECTIVES", 0x3C0000},
      {"BRIDGE_STAT_MASK", 0x3FC03C2},
  };
  for (const auto& s : status)
    c.push_back({s.name, s.value});
  return c;
}

// A unit id a script gives: 16 bits, or -1 for a number that names no unit.
int unitId(double unit) {
  const uint32_t n = luaToUnsigned(unit);
  // The limit is tested before any cast to uint16_t: 65535 passes, while 65536 gives -1 instead of
  // wrapping to unit 0.
  return n <= 0xFFFF ? int(n) : -1;
}

}  // namespace

const std::vector<LuaConstant>& stratLuaConstants() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<LuaConstant> constants = stratConstants();
  return constants;
}

int luaOpenStratPackage(lua_State* L) {
  tolua_strat_open(L);
  luaSetConstants(L, "strat", stratLuaConstants());
  return 1;
}

void stratLuaSetCountry(StratDB::StratObject* self, double country) { self->SetCountry(luaToInt(country)); }
void stratLuaSetUpdateTime(StratDB::StratObject* self, double time) {
  // The number is converted as unsigned and its bits are then taken as signed, so 0xFFFFFFFF from
  // the conversion arrives as -1.
  self->SetUpdateTime(int32_t(luaToUnsigned(time)));
}
void stratLuaSetStratFlags(StratDB::StratObject* self, double flags) {
  self->SetStratFlags(luaToUnsigned(flags));
}
void stratLuaSetVisLevel(StratDB::StratObject* self, double level) { self->SetVisLevel(luaToInt(level)); }
void stratLuaAddStratFlags(StratDB::StratObject* self, double flags) {
  self->AddStratFlags(luaToUnsigned(flags));
}
void stratLuaClearStratFlags(StratDB::StratObject* self, double flags) {
  self->ClearStratFlags(luaToUnsigned(flags));
}

void stratLuaAddUnit(StratDB::StratObject* self, double unit) {
  if (unitId(unit) >= 0)
    self->AddUnit(uint16_t(unitId(unit)));
}

void stratLuaRemoveUnit(StratDB::StratObject* self, double unit) {
  if (unitId(unit) >= 0)
    self->RemoveUnit(uint16_t(unitId(unit)));
}

// The range test stands first, so a number that names no unit is never cast or looked up.
bool stratLuaIsUnitHere(const StratDB::StratObject* self, double unit) {
  // The look-up walks the owning CP's list; it changes nothing.
  return unitId(unit) >= 0 &&
         const_cast<StratDB::StratObject*>(self)->IsUnitHere(uint16_t(unitId(unit)));
}

StratDB::StratObject* StratDB::stratLuaFindById(const FULL_OBJ_ID* id) {
  return id ? FindStratObject(*id) : nullptr;
}

// Only the name is required; linkedName goes to FindByName as given, null included.
StratDB::StratObject* StratDB::stratLuaFindByName(const char* name, const char* linkedName) {
  return name ? FindByName(name, linkedName) : nullptr;
}
