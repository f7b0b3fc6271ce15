// The parts of the vehicle module that are not built yet: name tags and automatic guns (the vehicle types and the manager are real, in
// src/veh).
#include "veh/veh.h"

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
