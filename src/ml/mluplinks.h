// What the vehicle physics reaches above its layer: the persona (the local crew, its seats, wounds
// and sights) and the infantry. The upper modules install these tables at start-up; until then
// every call gets a neutral answer (no crew, no soldier). Its chat lines and lesson events go to
// the sinks (app/chatsink.h, app/lessonsink.h).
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


struct COLLISION_HIT;
namespace StratDB {
class StratObject;
}

// What the physics asks of the infantry above it: the soldier's body steps, his use trace, the
// targets it finds and the contacts it makes.
struct ML_INFANTRY_OPS {
  int (*updateBody)(mlVEHICLE* model, double dt);  // steps the soldier's body; 0
  void (*clearMountFlags)();                       // the soldier leaves his mount's hold
  int32_t (*lastUseTime)();                        // when the soldier last used something (ms)
  int (*useSegment)(double start[3], double end[3]);  // the use trace; 0 without one
  // Appends the hits of the vehicles along a segment; 0.
  int (*segmentHitsVehicles)(COLLISION_HIT** cursor, int* freeCount, const float start[3], const float end[3]);
  void (*setCaptureTarget)(StratDB::StratObject* object);
  void (*setFacilityTarget)(StratDB::StratObject* object);
  void (*setUseTarget)(OBJECT* object);
  void (*setEnemyInView)(int value);
  void (*setGroundContact)(int surface, OBJECT* object);
  // A soldier's control key; 1 when he took it.
  int (*controlInput)(int value, uint32_t functionCode, uint32_t bindingInfo);
};

// Null puts back the neutral table. The table is kept by address: it must outlive its use.
void mlSetInfantryOps(const ML_INFANTRY_OPS* ops);
const ML_INFANTRY_OPS& mlInfantry();
void mlSetPersonaOps(const ML_PERSONA_OPS* ops);
// The installed tables (the neutral ones when none is).
const ML_PERSONA_OPS& mlPersona();
// A chat line formatted from the program's own printf format (at most 255 bytes).
void mlChatPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
