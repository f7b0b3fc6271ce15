// Fuzzes the vehicle type database: the input is read as the index "vehicles.xml", as a family
// file with its mass file, and as each of a type's state, hit, turret, loadout and sound files,
// all in a temporary data folder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_files.h"
#include "veh/veh.h"

namespace {

void put(const std::string& name, const uint8_t* data, size_t size)
{
  fuzzfiles::writeInput("veh", ("vehicles/" + name).c_str(), data, size);
}

const char kIndex[] =
    "<vehicles><vehicle id='one' file='t/fuzz.xml'><include file='fuzz.mass.xml'/>"
    "<include file='f.state'/><include file='f.hit'/><include file='f.turret'/><include file='f.loadout'/>"
    "<include file='f.xsound'/></vehicle></vehicles>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 20)) return 0;
  put("vehicles.xml", reinterpret_cast<const uint8_t*>(kIndex), sizeof kIndex - 1);
  fuzzfiles::writeInputAs("veh", "vehicles/t/fuzz.xml",
                          {"vehicles/t/fuzz.mass.xml", "vehicles/t/f.state", "vehicles/t/f.hit", "vehicles/t/f.turret",
                           "vehicles/t/f.loadout", "vehicles/t/f.xsound"},
                          data, size);
  vehLoadTypes();
  for (int i = 0; i < vehtypeGetCount(); ++i) vehtypeGetByIndex(uint32_t(i));
  put("vehicles.xml", data, size);
  vehLoadTypes();
  vehTypeGetById("one");
  return 0;
}
