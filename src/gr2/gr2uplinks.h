// What the animated-model layer reaches in the modules above it: the persona (the local player's
// body) and the chat. Each is a table of functions the upper module installs at start-up; until
// then, and after null is installed, every entry gives a neutral answer (no own body, no death
// view, no chat line).
#pragma once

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

struct OBJECT;

// What the animated models need from the vehicle physics above them.
struct GR2_PHYSICS_OPS {
  // A soldier's physics model's three aim values (the first aim pair's pitch and sideways value,
  // the second pair's pitch); false without a model.
  bool (*modelAim)(const mlVEHICLE* model, double out[3]);
  // A physics model's position and velocity; false without a model.
  bool (*modelMotion)(const mlVEHICLE* model, double position[3], double velocity[3]);
  // The ground-surface row of an object, -1 when it has none.
  int (*surfaceOf)(OBJECT* object);
};
void gr2SetPhysicsOps(const GR2_PHYSICS_OPS* ops);
const GR2_PHYSICS_OPS& gr2Physics();
const GR2_INTERFACE_OPS& gr2Interface();
