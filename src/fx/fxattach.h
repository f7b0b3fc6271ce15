// An object's attachment point and the two conversions the effects make with it.
#pragma once

#include "ob/ob.h"

// An object-local origin and direction.
struct FXATTACHPOINT {
  float origin[3];
  float direction[3];
};

// A point of an object's own frame in world coordinates (through its matrix and the world origin).
FLOAT64VECTOR fxObjectPointToWorld(const OBJECT* object, const float local[3]);
// The attachment point's direction turned by the object's matrix (render orientation).
void fxAttachDirection(const FXATTACHPOINT* point, const OBJECT* object, float out[3]);
