// The player's crew service: what the simulation (the vehicles, their physics model, the soldier,
// the weapons and the effects) asks of the persona about the local player in his crew place: his
// seat and view, his health and wounds, his eye (shake, field of view, blackout, hearing) and his
// sights. The persona installs it once at start-up (persInstallCrewService, from the shell's
// startupInstallSimulationUplinks) and it stays for the program's life; until then, and after
// null is installed, every entry gives a neutral answer (alive and able, nothing shown or loaded),
// so the simulation runs without a persona. What the player's vehicle, its model, category, crew
// place and death view are is the local player's record (app/core/localplayer.h), not asked here.
#pragma once

#include <cstdint>

struct vehVehicle;
struct mlVEHICLE;
struct OBJECT;
struct piMATRIX;
struct weapAmmo;
struct imapHandlerInfo;

// The first of the ten crew-position keys' control function codes (one per position).
constexpr uint32_t CREW_POSITION_KEY_FIRST = 1536;

struct CREW_SERVICE {
  // ---- his crew place ----
  // The player takes the vehicle's first crew position afresh (the weapon and view picked per
  // position forgotten), or leaves it.
  void (*enterVehicle)(vehVehicle* vehicle);
  void (*leaveVehicle)(vehVehicle* vehicle);
  // The crew-position keys' handler (a press of CREW_POSITION_KEY_FIRST + n takes position n;
  // soldiers are left alone).
  int (*positionKey)(int pressed, uint32_t functionCode, const imapHandlerInfo* info);
  void (*selectCrewView)(int pressed);
  void (*markCrewOccupied)(unsigned position);

  // ---- his health ----
  int (*isCrewDead)(unsigned position);
  int (*isCrewDisabled)(unsigned position);  // 1 disabled
  int (*crewIncapacitated)();                // non-zero when the crew cannot act
  int (*applyWound)(float amount, unsigned position, int kind, int shockOnly);
  int (*killCrew)();
  // Brain oxygen, energy, blood pressure and blood level (null: not wanted); left as given when
  // the persona does not say.
  int (*physiology)(float* oxygen, float* energy, float* pressure, float* blood);
  void (*resetAllPhysiology)();
  // How well the player hears (1 = fully) and below which level sounds are lost.
  void (*hearing)(float* hearing, float* threshold);
  // A round burst: the concussion it brings when near the player's eye.
  void (*explosionNearby)(weapAmmo* round);

  // ---- his eye ----
  void (*cameraShake)(float amount);  // a negative amount clears the shake
  void (*shakeHead)();
  void (*setFieldOfView)(float degrees);
  // The player's vehicle's velocity as the listener hears it (zero without one).
  void (*vehicleVelocity)(float velocity[3]);
  // The hit sounds a vehicle's object plays for that many hits of that energy.
  void (*addHitSounds)(OBJECT* object, int count, float energy);
  // The blackout and redout screen effect: start (1 on success), reset, shut down.
  int (*blackoutInit)();
  void (*blackoutReset)();
  void (*blackoutShutdown)();

  // ---- his sights ----
  int (*aimAtConvergence)(piMATRIX* out, OBJECT* mount, OBJECT* sight, float range);
  int (*gunsightElevation)(float* out, const char* ammoName, float range);  // 1 with a solution
  void (*setSightSway)(float value);
  int (*bombsightSetup)(unsigned type, const char* mountName, mlVEHICLE* model);
  void (*bombsightClear)();
  void (*sightDrawBinoculars)();
  void (*sightDrawScopeOverlay)(int kind);
  // The sights afresh: both emptied, that gun-sight program loaded (0 when the file cannot be
  // read) and the field of view the magnification is based on set.
  int (*sightsReset)(const char* gunsight, float baseFov);
  int (*sightLoadInstrument)(const char* fileName);  // 0 when the file cannot be read
};

// Installs the persona's table (kept by address: it must outlive its use); null puts back the
// neutral one.
void crewServiceInstall(const CREW_SERVICE* service);
// The installed table (the neutral one when none is).
const CREW_SERVICE& crewService();
