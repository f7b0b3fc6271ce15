// Stand-ins for what the infantry weapon code calls in modules not built yet; the real definitions
// replace these when they land.
#include <algorithm>
#include <cstring>

#include "fx/fx.h"
#include "pers/pers.h"
#include "weap/weap.h"

__attribute__((weak)) weapWeapon::weapWeapon() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }

// Each slot with a capacity is brought up to capacity x fraction (one clip for no fraction); no
// oversupply is given.
__attribute__((weak)) int weapResupplyWeapon(weapWeapon* weapon, float fraction, int) {
  if (!weapon || !weapon->type) return 0;
  int given = 0;
  for (int k = 0; k < 4; ++k) {
    const int capacity = weapon->roundsCapacity[k];
    if (capacity == 0 || weapon->roundsLoaded[k] < 0) continue;
    int target = fraction > 0.0f ? int(float(capacity) * fraction) : weapon->type->NumRoundsInClip;
    target = std::min(target, capacity);
    if (weapon->roundsLoaded[k] < target) {
      weapon->roundsLoaded[k] = int16_t(target);
      ++given;
    }
  }
  return given;
}

__attribute__((weak)) void fxSoundPlayOnObject(const char*, int, float, float, double, double, double, OBJECT*) {}
__attribute__((weak)) void persShakeHead() {}
