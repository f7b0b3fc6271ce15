// Who the local player is and what he is in: his vehicle (or soldier body), its physics model and
// category, his crew place and whether his death view runs, and how his crew fares (LocalPlayerCrew).
// One record, written where it changes (the vehicles when they make, give the player or free his
// vehicle and its physics model, and the load they give him; the persona when he enters a crew
// place or leaves, when the death view starts and ends, and where his crew's health and aim
// change) and read by every module, so no module asks another for it.
#pragma once

#include <cstdint>

struct vehVehicle;  // handle: the vehicles give it meaning
struct mlVEHICLE;   // handle: the physics model gives it meaning

// The body of his crew position (each 0..1 but the pressure, in g): written by the persona
// wherever it changes (a physiology step, a wound, a death, a reset, another crew position).
struct LocalPlayerPhysiology {
  float oxygen = 1.0f;    // brain oxygen
  float energy = 1.0f;    // 1 - fatigue's ATP debt
  float pressure = 0.0f;  // blood pressure
  float blood = 1.0f;     // blood level
  float hearing = 1.0f;   // 1 - brain damage
};

// How the crew member the player is fares and aims: the load the vehicles give him each step, and
// what the persona makes of him where it changes (his control ability after each physiology step,
// his body and which crew places' members are dead or disabled, his guns' convergence when set,
// the gun sight's range readout when drawn). Kept when his vehicle is freed.
struct LocalPlayerCrew {
  float gLoad = 1.0f;           // g along his body's vertical axis; 1 without a vehicle
  float controlAbility = 1.0f;  // 0..1
  bool unconscious = false;
  LocalPlayerPhysiology physiology;
  uint16_t deadPlaces = 0;      // bit n: crew place n's member is dead
  uint16_t disabledPlaces = 0;  // bit n: disabled (bleeding or dead)
  float convergence = 200.0f;  // metres, 0..800
  float sightRange = 0.0f;     // metres
};

struct LocalPlayer {
  vehVehicle* vehicle = nullptr;  // null before a spawn and after his vehicle is freed
  mlVEHICLE* model = nullptr;     // the vehicle's physics model; null without one
  int category = 0;               // the vehicle's VEH_TYPE_ value; 0 (none) without a vehicle
  int crewPosition = 0;           // 0-based; 0 without a vehicle
  bool deathView = false;         // the persona's death view runs (over his destroyed vehicle)
  LocalPlayerCrew crew;
};

const LocalPlayer& localPlayer();
// Whether the player has a vehicle of that category (VEH_TYPE_ value); never for category 0.
bool localPlayerCategoryIs(int category);

// The player takes this vehicle (null: none) with its physics model and category (both as given:
// the writers pass null and 0 without a vehicle); his crew place stays until it is written.
void localPlayerSetVehicle(vehVehicle* vehicle, mlVEHICLE* model, int category);
// The player's vehicle got or lost its physics model; ignored for any other vehicle.
void localPlayerSetModel(const vehVehicle* vehicle, mlVEHICLE* model);
void localPlayerSetCrewPosition(int position);
void localPlayerSetDeathView(bool on);
// The vehicle is freed: the record lets go of it when it is the player's (his crew values stay).
void localPlayerForget(const vehVehicle* vehicle);
void localPlayerSetGLoad(float g);
void localPlayerSetControl(float ability, bool unconscious);
void localPlayerSetPhysiology(const LocalPlayerPhysiology& values);
void localPlayerSetCrewStates(uint16_t deadPlaces, uint16_t disabledPlaces);
// Whether crew place n's member is dead, or disabled; never for a place outside 0..15.
bool localPlayerCrewDead(unsigned position);
bool localPlayerCrewDisabled(unsigned position);
void localPlayerSetConvergence(float metres);
void localPlayerSetSightRange(float metres);
