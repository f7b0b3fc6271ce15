// Fuzzes the vehicle module's small data files: the input is read as the automatic-gun file, as a
// control file and as the brigade decal file (in a temporary data folder).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_files.h"
#include "veh/autogun.h"
#include "veh/vehanim.h"
#include "veh/vehdecal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 20)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  autogunReadText(text.c_str());
  for (int t = 0; t < AUTOGUN_TYPES; ++t) autogunGetType(t);
  vehanimReadControlText(text.c_str());
  vehanimIsControlAllowed("gearhandle", 0);
  fuzzfiles::writeInput("vehdata", "vehicles/brigadedecals.xml", data, size);
  vehdecalReadBrigades("vehicles/brigadedecals.xml");
  for (uint32_t id = 0; id < 8; ++id) vehdecalFindBrigade(id);
  return 0;
}
