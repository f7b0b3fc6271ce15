// Fuzzes the surface material table "fx/xml/materialprops.xml": every material it keeps answers
// the impact lookups, and names it does not hold answer as unknown.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_files.h"
#include "fx/fxinternal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzfiles::writeInput("materialprops", "fx/xml/materialprops.xml", data, size);
  fxReadMaterialProps("fx/xml/materialprops.xml");
  for (const char* name : {"default", "brick", "water1", "a", "", "\xff"}) {
    const char* sound = nullptr;
    float low = 0, full = 0;
    if (fxMaterialGetSound(name, &sound, &low, &full) && (!sound || std::strlen(sound) > size)) abort();
    if (const char* effect = fxMaterialGetEffectName(name))
      if (!*effect || std::strlen(effect) > size) abort();
    fxMaterialGetBulletType(name);
  }
  if (fxMaterialGetBulletType(nullptr) != -1) abort();
  return 0;
}
