// The camera's view volume: spheres and objects are tested in view space against four side
// planes through the eye and the far (fog end) distance.
#pragma once

#include "ogl/pi.h"

// The module state, readable for inspection.
struct FRUSTUM {
  float xAxis[4] = {1, 0, 0, 0};  // view columns with their translations
  float yAxis[4] = {0, 1, 0, 0};
  float zAxis[4] = {0, 0, 1, 0};
  float hx = 0, hz = 0, vy = 0, vz = 0;  // side-plane normals
  float angle = 0;                       // horizontal angle the planes were computed for
  int width = 0, height = 0;             // screen size they were computed for
  int computed = 0;                      // side planes computed at least once
  int planeUpdates = 0;                  // how often the side planes were computed
  float nearDistance = 1.0f, farDistance = 1000000.0f;
  // The last object test.
  float centre[3] = {0, 0, 0};
  float radius = 0;
  float depth = 0;
  float planeDistance[4] = {0, 0, 0, 0};
};
extern FRUSTUM frustum;

// Stores the camera's view transform (the first three columns of a view matrix with their
// translations) for the tests.
void frustumSetView(const piMATRIX* view);
// Refreshes the distances (near 0, far = the fog end distance) and, when the view angle or screen
// size changed, the side planes.
void frustumUpdate();
int frustumTestSphere(const float centre[3], float radius);
// A world sphere's centre in view coordinates (x right, y up, z the depth); the centre, radius
// and depth are kept for inspection.
void frustumSphereInView(const float centre[3], float radius, float& x, float& y, float& z);
// Whether a sphere in view coordinates lies wholly outside the top or bottom plane, or the left
// or right plane; the plane distances are kept for inspection.
bool frustumCulledVertically(float y, float z, float r);
bool frustumCulledHorizontally(float x, float z, float r);
void mathPlaneFromPoints(const float p0[3], const float p1[3], const float p2[3], float out[4]);
