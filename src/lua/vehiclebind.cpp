// The packages "vehicle" and "player" (generated from vehicle.pkg and player.pkg), with the
// vehicle type's fields.
#include "lua/vehiclebind.h"

#include "lua/luaconvert.h"
#include "lua/luafields.h"
#include "lua/luapackages.h"
#include "pers/pers.h"

// Opens the packages "vehicle" and "player" and implements their functions as thin adapters
// between Lua's doubles and the typed calls of the vehicle layer and the persona. What a script
// asks about a live vehicle is answered from a record filled anew on each call, so nothing is
// cached here. Vehicle types expose their data as fields instead, added once the generated package
// is open. Calls that take a type or its identifier tolerate null, whereas the methods on a
// vehicle or player pass self on unchecked.
int tolua_vehicle_open(lua_State* L);
int tolua_player_open(lua_State* L);

// The type's identity is pushed in place, as the usertype of the record inside the type.
inline void luaPushField(lua_State* L, WEAPON_SPEC* spec) {
  tolua_pushusertype(L, spec, "WEAPON_SPEC");
}

namespace {

// Lua calls a plain C function without saying which field is meant, so each member pointer gets a
// getter of its own. A new field needs a member in vehTypeLuaFields and an entry in the list
// below.
template <auto Member>
constexpr lua_CFunction typeField =
    luaFieldGetter<vehType, vehTypeLuaFields, vehTypeGetLuaFields, Member>;

// Fills the whole record even when the caller wants one value; the copy belongs to the caller and
// does not follow later changes of the vehicle.
vehVehicleLuaFields vehicleFields(const vehVehicle* self) {
  vehVehicleLuaFields fields;
  vehVehicleGetLuaFields(self, &fields);
  return fields;
}

// The bits are independent, so several relations can hold at once: a mask of 0x60 answers true for
// both VEH_REL_SQUADMATE (0x20) and VEH_REL_HC (0x40).
bool relation(const vehVehicle* self, uint32_t bit) { return (vehicleFields(self).relation & bit) != 0; }

}  // namespace

int luaOpenVehiclePackage(lua_State* L) {
  // Must come first: the fields below are attached to the class "vehType" of the package
  // "vehicle", which this call registers.
  tolua_vehicle_open(L);
  luaAddFields(L, "vehicle", "vehType",
               {{"VehicleTypeNum", typeField<&vehTypeLuaFields::vehicleTypeNum>},
                {"Type", typeField<&vehTypeLuaFields::category>},
                {"WeaponSpec", typeField<&vehTypeLuaFields::spec>},
                {"VehicleIsMultiCrew", typeField<&vehTypeLuaFields::multiCrew>},
                {"OnlineOnly", typeField<&vehTypeLuaFields::onlineOnly>},
                {"Id", typeField<&vehTypeLuaFields::id>}});
  return 1;
}

int luaOpenPlayerPackage(lua_State* L) { return tolua_player_open(L); }

// ---- vehVehicle ---------------------------------------------------------------------------------

void vehLuaSetPosition(vehVehicle* self, double x, double y, double z) {
  vehSetModelPosition(self, x, y, z);
}
void vehLuaSetYaw(vehVehicle* self, double yaw) { vehSetModelYaw(self, yaw); }
vehType* vehLuaGetType(vehVehicle* self) { return vehicleFields(self).type; }
const char* vehLuaGetHandle(vehVehicle* self) {
  // The record is a temporary that ends with this statement, so the handle has to point to storage
  // outside it. A null handle becomes an empty string, which lets scripts join or compare it
  // without a test.
  const char* handle = vehicleFields(self).handle;
  return handle ? handle : "";
}
double vehLuaGetChatHandle(vehVehicle* self) { return double(vehicleFields(self).chatHandle); }
double vehLuaGetRank(vehVehicle* self) { return vehicleFields(self).rank; }
double vehLuaGetSide(vehVehicle* self) { return vehicleFields(self).side; }
double vehLuaGetCountry(vehVehicle* self) { return vehicleFields(self).country; }
double vehLuaGetDecal(vehVehicle* self) { return vehicleFields(self).decal; }
double vehLuaDistanceTo(vehVehicle* self, double x, double y, double z) {
  return vehDistanceTo(self, x, y, z);
}
bool vehLuaIsMyMissLeader(vehVehicle* self) { return relation(self, VEH_REL_MYMISSIONLEADER); }
bool vehLuaIsMissLeader(vehVehicle* self) { return relation(self, VEH_REL_MISSIONLEADER); }
bool vehLuaIsMissMate(vehVehicle* self) { return relation(self, VEH_REL_MISSIONMATE); }
bool vehLuaIsSquadMate(vehVehicle* self) { return relation(self, VEH_REL_SQUADMATE); }
bool vehLuaIsBrigMate(vehVehicle* self) { return relation(self, VEH_REL_BRIGADEMATE); }
bool vehLuaIsBldr(vehVehicle* self) { return relation(self, VEH_REL_BUILDER); }
bool vehLuaIsTrnr(vehVehicle* self) { return relation(self, VEH_REL_TRAINER); }
bool vehLuaIsHC(vehVehicle* self) { return relation(self, VEH_REL_HC); }
bool vehLuaIsMe(vehVehicle*) { return false; }

// ---- types, look-ups, local vehicles, identities -------------------------------------------------

vehType* vehLuaTypeGetBySpec(WEAPON_SPEC* spec) { return spec ? vehTypeGetBySpec(*spec) : nullptr; }
// The index saturates instead of wrapping, so a negative number asks for index 0 and not for a
// huge one.
vehType* vehLuaTypeGetByIndex(double index) { return vehtypeGetByIndex(luaToUnsigned(index)); }
vehType* vehLuaTypeGetById(const char* id) { return id ? vehTypeGetById(id) : nullptr; }
vehVehicle* vehLuaPlayerVehicle() { return playerGetVehicle(); }

double vehLuaAddSTO(vehType* type, double x, double y, double z, double yaw, bool relative) {
  // Position stays in double precision all the way; only the yaw is narrowed to float.
  return type ? vehmainAddSTO(type, x, y, z, float(yaw), relative) : 0;
}

double vehLuaAddSTOById(const char* id, double x, double y, double z, double yaw, bool relative) {
  // An unknown identifier gives a null type here, which the function above turns into 0, so both
  // ways of adding share one failure value.
  return vehLuaAddSTO(vehLuaTypeGetById(id), x, y, z, yaw, relative);
}

bool vehLuaRemoveSTO(double id) {
  const uint32_t n = luaToUnsigned(id);
  // An id beyond the int range is refused, not capped: 3000000000 returns false without a call,
  // where a cap would address the vehicle with id 2147483647.
  return n <= uint32_t(INT32_MAX) && vehmainRemoveSTO(int(n)) != 0;
}

bool vehLuaDriveSTO(double id, double vx, double vy, double vz) {
  const uint32_t n = luaToUnsigned(id);
  // The same range test as for removal; && keeps the narrowed id from being used when the test
  // fails.
  return n <= uint32_t(INT32_MAX) && vehmainDriveSTO(int(n), vx, vy, vz) != 0;
}

WEAPON_SPEC vehLuaCreateSpec(double country, double category, double wclass, double type) {
  // Each part is truncated toward zero, so 2.9 selects 2 and -0.5 selects 0.
  return weapCreateSpec(luaToInt(country), luaToInt(category), luaToInt(wclass), luaToInt(type));
}

WEAPON_SPEC vehLuaSpecFromString(const char* text) { return weapSpecFromString(text ? text : ""); }

// ---- the player package ----------------------------------------------------------------------------

double playerLuaToggleHUD(double value, double code, double info) {
  // The mode is signed and the other two numbers are unsigned, here and in the three similar calls
  // below; a negative code or info therefore arrives as 0.
  return persHUDToggleHUD(luaToInt(value), luaToUnsigned(code), luaToUnsigned(info));
}
double playerLuaToggleGameInfo(double value, double code, double info) {
  return persHUDToggleGameInfo(luaToInt(value), luaToUnsigned(code), luaToUnsigned(info));
}
double playerLuaToggleReadout(double value, double code, double info) {
  return persHUDToggleReadout(luaToInt(value), luaToUnsigned(code), luaToUnsigned(info));
}
void playerLuaHUDLock(bool locked) { persHUDLock(locked); }
double playerLuaResetHUD(double value, double code, double info) {
  return persHUDResetHUD(luaToInt(value), luaToUnsigned(code), luaToUnsigned(info));
}
void playerLuaShowHUD() { persHUDShowHUD(); }
void playerLuaHideHUD(bool destroy) { persHUDHideHUD(destroy); }
vehVehicle* playerLuaGetVehicle(Player* self) { return self->GetVehicle(); }
void playerLuaShakeHead(Player* self) { self->ShakeHead(); }
double playerLuaGetEnergy(Player* self) { return self->GetEnergy(); }
double playerLuaGetHealth(Player* self) { return self->GetHealth(); }
double playerLuaGetSide(Player* self) { return self->GetSide(); }
double playerLuaGetCountry(Player* self) { return self->GetCountry(); }
double playerLuaGetRangeSetting(Player* self) { return self->GetRangeSetting(); }
Player* playerLuaGetPlayer() { return playerGetPlayer(); }
vehVehicle* playerLuaGetVehicleOfPlayer() { return playerGetVehicle(); }
