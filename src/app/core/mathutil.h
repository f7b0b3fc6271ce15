// Numeric helpers of the game modules: random numbers, vector normalisation, Euler angles and
// attitudes, the standard atmosphere of the flight model, unit and keyword parsing for vehicle
// files, and a few geometric tests. Most return their result through an out argument and
// return 0.
//
// Matrices here are 16 floats laid out as the graphics interface's matrix: elements 0-2 the
// first axis, 4-6 the second, 8-10 the third, 12-14 the translation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/fastroot.h"

// A world position in metres.
struct WorldPosition_m {
    double x, y, z;
};

// An attitude as three rotation angles in radians.
struct AttitudeVector {
    double a0, a1, a2;
};

// A 4x4 matrix passed by value.
struct MathMatrix4 {
    float m[16];
};

// Euler order codes used by the game (bit 0 rotating frame, bit 1 repetition, bit 2 odd parity,
// bits 3-4 the inner axis).
#define MATH_EULER_XYZ_STATIC 0
#define MATH_EULER_ZYX_ROTATING 21

// ---- random numbers (C library generator) ---------------------------------------------------

// A float in [0, 1).
float mathRandUnit();
// A value in -32768..32767.
int mathRandShort();
// Advances a linear congruential state and returns bits 16-23 of the new state as a signed byte.
int8_t mathLcgNext(uint32_t* state);
// Seeds the generator from the millisecond clock, once per process.
void mathSeedRandom();

// ---- vectors and matrices -------------------------------------------------------------------

// Scales v by mathInvSqrt of its squared length (no zero test).
float* mathNormalizeFast(float v[3]);
// Scales v to unit length; a zero vector stays unchanged. Returns v.
float* mathNormalize(float v[3]);
// The same on a world position, with the scale rounded to single precision. Returns v.
WorldPosition_m* mathNormalizeWorldPos(WorldPosition_m* v);
// out = M (x, y, z, 1).
int mathTransformWorldPos(WorldPosition_m* out, const WorldPosition_m* in, const float m[16]);
// out = M (x, y, z, 0).
int mathRotateWorldPos(WorldPosition_m* out, const WorldPosition_m* in, const float m[16]);
// The matrix translation divided by the world scale of the engine configuration, with z negated.
int mathMatrixToWorldPos(WorldPosition_m* out, const float m[16]);
// Copies a matrix and negates its third column (elements 2, 6, 10, 14).
int mathFlipMatrixZ(float out[16], const float in[16]);
// Transposes a matrix in place.
int mathTransposeMatrix(float m[16]);
// out = a x b (column-major product: a applied after b); out may alias neither input.
int mathMatrixMultiply(float out[16], const float a[16], const float b[16]);
// Rotation that turns the direction onto the z axis (z, then y, then x plane rotations).
int mathMatrixFromDirection(const float dir[3], float out[16]);
// The same with the other axis order (x, then y, then z).
int mathMatrixFromDirection2(const float dir[3], float out[16]);
// out = a + (b - a) t.
int mathLerp(WorldPosition_m* out, const WorldPosition_m* a, const WorldPosition_m* b, double t);
// The smallest power of two b >= n, or b/2 when 4n < 3b. n <= 1 gives 1.
int mathNearestPowerOfTwo(int n);
// The low 23 bits of x + 8388608.0f: x rounded to an integer for 0 <= x < 2^23.
int mathFloatToFraction(int* out, float x);
double mathExp(double x);

// ---- Euler angles and attitudes -------------------------------------------------------------

// Rotation matrix of the Euler angles in that order; the translation is 0 and element 15 is 1.
int mathEulerToMatrix(float out[16], int order, const float angles[3]);
// The same into the rotation part only (elements 0-2, 4-6, 8-10) of an existing matrix.
int mathEulerToPiMatrix(float out[16], int order, const float angles[3]);
// The Euler angles of a rotation matrix in that order.
int mathMatrixToEuler(float out[3], const float m[16], int order);
int mathMatrixToEulerByValue(float out[3], MathMatrix4 m, int order);
// Rotates a position by an attitude (z by a1, x by a0, y by a2) and back.
int mathRotateByAttitude(WorldPosition_m* out, const WorldPosition_m* in, const AttitudeVector* att);
int mathUnrotateByAttitude(WorldPosition_m* out, const WorldPosition_m* in, const AttitudeVector* att);
// The attitude of `second` applied after `first`.
int mathCombineAttitudes(AttitudeVector* out, const AttitudeVector* first, const AttitudeVector* second);
// The same with the second attitude in the xyz (static) order.
int mathCombineAttitudes2(AttitudeVector* out, const AttitudeVector* first, const AttitudeVector* second);
// The attitude that looks along a direction.
int mathAttitudeFromDirection(AttitudeVector* out, const WorldPosition_m* dir);
int mathAttitudeFromDirection2(AttitudeVector* out, const WorldPosition_m* dir);
// Angles of order xyz (static) re-expressed in order zyx (rotating).
int mathEulerXyzToZyx(float out[3], const float in[3]);
// Order-0 conversions between a matrix and an attitude ((-y, -x, z) and (y, x, z)).
int mathMatrixToAttitude(AttitudeVector* out, const float m[16]);
int mathAttitudeToMatrix(float out[16], const AttitudeVector* att);
// Moves a pose forward from `time` to `now` (milliseconds of the vehicle model's clock; a
// `time` of 0 means no movement): position + velocity dt, the attitude combined with the
// rotation angular velocity dt.
int mathExtrapolatePose(WorldPosition_m* outPos, AttitudeVector* outAtt, const WorldPosition_m* pos,
                        const AttitudeVector* att, const WorldPosition_m* velocity,
                        const AttitudeVector* angularVelocity, int time, int now);

// ---- standard atmosphere (h in metres) ------------------------------------------------------

int mathStdTemperature(double* out, double h);   // kelvin
int mathSpeedOfSound(double* out, double h);     // m/s
int mathStdPressure(double* out, double h);      // pascal
int mathAirDensity(double* out, double h);       // kg/m^3, h clamped to 0..20000

// ---- parsing helpers ------------------------------------------------------------------------

// Skips leading blanks and '='; the index of the first of `count` entries (each `width` bytes,
// NUL-terminated) equal to the rest ignoring case; 0 when the rest is empty or nothing matches.
int strKeywordIndex(int* out, const char* text, const char* table, int width, int count);
// A speed with an optional unit ("100mph", "3ft", "12 kph") in m/s; the unit is cut off the
// caller's text. Unknown units count as metres per second.
float mathParseSpeed(char* text);
// The key and the next token of a "key = value" line (separators '=' and ' '), the value cut at
// a line feed. Both outputs are cut to their sizes; 1 when a key was found, else 0.
int strSplitKeyValue(char* key, size_t keySize, char* value, size_t valueSize, const char* line);
// The key, and the rest of the line after the separators up to a line feed (blanks kept).
int strSplitKeyValueLine(char* key, size_t keySize, char* value, size_t valueSize, const char* line);

// ---- geometric tests ------------------------------------------------------------------------

// 1 when the segment meets the sphere, else 0.
int mathSegmentHitsSphere(int* out, const WorldPosition_m* centre, const WorldPosition_m* start,
                          const WorldPosition_m* end, double radius);
// Entry of the segment into the vertical cylinder of that radius whose top is the centre (and,
// with checkHeight, whose bottom is `height` below it). 0 on a hit with t and the point, else -1.
int mathSegmentHitsCylinder(const float start[3], const float end[3], const float centre[3], float radius,
                            float height, int checkHeight, float* t, float point[3]);
// 0 with t when the segment crosses the plane ax + by + cz = d within it; 1 when it runs along or
// away from the plane's front, 2 when the crossing is before the start, 3 after the end.
int mathSegmentPlaneHit(const float start[3], const float end[3], float a, float b, float c, float d, float* t);

// The camera state the sphere test reads; the view-frustum code keeps it current.
struct MathFrustum {
    float xAxis[4], yAxis[4], zAxis[4];  // view columns: three components and the translation
    float hx, hz, vy, vz;                // side-plane normals
    float farDistance;
};
void mathSetFrustum(const MathFrustum& frustum);
// 1 when the sphere is at least partly inside the camera's view volume (far plane included).
int mathSphereInFrustum(const float centre[3], float radius);

// A 64-byte collision hit record; the hit distance is word 13.
struct MathHitRecord {
    uint32_t words[13];
    float distance;
    uint32_t more[2];
};
static_assert(sizeof(MathHitRecord) == 64, "hit records are 64 bytes");
// Selection sort by distance; records at 1e8 or more are never moved forward.
int mathSortHitsByDistance(MathHitRecord* hits, int count);


