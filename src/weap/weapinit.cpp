// Start-up and shutdown of the weapons module.
#include "weap/weap.h"

int weapInit() {
  weapAmmoInit();  // ammunition types first: the weapon files name them
  weapLoadWeapons();
  return 0;
}

int weapShutdown() {
  weapFreeWeaponTypes();
  weapAmmoShutdown();
  return 0;
}
