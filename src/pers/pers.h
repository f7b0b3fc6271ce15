// The local player's persona: occupancy, physiology, eye view, ranks, sights and the HUD.
#pragma once

#include "ml/ml.h"
#include "ogl/pi.h"

struct vehVehicle;
struct persRank;  // one rank of the rank list

// Loads "ranklist.xml" and the resupply settings; non-zero.
int persLoadSettings();
// Per-frame persona update.
void persPersonaUpdate();
// Loads the sight and scope textures; 1 when all loaded.
int persGunsightInit();
// Bomb-sight start-up; 1.
int persBombsightInit();
// Per-frame gunsight update.
void persGunsightUpdate();
// Per-frame persona view update.
void persViewUpdate();
// The local player's eye position (render space) and view angles for this frame.
void persComputeEyeView(piVECTOR* position, piVECTOR* angles);
// Draws the blackout and redout screen effect when active.
void persBlackoutDraw();
// Draws the persona's screen overlays.
void persOverlayDraw();
// Draws the sight overlays after the cockpit pass; 1 when it drew.
int persDrawAfterCockpit();
// Clears the HUD readout state of the frame; 0.
int hudReadoutReset();
// Records a frame-time sample for the HUD readout.
void persHUDSampleFrameTime();

// The rank record of a 1-based level, or null.
persRank* persRankGet(int rank);
// The rank's localised name for a country and branch; empty for a bad country or branch.
const wchar_t* persRankName(int rank, int country, int branch);

// The local player's current vehicle, or null (in menus).
vehVehicle* persGetVehicle();
// Marks the local player and all crew positions as incapacitated.
void persKillCrew();
// The physics model of the local player's vehicle, or null.
mlVEHICLE* persGetLocalMLModel();
// A world-origin shift: moves the stored view position by -shift; 0.
int persShiftOrigin(const float shift[3]);

// ---- needed by the vehicle physics model ----
// Sets the gun-sight sway factor.
void persSetSightSway(float value);
// Raises the camera shake to at least the amount; a negative amount resets it to 0.
void persAddCameraShake(float amount);
// Stores the local player's 0-based crew position; 0.
int persGetCrewPosition(int* out);
// Stores the G-load of the persona's vehicle.
void persSetGLoad(float load);

// ---- what the weapons code asks of the persona ----------------------------------------------------
struct weapAmmo;
// The local player's concussion from a round's explosion (by distance and explosive value).
void persExplosionShock(weapAmmo* round);

// ---- used by the vehicle manager ----
// Makes the vehicle and crew place the player's current ones.
void persEnterVehicle(vehVehicle* vehicle, int crewPlace);
// Selects the crew place matching the physics model's crew position and finishes the set-up.
void persSelectCrewSeat(int index);
// Clears the persona's 16 per-crew-place values.
void persClearCrewValues();
// When the vehicle is the player's current one, forgets it and unbinds its input actions.
void persLeaveVehicle(vehVehicle* vehicle);
// Returns the player to the internal view of the current crew position.
void persSelectCrewView(int view);
// Sets every value of the player's and the 16 crew positions' health records to 0.
void persResetHealth();
// Frees the bomb-sight data of the current vehicle.
void persBombsightClear();
// Raises the persona's per-frame flag.
void persMarkFrame();
// True when the local infantryman, or every occupied crew position of the local vehicle, is
// incapacitated.
bool persIsCrewIncapacitated();

// ---- what the sound sources and the ambience read of the persona ----------------------------

// Whether the local player's current vehicle type has that category (1 float, 2 person, 3 air,
// 4 ground, 5 sea); false without a vehicle.
bool persVehicleCategoryIs(int category);
// consciousness = 1 - the unconsciousness of the local crew position, threshold = 0.5; either
// pointer may be null; 0.
int persGetConsciousness(float* consciousness, float* threshold);
// The velocity stored in the last LOD object of the local vehicle's model; zero without one.
void persGetVehicleVelocity(float velocity[3]);
// Whether the local vehicle's crew position (0..15) is open-topped or its hatch (canopy) is open.
bool persIsHatchOpen(int position);
bool persIsCanopyOpen(int position);

// ---- the blackout and redout screen effect, as the effects manager drives it ------------------
// Creates the screen-effect texture; 1 on success.
int persBlackoutInit();
// Per-frame hook of the effect.
void persBlackoutFrame();
// Frees the effect's texture and program.
void persBlackoutShutdown();
// Clears the effect's tables.
void persBlackoutClear();

// ---- needed by the infantry code ----------------------------------------------------------------
// Starts a 1200 ms head shake unless one started 1200 ms ago or less.
void persShakeHead();
// 1 while the death (external follow) camera is active.
int persInDeathView();
