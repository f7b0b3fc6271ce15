// Fuzzes the sight node's description text: any text gives one to four zoom levels and fields of
// view that are numbers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "pers/pers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  float fov[4];
  const int count = persParseSightText(text.c_str(), fov);
  if (count < 1 || count > 4) __builtin_trap();
  for (float f : fov)
    if (!std::isfinite(f)) __builtin_trap();
  return 0;
}
