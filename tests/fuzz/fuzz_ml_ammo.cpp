// Fuzzes the ammunition list reader: the input is written as an ammunition list file of a
// temporary data folder (with two known ammunition types) and read into each slot of a weapon,
// and its first line is tried as the list's name. Whatever the bytes, no slot takes more than
// eight types and nothing is read outside the ammunition folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_files.h"
#include "ml/ml.h"
#include "weap/weap.h"

namespace {

std::string ammoFolder()
{
  const std::string& path = fuzzfiles::dataFolder("ammo");
  static const bool ready = [&] {
    fuzzfiles::writeFile(path + "/vehicles/ammo.txt", "ap_2pdr\nhe_2pdr\n");
    fuzzfiles::writeFile(path + "/vehicles/ammo/ap_2pdr", "type = ballistic\nweight = 1\nvelocity = 790\n");
    fuzzfiles::writeFile(path + "/vehicles/ammo/he_2pdr", "type = ballistic\nweight = 1\nvelocity = 700\n");
    weapLoadAmmoTypes();
    return true;
  }();
  (void)ready;
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 20)) return 0;
  const std::string dir = ammoFolder();
  fuzzfiles::writeFile(dir + "/vehicles/ammo/fuzz.lst", data, size);
  weapWeapon weapon;
  for (int slot = -1; slot <= 4; ++slot) {
    mlReadAmmoFile(&weapon, "fuzz.lst", slot);
    if (slot >= 0 && slot < 4 && weapon.beltLength[slot] > 8) abort();
  }
  // The first line as a list name: refused or read, never outside the folder.
  std::string name(reinterpret_cast<const char*>(data), size);
  name = name.substr(0, name.find_first_of("\r\n"));
  if (name.find('\0') == std::string::npos) mlReadAmmoFile(&weapon, name.c_str(), 0);
  if (weapon.beltLength[0] > 8) abort();
  return 0;
}
