// The drive train of ground vehicles: torque generator -> clutch -> gearbox -> transmission ->
// drive wheels. Power flows down the chain (each stage names the next with its propeller link),
// rotation speed flows back, and each stage smooths what it receives.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "app/core/chatsink.h"
#include "app/core/loc.h"
#include "ml/mlcontrols.h"
#include "ml/mlpower.h"
#include "ml/mlrecords.h"
#include "veh/veh.h"

namespace {

constexpr double kWattsPerHp = 745.7;
constexpr double kPi = 3.14159265358979323846;

double smooth(double old, double input)
{
    return (3 * old + input) / 4;
}

double divide(double a, double b)
{
    return b != 0 ? a / b : 0.0;
}

mlENGINEPART* nextStage(const mlENGINEPART* p)
{
    const mlCOMPONENT* n = p->propeller;
    return n && n->type == ML_COMP_ENGINE ? static_cast<mlENGINEPART*>(n->typeRecord) : nullptr;
}

double wheelRpm(const mlGEAR* g)
{
    return g->wheelSpeed / kPi * 0.5 * 60;
}

// Power becomes torque at the wheel's rate, in either direction: a wheel turning backward (in
// reverse) gets the same torque as one turning forward at that speed, not the whole power.
double perRate(const mlGEAR* g)
{
    return std::fabs(g->wheelSpeed) > 1 ? std::fabs(g->wheelSpeed) : 1;
}

void message(int number)
{
    if (const wchar_t* text = locGetString(number))
        chatWide(text);
}

double ratio(const mlENGINEPART* g, int gear, bool reverse)
{
    if (gear < 1)
        return 0;
    return reverse ? (gear <= 8 ? g->reverseRatios[gear - 1] : 0) : (gear <= 16 ? g->gearRatios[gear - 1] : 0);
}

void torqueGenerator(mlENGINEPART* p, const mlENGINE_INPUT& in)
{
    mlENGINEPART* N = nextStage(p);
    if (!N || !p->engineDef)
        return;
    const mlENGINE_DEF& E = *p->engineDef;
    N->engineDef = p->engineDef;
    const double r = N->rpm;
    double t = in.throttle;
    if (r > E.wepRpm)
        t *= divide(1.1 * E.wepRpm - r, 1.1 * E.wepRpm - E.wepRpm);
    if (r > E.idleRpm && r <= E.idleRpm + 400)
        t += (E.idleRpm + 400 - r) * 0.3 / 400;
    else if (r <= E.idleRpm)
        t += divide(E.idleRpm - r, E.idleRpm) * 0.1 + 0.3;
    double P = kWattsPerHp * E.baseHorsepower * (t > 1 ? 1.0 : (t - 0.3) / 0.7);
    if (r < 50)
        P *= divide(50, E.milRpm);
    else if (r <= E.milRpm)
        P *= divide(r, E.milRpm);
    N->power = P;
    N->overspeed = r > 1.2 * E.maxSafeRpm ? 1 : N->rpm < 0.5 * E.idleRpm ? -1 : 0;
    // The engine's sound state, once a frame, as an aircraft engine sets its own: on while the
    // crankshaft turns at half its idle or more (a stalled engine falls silent).
    mlVEHICLE* vehicle = in.vehicle;
    if (vehicle && vehicle->firstSubStep && vehicle->vehicle) {
        char name[32];
        std::snprintf(name, sizeof name, "enginesound%d", p->engineNumber);
        vehSetState(vehicle->vehicle, name, r >= 0.5 * E.idleRpm);
    }
}

void clutch(mlENGINEPART* p, const mlENGINE_INPUT& in)
{
    mlENGINEPART* N = nextStage(p);
    if (!N || !p->engineDef)
        return;
    const mlENGINE_DEF& E = *p->engineDef;
    N->engineDef = p->engineDef;
    N->overspeed = p->overspeed;

    double c;
    if (in.modeFlag == 1) {
        const double I = E.idleRpm;
        const double lower = N->engagedGear < 2 ? 1.1 * I : 0.6 * I;
        const double upper = N->engagedGear < 2 ? 1.4 * I : 0.8 * I;
        const double r = p->rpm;
        c = r < lower ? 0.0 : r > upper ? 1.0 : divide(r - lower, upper - lower);
    } else {
        c = in.clutch;
        N->clutchReleased = c < p->clutchDisengaged ? 1 : 0;
    }
    mlSetClutchGauge(c);

    double F = c > p->clutchEnd ? p->clutchForce
               : c < p->clutchStart ? 0.0
                                    : divide(c - p->clutchStart, p->clutchEnd - p->clutchStart) * p->clutchForce;
    if (N->neutral)
        F *= N->steering;

    const double dt = in.stepMs / 1000.0 / 20;
    double e = p->rpm, previous = p->clutchTorque, slip = 0;
    for (int i = 0; i < 20; ++i) {
        const double gap = e - N->rpm;
        const double s = (gap > 0 ? 1 : gap < 0 ? -1 : 0) * (std::fabs(gap) < 100 ? F * std::fabs(gap) / 100 : F);
        const double q = p->power / (e > 50 ? e / 60 : 0.8333333333333334) - s;
        // The engine's own drag (the rev limit makes its power negative) can stop the crankshaft
        // but never turn it backwards.
        e = std::max(0.0, (4 * e + divide((previous + q) * 0.5, p->flywheelRotInertia) * dt * 60) / 4);
        p->clutchTorque = previous = q;
        slip += s;
    }
    if (!std::isfinite(e))
        e = 0;
    p->rpm = e;
    N->power = e / 60 * (slip / 20);
}

void gearbox(mlENGINEPART* g, const mlENGINE_INPUT& in)
{
    mlENGINEPART* N = nextStage(g);
    if (!N || !g->engineDef)
        return;
    const bool automatic = in.modeFlag == 1;
    int request = in.gearRequest;
    // An automatic box shifts up when the engine overspeeds and down when it falls below half its
    // idle, but not from first gear to neutral: there the clutch lets go below 1.1 x idle by
    // itself, and the dip is only the step in which a clutch, engaged on a revving engine, drags it
    // down at a standstill (first gear chosen as the gas falls was dropped at once).
    if (automatic && g->engagedGear != 0 && g->overspeed != 0 && !(g->overspeed < 0 && g->engagedGear < 2))
        request = g->overspeed;

    const int F = std::clamp(g->forwardGears, 0, 16), R = std::clamp(g->reverseGears, 0, 8);
    auto startShift = [&] {
        g->shiftEnd = in.clock + 500;
        g->leverStartX = g->leverX;
        g->leverStartY = g->leverY;
        g->linearLeverStart = g->linearLever;
    };
    // Braked to a stop with the gas off, an automatic box drops back to neutral and leaves the
    // engine to idle: the driver moves off again with a gear of his choosing. Rolling, or on the
    // gas, it keeps its gear, and a gear chosen at a standstill waits for the gas even while the
    // brake is still on (it has not been driven in that gear yet: a creep left over from before the
    // gear was chosen, or a roll down a slope, is not driving in it).
    const bool still = std::fabs(N->rpm) < 2;
    if (g->selectedGear == 0)
        g->rolledInGear = 0;
    else if (!still && in.throttle >= 0.05)
        g->rolledInGear = 1;
    if (automatic && g->selectedGear != 0 && g->rolledInGear && in.brake > 0.5 && in.throttle < 0.05 && still) {
        g->selectedGear = 0;
        g->rolledInGear = 0;
    }
    if (request != 0) {
        if (!automatic && !g->preselector && !g->clutchReleased)
            message(19);
        else
            g->selectedGear = std::clamp(g->selectedGear + request, 0, g->reverse ? R : F);
    }
    if (in.gearToggle) {
        if (g->selectedGear != 0) {
            g->selectedGear = g->engagedGear = 0;
            startShift();
        }
        g->reverse = !g->reverse;
        message(g->reverse ? 24 : 23);
    }
    mlSetGearShift(g->reverse ? -g->selectedGear : g->selectedGear);

    if (g->selectedGear != g->engagedGear) {
        const bool letIn = !g->clutchReleased && g->previousClutchReleased;
        if (!g->preselector || letIn || automatic) {
            g->engagedGear = g->selectedGear;
            startShift();
        }
    }
    g->previousClutchReleased = g->clutchReleased;
    if (in.clock >= g->shiftEnd)
        g->effectiveGear = g->engagedGear;

    // The lever moves through the gate during a shift.
    float tx, ty, tl;
    mlGearLeverPosition(F, R, g->engagedGear, g->reverse, &tx, &ty, &tl);
    const double u = (g->shiftEnd - in.clock) / 500;
    if (u > 1) {
        g->leverX = g->leverStartX;
        g->leverY = g->leverStartY;
        g->linearLever = g->linearLeverStart;
    } else if (u > 0) {
        if (u > 0.75) {
            g->leverX = g->leverStartX;
            g->leverY = float((u - 0.75) * 4 * (g->leverStartY - 0.5) + 0.5);
        } else if (u > 0.25) {
            g->leverY = 0.5f;
            g->leverX = float((u - 0.25) * 2 * (g->leverStartX - tx) + tx);
        } else {
            g->leverX = tx;
            g->leverY = float((1 - 4 * u) * (ty - 0.5) + 0.5);
        }
        g->linearLever = float(tl + u * (g->linearLeverStart - tl));
    } else {
        g->leverX = tx;
        g->leverY = ty;
        g->linearLever = tl;
    }
    mlSetGearShiftLever(g->leverX, g->leverY, g->linearLever);

    const int v = g->effectiveGear;
    if (v != 0) {
        g->neutral = N->neutral = 0;
        if (!g->reverse) {
            g->rpm = smooth(g->rpm, N->rpm * ratio(g, v, false));
            N->power = smooth(N->power, g->power);
        } else {
            g->rpm = smooth(g->rpm, -N->rpm * ratio(g, v, true));
            N->power = smooth(N->power, -g->power);
        }
    } else {
        g->neutral = N->neutral = 1;
        if (N->transmissionType == 3) {
            // Neutral steering of an epicyclic transmission: the gearbox follows the tracks, and
            // no power passes to them.
            g->rpm = smooth(g->rpm, N->rpm * g->epicyclicGearRatio);
        }
        N->power = 0;
    }
    g->steering = N->steering;
}

void transmission(mlENGINEPART* t, const mlENGINE_INPUT& in)
{
    mlGEAR* A = mlGearOf(t->driveWheels[0]);
    mlGEAR* B = mlGearOf(t->driveWheels[1]);
    const double P = t->power;
    const double left = in.leftSteering, right = in.rightSteering;
    t->steering = 0;
    switch (t->transmissionType) {
    case 1: {
        double share = -1;
        if (A && B && (A->wheelLoad != 0 || B->wheelLoad != 0))
            share = std::fabs(A->wheelLoad) / (std::fabs(A->wheelLoad) + std::fabs(B->wheelLoad));
        if (A)
            A->driveTorque = P / std::max(1.0, std::fabs(A->wheelSpeed)) * (share < 0 ? 1 : 1 - share);
        if (B)
            B->driveTorque = P / std::max(1.0, std::fabs(B->wheelSpeed)) * (share < 0 ? 1 : share);
        const int n = (A ? 1 : 0) + (B ? 1 : 0);
        t->rpm = n ? ((A ? wheelRpm(A) : 0) + (B ? wheelRpm(B) : 0)) / n : 0;
        break;
    }
    case 2: {
        const double W = std::max(0.0, 1 - 10 * left / 3), X = std::max(0.0, 1 - 10 * right / 3);
        const double H = W < 0.001 && X < 0.001 ? 0.5 : W > X ? 0.5 * X / W : 1 - 0.5 * W / X;
        if (A)
            A->driveTorque = H * P / perRate(A);
        if (B)
            B->driveTorque = (1 - H) * P / perRate(B);
        t->rpm = A && B ? H * wheelRpm(A) + (1 - H) * wheelRpm(B) : A ? wheelRpm(A) : B ? wheelRpm(B) : 0;
        break;
    }
    case 3: {
        if (!A || !B)
            break;
        const double e = 1 - left, f = 1 - right;
        const double sum = std::fabs(A->wheelSpeed) + std::fabs(B->wheelSpeed);
        if (t->neutral) {
            if (e < 0.001 && f < 0.001) {
                A->driveTorque = B->driveTorque = 0;
            } else {
                const double d = e > f ? (f - e) / e * 0.5 : (f - e) / f * 0.5;
                A->driveTorque = d * P / (sum > 1 ? sum : 1);
                B->driveTorque = -d * P / (sum > 1 ? sum : 1);
                t->steering = 2 * std::fabs(d);
            }
        } else {
            const double a = e < 0.001 && f < 0.001 ? 0.5 : e > f ? 0.5 * f / e : 1 - 0.5 * e / f;
            A->driveTorque = a * P / perRate(A);
            B->driveTorque = (1 - a) * P / perRate(B);
        }
        t->rpm = (wheelRpm(A) + wheelRpm(B)) * 0.5;
        break;
    }
    default:
        break;
    }
    double speed = 0;
    int n = 0;
    for (mlGEAR* g : {A, B}) {
        if (g) {
            speed += g->wheelSpeed * g->wheelRadius;
            ++n;
        }
    }
    mlSetAirspeed(n ? speed / n : 0);
}

} // namespace

void mlGearLeverPosition(int F, int R, int gear, bool reverse, float* x, float* y, float* linear)
{
    if (gear == 0) {
        *x = *y = 0.5f;
        *linear = float(divide(R + 1, F + R + 1));
        return;
    }
    const int Y = !reverse ? gear - 1 : F % 2 == 0 ? F + gear : F + gear - 1;
    const int columns = (F + R + 1) / 2 - 1;
    // A gate of a single column has no sideways travel.
    *x = columns > 0 ? float(double(Y / 2) / columns) : 0.0f;
    *y = float(Y % 2);
    *linear = float(divide(reverse ? R - gear : R + gear + 1, F + R + 1));
}

int mlDriveTrainUpdate(mlCOMPONENT* c, mlENGINEPART* p, const mlENGINE_INPUT& in)
{
    if (!c || !p)
        return 0;
    switch (p->kind) {
    case ML_PART_TORQUEGENERATOR: torqueGenerator(p, in); break;
    case ML_PART_CLUTCH: clutch(p, in); break;
    case ML_PART_GEARBOX: gearbox(p, in); break;
    case ML_PART_TRANSMISSION: transmission(p, in); break;
    default: break;
    }
    return 0;
}
