// Fuzzes the ammunition and weapon definition files: the input is written as one ammunition file
// and one weapon file (listed in "vehicles\ammo.txt" and "vehicles\weapons.txt") of a temporary
// data folder; both registries load, every type is found again by name, and all is freed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_files.h"
#include "weap/weap.h"

namespace {

// The list files name the one file the input is written as; they are written once a process.
void keyFolder() {
  static const bool ready = [] {
    const std::string dir = fuzzfiles::dataFolder("weapkeys");
    fuzzfiles::writeFile(dir + "/vehicles/ammo.txt", "fz\n", 3);
    fuzzfiles::writeFile(dir + "/vehicles/weapons.txt", "fz\n", 3);
    return true;
  }();
  (void)ready;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  keyFolder();
  fuzzfiles::writeInputAs("weapkeys", "vehicles/ammo/fz", {"vehicles/weapons/fz"}, data, size);
  weapLoadAmmoTypes();
  weapLoadWeapons();
  if (weapGetAmmoTypeCount() > 1 || weapGetWeaponTypeCount() > 1) __builtin_trap();
  weapAmmoType* ammo = nullptr;
  vehFindAmmo(&ammo, "fz");
  weaponType* type = nullptr;
  weapGetWeaponType(&type, "fz");
  if (type) {
    weapWeapon w;
    weapWeaponSetType(&w, type);
    weapResupplyWeapon(&w, 0.5f, 1);
    weapIsReloading(&w, 1.0);
  }
  weapFreeWeaponTypes();
  weapFreeAmmoTypes();
  return 0;
}
