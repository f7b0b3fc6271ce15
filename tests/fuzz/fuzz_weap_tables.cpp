// Fuzzes the weapon table rows: the input is one country's weapon file (with its spawn file a copy
// of it) beside fixed country and class tables in a temporary data folder; the tables load or
// refuse rows, every record is found again by name and vehicle type, and the tables are freed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_files.h"
#include "weap/weap.h"

namespace {

// The fixed country and class tables beside the input, written once a process. The country's
// other categories have empty weapon and spawn files, so that of the load's per-category look-ups
// only the last category's misses (and takes the path of a missing file): a miss searches the
// folder for another spelling of the name, and eight of them cost more than the input's own rows.
void tablesFolder() {
  static const bool ready = [] {
    const std::string dir = fuzzfiles::dataFolder("weap");
    const std::string countries = "section,c\n1,UK_,VORN_ENGLAND,ALLIED,1\n";
    const std::string classes = "section,GV_\n2,TANK\nsection,IN_\n5,RIFLEMAN\n";
    fuzzfiles::writeFile(dir + "/w/weapCountry.csv", countries.data(), countries.size());
    fuzzfiles::writeFile(dir + "/w/weapClasses.csv", classes.data(), classes.size());
    for (const char* category : {"AC_", "SV_", "IN_"})
      for (const char* kind : {"weap.csv", "spawn.csv"}) fuzzfiles::writeFile(dir + "/w/UK_" + category + kind, "");
    return true;
  }();
  (void)ready;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  tablesFolder();
  fuzzfiles::writeInputAs("weap", "w/UK_GV_weap.csv", {"w/UK_GV_spawn.csv"}, data, size);
  weapLoadWeaponLists("w/");
  const int count = weapGetWeaponCount();
  if (count < 0) __builtin_trap();
  WEAPON* list[64];
  for (unsigned key = 0; key < 0x600; key += 0x100) weapGetSpawnList(key, list, 64);
  for (int k = 0; k < 32; ++k) weapGetSpawnList(unsigned(k), list, 64);
  for (int index = -1; index < 4; ++index) weapFindWeaponByVehicleType(index);
  weapSetVehicleTypeIndex("warden_mk1", 0);
  if (weapGetWeaponByName("nothing at all") == nullptr) __builtin_trap();
  weapFreeWeaponLists();
  if (weapGetWeaponCount() != 0) __builtin_trap();
  return 0;
}
