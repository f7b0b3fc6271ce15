// Fuzzes the crew loadout reader: the input is the file's text, read into the 16 x 4 weapon
// instances of a body; no count may fall outside its 16-bit range or wrap into "unlimited".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fp/fp.h"
#include "weap/weap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  // Zeroed instances, as the vehicle record's pool holds them (this target links the infantry
  // module alone, without the weapons code's constructor).
  alignas(weapWeapon) static unsigned char storage[64 * sizeof(weapWeapon)];
  std::memset(storage, 0, sizeof storage);
  weapWeapon* rows = reinterpret_cast<weapWeapon*>(storage);
  const int read = fpFPSReadCrewLoadout(reinterpret_cast<const char*>(data), size, rows, nullptr);
  if (read < 0 || read > 16) std::abort();
  for (int i = 0; i < 64; ++i)
    for (int j = 0; j < 4; ++j)
      if (rows[i].roundsLoaded[j] > 0 && rows[i].roundsCapacity[j] != uint16_t(rows[i].roundsLoaded[j])) std::abort();
  return 0;
}
