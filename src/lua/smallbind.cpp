// The packages "vorn" and "cfg" (generated from vorn.pkg and cfg.pkg).
#include "lua/smallbind.h"

#include <cstring>

#include "app/core/cfg.h"
#include "lua/luaconvert.h"
#include "lua/luafields.h"
#include "lua/luapackages.h"
#include "ob/ob.h"

// Opens five small packages and supplies functions for their scripts. For "weapon" and "ob" the
// generated open function runs first, and luaAddFields then adds field getters to the named type.
// Each getter combines a function that fills a plain struct with a pointer to the member wanted.
// The other functions convert the script's numbers, read a collision record or save the settings.
int tolua_vorn_open(lua_State* L);
int tolua_cfg_open(lua_State* L);
int tolua_weapon_open(lua_State* L);
int tolua_terrain_open(lua_State* L);
int tolua_ob_open(lua_State* L);

namespace {

// Each member pointer gives a lua_CFunction of its own, so the table in luaOpenWeaponPackage needs
// no handwritten function per field.
template <auto Member>
constexpr lua_CFunction weaponField =
    luaFieldGetter<const weaponType, weaponTypeLuaFields, weaponTypeGetLuaFields, Member>;

// What a script reads of an object: its name and its material and texture names.
struct ObjectLuaFields {
  const char* name = "";
  const char* matname = "";
  const char* texname = "";
};

// The name points into one buffer per thread, so it holds only until the next call on that thread
// overwrites it; the other two names point at the object's own strings. The object must not be
// null.
bool objectFields(const OBJECT* object, ObjectLuaFields* out) {
  // The name field holds up to 32 characters without a terminator when full.
  static thread_local char name[33];
  // All 32 bytes are copied whatever the length: a shorter name ends at its own terminator, a full
  // one at the zero put in name[32].
  std::memcpy(name, object->name, 32);
  name[32] = '\0';
  out->name = name;
  out->matname = object->materialName ? object->materialName : "";
  out->texname = object->textureName ? object->textureName : "";
  return true;
}

template <auto Member>
constexpr lua_CFunction objectField =
    luaFieldGetter<const OBJECT, ObjectLuaFields, objectFields, Member>;

}  // namespace

int luaOpenVornPackage(lua_State* L) { return tolua_vorn_open(L); }
int luaOpenCfgPackage(lua_State* L) { return tolua_cfg_open(L); }

int luaOpenWeaponPackage(lua_State* L) {
  tolua_weapon_open(L);
  luaAddFields(L, "weapon", "weaponType",
               {{"Name", weaponField<&weaponTypeLuaFields::name>},
                {"FireType", weaponField<&weaponTypeLuaFields::fireType>},
                {"RateOfFire", weaponField<&weaponTypeLuaFields::rateOfFire>},
                {"Dispersion", weaponField<&weaponTypeLuaFields::dispersion>},
                {"NumRoundsInClip", weaponField<&weaponTypeLuaFields::numRoundsInClip>},
                {"ReloadTime", weaponField<&weaponTypeLuaFields::reloadTime>},
                {"IsPlacedWeapon", weaponField<&weaponTypeLuaFields::isPlacedWeapon>},
                {"MaxOverSupply", weaponField<&weaponTypeLuaFields::maxOverSupply>},
                {"InfResupply", weaponField<&weaponTypeLuaFields::infResupply>},
                {"ClipType", weaponField<&weaponTypeLuaFields::clipType>}});
  return 1;
}

int luaOpenTerrainPackage(lua_State* L) { return tolua_terrain_open(L); }

int luaOpenObPackage(lua_State* L) {
  tolua_ob_open(L);
  luaAddFields(L, "ob", "OBJECT",
               {{"name", objectField<&ObjectLuaFields::name>},
                {"matname", objectField<&ObjectLuaFields::matname>},
                {"texname", objectField<&ObjectLuaFields::texname>}});
  return 1;
}

StratDB::StratObject* terrainLuaStratObj(trnCDTerrainObject* self) { return trnCDTerrainObject::StratObj(self); }
const char* terrainLuaObjName(trnCDTerrainObject* self) {
  const char* name = trnCDTerrainObject::ObjName(self);
  return name ? name : "";
}
// Flags of 0x1234 give 0x34, that is 52. A null record or one without an object gives 0, the same
// as no low bits set.
double terrainLuaObjFlags(trnCDTerrainObject* self) {
  return self && self->object ? double(self->object->flags & 0xFF) : 0.0;
}
double terrainLuaSupercellX(trnCDTerrainObject* self) { return self ? self->cellX : 0; }
double terrainLuaSupercellY(trnCDTerrainObject* self) { return self ? self->cellY : 0; }

double vornLuaSide(double country) {
  switch (luaToUnsigned(country)) {
    case VORN_NO_COUNTRY:
      return VORN_NO_SIDE;
    case VORN_ENGLAND:
    case VORN_USA:
    case VORN_FRANCE:
    case VORN_COMMONWEALTH:
    case VORN_RUSSIA:
      return ALLIED;
    case VORN_GERMANY:
    case VORN_ITALY:
    case VORN_JAPAN:
      return AXIS;
    default:
      return NEUTRAL;
  }
}

// Side 3 has no case and comes back as 3, so applying the function twice returns each of the four
// side numbers unchanged: 1 becomes 2, then 1 again.
double vornLuaOtherSide(double side) {
  switch (luaToUnsigned(side)) {
    case VORN_NO_SIDE:
      return VORN_NO_SIDE;
    case ALLIED:
      return AXIS;
    case AXIS:
      return ALLIED;
    default:
      return NEUTRAL;
  }
}

void cfgLuaPrefsSave() { cfgSave(); }
