// The graphics layer keeps no readable copy of texture levels yet: every texel reads as opaque.
#include "ogl/pi.h"

int piGetTexelAlpha(int* alpha, int handle, int level, float u, float v)
{
  if (!alpha || !piIsTextureValid(handle, level))
    return 0;
  *alpha = 255;
  return 1;
}
