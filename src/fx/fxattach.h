// An object's attachment point and the two conversions the effects make with it.
#pragma once

#include "ob/ob.h"

// An object-local origin and direction (the object record's own form).
typedef OBATTACHPOINT FXATTACHPOINT;

// The object's attachment point: its own, or the joint of a DOF node (origin and the joint's
// second axis, along which jets and flames leave it), kept in the record; null when it has none.
const FXATTACHPOINT* fxAttachPointOf(OBJECT* object);

// A point of an object's own frame in world coordinates (through its matrix and the world origin).
FLOAT64VECTOR fxObjectPointToWorld(const OBJECT* object, const float local[3]);
// The attachment point's direction turned by the object's matrix (render orientation).
void fxAttachDirection(const FXATTACHPOINT* point, const OBJECT* object, float out[3]);
