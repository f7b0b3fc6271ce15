// The player's crew service: what the simulation (vehicles, physics model, soldier, weapons,
// effects) asks of the persona about the local player: his crew place, health, eye and sights.
// The persona installs it at start-up (persInstallCrewService); until then every entry gives a
// neutral answer (alive and able, nothing shown or loaded). What he is in, the load he feels, his
// control ability, body and crew's dead and disabled, convergence and sight range are the local player's record
// (app/core/localplayer.h), not asked here.
#pragma once

#include <cstdint>

#include "app/core/servicelist.h"

struct vehVehicle;
struct mlVEHICLE;
struct OBJECT;
struct piMATRIX;
struct weapAmmo;
struct imapHandlerInfo;

// The first of the ten crew-position keys' control function codes (one per position).
constexpr uint32_t CREW_POSITION_KEY_FIRST = 1536;

// Its entries in order, each ENTRY(return type, name, (parameters)) (app/core/servicelist.h).
#define CREW_SERVICE_ENTRIES(ENTRY)                                                                                \
  /* His crew place: the vehicle's first position taken afresh, or left; the position keys' handler                \
     (CREW_POSITION_KEY_FIRST + n takes position n); the crew view; a position occupied. */                        \
  ENTRY(void, enterVehicle, (vehVehicle* vehicle))                                                                 \
  ENTRY(void, leaveVehicle, (vehVehicle* vehicle))                                                                 \
  ENTRY(int, positionKey, (int pressed, uint32_t functionCode, const imapHandlerInfo* info))                       \
  ENTRY(void, selectCrewView, (int pressed))                                                                       \
  ENTRY(void, markCrewOccupied, (unsigned position))                                                               \
  /* His health: the whole crew unable to act (non-zero); wounds and death; every position's physiology reset;     \
     a burst's concussion. */                                                                                      \
  ENTRY(int, crewIncapacitated, ())                                                                                \
  ENTRY(int, applyWound, (float amount, unsigned position, int kind, int shockOnly))                               \
  ENTRY(int, killCrew, ())                                                                                         \
  ENTRY(void, resetAllPhysiology, ())                                                                              \
  ENTRY(void, explosionNearby, (weapAmmo* round))                                                                  \
  /* His eye: shake (a negative amount clears it), the head's shake, the field of view, the listener's velocity    \
     (zero without a vehicle), a vehicle object's hit sounds, the blackout effect's flashes cleared. */            \
  ENTRY(void, cameraShake, (float amount))                                                                         \
  ENTRY(void, shakeHead, ())                                                                                       \
  ENTRY(void, setFieldOfView, (float degrees))                                                                     \
  ENTRY(void, vehicleVelocity, (float velocity[3]))                                                                \
  ENTRY(void, addHitSounds, (OBJECT* object, int count, float energy))                                             \
  ENTRY(void, blackoutReset, ())                                                                                   \
  /* His sights: aim and gun-sight elevation at a range (1 with a solution), the sight's sway, the bomb sight      \
     set up and cleared, the binoculars and scope drawn, the sights afresh (that gun-sight program loaded, the     \
     magnification's base field of view set) and an instrument program loaded (0 when its file cannot be read). */ \
  ENTRY(int, aimAtConvergence, (piMATRIX* out, OBJECT* mount, OBJECT* sight, float range))                         \
  ENTRY(int, gunsightElevation, (float* out, const char* ammoName, float range))                                   \
  ENTRY(void, setSightSway, (float value))                                                                         \
  ENTRY(int, bombsightSetup, (unsigned type, const char* mountName, mlVEHICLE* model))                             \
  ENTRY(void, bombsightClear, ())                                                                                  \
  ENTRY(void, sightDrawBinoculars, ())                                                                             \
  ENTRY(void, sightDrawScopeOverlay, (int kind))                                                                   \
  ENTRY(int, sightsReset, (const char* gunsight, float baseFov))                                                   \
  ENTRY(int, sightLoadInstrument, (const char* fileName))

struct CREW_SERVICE {
  CREW_SERVICE_ENTRIES(SERVICE_MEMBER)
};

// Installs the persona's table (kept: it must outlive its use); null puts back the neutral one.
void crewServiceInstall(const CREW_SERVICE* service);
const CREW_SERVICE& crewService();
