// The number conversions of the bindings: what a script's number becomes as a signed or unsigned
// integer parameter.
#pragma once

#include <cmath>
#include <cstdint>

// Signed truncation toward zero, kept inside the 32-bit range (NaN gives 0).
inline int32_t luaToInt(double v) {
  if (!(v == v))
    return 0;
  v = std::trunc(v);
  return v < -2147483648.0 ? INT32_MIN : v > 2147483647.0 ? INT32_MAX : int32_t(v);
}

// Unsigned truncation with saturation: negative gives 0, above 4294967295 gives 4294967295.
inline uint32_t luaToUnsigned(double v) {
  if (!(v > 0))
    return 0;
  return v >= 4294967295.0 ? 4294967295u : uint32_t(v);
}

// A script's number stored in a 16-bit unsigned field: truncated toward zero and taken modulo 65536
// (65537.7 gives 1), as a conversion through a wide integer does; NaN and numbers beyond the 64-bit
// range give 0.
inline uint16_t luaToUnsignedShort(double v) {
  if (!(std::fabs(v) < 9.2e18))
    return 0;
  return uint16_t(uint64_t(int64_t(v)));
}
