// What the soldier reaches above its layer: the persona (the player's body, view and sights). The
// persona installs this table at start-up; until then every call gets a neutral answer (rested,
// alive, nothing drawn or loaded).
#pragma once

// What the soldier asks of the persona.
struct FP_PERSONA_OPS {
  int (*inDeathView)();  // 1 while the death view shows
  // Brain oxygen, energy, blood pressure and blood level (null: not wanted); left as given when
  // the persona does not say.
  int (*physiology)(float* oxygen, float* energy, float* pressure, float* blood);
  int (*applyWound)(float amount, unsigned position, int kind, int shockOnly);
  void (*cameraShake)(float amount);  // a negative amount clears the shake
  void (*shakeHead)();
  int (*gunsightElevation)(float* out, const char* ammoName, float range);  // 1 with a solution
  void (*setFieldOfView)(float degrees);
  int (*vehicleCategoryIs)(int category);
  void (*sightDrawBinoculars)();
  void (*sightDrawScopeOverlay)(int kind);
  void (*sightResetAll)();
  int (*sightLoadGunsight)(const char* fileName);    // 0 when the file cannot be read
  int (*sightLoadInstrument)(const char* fileName);  // 0 when the file cannot be read
  void (*sightSetBaseFov)(float degrees);
};

// Null puts back the neutral table. The table is kept by address: it must outlive its use.
void fpSetPersonaOps(const FP_PERSONA_OPS* ops);
// The installed table (the neutral one when none is).
const FP_PERSONA_OPS& fpPersona();
