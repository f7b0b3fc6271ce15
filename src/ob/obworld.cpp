/*
 * Keeps two file-local values that setters overwrite unchecked and getters read back.
 */
#include "ob/obworld.h"

namespace {
int gResetFlag = 0;
float gViewDistance = 8000.0f;
}  // namespace

int trnSetResetFlag(int flag)
{
  gResetFlag = flag;
  return 1;
}

int trnGetResetFlag() { return gResetFlag; }

void obSetViewDistance(float distance) { gViewDistance = distance; }

int trnGetViewDistance(float* out)
{
  // A null out is skipped, still returning 1.
  if (out)
    *out = gViewDistance;
  return 1;
}
