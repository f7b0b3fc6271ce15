// The force of one gear: the ground probe under it, the penalty spring and damper normal to the
// ground (pass 0), then static and sliding friction, rolling resistance, brakes, drive torque,
// the wheel's spin and the strut (pass 1).
//
// The gear stands at its wheel object, the ground-contact joint of the vehicle's 3-D model: a gear
// without one gives no force.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "app/core/cfg.h"
#include "base/fastroot.h"
#include "ml/ml.h"
#include "ml/mlgearforce.h"
#include "ml/mlphys.h"
#include "ml/mlrecords.h"
#include "ml/mlvars.h"
#include "ob/ob.h"
#include "veh/vehtype.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSpring = 250000.0;   // N per metre of penetration
constexpr double kDamper = 15000.0;    // N per m/s into the ground
constexpr int kSpinIterations = 15;
constexpr int kStrutIterations = 50;

double dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void cross(double out[3], const double a[3], const double b[3])
{
    const double r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    std::memcpy(out, r, sizeof r);
}

double length(const double a[3])
{
    return std::sqrt(dot(a, a));
}

// The length of a slip vector by the fast square root.
double slipLength(double x, double y) { return mathFastSqrt(float(x * x + y * y)); }

// Turns v about x by angle a, then about y by angle b (and back with the negated angles in
// reverse order).
void turnXY(double v[3], double a, double b)
{
    const double ca = std::cos(a), sa = std::sin(a);
    const double y = v[1] * ca - v[2] * sa, z = v[1] * sa + v[2] * ca;
    v[1] = y;
    v[2] = z;
    const double cb = std::cos(b), sb = std::sin(b);
    const double x = v[0] * cb - v[2] * sb, z2 = v[0] * sb + v[2] * cb;
    v[0] = x;
    v[2] = z2;
}
void unturnXY(double v[3], double a, double b)
{
    const double cb = std::cos(-b), sb = std::sin(-b);
    const double x = v[0] * cb - v[2] * sb, z = v[0] * sb + v[2] * cb;
    v[0] = x;
    v[2] = z;
    const double ca = std::cos(-a), sa = std::sin(-a);
    const double y = v[1] * ca - v[2] * sa, z2 = v[1] * sa + v[2] * ca;
    v[1] = y;
    v[2] = z2;
}

int categoryOf(const mlVEHICLE* v)
{
    const vehType* t = v->typeIndex >= 0 ? vehtypeGetByIndex(uint32_t(v->typeIndex)) : nullptr;
    return t ? t->Type : VEH_TYPE_NONE;
}

int damageState(const mlCOMPONENT& c)
{
    int state = 0;
    for (int i = 0; i < 3; ++i)
        if (c.damage > c.damageLevels[i])
            state = i + 1;
    return state;
}

void toBody(const mlVEHICLE* v, const double world[3], double body[3])
{
    const WorldPosition_m b = mlWorldToBody(v, {world[0], world[1], world[2]});
    body[0] = b.x, body[1] = b.y, body[2] = b.z;
}

void toWorld(const mlVEHICLE* v, const double body[3], double world[3])
{
    const WorldPosition_m w = mlBodyToWorld(v, {body[0], body[1], body[2]});
    world[0] = w.x, world[1] = w.y, world[2] = w.z;
}

// The wheel's frame in the body frame: across, ahead and up, unit vectors. A steered wheel's
// frame turns with its steering joint; an unturned wheel's is the body's own axes.
struct WheelAxes {
    double across[3] = {1, 0, 0}, ahead[3] = {0, 1, 0}, up[3] = {0, 0, 1};
};

// A drawing-frame direction (the vertical down) taken back through the placement's rotation R
// into the body frame, as a unit vector; `fallback` when it has no length.
void bodyDirection(const float* axis, const float* R, double sign, const double fallback[3], double out[3])
{
    double w[3];
    for (int k = 0; k < 3; ++k)
        w[k] = axis[0] * R[4 * k] + axis[1] * R[4 * k + 1] + axis[2] * R[4 * k + 2];
    const double n = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    if (n > 1e-9)
        out[0] = sign * w[0] / n, out[1] = sign * w[1] / n, out[2] = -sign * w[2] / n;
    else
        std::memcpy(out, fallback, 3 * sizeof(double));
}

// The wheel object's origin in the body frame and its axes there: its matrix (drawing frame: the
// vertical down, scaled) taken back through the model's placement, a root never placed counting
// as placed at the origin without turn. A wheel object among the hull's contact nodes stands where
// its joint's pivot puts it in the model: the matrix update stops at the contact part, so its
// matrix is not kept current.
void wheelFrame(const OBJECT* wheel, const mlVEHICLE* v, double hub[3], WheelAxes& axes)
{
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float* R = mlModelPlacement(v);
    if (!R)
        R = kIdentity;
    const float* M = wheel->matrix.e;
    if (const mlObjectData* D = v->objectData)
        for (int i = 0; i < D->contactCount && D->contacts; ++i)
            if (D->contacts[i].node == wheel) {
                M = R = kIdentity;
                break;
            }
    // A joint's origin is its pivot; another node's is its matrix's own.
    const double origin[3] = {0, 0, 0};
    mlPartBodyPoint(wheel, M, R, origin, hub);
    // The node's z axis points down the drawing frame: up is against it.
    const WheelAxes plain;
    bodyDirection(M, R, 1, plain.across, axes.across);
    bodyDirection(M + 4, R, 1, plain.ahead, axes.ahead);
    bodyDirection(M + 8, R, -1, plain.up, axes.up);
}

// A body-frame vector in the wheel's frame and back.
void intoWheel(const WheelAxes& w, double v[3])
{
    const double r[3] = {dot(v, w.across), dot(v, w.ahead), dot(v, w.up)};
    std::memcpy(v, r, sizeof r);
}
void outOfWheel(const WheelAxes& w, double v[3])
{
    double r[3];
    for (int k = 0; k < 3; ++k)
        r[k] = v[0] * w.across[k] + v[1] * w.ahead[k] + v[2] * w.up[k];
    std::memcpy(v, r, sizeof r);
}

} // namespace

int mlProbeGround(double* depth, double normal[3], mlGEAR* gear, const double point[3], const double axis[3],
                  int category, mlVEHICLE* vehicle)
{
    *depth = 1.0;
    normal[0] = normal[1] = 0;
    normal[2] = 1;
    // A float pressed in beyond 0.9 of its strut has sunk.
    if (category == VEH_TYPE_SEA && gear->strutPosition > 0.9)
        return 0;
    // Ground vehicles find no footing on water.
    if (mlIsWaterFactor(gear->surface[4]) && category != VEH_TYPE_SEA)
        return 0;
    double reach = gear->collideLength > 0.01 ? gear->collideLength : gear->wheelRadius;
    if (category != VEH_TYPE_SEA && reach < 1.0)
        reach = 1.0;
    double bump = 0;
    const WorldPosition_m at{point[0], point[1], point[2]};
    mlGroundBump(&bump, &at, gear->surface[0], gear->surface[1]);
    const double below = 0.05 + bump;
    const double top[3] = {point[0] + axis[0] * reach, point[1] + axis[1] * reach, point[2] + axis[2] * reach};
    const double bottom[3] = {point[0] - axis[0] * below, point[1] - axis[1] * below, point[2] - axis[2] * below};
    mlGROUND_HIT hit;
    if (!mlNeighbourhoodProbe(vehicle, top, bottom, 0, &hit))
        return 0;
    mlHitSurface(hit, gear->surface);
    if (mlIsWaterFactor(gear->surface[4]) && category != VEH_TYPE_SEA)
        return 0;
    // Minus the distance from the hit to the probe's bottom: negative while the gear presses in.
    *depth = -(1.0 - hit.fraction) * (reach + below);
    std::memcpy(normal, hit.normal, 3 * sizeof(double));
    return 1;
}

int mlGearForce(WorldPosition_m* force, mlCOMPONENT* c, mlVEHICLE* v, double stepMs, double leftBrake,
                double rightBrake, double bothBrakes, int pass, const double applied[3], double contact[3])
{
    if (!force || !c || !v)
        return 1;
    *force = {0, 0, 0};
    auto* g = static_cast<mlGEAR*>(c->typeRecord);
    if (!g)
        return 0;
    const int category = categoryOf(v);
    const bool ship = category == VEH_TYPE_SEA;
    // Only a gear component drives a road wheel: the data file's name may match any other kind.
    mlGEAR* drive = mlGearOf(g->driveWheel);
    const bool follower = g->gearType == ML_GEAR_TRACKROAD && drive;
    const int wheelIndex = g->gearNumber - 1;  // instrument element, 0..31

    if (pass == 0) {
        // Damage that arrived this step.
        if (c->hitsThisFrame[0] + c->hitsThisFrame[1] + c->hitsThisFrame[2] + c->hitsThisFrame[3] > 0)
            for (double d : c->damageThisFrame)
                c->damage += d;
        if (ship && c->damageLevels[3] > 0 && c->damage > c->damageLevels[3] && v->sinkStart == 0)
            v->sinkStart = v->simClock ? v->simClock : 1;

        // Without a wheel object a road wheel on a track only shows its drive wheel's turn.
        if (!g->wheelObject) {
            if (follower && g->wheelRadius != 0)
                mlSetWheelSpeed(wheelIndex,
                                float(-(drive->wheelSpeed * drive->wheelRadius / g->wheelRadius) / kPi * 0.5));
            return 0;
        }
        // The hub stands at the wheel object; the component follows it unless its file fixes it.
        WheelAxes frame;
        wheelFrame(static_cast<const OBJECT*>(g->wheelObject), v, g->hubPosition, frame);
        const double* upBody = frame.up;
        if (!c->overridePosition)
            c->x = g->hubPosition[0], c->y = g->hubPosition[1], c->z = g->hubPosition[2];
        const double* h = g->hubPosition;
        const WorldPosition_m hub = mlBodyPointWorld(v, {h[0], h[1], h[2]});
        const WorldPosition_m offset{h[0] - v->centreOfMass[0], h[1] - v->centreOfMass[1], h[2] - v->centreOfMass[2]};
        const WorldPosition_m velocity = mlPointWorldVelocity(v, offset);
        g->contactPoint[0] = hub.x, g->contactPoint[1] = hub.y, g->contactPoint[2] = hub.z;
        g->contactVelocity[0] = velocity.x, g->contactVelocity[1] = velocity.y, g->contactVelocity[2] = velocity.z;
        const WorldPosition_m up = mlBodyToWorld(v, {upBody[0], upBody[1], upBody[2]});
        const double axis[3] = {up.x, up.y, up.z};

        double depth, normal[3];
        mlProbeGround(&depth, normal, g, g->contactPoint, axis, category, v);
        if (!ship && mlIsWaterFactor(g->surface[4])) {
            std::memset(g->normalForce, 0, sizeof g->normalForce);
            return 0;
        }
        // A damaged wheel thumps.
        if (!ship && damageState(*c) >= 1 && (g->gearType == ML_GEAR_WHEEL || g->gearType == ML_GEAR_TRACKDRIVE)) {
            depth += 0.2 * g->wheelRadius;
            g->thumpPhase = std::fmod(g->thumpPhase + stepMs * g->wheelSpeed / 1000, 2 * kPi);
            depth += 0.075 * g->wheelRadius * std::cos(g->thumpPhase);
        }
        double used;
        if (depth > 0) {
            used = g->previousProbeDepth * 0.5;
            g->previousProbeDepth = 0;
            std::memcpy(normal, g->groundNormal, sizeof normal);
            if (length(normal) < 0.5)
                normal[0] = normal[1] = 0, normal[2] = 1;
        } else {
            used = (depth + g->previousProbeDepth) * 0.5;
            g->previousProbeDepth = depth;
        }
        if (used < 0) {
            const double into = dot(g->contactVelocity, normal);
            for (int i = 0; i < 3; ++i) {
                g->normalForce[i] = normal[i] * (-kSpring * used) - normal[i] * (kDamper * into);
                g->groundNormal[i] = normal[i];
                g->normalVelocity[i] = normal[i] * into;
                if (contact)
                    contact[i] += g->normalForce[i];
            }
        } else {
            std::memset(g->normalForce, 0, sizeof g->normalForce);
        }
        std::memcpy(g->previousContactPoint, g->contactPoint, sizeof g->contactPoint);
        std::memcpy(g->previousContactVelocity, g->contactVelocity, sizeof g->contactVelocity);
        return 0;
    }

    // ---- pass 1: friction, spin, strut ----
    if (!g->wheelObject)
        return 0;
    const double* N = g->normalForce;
    const double load = length(N);
    // This gear's share of the other forces, and the static friction that holds against it.
    double share[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i)
        if (contact && applied && contact[i] != 0)
            share[i] = N[i] / contact[i] * (applied[i] - contact[i]);
    double staticFriction[3] = {0, 0, 0};
    {
        double a[3], b[3];
        cross(a, N, share);
        cross(b, N, a);
        const double n = length(b);
        if (n >= 0.00001) {
            const double u[3] = {-b[0] / n, -b[1] / n, -b[2] / n};
            double f = dot(u, share);
            const double limit = double(g->surface[2]) * load;
            f = f > limit ? limit : f < -limit ? -limit : f;
            for (int i = 0; i < 3; ++i)
                staticFriction[i] = -u[i] * f;
        }
    }
    // Rolling resistance.
    double k = follower ? drive->rollCoefficient : g->rollCoefficient;
    if (k == 0)
        k = 0.02;
    if (g->rollReferenceSpeed > 0.001)
        k += std::fabs(g->wheelRadius * g->wheelSpeed / g->rollReferenceSpeed) *
             (g->rollCoefficientAtSpeed - g->rollCoefficient);
    if (g->surface[4] > 0.0001f)
        k *= g->surface[4];
    // Brakes.
    double pedal = 0;
    switch (g->brakeType) {
    case 1: pedal = std::max(leftBrake, bothBrakes); break;
    case 2: pedal = std::max(rightBrake, bothBrakes); break;
    case 3: pedal = bothBrakes; break;
    default: break;
    }
    double brake = std::max(0.0, (pedal - 0.3) / 0.7) * g->brakeStrength;
    if (!ship && damageState(*c) == 3) {
        brake = 0.25 * v->mass + g->brakeStrength;
        k = 2;
    }
    // Into the wheel's frame (a steered wheel's turns with its steering), the normal force on +z.
    WheelAxes frame;
    double hubNow[3];
    wheelFrame(static_cast<const OBJECT*>(g->wheelObject), v, hubNow, frame);
    double n[3], vel[3], sf[3];
    toBody(v, N, n);
    toBody(v, g->contactVelocity, vel);
    toBody(v, staticFriction, sf);
    intoWheel(frame, n);
    intoWheel(frame, vel);
    intoWheel(frame, sf);
    const double ax = std::atan2(n[1], n[2]);
    const double ay = std::atan2(n[0], n[1] * std::sin(ax) + n[2] * std::cos(ax));
    turnXY(n, ax, ay);
    turnXY(vel, ax, ay);
    turnXY(sf, ax, ay);

    double J = g->wheelInertia + (g->gearType == ML_GEAR_TRACKDRIVE ? g->extraInertia : 0);
    const double floor = J == 0 ? 0.1 : 0.1 * J;
    const double invJ = J == 0 ? 1 : 1 / J;
    double sumForce[3] = {0, 0, 0}, sumSpeed = 0, sumLoad = 0, sumTorque = 0;
    const double friction = g->surface[3];
    for (int it = 0; it < kSpinIterations; ++it) {
        const double surfaceSpeed = follower ? drive->wheelRadius * drive->wheelSpeed : g->wheelRadius * g->wheelSpeed;
        const double slip[2] = {vel[0], vel[1] - surfaceSpeed};
        const double slipLen = load > 0 ? slipLength(slip[0], slip[1]) : 0;
        const double sliding = slipLen < 0.2 ? 5 * slipLen : 1;
        const double holding = 1 - sliding;
        double f[3] = {0, 0, load};
        if (slipLen > 0) {
            f[0] -= friction * sliding * load * slip[0] / slipLen;
            f[1] -= friction * sliding * load * slip[1] / slipLen;
        }
        for (int i = 0; i < 3; ++i)
            f[i] += holding * sf[i];
        double driveForce = g->wheelRadius > 0 ? g->driveTorque / g->wheelRadius : 0;
        if (g->gearType == ML_GEAR_TRACKDRIVE && g->wheelRadius > 0)
            driveForce -= g->extraTorque;
        const double net = driveForce - f[1];
        const double R = k * load + brake + floor;
        const double w = g->wheelSpeed;
        double torque;
        if (w > 0) {
            torque = net - R;
            if (w <= 1 && net >= -R && net <= R)
                torque *= w;
        } else {
            torque = net + R;
            if (w >= -1 && net >= -R && net <= R)
                torque *= -w;
        }
        const double fresh = w + g->wheelRadius * torque * invJ * stepMs / 1000 / kSpinIterations;
        switch (g->gearType) {
        case ML_GEAR_WHEEL: g->wheelSpeed = fresh; break;
        case ML_GEAR_TRACKROAD:
            if (follower) {
                if (g->wheelRadius != 0)
                    g->wheelSpeed = ((fresh + surfaceSpeed / g->wheelRadius) * 0.5 + 20 * w) / 21;
                break;
            }
            [[fallthrough]];
        default: g->wheelSpeed = (fresh + 20 * w) / 21; break;
        }
        if (!follower)
            sumLoad += g->wheelRadius * torque;
        sumTorque += torque;
        for (int i = 0; i < 3; ++i)
            sumForce[i] += f[i];
        sumSpeed += g->wheelSpeed;
    }
    double f[3] = {sumForce[0] / kSpinIterations, sumForce[1] / kSpinIterations, sumForce[2] / kSpinIterations};
    g->wheelLoad = sumLoad / kSpinIterations;
    if (follower) {
        drive->extraTorque += -sumTorque / kSpinIterations;
        // The track passes this wheel's spin torque to its drive wheel one step late. A road wheel
        // without inertia of its own would add its full ground grip there without adding weight to
        // the turn, and the track would swing against the hull for ever after a jolt: it counts as
        // its drive wheel's inertia.
        drive->extraInertia += g->wheelInertia > 0 ? g->wheelInertia : drive->wheelInertia;
    } else {
        g->wheelSpeed = sumSpeed / kSpinIterations;
    }
    if (g->castorInertia > 0.001 && !v->tailWheelLock)
        f[0] = 0;
    if (g->gearType == ML_GEAR_TRACKDRIVE) {
        g->lastExtraTorque = g->extraTorque;
        g->extraTorque = g->extraInertia = 0;
    }
    unturnXY(f, ax, ay);
    outOfWheel(frame, f);
    double world[3];
    toWorld(v, f, world);
    if (v->loadedAsCargo) {
        // Hanging from a hoist: no force reaches the vehicle, nor its strut below.
        g->wheelSpeed = 0;
        world[0] = world[1] = world[2] = 0;
        f[0] = f[1] = f[2] = 0;
    }
    if (load <= 0)
        world[0] = world[1] = world[2] = 0;
    *force = {world[0], world[1], world[2]};

    // Instruments: the wheel's turn and the track's speed.
    if (wheelIndex >= 0 && wheelIndex < 32)
        mlSetWheelSpeed(wheelIndex, float(g->wheelSpeed / -kPi * 0.5));
    if (g->trackNumber >= 1 && g->trackNumber <= 4)
        mlSetTrackSpeed(g->trackNumber - 1, float(g->wheelSpeed * g->wheelRadius));

    // The strut: a spring and damper along the body's vertical axis; a float's buoyancy fades
    // with its damage and over a minute of sinking.
    double b = 1;
    if (ship) {
        b = c->damageLevels[3] > 0.001 ? std::max(0.0, 1 - c->damage / c->damageLevels[3]) : 1;
        if (v->sinkStart != 0 && v->simClock > v->sinkStart)
            b *= std::max(0.0, 1 - (v->simClock - v->sinkStart) / 60000.0);
    }
    // Skip the strut of a massless gear: its acceleration has no meaning.
    if (c->mass > 0) {
        const double along = f[2];
        const double dt = stepMs / 1000 / kStrutIterations;
        for (int i = 0; i < kStrutIterations; ++i) {
            const double damping = g->strutVelocity > 0 ? g->strutVelocity * g->strutShock
                                                        : g->strutVelocity * g->strutShockReturn;
            const double F = along - g->strutPosition * g->strutSpring * b - damping;
            const double a = (F + g->previousStrutForce) / 2 / c->mass;
            g->previousStrutForce = F;
            const double previous = g->strutVelocity;
            g->strutVelocity = (g->strutVelocity + a * dt) * 0.99;
            g->strutPosition += previous * dt + a * dt * dt / 2;
            if (g->strutPosition < 0)
                g->strutPosition = 0, g->strutVelocity = 0;
            if (g->strutPosition > 1)
                g->strutPosition = 1, g->strutVelocity = 0;
        }
    }
    if (wheelIndex >= 0 && wheelIndex < 32)
        mlSetStrut(wheelIndex, float(g->strutPosition));
    // A castor swings back to straight ahead.
    if (g->castorObject) {
        g->castorAngle = 0;
        if (wheelIndex >= 0 && wheelIndex < 32)
            mlSetCastor(wheelIndex, 0);
    }
    return 0;
}
