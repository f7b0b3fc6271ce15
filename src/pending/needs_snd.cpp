// What the sound sources read of modules not built yet: no live round. Weak, so the real ones
// replace them.
#include "weap/weap.h"

__attribute__((weak)) int weapAmmoGetMotion(const weapAmmo* round, double position[3], float velocity[3]) {
  return 0;
}
__attribute__((weak)) int weapAmmoGetSoundSlot(const weapAmmo* round) { return 0; }
