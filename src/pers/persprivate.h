// What the persona's sources share among themselves.
#pragma once

#include <cstdint>

#include "pers/pers.h"

struct vehType;
struct imapHandlerInfo;

// View control functions that the input table names only by number.
enum : uint32_t {
  PERS_KEY_INTERNAL_VIEW = 257,
  PERS_KEY_EXTERNAL_VIEW = 258,
  PERS_KEY_ROLL_LEFT = 266,
  PERS_KEY_ROLL_RIGHT = 267,
};

// 1 while the camera is outside the vehicle.
extern int persExternalFlag;

// The current vehicle's type, or null.
vehType* persCurrentType();
// The one handler of the view control functions bound on entering a vehicle.
int persViewHandler(int value, uint32_t functionCode, const imapHandlerInfo* info);
// Head motion of the eye nodes, once a tick.
void persUpdateHeadMotion();
// One death-view step while the vehicle is destroyed.
void persDeathViewTick();
// The external cameras' reference point and attitude (camera axes: x and y of the world negated).
void persGetCameraReference(float position[3], float angles[3]);
// The angles that look from the camera at the target.
void persSetEyeView(const float camera[3], const float target[3], float angles[3]);
void persComputeExternalView(piVECTOR* position, piVECTOR* angles);

// Sights: forget the tilt nodes, load the position's sight descriptions, tilt the sight node.
void persSightForgetTilt();
void persSightSetUpForPosition(vehType* type, int position);
void persSightNodeTick(persSightNode* sight);
// Persona sounds: the pain loop's end and the per-tick sound step.
void persStopPainSound();
// Writes the crew's health as the simulation reads it (the current position's body, each
// position's dead and disabled) into the local player's record, after every change.
void persPublishHealth();
void persSoundTick();
// How much of the world outside reaches the crew (0..1); false when it is left as it was (inside
// without a vehicle or physics model).
bool persOutsideSoundFactor(float* factor);

// Identity projection and model-view for full-screen drawing, and back.
void persPushScreenMatrices();
void persPopScreenMatrices();
