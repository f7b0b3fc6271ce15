// The look-ups of the vehicle type database by index and by name, and what scripts read of a
// type.
#include <cstring>

#include "veh/vehtypedb.h"
#include "veh/vehscript.h"

vehType* vehtypeGetByIndex(uint32_t index) {
  std::vector<vehType>& types = vehTypes();
  return index < types.size() ? &types[index] : nullptr;
}

vehType* vehTypeGetById(const char* id) {
  if (!id) return nullptr;
  for (vehType& t : vehTypes())
    if (std::strcmp(t.Id, id) == 0) return &t;
  return nullptr;
}

bool vehTypeGetLuaFields(vehType* type, vehTypeLuaFields* out) {
  if (!type || !out) return false;
  out->vehicleTypeNum = uint32_t(type->VehicleTypeNum);
  out->category = uint32_t(type->Type);
  out->spec = &type->WeaponSpec;
  out->multiCrew = type->VehicleIsMultiCrew != 0;
  out->onlineOnly = type->OnlineOnly != 0;
  out->id = type->Id;
  out->name = type->Description;
  return true;
}
