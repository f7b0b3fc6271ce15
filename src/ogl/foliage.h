// The material that marks foliage (bushes, hedges, crops): the soldier cannot set a weapon on its
// bipod there. The material loader names it (piSetFoliageMaterialIndex in ogl/pi.h).
#pragma once

// The foliage material's index in the materials table; -1 while no material of that name was read.
int piFoliageMaterialIndex();
