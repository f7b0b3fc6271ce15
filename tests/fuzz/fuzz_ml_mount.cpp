// Fuzzes the weapon-mount keys: each input line is split into a key and a value and applied to one
// mount against a vehicle type whose first loadout arms every mount with four weapons. Whatever
// the lines, the mount holds at most eight weapons and every name stays terminated in its field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ml/mlrecords.h"
#include "veh/vehtype.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 16)) return 0;
  static weaponType gun{};
  static vehType* type = [] {
    auto* t = new vehType();
    for (int m = 0; m < VEH_MAX_MOUNTS; ++m)
      for (int w = 0; w < VEH_MAX_MOUNT_WEAPONS; ++w) t->Loadouts[0].Weapons[m][w] = &gun;
    return t;
  }();
  auto* mount = new mlWeaponMount();
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    line = line.substr(0, line.find('\0'));
    const size_t gap = line.find(' ');
    const std::string key = line.substr(0, gap), value = gap == std::string::npos ? "" : line.substr(gap + 1);
    mlParseWeaponMountKeyOfType(mount, key.c_str(), value.c_str(), type);
  }
  if (mount->weaponCount < 0 || mount->weaponCount > 8) abort();
  for (int w = 0; w < 8; ++w) {
    if (!memchr(mount->weaponSounds[w], 0, sizeof mount->weaponSounds[w])) abort();
    for (int s = 0; s < 4; ++s)
      if (!memchr(mount->beltNames[w][s], 0, sizeof mount->beltNames[w][s])) abort();
  }
  if (!memchr(mount->mountObjectName, 0, sizeof mount->mountObjectName)) abort();
  delete mount;
  return 0;
}
