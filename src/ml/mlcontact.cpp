// The hull contact points of the player's vehicle: short probes below nodes of its 3-D model that
// find the ground under them, push the hull out with a stiff damped spring (pass 0), hold and
// slide it with friction (pass 1), and wreck the vehicle when a point strikes a surface faster
// than 30 m/s.
#include <cmath>
#include <cstring>

#include "ml/ml.h"
#include "ml/mlbody.h"
#include "ml/mlphys.h"
#include "ml/mlrecords.h"
#include "ml/mlstep.h"
#include "ml/mlvars.h"
#include "ob/ob.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "veh/crewservice.h"

namespace {

constexpr double kCrashSpeed = 30.0;  // m/s into a surface
constexpr int kSubSteps = 100;

double dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

int categoryOf(const mlVEHICLE* v)
{
    const vehType* t = v->typeIndex >= 0 ? vehtypeGetByIndex(uint32_t(v->typeIndex)) : nullptr;
    return t ? t->Type : VEH_TYPE_NONE;
}

bool water(double factor)
{
    return factor > 198.999 && factor < 199.001;
}


// Pass 0: the point's normal force, world axes.
void normalForce(mlVEHICLE* v, mlCONTACT& c, double stepSeconds, double out[3])
{
    out[0] = out[1] = out[2] = 0;
    c.velocity[0] = c.velocity[1] = c.velocity[2] = 0;
    const int category = categoryOf(v);
    const bool ship = category == VEH_TYPE_SEA;
    const WorldPosition_m P = mlBodyPointWorld(v, {c.origin[0], c.origin[1], c.origin[2]});
    const double moved[3] = {P.x - c.world[0], P.y - c.world[1], P.z - c.world[2]};
    const double motion = std::sqrt(dot(moved, moved)) * stepSeconds;
    c.world[0] = P.x, c.world[1] = P.y, c.world[2] = P.z;
    const WorldPosition_m down = mlBodyToWorld(v, {c.down[0], c.down[1], c.down[2]});
    const double L = c.length > 0 ? c.length : 1.0;
    double b = 0;
    const WorldPosition_m at = P;
    mlGroundBump(&b, &at, c.bumpSpacing, c.bumpHeight);
    const double start[3] = {P.x - down.x * b, P.y - down.y * b, P.z - down.z * b};
    const double end[3] = {P.x + down.x * L, P.y + down.y * L, P.z + down.z * L};
    // Aircraft meet other sides' vehicles too; a ship's points pass the water it floats on.
    const int flags = (category == VEH_TYPE_AIR ? ML_PROBE_VEHICLES : 0) | (ship ? ML_PROBE_SHIP_PASSES_WATER : 0);
    mlGROUND_HIT hit;
    if (!mlNeighbourhoodProbe(v, start, end, flags, &hit))
        return;
    float surface[5];
    mlHitSurface(hit, surface);
    c.factor = surface[4];
    if (ship && surface[4] > 0.999f && surface[4] < 1.001f)
        return;  // a ship's hull points pass through the water it floats on
    c.bumpSpacing = surface[0];
    c.bumpHeight = surface[1];
    c.friction = c.spike ? 1.0f : surface[3];
    double d = 1 - hit.fraction;
    if (d < 0)
        return;
    if (motion > d && motion > 0)
        d = d * d / motion;
    const double dir[3] = {down.x, down.y, down.z};
    const double* n = hit.normal;  // out of the surface
    double x = d * std::fabs(dot(n, dir)) * (L + b);
    c.compression = x;

    // A strike into the surface faster than 30 m/s wrecks the vehicle.
    const WorldPosition_m offset{c.origin[0] - v->centreOfMass[0], c.origin[1] - v->centreOfMass[1],
                                 c.origin[2] - v->centreOfMass[2]};
    const WorldPosition_m pv = mlPointWorldVelocity(v, offset);
    const double pointVelocity[3] = {pv.x, pv.y, pv.z};
    if (-dot(pointVelocity, n) > kCrashSpeed && !(water(c.factor) && !ship))
        mlWreckVehicle(v);

    // The normal force: a stiff spring and damper integrated over 100 sub-steps against the
    // mass and the turning inertia the point sees.
    const double m = v->mass > 0 ? v->mass : 1;
    const WorldPosition_m nb = mlWorldToBody(v, {n[0], n[1], n[2]});
    const double p[3] = {offset.x, offset.y, offset.z};
    const double cr[3] = {(p[1] * nb.z - p[2] * nb.y) * v->inertia[1], (p[2] * nb.x - p[0] * nb.z) * v->inertia[0],
                          (p[0] * nb.y - p[1] * nb.x) * v->inertia[2]};
    const double p2 = double(float(std::sqrt(dot(p, p))));
    const double R = p2 > 0 ? std::sqrt(dot(cr, cr)) / (p2 * p2) : 0;
    const double invR = R > 1e-9 ? 1 / R : 0;  // a point at the centre turns nothing
    double vel = dot(pointVelocity, n);
    const double h = stepSeconds / kSubSteps;
    const double cap = 1.5 * m * 9.8;
    double sum = 0;
    for (int i = 0; i < kSubSteps && x >= 0; ++i) {
        double Fd = -10 * m * vel;
        const double predicted = vel + Fd * h / m + Fd * h * invR;
        if ((vel > 0 && predicted < 0) || (vel < 0 && predicted > 0))
            Fd *= -vel / (predicted - vel);
        const double F = Fd > cap ? Fd + cap : 98 * m * x + Fd;
        sum += F;
        vel += F * h / m + F * h * invR;
        x -= vel * h;
    }
    const double F = sum / kSubSteps;
    if (water(c.factor) && !ship && category != VEH_TYPE_AIR)
        return;  // ground vehicles sink through water
    for (int i = 0; i < 3; ++i)
        out[i] = F * n[i];
    c.velocity[0] = float(pv.x), c.velocity[1] = float(pv.y), c.velocity[2] = float(pv.z);
}

// Pass 1: the point's force with friction, world axes.
void frictionForce(mlCONTACT& c, const double applied[3], const double contact[3], double out[3])
{
    const double F0[3] = {c.force[0], c.force[1], c.force[2]};
    const double N = std::sqrt(dot(F0, F0));
    std::memcpy(out, F0, sizeof F0);
    if (N <= 0)
        return;
    const double unit[3] = {F0[0] / N, F0[1] / N, F0[2] / N};
    for (int i = 0; i < 3; ++i)
        c.share[i] = contact && applied && contact[i] != 0 ? F0[i] / contact[i] * (applied[i] - contact[i]) : 0;
    auto across = [&](const double a[3], double out3[3]) {
        const double along = dot(a, unit);
        for (int i = 0; i < 3; ++i)
            out3[i] = a[i] - along * unit[i];
        return std::sqrt(dot(out3, out3));
    };
    double u[3];
    const double ul = across(c.share, u);
    double fs = 0;
    if (ul > 1e-5) {
        for (double& e : u)
            e /= ul;
        fs = dot(u, c.share);
        fs = fs > 0.7 * N ? 0.7 * N : fs < -0.7 * N ? -0.7 * N : fs;
    } else {
        u[0] = u[1] = u[2] = 0;
    }
    const double V[3] = {c.velocity[0], c.velocity[1], c.velocity[2]};
    double w[3];
    const double wl = across(V, w);
    if (wl <= 1e-5)
        return;
    for (double& e : w)
        e /= wl;
    const double q = dot(w, V);
    const double fk = q > 0 ? -c.friction * N : c.friction * N;
    const double k = std::min(std::fabs(q) / 0.2, 1.0);
    for (int i = 0; i < 3; ++i) {
        out[i] = F0[i] + w[i] * fk * k - u[i] * fs * (1 - k);
        c.velocity[i] = float(w[i] * q);
    }
}

} // namespace

void mlWreckVehicle(mlVEHICLE* v)
{
    if (!v || v->stopped)
        return;
    if (v->vehicle) {
        vehSetState(v->vehicle, "crashexplosion", 1);
        vehSwitchToHulk(v->vehicle, 1);
    }
    crewService().killCrew();
    v->stopped = 1;
    v->destroyed = 1;
    ++v->crashes;
}

void mlStepContactPoints(mlVEHICLE* v, int pass, double stepSeconds, const double applied[3], double contact[3])
{
    if (!v || !v->objectData || v->objectData->contactCount <= 0)
        return;
    const int category = categoryOf(v);
    const double speed2 = v->velocity[0] * v->velocity[0] + v->velocity[1] * v->velocity[1] +
                          v->velocity[2] * v->velocity[2];
    for (int i = 0; i < v->objectData->contactCount; ++i) {
        mlCONTACT& c = v->objectData->contacts[i];
        // A wheel's ground-contact joint is its gear's: the gear's own probe carries that wheel.
        if (c.node && c.node->dof && static_cast<const OBDOF*>(c.node->dof)->id == ML_CV_WCONTACT)
            continue;
        double f[3];
        if (pass == 0) {
            normalForce(v, c, stepSeconds, f);
            for (int k = 0; k < 3; ++k) {
                c.force[k] = float(f[k]);
                if (contact)
                    contact[k] += f[k];
            }
            c.offset[0] = float(c.origin[0] - v->centreOfMass[0]);
            c.offset[1] = float(c.origin[1] - v->centreOfMass[1]);
            c.offset[2] = float(c.origin[2] - v->centreOfMass[2]);
            continue;
        }
        frictionForce(c, applied, contact, f);
        if (category == VEH_TYPE_SEA || (category == VEH_TYPE_AIR && speed2 > 100) || !water(c.factor)) {
            const WorldPosition_m p{c.offset[0], c.offset[1], c.offset[2]};
            const WorldPosition_m F{f[0], f[1], f[2]};
            if (F.x != 0 || F.y != 0 || F.z != 0)
                mlAddBodyForce(v, &p, &F);
        }
    }
}
