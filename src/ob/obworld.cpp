#include "ob/obworld.h"

#include "ogl/worldpos.h"

namespace {
FLOAT64VECTOR gOrigin = {0, 0, 0};
int gResetFlag = 0;
float gViewDistance = 8000.0f;
}  // namespace

FLOAT64VECTOR& obWorldOrigin() { return gOrigin; }

int trnGetWorldOrigin(FLOAT64VECTOR* out)
{
  if (out)
    *out = gOrigin;
  return 1;
}

const FLOAT64VECTOR* trnGetWorldOriginPtr() { return &gOrigin; }

int trnSetResetFlag(int flag)
{
  gResetFlag = flag;
  return 1;
}

int trnGetResetFlag() { return gResetFlag; }

void obSetViewDistance(float distance) { gViewDistance = distance; }

int trnGetViewDistance(float* out)
{
  if (out)
    *out = gViewDistance;
  return 1;
}
