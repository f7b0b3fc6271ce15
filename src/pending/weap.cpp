// Weapons stand-in for what the weapons module does not build yet: the tracer pass, the vehicle
// hit test of the collision layer and the physics world.
#include "weap/weap.h"

void weapTracerDraw() {}
// No vehicles to hit yet.
int weapSegmentHitVehicles(COLLISION_HIT** cursor, int* freeCount, const float* start, const float* end,
                           double startTime, double endTime, int includeOwn, int onlyOwn, const double origin[3],
                           int hitboxOnly, int excludeSide) {
  return 0;
}
void physicsInit() {}
void physicsStep(int32_t) {}
