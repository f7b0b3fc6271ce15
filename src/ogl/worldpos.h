// A world position as three doubles; positions used for drawing and collision are world positions
// minus the world origin. The world origin is one fact kept here: the terrain sets it and shifts it
// as the player moves, and everything that draws or collides (down to the graphics layer's debug
// lines) reads it.
#pragma once

struct FLOAT64VECTOR {
  double x, y, z;
};

// The world origin (world units); the terrain sets and shifts it. Zero until it does.
FLOAT64VECTOR& piWorldOrigin();
// Copies the world origin; returns 1.
int trnGetWorldOrigin(FLOAT64VECTOR* out);
// The world origin that drawing positions are relative to, for read-only use.
const FLOAT64VECTOR* trnGetWorldOriginPtr();
