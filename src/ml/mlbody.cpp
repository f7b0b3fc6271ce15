// The rigid body of the player's vehicle: mass properties from the live components, force and
// moment accumulation, the integration of rates, position and attitude, point velocities and
// the autopilot's steadiness test.
//
// Axes: body y is forward and the roll axis, x the pitch axis, z the yaw axis; moment and rate
// triples are in the order roll, pitch, yaw. For a force f at body point p the roll slot receives
// p.x f.z - p.z f.x, the pitch slot p.y f.z - p.z f.y and the yaw slot p.x f.y - p.y f.x.
#include <cmath>
#include <cstring>

#include "ml/mlbody.h"
#include "ml/mlphys.h"
#include "ml/mlcontrols.h"
#include "ml/mlrecords.h"

namespace {

constexpr double kMaxRate = 4.2;                          // rad/s per axis
// Compared with a squared angle, so one test covers both banks: 16 degrees is 0.2793 rad, and
// 0.2793 squared is 0.078.
constexpr double kSteadyRoll = 0.07798206380549448;       // (16 degrees)^2 in radians

// Tells a missing component list from a present one; a list with no entries passes, and the sums
// over it come out as zero.
bool hasComponents(const mlVEHICLE* v)
{
    return v && v->components;
}

// Both p and f must already be in body axes. A force of 10 along z at p = (2, 0, 0) adds 2 * 10 =
// 20 to roll and nothing to pitch or yaw.
void addMomentOf(mlVEHICLE* v, const WorldPosition_m& p, const WorldPosition_m& f)
{
    v->moment[0] += p.x * f.z - p.z * f.x;
    v->moment[1] += p.y * f.z - p.z * f.y;
    v->moment[2] += p.x * f.y - p.y * f.x;
}

// The body's forward axis in the world frame.
WorldPosition_m forwardAxis(const mlVEHICLE* v)
{
    const WorldPosition_m y{0, 1, 0};
    WorldPosition_m n;
    mathRotateWorldPos(&n, &y, v->bodyMatrix);
    return n;
}

// Only an exact zero divisor gives 0; a tiny one still yields a huge result, and NaN passes
// through.
double quotient(double a, double b)
{
    return b != 0 ? a / b : 0.0;
}

} // namespace

int mlComputeTotalMass(mlVEHICLE* v)
{
    if (!hasComponents(v))
        return 1;
    double mass = 0;
    mlCOMPONENT_ITER it;
    for (mlFirstComponent(v->components, &it); it.current; mlNextComponent(&it))
        mass += it.current->mass;
    v->mass = mass;
    return 0;
}

// Sums the mass itself instead of reading v->mass, so it does not depend on mlComputeTotalMass.
// With 100 at y = 1 and 300 at y = 5 the centre is 1600 / 400 = 4.
int mlComputeCentreOfGravity(mlVEHICLE* v)
{
    if (!hasComponents(v))
        return 1;
    double mass = 0, sum[3] = {0, 0, 0};
    mlCOMPONENT_ITER it;
    for (mlFirstComponent(v->components, &it); it.current; mlNextComponent(&it)) {
        const mlCOMPONENT& c = *it.current;
        mass += c.mass;
        sum[0] += c.mass * c.x;
        sum[1] += c.mass * c.y;
        sum[2] += c.mass * c.z;
    }
    // A massless vehicle keeps its centre at the body origin.
    for (int i = 0; i < 3; ++i)
        v->centreOfMass[i] = quotient(sum[i], mass);
    return 0;
}

// Needs a current centreOfMass. The offsets it leaves in the components feed mlComputeInertia and
// mlGetPointVelocity, so both go stale when a component moves or its mass changes.
int mlComputeRelativePositions(mlVEHICLE* v)
{
    if (!hasComponents(v))
        return 1;
    mlCOMPONENT_ITER it;
    for (mlFirstComponent(v->components, &it); it.current; mlNextComponent(&it)) {
        mlCOMPONENT& c = *it.current;
        c.offset[0] = c.x - v->centreOfMass[0];
        c.offset[1] = c.y - v->centreOfMass[1];
        c.offset[2] = c.z - v->centreOfMass[2];
    }
    return 0;
}

// Parallel-axis sum: mass times squared distance from each axis, plus the component's own inertia.
// A mass of 10 at offset (3, 0, 4) adds 250 to roll, 160 to pitch and 90 to yaw.
int mlComputeInertia(mlVEHICLE* v)
{
    if (!hasComponents(v))
        return 1;
    double roll = 0, pitch = 0, yaw = 0;
    mlCOMPONENT_ITER it;
    for (mlFirstComponent(v->components, &it); it.current; mlNextComponent(&it)) {
        const mlCOMPONENT& c = *it.current;
        const double* r = c.offset;
        roll += c.mass * (r[0] * r[0] + r[2] * r[2]) + c.inertiaRoll;
        pitch += c.mass * (r[1] * r[1] + r[2] * r[2]) + c.inertiaPitch;
        yaw += c.mass * (r[0] * r[0] + r[1] * r[1]) + c.inertiaYaw;
    }
    v->inertia[0] = roll;
    v->inertia[1] = pitch;
    v->inertia[2] = yaw;
    return 0;
}

int mlComputeMassProperties(mlVEHICLE* v)
{
    if (!hasComponents(v))
        return 1;
    // The order matters: the offsets are measured from the new centre, and the inertia is built
    // from the new offsets.
    mlComputeTotalMass(v);
    mlComputeCentreOfGravity(v);
    mlComputeRelativePositions(v);
    mlComputeInertia(v);
    return 0;
}

int mlAddWorldForce(mlVEHICLE* v, const WorldPosition_m* p, const WorldPosition_m* q)
{
    if (!v || !p || !q)
        return 1;
    // Only the moment uses the turned force; the accumulator below takes q in its own frame.
    const WorldPosition_m f = mlWorldToModel(v->attitude, *q);
    addMomentOf(v, *p, f);
    v->force[0] -= q->x;
    v->force[1] -= q->y;
    v->force[2] -= q->z;
    return 0;
}

int mlAddBodyForce(mlVEHICLE* v, const WorldPosition_m* p, const WorldPosition_m* F)
{
    if (!v || !p || !F)
        return 1;
    WorldPosition_m g;
    mathTransformWorldPos(&g, F, v->inverseBodyMatrix);
    addMomentOf(v, *p, g);
    // The accumulator counts x and z opposite to the position, as mlIntegratePosition undoes: F =
    // (1, 2, 3) adds (-1, 2, -3).
    v->force[0] -= F->x;
    v->force[1] += F->y;
    v->force[2] -= F->z;
    return 0;
}

int mlAddMoment(mlVEHICLE* v, const WorldPosition_m* p, const double q[3], const AttitudeVector* A, int direct)
{
    if (!v || !p || !q || !A)
        return 1;
    // The triple comes as roll, pitch, yaw, but pitch turns about x and roll about y, so the first
    // two swap here and swap back when added to v->moment.
    const WorldPosition_m about{q[1], q[0], q[2]};  // about x, y, z
    WorldPosition_m m;
    mathUnrotateByAttitude(&m, &about, A);
    if (direct) {
        v->moment[1] += m.x;
        v->moment[0] += m.y;
        v->moment[2] += m.z;
        return 0;
    }
    // Only the vehicle's own share of the moment turns it; the rest pushes the point mass.
    const double M = v->mass;
    const double* I = v->inertia;
    // Each share is I / (M * d + I), with d the distance of p from that axis. I = 1000, M = 500
    // and d = 2 pass on half the moment; a point on the axis passes on all of it.
    v->moment[1] += m.x * quotient(I[1], M * std::sqrt(p->y * p->y + p->z * p->z) + I[1]);
    v->moment[0] += m.y * quotient(I[0], M * std::sqrt(p->z * p->z + p->x * p->x) + I[0]);
    v->moment[2] += m.z * quotient(I[2], M * std::sqrt(p->y * p->y + p->x * p->x) + I[2]);
    return 0;
}

// Finds the rotational part numerically: the offset is placed by the attitude now and by the
// attitude a millisecond later, and the difference becomes a speed. The sum with the body's
// velocity is then turned by the vehicle's attitude and after that by the component's.
int mlGetPointVelocity(WorldPosition_m* result, const mlCOMPONENT* c, const mlVEHICLE* v)
{
    if (!result || !c || !v)
        return 1;
    // The point's motion under the rates over one millisecond, in the model's frame.
    const WorldPosition_m r{c->offset[0], c->offset[1], c->offset[2]};
    // The 0.001 here and the factor 1000 below belong together. The matrices are float, so a much
    // shorter step would lose the difference in rounding.
    const AttitudeVector later = mlTurnedAttitude(
        v->attitude, {v->angularVelocity[0] * 0.001, v->angularVelocity[1] * 0.001, v->angularVelocity[2] * 0.001});
    float now[16], next[16];
    mlBodyMatrixOf(v->attitude, now);
    mlBodyMatrixOf(later, next);
    WorldPosition_m a, b;
    mathRotateWorldPos(&a, &r, now);
    mathRotateWorldPos(&b, &r, next);
    // Into the model's world frame (x and z counted the other way) beside the body's velocity.
    const WorldPosition_m moving{v->velocity[0] - (b.x - a.x) * 1000, v->velocity[1] + (b.y - a.y) * 1000,
                                 v->velocity[2] - (b.z - a.z) * 1000};
    *result = mlWorldToModel(c->attitude, mlWorldToModel(v->attitude, moving));
    return 0;
}

// Forward acceleration is left out, so speeding up or braking does not break the hold. Sideways
// and angular acceleration must each stay below 4 in magnitude, vertical speed below about 11.3. A
// NaN fails its comparison and gives 0.
int mlAutopilotCanHold(const mlVEHICLE* v)
{
    if (!v)
        return 0;
    const WorldPosition_m n = forwardAxis(v);
    const double* a = v->acceleration;
    // The projection relies on n having unit length. With n = (0, 1, 0) and a = (3, 4, 0), along
    // is 4 and the remainder (3, 0, 0) squares to 9, under the limit of 16.
    const double along = a[0] * n.x + a[1] * n.y + a[2] * n.z;
    const double px = a[0] - along * n.x, py = a[1] - along * n.y, pz = a[2] - along * n.z;
    const double* al = v->angularAcceleration;
    return px * px + py * py + pz * pz < 16 && al[0] * al[0] + al[1] * al[1] + al[2] * al[2] < 16 &&
                   v->velocity[2] * v->velocity[2] < 128 && v->attitude.a0 * v->attitude.a0 < kSteadyRoll
               ? 1
               : 0;
}

// velocity and rates are advanced in place; accel and angular must hold the previous step's values
// on entry and hold the new ones on return.
int mlIntegrateRates(mlVEHICLE* v, double velocity[3], double rates[3], double accel[3], double angular[3],
                     const double force[3], const double moment[3], double mass, const double inertia[3], int stepMs,
                     int gyroscopic)
{
    if (!v || !velocity || !rates || !accel || !angular || !force || !moment || !inertia)
        return 1;
    const double dt = stepMs / 1000.0;
    double a0[3], al0[3];
    // Saved before the arrays are overwritten, because the trapezoidal step below averages old and
    // new.
    std::memcpy(a0, accel, sizeof a0);
    std::memcpy(al0, angular, sizeof al0);

    // A massless vehicle or an axis without inertia does not accelerate.
    for (int i = 0; i < 3; ++i)
        accel[i] = quotient(force[i], mass);
    const double* I = inertia;
    const double* w = rates;
    if (gyroscopic) {
        // Euler's equations for a turning body: spin about two axes produces a moment about the
        // third. With I = (1000, 3000, 3500), w[0] = 1, w[2] = 0.5 and a pitch moment of 2000,
        // pitch is (-1250 + 2000) / 3000 = 0.25.
        const double pitch = quotient((I[0] - I[2]) * w[0] * w[2] + moment[1], I[1]);
        const double roll = quotient((I[2] - I[1]) * w[2] * w[1] + moment[0], I[0]);
        const double yaw = quotient((I[1] - I[0]) * w[1] * w[0] + moment[2], I[2]);
        angular[0] = roll;
        angular[1] = pitch;
        angular[2] = yaw;
    } else {
        for (int i = 0; i < 3; ++i)
            angular[i] = quotient(moment[i], I[i]);
    }

    if (v->autopilot) {
        // The test reads the accelerations stored in the vehicle, so it sees this step's values
        // only when the caller passes the vehicle's own arrays.
        if (mlAutopilotCanHold(v)) {
            // Keeps only acceleration along the level heading, x being flipped to match the
            // accumulators. Forward (0.6, 0.8, 0) becomes (-0.6, 0.8, 0), and an acceleration of
            // (0, 10, 2) is reduced to (-4.8, 6.4, 0).
            WorldPosition_m n = forwardAxis(v);
            n.x = -n.x;
            n.z = 0;
            mathNormalizeWorldPos(&n);
            const double along = accel[0] * n.x + accel[1] * n.y + accel[2] * n.z;
            accel[0] = along * n.x;
            accel[1] = along * n.y;
            accel[2] = along * n.z;
            // The old angular acceleration is cleared too; otherwise the averaging below would
            // bring back half of it as a turn.
            for (int i = 0; i < 3; ++i)
                angular[i] = al0[i] = rates[i] = 0;
            velocity[2] = 0;
            // The roll snaps level in one step; the steadiness test keeps that jump under 16
            // degrees.
            v->attitude.a0 = 0;
        } else {
            mlAutopilotOff(v);
        }
    }

    for (int i = 0; i < 3; ++i) {
        // With old and new accelerations of 2 and 4 over 50 ms, the velocity grows by 0.5 * 6 *
        // 0.05 = 0.15.
        velocity[i] += 0.5 * (a0[i] + accel[i]) * dt;
        rates[i] += 0.5 * (al0[i] + angular[i]) * dt;
        // NaN fails both range comparisons, so it reaches the last branch and is reset instead of
        // spreading into the attitude.
        if (rates[i] > kMaxRate)
            rates[i] = kMaxRate;
        else if (rates[i] < -kMaxRate)
            rates[i] = -kMaxRate;
        else if (std::isnan(rates[i]))
            rates[i] = 0;
    }
    // Written last, for use as the previous accelerations of mlIntegratePosition; after an
    // autopilot hold the angular ones are zero.
    std::memcpy(v->previousAcceleration, a0, sizeof a0);
    std::memcpy(v->previousAngularAcceleration, al0, sizeof al0);
    return 0;
}

int mlIntegratePosition(WorldPosition_m* position, AttitudeVector* attitude, const double velocity[3],
                        const double accel[3], const double previousAccel[3], const double rates[3],
                        const double angular[3], const double previousAngular[3], int stepMs)
{
    if (!position || !attitude || !velocity || !accel || !previousAccel || !rates || !angular || !previousAngular)
        return 1;
    // t stays in milliseconds while t2 is in seconds squared. At velocity 20 and a steady
    // acceleration of 2, 100 ms move the position by 2 + 0.25 * 4 * 0.01 = 2.01.
    const double t = stepMs, t2 = t * t / 1e6;
    position->x -= t * velocity[0] / 1000 + 0.25 * (accel[0] + previousAccel[0]) * t2;
    position->y += t * velocity[1] / 1000 + 0.25 * (accel[1] + previousAccel[1]) * t2;
    position->z -= t * velocity[2] / 1000 + 0.25 * (accel[2] + previousAccel[2]) * t2;
    const AttitudeVector change{t * rates[0] / 1000 + 0.25 * (angular[0] + previousAngular[0]) * t2,
                                t * rates[1] / 1000 + 0.25 * (angular[1] + previousAngular[1]) * t2,
                                t * rates[2] / 1000 + 0.25 * (angular[2] + previousAngular[2]) * t2};
    *attitude = mlTurnedAttitude(*attitude, change);
    return 0;
}

// With translations in column 3, the product a * b applies b first, then a.
void mlMatrixMultiplyRows(float out[16], const float a[16], const float b[16])
{
    float r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k)
                s += a[i * 4 + k] * b[k * 4 + j];
            r[i * 4 + j] = s;
        }
    std::memcpy(out, r, sizeof r);
}

// Swaps the whole 4x4, so a translation ends up in the bottom row; to invert a transform that has
// one, use mlMatrixRigidInverse.
void mlMatrixTranspose(float out[16], const float in[16])
{
    float r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i * 4 + j] = in[j * 4 + i];
    std::memcpy(out, r, sizeof r);
}

// Holds only for a pure rotation plus translation; scale or shear in the 3x3 would make the
// transpose differ from the inverse. The input's bottom row is ignored.
void mlMatrixRigidInverse(float out[16], const float in[16])
{
    // Row-major rigid transform: rotation in the upper 3x3, translation in column 3.
    float r[16] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i * 4 + j] = in[j * 4 + i];
    // Reads the transposed rotation just stored in r, so it must follow that loop. A quarter turn
    // about z with translation (5, 0, 0) gives (0, 5, 0).
    for (int i = 0; i < 3; ++i)
        r[i * 4 + 3] = -(r[i * 4 + 0] * in[3] + r[i * 4 + 1] * in[7] + r[i * 4 + 2] * in[11]);
    r[15] = 1;
    std::memcpy(out, r, sizeof r);
}

void mlNormalize3(float v[3])
{
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A NaN length also fails this test and leaves the vector as it was.
    if (l > 0) {
        v[0] /= l;
        v[1] /= l;
        v[2] /= l;
    }
}

// Either pointer may be null on its own; the other value is still cleared.
void mlClearPair(double* a, double* b)
{
    if (a)
        *a = 0;
    if (b)
        *b = 0;
}
