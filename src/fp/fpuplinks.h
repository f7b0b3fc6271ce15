// What the soldier reaches above its layer: the persona (the player's body, view and sights) and
// the interface (chat lines, game events, sounds, the capture layout, control keys, lessons). The
// upper modules install these tables at start-up; until then every call gets a neutral answer
// (rested, alive, nothing shown, drawn or loaded).
#pragma once

#include <cstdint>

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
  void (*sightDrawBinoculars)();
  void (*sightDrawScopeOverlay)(int kind);
  void (*sightResetAll)();
  int (*sightLoadGunsight)(const char* fileName);    // 0 when the file cannot be read
  int (*sightLoadInstrument)(const char* fileName);  // 0 when the file cannot be read
  void (*sightSetBaseFov)(float degrees);
};

// What the soldier shows and hears through the interface.
struct FP_INTERFACE_OPS {
  // The localised template of a key with {1}..{6} filled from args, as one chat line.
  // A game event of the interface's script with a quoted name as its argument, or none (null).
  void (*gameEvent)(int code, const char* name);
  const char* (*wideToUtf8)(const wchar_t* text);    // the interface's own conversions
  const wchar_t* (*utf8ToWide)(const char* text);
  void (*playSound)(const char* file);  // an interface sound, once, at full volume
  int (*setContextTarget)(const char* name, bool active);
  void (*setPlayerIcon)(uint32_t idLow, uint32_t idHigh, int type, int value, int32_t expiry);
  // The input mapper hands the control function code to the soldier (fpFPSControlInput, with the
  // binding's source kind).
  void (*bindControl)(uint32_t functionCode);
  // The "capture" layout: opened (or the open one), its element script run, closed.
  void* (*captureViewOpen)();
  bool (*captureViewRun)(void* view, const char* script);
  void (*captureViewClose)(void* view);
  bool (*lessonsRunning)();  // a lesson is running
};

// Null puts back the neutral table. The table is kept by address: it must outlive its use.
void fpSetPersonaOps(const FP_PERSONA_OPS* ops);
void fpSetInterfaceOps(const FP_INTERFACE_OPS* ops);
// The installed tables (the neutral ones when none is).
const FP_PERSONA_OPS& fpPersona();
const FP_INTERFACE_OPS& fpInterface();
