// The sky's simulation service (SKY_SIMULATION_SERVICE).
#pragma once

#include <cstdint>

#include "app/core/servicelist.h"

struct FLOAT64VECTOR;
struct OBJECT;

// What the sky takes of the simulation above its layer. The shell installs it once at start-up
// (startupInstallSkyUplinks), before the terrain starts the sky; the view range the player chose is
// the sky's own (trnSkySetViewRangeScale). Until it is installed each call logs once that the
// service is missing and answers as when the player has no vehicle (no sprite, no surface found).
// Its entries in order, each ENTRY(return type, name, (parameters)) (app/core/servicelist.h).
#define SKY_SIMULATION_SERVICE_ENTRIES(ENTRY)                                                                   \
  ENTRY(bool, onSeaShip, ()) /* the player's vehicle is a ship of the "sea" weapon class */                     \
  /* One sprite in the effects' list (cloud mist): position, velocity, drag, four key frames of alpha, size and \
     time, the sprite cell, rotation, flags and the object it follows (null none). */                           \
  ENTRY(int, addSprite, (const FLOAT64VECTOR* position, const float* velocity, float drag, float a0, float a1,  \
      float a2, float a3, float s0, float s1, float s2, float s3, int t0, int t1, int t2, int t3, int cell,     \
      const float* rotation, uint32_t flags, OBJECT* object))                                                   \
  /* The ground-surface table's radial clutter pictures and near clutter of a ground texture; 0 when it has a   \
     row. */                                                                                                    \
  ENTRY(int, surfaceDetail, (int pictures[5], const char* texture))                                             \
  ENTRY(int, surfaceClutter, (int kinds[3], float* width, float* height, int* count, const char* texture))

struct SKY_SIMULATION_SERVICE {
  SKY_SIMULATION_SERVICE_ENTRIES(SERVICE_MEMBER)
};
// Null puts back the neutral service. A table is kept by address: it must outlive its use.
void skySimulationServiceInstall(const SKY_SIMULATION_SERVICE* service);
// The installed service (the neutral one when none is).
const SKY_SIMULATION_SERVICE& skySimulationService();
