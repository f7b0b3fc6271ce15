// What the effects and sounds reach in the modules above them: the persona (the local player's
// vehicle, crew place, hearing and blackout) and the game interface. Each is a table of functions
// the upper module installs at start-up; until then, and after null is installed, every entry
// gives a neutral answer (no vehicle, crew position 0 alive, full hearing, not in the game).
#pragma once

struct vehVehicle;
struct mlVEHICLE;

// What the effects and sounds need from the persona.
struct FX_PERSONA_OPS {
  // The player's vehicle's velocity (zero without one).
  void (*vehicleVelocity)(float velocity[3]);
  // Whether the crew member at a position is dead.
  int (*crewDead)(unsigned position);
  // Whether the first (canopy) and second (hatch) opening of a crew position are open.
  int (*firstOpeningOpen)(int position);
  int (*secondOpeningOpen)(int position);
  // How well the player hears (1 = fully) and below which level sounds are lost.
  void (*hearing)(float* hearing, float* threshold);
  // Shakes the player's view by that amount.
  void (*addCameraShake)(float amount);
  // The blackout and redout screen effect: start (1 on success), frame step, reset, shut down.
  int (*blackoutInit)();
  void (*blackoutUpdate)();
  void (*blackoutReset)();
  void (*blackoutShutdown)();
};
// Installs the persona's table; null restores the neutral one.
void fxSetPersonaOps(const FX_PERSONA_OPS* ops);
const FX_PERSONA_OPS& fxPersona();

// What the effects and sounds need from the game interface.
struct FX_INTERFACE_OPS {
  // Whether the game runs (the loading or spawn screen was dismissed).
  bool (*inGame)();
  // Runs an interface script text (an interface sound's end script).
  void (*runScript)(const char* text);
};
void fxSetInterfaceOps(const FX_INTERFACE_OPS* ops);
const FX_INTERFACE_OPS& fxInterface();
