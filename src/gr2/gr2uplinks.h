// What the animated-model layer reaches in the modules above it: the persona (the local player's
// death view). The table is installed at start-up; until then, and after null is installed, its
// entry gives a neutral answer (no death view).
#pragma once

#include <cstdint>

struct vehVehicle;
struct mlVEHICLE;

// What the animated models need from the persona.
struct GR2_PERSONA_OPS {
  // Non-zero while the death view runs.
  int (*inDeathView)();
};
// Installs the persona's table; null restores the neutral one.
void gr2SetPersonaOps(const GR2_PERSONA_OPS* ops);
const GR2_PERSONA_OPS& gr2Persona();

