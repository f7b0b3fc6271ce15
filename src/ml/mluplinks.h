// What the vehicle physics reaches above its layer: the persona (the local crew, its seats, wounds
// and sights) and the infantry. The upper modules install these tables at start-up; until then
// every call gets a neutral answer (no crew, no soldier). Its chat lines and lesson events go to
// the sinks (app/core/chatsink.h, app/core/lessonsink.h).
#pragma once

#include <cstdint>

struct mlVEHICLE;
struct vehVehicle;
struct OBJECT;
struct piMATRIX;

// What the physics asks of the persona.
struct ML_PERSONA_OPS {
  int (*crewView)(int position);
  void (*setCrewView)(int position, int view);
  void (*selectCrewView)(int pressed);
  // The crew takes the first position, as the position key's own handler does.
  void (*takeFirstPosition)();
  void (*markCrewOccupied)(unsigned position);
  int (*isCrewDead)(unsigned position);
  int (*isCrewDisabled)(unsigned position);  // 1 disabled
  int (*applyWound)(float amount, unsigned position, int kind, int shockOnly);
  int (*killCrew)();
  // The crew member's control ability (0..1) and whether he is unconscious; left as given
  // when the persona does not say.
  void (*controlAbility)(float* ability, int* unconscious);
  void (*setGLoad)(float g, vehVehicle* vehicle);
  void (*cameraShake)(float amount);
  float (*convergence)();
  int (*aimAtConvergence)(piMATRIX* out, OBJECT* mount, OBJECT* sight, float range);
  int (*gunsightElevation)(float* out, const char* ammoName, float range);
  float (*sightRange)();
  void (*setSightSway)(float value);
  int (*bombsightSetup)(unsigned type, const char* mountName, mlVEHICLE* model);
  void (*bombsightClear)();
};


// Null puts back the neutral table. The table is kept by address: it must outlive its use.
void mlSetPersonaOps(const ML_PERSONA_OPS* ops);
// The installed tables (the neutral ones when none is).
const ML_PERSONA_OPS& mlPersona();
// A chat line formatted from the program's own printf format (at most 255 bytes).
void mlChatPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
