// Fuzzes the crew loadout reader: the input is the file's text, read into the 16 x 4 weapon
// instances of a body; no count may fall outside its 16-bit range or wrap into "unlimited".
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fp/fp.h"
#include "weap/weap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  static weapWeapon rows[64];
  for (weapWeapon& w : rows) w = weapWeapon();
  const int read = fpFPSReadCrewLoadout(reinterpret_cast<const char*>(data), size, rows, nullptr);
  if (read < 0 || read > 16) std::abort();
  for (const weapWeapon& w : rows)
    for (int j = 0; j < 4; ++j)
      if (w.roundsLoaded[j] > 0 && w.roundsCapacity[j] != uint16_t(w.roundsLoaded[j])) std::abort();
  return 0;
}
