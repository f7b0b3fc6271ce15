// The rigid body of the vehicle model: mass properties, force accumulation and integration.
// Each takes the vehicle record first and returns 0, or 1 for a missing vehicle or component list.
#pragma once

#include "app/core/mathutil.h"

struct mlVEHICLE;
struct mlCOMPONENT;

// Total mass, centre of gravity, positions relative to it and moments of inertia (roll, pitch,
// yaw) over the live components; the last runs all four in that order.
int mlComputeTotalMass(mlVEHICLE* vehicle);
int mlComputeCentreOfGravity(mlVEHICLE* vehicle);
int mlComputeRelativePositions(mlVEHICLE* vehicle);
int mlComputeInertia(mlVEHICLE* vehicle);
int mlComputeMassProperties(mlVEHICLE* vehicle);

// A world-frame force q at body point p: its moment turned into the body frame by the attitude,
// q itself subtracted from the force accumulator.
int mlAddWorldForce(mlVEHICLE* vehicle, const WorldPosition_m* p, const WorldPosition_m* q);
// A force at body point p: its moment through the world-to-body matrix, (-x, y, -z) of it added
// to the force accumulator.
int mlAddBodyForce(mlVEHICLE* vehicle, const WorldPosition_m* p, const WorldPosition_m* force);
// A moment (roll, pitch, yaw) at p turned back by an attitude; without the direct flag only the
// vehicle's own share of the inertia against the point mass at p is applied.
int mlAddMoment(mlVEHICLE* vehicle, const WorldPosition_m* p, const double moment[3], const AttitudeVector* attitude,
                int direct);
// The velocity of a component's point in the component's frame.
int mlGetPointVelocity(WorldPosition_m* result, const mlCOMPONENT* component, const mlVEHICLE* vehicle);
// 1 when the vehicle is steady enough for the autopilot, else 0.
int mlAutopilotCanHold(const mlVEHICLE* vehicle);
// Accelerations from the accumulators and one trapezoidal step of the velocity and the rates
// (clamped to +-4.2 rad/s); the accelerations before the step become the vehicle's previous ones.
int mlIntegrateRates(mlVEHICLE* vehicle, double velocity[3], double rates[3], double accel[3], double angular[3],
                     const double force[3], const double moment[3], double mass, const double inertia[3], int stepMs,
                     int gyroscopic);
// Moves the position (x and z count the opposite way to the accumulators) and turns the attitude
// over one step.
int mlIntegratePosition(WorldPosition_m* position, AttitudeVector* attitude, const double velocity[3],
                        const double accel[3], const double previousAccel[3], const double rates[3],
                        const double angular[3], const double previousAngular[3], int stepMs);

// Row-major 4x4 helpers: product (out may alias), transpose, and the rigid-transform inverse
// (rotation transposed, translation -R^T t).
void mlMatrixMultiplyRows(float out[16], const float a[16], const float b[16]);
void mlMatrixTranspose(float out[16], const float in[16]);
void mlMatrixRigidInverse(float out[16], const float in[16]);
// Normalises in place; a zero vector stays unchanged.
void mlNormalize3(float v[3]);
void mlClearPair(double* a, double* b);
