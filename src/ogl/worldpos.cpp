// The world origin.
#include "ogl/worldpos.h"

namespace {
// Holds one process-wide origin, handed out as a changeable reference, a copy or a read-only
// pointer.
FLOAT64VECTOR gOrigin = {0, 0, 0};
}  // namespace

FLOAT64VECTOR& piWorldOrigin() { return gOrigin; }

int trnGetWorldOrigin(FLOAT64VECTOR* out)
{
  if (out)
    *out = gOrigin;
  return 1;
}

const FLOAT64VECTOR* trnGetWorldOriginPtr() { return &gOrigin; }
