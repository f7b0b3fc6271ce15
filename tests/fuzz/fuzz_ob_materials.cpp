// Fuzzes the material list reader: the input is "materials.xml" of a temporary data folder; every
// material it names is registered in the graphics layer's table (textures it names are missing
// there) and released again, so each input starts from an empty table.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_files.h"
#include "ob/ob.h"
#include "ogl/oglstate.h"
#include "ogl/pi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 18)) return 0;
  fuzzfiles::writeInput("materials", "materials.xml", data, size);
  obLoadMaterials();
  MATERIAL* table = nullptr;
  const int count = piGetMaterials(&table);
  for (int i = 0; i < count; ++i)
    if (table[i].name[sizeof table[i].name - 1] != 0) __builtin_trap();  // names stay terminated
  oglMaterialsInit();  // an empty material table again
  return 0;
}
