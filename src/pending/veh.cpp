// The vehicle manager is not built yet: no vehicles (the vehicle types are real, in src/veh).
#include "veh/veh.h"

int vehmainUpdate() { return 1; }
int vehPositionUpdateTick(void* unused) { return 1; }
int vehmainStampFrame() { return 0; }
int vehtagSetMode(int mode) { return (mode >= 0 && mode <= 2) ? 1 : 0; }
int vehtagDraw() { return 1; }
void vehtagShowUntil(vehVehicle* vehicle, int ms) {}
int autogunInit() { return 1; }
int autogunUpdate() { return 1; }
// No guns yet. Weak so that a module's tests can count the calls their code makes.
__attribute__((weak)) int autogunCreate(trnCDTerrainObject* record) { return 0; }
__attribute__((weak)) int autogunDestroy(void** gun) {
  if (!gun || !*gun) return 0;
  *gun = nullptr;
  return 1;
}
__attribute__((weak)) int autogunSetDamaged(void* gun, int country, int state) { return gun ? 1 : 0; }
int vehcommRequestVehicle(int typeIndex, const void* spawnData) { return 0; }
void vehcommProcessVehicleRequestResponse(const VEHICLE_REQUEST* reply) {}
void vehProcessPositionUpdate(const VEHICLE_UPDATE_HEADER& update) {}
void vehRemoveVehicle(int handle, int reason) {}
void vehProcessVehicleHit(const VEHICLE_HIT& hit) {}
void vehProcessMobileSpawnUpdate(uint8_t action) {}
void vehReceiveServerTrackedObject(int value) {}
vehVehicle* vehmainFindVehicleByChatHandle(uint64_t packedName) { return nullptr; }
int vehmainRemoveSTO(int id) { return 0; }
// No vehicle manager: the object is accepted without a mirror.
bool vehActivateSTO(VehicleSTO& object) { return true; }
void vehDeactivateSTO(VehicleSTO& object) {}
uint32_t vehGetMarkerFlags(const vehVehicle* vehicle) { return 0; }
void vehSetMarkerFlags(vehVehicle* vehicle, uint32_t set, uint32_t clear) {}
bool vehGetRangeInfo(const vehVehicle* vehicle, VEH_RANGE_INFO* out) { return false; }
