// The fast roots: bit tricks on the float's representation.
#include "base/fastroot.h"

#include <cstdint>
#include <cstring>

namespace {

int32_t floatBits(float f)
{
    int32_t i;
    std::memcpy(&i, &f, sizeof i);
    return i;
}

float bitsFloat(int32_t i)
{
    float f;
    std::memcpy(&f, &i, sizeof f);
    return f;
}

}  // namespace

float mathInvSqrt(float x)
{
    float y = bitsFloat(0x5F3759DF - (floatBits(x) >> 1));
    return y * (1.5f - 0.5f * x * y * y);
}

float mathFastSqrt(float x)
{
    // Halving the unbiased exponent (and the mantissa with it) halves the logarithm; the shift
    // is arithmetic, so values below 1 keep their negative exponent.
    return bitsFloat(((floatBits(x) - 0x3F800000) >> 1) + 0x3F800000);
}
