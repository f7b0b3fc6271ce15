// The fast roots of the old modules, for distances that need no precision (culling radii, draw
// sorting, quick normalisation).
#pragma once

// Fast approximate 1/sqrt(x) (one Newton step).
float mathInvSqrt(float x);
// Square root approximated by halving the float's exponent (a few per cent off, no refinement).
float mathFastSqrt(float x);
