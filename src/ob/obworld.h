// The world's shared state that the terrain moves and the layers below it read: the terrain's reset
// flag (set when the window of cells
// was rebuilt, so cached lighting is refreshed) and the view distance. The terrain writes them;
// the objects, the camera and the renderer read them here without reaching up to the terrain.
#pragma once

// The world origin that drawing positions are relative to lives with the world position type.
#include "ogl/worldpos.h"

// Sets the terrain reset flag; returns 1.
int trnSetResetFlag(int flag);
int trnGetResetFlag();
// The view distance in render units (8000 at world scale 1); the terrain sets it at start-up.
void obSetViewDistance(float distance);
int trnGetViewDistance(float* out);
