// What the animated-model layer reaches in the modules above it: the persona (the local player's
// body) and the chat. Each is a table of functions the upper module installs at start-up; until
// then, and after null is installed, every entry gives a neutral answer (no own body, no death
// view, no chat line).
#pragma once

#include <cstdint>

struct vehVehicle;
struct mlVEHICLE;

// What the animated models need from the persona.
struct GR2_PERSONA_OPS {
  // The local player's vehicle (or soldier body) and its physics model; null when there is none.
  vehVehicle* (*vehicle)();
  mlVEHICLE* (*localModel)();
  // Non-zero while the death view runs.
  int (*inDeathView)();
};
// Installs the persona's table; null restores the neutral one.
void gr2SetPersonaOps(const GR2_PERSONA_OPS* ops);
const GR2_PERSONA_OPS& gr2Persona();

// What the animated models need from the interface.
struct GR2_INTERFACE_OPS {
  // A line of text in the chat, in that colour, without icons.
  void (*chatLine)(unsigned colour, const wchar_t* text);
};
void gr2SetInterfaceOps(const GR2_INTERFACE_OPS* ops);
const GR2_INTERFACE_OPS& gr2Interface();
