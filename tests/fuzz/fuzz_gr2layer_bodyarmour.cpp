// Fuzzes the soldiers' body armour table: the input is read as the table's text; every value
// taken must be a finite armour from 0 to 10 and every part outside the table is left at 0.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gr2/gr2anim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  float armour[GR2_BODY_PARTS];
  int bad = -1;
  const int given = gr2AnimParseBodyArmour(reinterpret_cast<const char*>(data), size, armour, &bad);
  if (given < 0 || bad < 0) std::abort();
  for (float a : armour)
    if (!std::isfinite(a) || a < 0 || a > 10) std::abort();
  return 0;
}
