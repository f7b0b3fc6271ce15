// A world position as three doubles; positions used for drawing and collision are world positions
// minus the world origin.
#pragma once

struct FLOAT64VECTOR {
  double x, y, z;
};
