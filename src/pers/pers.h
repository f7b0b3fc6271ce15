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

// ---- needed by the infantry code ----------------------------------------------------------------
// Starts a 1200 ms head shake unless one started 1200 ms ago or less.
void persShakeHead();
// 1 while the death (external follow) camera is active.
int persInDeathView();
