// What the sight sources share: the fire-control knobs and values, the ballistic tables and the
// interpreter state that ranges read.
#pragma once

#include <cstdint>

#include "pers/pers.h"

struct weapAmmoType;

// The fire-control knobs, their key rates and the values the sights publish.
struct persFireControl {
  float rangeKnob = 0.0f;     // 0..1
  float targetSpeed = 0.0f;   // 0..1
  float targetAngle = 0.0f;   // -1..1
  float torpedoDepth = 0.0f;  // 0..1
  int rangeRate = 0, speedRate = 0, angleRate = 0, depthRate = 0;  // -1, 0, +1 while held
  float markedBearing = 0.0f;  // radians
  int solutionRequest = 0;
  float solutionTime = 0.0f;  // seconds; -1 no solution, 0 not computed
  float gyroAngle = 0.0f;     // radians
  char ammoName[64] = {};     // the last "ammotype" of the program loaded last
  int readoutRequested = 0;  // the range readout (the local player's sight range) was drawn
  float rangeAngleMin = 0.0f, rangeAngleMax = 0.0f;  // degrees
  int lastTick = 0;
  bool ticked = false;
};
persFireControl& persFireControlState();

// The angle span of the range knob in degrees.
inline float persKnobAngle(const persFireControl& fc)
{
  return (fc.rangeAngleMax - fc.rangeAngleMin) * fc.rangeKnob;
}

// The range (metres, a multiple of 10) the range knob sets on the gun sight's first table: the
// first range whose elevation exceeds the knob's angle; 0 without a table or past its end.
float persKnobRange();
// Writes the knob's range into the local player's record, where the fire directors read it.
void persPublishSightRange();
// Elevation (degrees) at a slant range from a table, between entries; ranges clamped to 0..7990.
float persTableElevation(const persBallisticTable& table, float range);
// The gun-sight context's first ballistic table, or null.
const persBallisticTable* persSightFirstGunsightTable();
// The tilt of each context that uses it, from the range knob; run by the knob step.
void persSightApplyTilt(float knobAngleDegrees);
// Drag deceleration factor k (a = k v) at air density rho, speed of sound c and a speed, from the
// drag table; none for a ballistic coefficient of 0 or less.
double persDragFactor(double rho, double c, double speed, double bc);
