// The per-component step: twice in every 20 ms physics step the frame step hands each live
// component here. Pass 0 takes the damage that arrived, runs the force model of the component's
// type and adds gravity; pass 1 applies the gear's forces with the pass-0 totals known. The
// failure rules turn damage into failed components and a destroyed vehicle.
//
// Kept in a file of its own: the frame-step tests stand in a component step of their own.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ml/mlaero.h"
#include "ml/mlbody.h"
#include "ml/mlcontrols.h"
#include "ml/mlgearforce.h"
#include "ml/mlphys.h"
#include "ml/mlpower.h"
#include "ml/mlrecords.h"
#include "ml/mlstep.h"
#include "pers/pers.h"
#include "veh/veh.h"

namespace {

constexpr double kGravity = 9.8;
constexpr int kHeldSteps = 50;  // steps after the placement in which every brake is held

bool controlling(const mlVEHICLE* v)
{
    return v->crewPosition == 0 || v->crewPosition == 1;
}

// The vehicle is destroyed by a critical component's failure: a primary one at once, a
// secondary one when it is the last live component of its class. Each component counts once.
void failCritical(mlCOMPONENT* c, mlVEHICLE* v)
{
    if (c->criticalPrimary) {
        v->destroyed = 1;
        if (!v->killLatched) {
            v->killLatched = 1;
            v->killingComponent = c;
        }
    }
    const int k = c->criticalSecondary;
    if (k >= 1 && k <= ML_CRITICAL_CLASSES && !c->failed) {
        ++v->failedCriticalCount[k - 1];
        if (v->criticalCount[k - 1] != 0 && v->failedCriticalCount[k - 1] >= v->criticalCount[k - 1] &&
            !v->killLatched) {
            v->killLatched = 1;
            v->killingComponent = c;
        }
    }
    c->failed = 1;
}

// The failure rule of ballast, airfoils, engines and gear: a critical component fails at the
// level (engines the third, the others the fourth).
void failureRule(mlCOMPONENT* c, mlVEHICLE* v, int level)
{
    if (!c->criticalPrimary && c->criticalSecondary == 0)
        return;
    const double threshold = c->damageLevels[level];
    if (threshold > 0 && c->damage >= threshold)
        failCritical(c, v);
}

void takeHits(mlCOMPONENT* c)
{
    if (c->hitsThisFrame[0] + c->hitsThisFrame[1] + c->hitsThisFrame[2] + c->hitsThisFrame[3] > 0)
        for (double d : c->damageThisFrame)
            c->damage += d;
    if (c->damage > 1e9)
        c->damage = 1e9;
}

WorldPosition_m offsetOf(const mlCOMPONENT* c)
{
    return {c->offset[0], c->offset[1], c->offset[2]};
}

// A force given in the component's frame, turned into the world and added at p.
void addComponentForce(mlVEHICLE* v, const mlCOMPONENT* c, const WorldPosition_m& p, const WorldPosition_m& f,
                       const double moment[3])
{
    const WorldPosition_m world = mlModelToWorld(v->attitude, mlModelToWorld(c->attitude, f));
    mlAddWorldForce(v, &p, &world);
    if (moment && (moment[0] != 0 || moment[1] != 0 || moment[2] != 0))
        mlAddMoment(v, &p, moment, &c->attitude, v->physicsVersion > 1);
}

void airfoil(mlCOMPONENT* c, mlVEHICLE* v, double stepMs)
{
    auto* a = static_cast<mlAIRFOIL_COMPONENT*>(c->typeRecord);
    if (!a)
        return;
    if ((a->airfoilType == ML_AF_GEAR && v->gearExtension <= 0 && v->gearCommand == 0) ||
        (a->airfoilType == ML_AF_DEPLOY && !v->deployed))
        return;
    mlAIRFOIL_INPUT in{};
    mlGetPointVelocity(&in.airflow, c, v);
    in.altitude = v->position.z;
    in.height = 20000;
    in.flap = v->flapSetting;
    in.stepMs = int(stepMs);
    in.elevator = v->elevatorControl;
    in.rudder = v->rudderControl;
    in.aileron = v->aileronControl;
    in.trim = v->elevatorTrim;
    in.leftSlatSound = v->sounds[ML_SND_LEFTSLAT];
    in.rightSlatSound = v->sounds[ML_SND_RIGHTSLAT];
    in.objectData = v->objectData;
    WorldPosition_m force;
    double moment[3] = {0, 0, 0}, shift = 0, stall = 0;
    if (mlAirfoilForces(&force, moment, &shift, &stall, c, in) != 0)
        return;
    // The force acts a quarter chord along the surface's forward axis from its point.
    WorldPosition_m p = offsetOf(c);
    if (v->physicsVersion != 0)
        p.y += a->chord * 0.25;
    addComponentForce(v, c, p, force, moment);
    const double speed = std::sqrt(in.airflow.x * in.airflow.x + in.airflow.y * in.airflow.y +
                                   in.airflow.z * in.airflow.z);
    const double scale = speed < 25 ? 0 : speed < 50 ? ((speed - 25) / 25) * ((speed - 25) / 25) : 1;
    if (stall * scale > v->stallLevel && a->stallSound)
        v->stallLevel = stall * scale;
    failureRule(c, v, 3);
}

void engine(mlCOMPONENT* c, mlVEHICLE* v, double stepMs)
{
    if (!c->typeRecord)
        return;
    mlENGINE_INPUT in{};
    mlGetPointVelocity(&in.airflow, c, v);
    in.altitude = v->position.z;
    in.stepMs = int(stepMs);
    std::memcpy(in.angularVelocity, v->angularVelocity, sizeof in.angularVelocity);
    in.throttle = v->throttle;
    in.clutch = v->clutch;
    in.gearRequest = v->gearRequest;
    in.gearToggle = v->gearToggle;
    in.leftSteering = v->leftSteering;
    in.rightSteering = v->rightSteering;
    in.modeFlag = v->automaticMode;
    in.pitchInput = v->pitchInput;
    in.wepKey = v->wepKey;
    in.objectData = v->objectData;
    in.list = v->components;
    in.vehicle = v;
    in.clock = v->simClock;
    in.loadFactor = v->gLoad;
    WorldPosition_m force{0, 0, 0};
    double moment[3] = {0, 0, 0};
    mlEngineComponentUpdate(&force, moment, c, in);
    const WorldPosition_m p{-c->offset[0], c->offset[1], c->offset[2]};
    addComponentForce(v, c, p, force, moment);
    failureRule(c, v, 2);
}

void pitot(mlCOMPONENT* c, mlVEHICLE* v)
{
    double speed;
    if (controlling(v)) {
        WorldPosition_m air;
        mlGetPointVelocity(&air, c, v);
        speed = air.y;
    } else {
        const double* e = v->exportedVelocity;
        speed = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    }
    double rho = 1.225, rho0 = 1.225;
    mathAirDensity(&rho, v->position.z);
    mathAirDensity(&rho0, 0);
    mlSetAirspeed(std::sqrt(std::fabs(rho / rho0)) * speed);
}

void brakes(const mlVEHICLE* v, double* left, double* right, double* both)
{
    if (v->stepCount <= kHeldSteps) {
        *left = *right = *both = 1;
        return;
    }
    *left = v->leftBrake;
    *right = v->rightBrake;
    *both = v->bothBrakes;
}

// A weapon mount's step: its rounds, recoil and readiness; a mount that fired marks its station
// for the own-state message.
void weaponMount(mlCOMPONENT* c, mlVEHICLE* v, double stepMs)
{
    double force[3], moment[3];
    int primary = 0, secondary = 0, fired = 0;
    OBJECT* object = v->objectData ? v->objectData->root : nullptr;
    if (mlWeaponMountUpdate(force, moment, c, v, stepMs, v->simClock, &primary, &secondary, object, v->components,
                            persGetConvergence(), &fired) != 0)
        return;
    const auto* m = static_cast<const mlWeaponMount*>(c->typeRecord);
    if (fired && m->mountKey >= 1 && m->mountKey <= 32) {
        v->stationsFired |= 1u << (m->mountKey - 1);
        const int local = persGetCrewPosition();
        if (local != 0 && local != m->crewPosition)
            v->otherStationMounts |= 1u << (m->mountKey - 1);
    }
    v->primaryReady |= primary;
    v->secondaryReady |= secondary;
    const WorldPosition_m p = offsetOf(c);
    const WorldPosition_m f{force[0], force[1], force[2]};
    if (f.x != 0 || f.y != 0 || f.z != 0)
        mlAddBodyForce(v, &p, &f);
}

void crew(mlCOMPONENT* c, mlVEHICLE* v)
{
    const int p = c->crewPosition;
    if (p < 0 || p > 15)
        return;
    if (c->hitsThisFrame[0] + c->hitsThisFrame[1] + c->hitsThisFrame[2] + c->hitsThisFrame[3] > 0)
        for (int i = 0; i < 4; ++i)
            if (c->damageThisFrame[i] > 0.0001)
                persApplyWound(float(c->damageThisFrame[i]), unsigned(p), i, 0);
    if ((c->criticalPrimary || c->criticalSecondary) && persIsCrewDisabled(unsigned(p)) == 1)
        failCritical(c, v);
}

} // namespace

namespace {

// The HUD's readouts of a weapon mount of the local crew position: its first weapon's rounds in
// the current slot (added to the primary count, replacing the secondary one), counted in spare
// magazines beyond the one loaded.
void weaponReadouts(const mlCOMPONENT* c, mlVEHICLE* v)
{
    const auto* m = static_cast<const mlWeaponMount*>(c->typeRecord);
    if (!m || m->crewPosition != persGetCrewPosition())
        return;
    const weapWeapon& w = m->weapons[0];
    if (!w.type)
        return;
    const int slot = w.currentSlot < 4 ? w.currentSlot : 0;
    const int rounds = std::max<int>(0, w.roundsLoaded[slot]);
    for (int secondary = 0; secondary < 2; ++secondary) {
        if (!(m->trigger == 3 || m->trigger == (secondary ? 2 : 1)))
            continue;
        auto& r = secondary ? v->secondaryReadout : v->primaryReadout;
        r.count = secondary ? rounds : r.count + rounds;
        r.spare = 0;
        r.word = w.type->ClipType;
        if (m->beltNames[0][slot][0])
            std::snprintf(r.name, sizeof r.name, "%s", m->beltNames[0][slot]);
        const int size = w.type->NumRoundsInClip;
        if (size > 1 && r.count > 1) {
            r.spare = (r.count - 1) / size;
            r.count -= r.spare * size;
        }
    }
    // The mount of the current view: its reload, and its rounds in the view's totals.
    if (m->mountNumber == v->viewIndex) {
        if (v->reloadWord == 0)
            v->reloadWord = weapIsReloading(&w, v->simClock / 1000.0) ? 1 : 0;
        if (m->addToGroupCount) {
            if (v->viewAmmoTotal < 0)
                v->viewAmmoTotal = 0;
            v->viewAmmoTotal += v->primaryReadout.count;
            v->viewAmmoSecond += v->secondaryReadout.count;
        }
    }
}

} // namespace

void mlStepComponent(mlCOMPONENT* c, mlVEHICLE* v, double stepMs, int pass, double applied[3], double contact[3])
{
    if (!c || !v)
        return;
    if (pass == 0) {
        // The zone damage of this step.
        if (v->zoneDamageNew) {
            for (int i = 0; i < 4; ++i) {
                const int zone = c->hitZones[i];
                const bool known = zone >= 1 && zone < ML_ZONES;
                c->damageThisFrame[i] = known ? v->zoneDamage[zone] : 0;
                c->hitsThisFrame[i] = known ? v->zoneHits[zone] : 0;
            }
        }
        const bool control = controlling(v);
        switch (c->type) {
        case ML_COMP_BALLAST:
            takeHits(c);
            failureRule(c, v, 3);
            break;
        case ML_COMP_AIRFOIL:
            takeHits(c);
            if (control)
                airfoil(c, v, stepMs);
            break;
        case ML_COMP_ENGINE:
            if (control)
                engine(c, v, stepMs);
            break;
        case ML_COMP_PITOT: pitot(c, v); break;
        case ML_COMP_GEAR:
            if (control) {
                double left, right, both;
                brakes(v, &left, &right, &both);
                WorldPosition_m unused;
                mlGearForce(&unused, c, v, stepMs, left, right, both, 0, applied, contact);
                if (c->criticalSecondary)
                    failureRule(c, v, 3);
            }
            break;
        case ML_COMP_WEAPONMOUNT: weaponMount(c, v, stepMs); break;
        case ML_COMP_CREW: crew(c, v); break;
        default: break;
        }
        // Gravity on every component, at its place about the centre of mass.
        const WorldPosition_m p = offsetOf(c);
        const WorldPosition_m weight{0, 0, -kGravity * c->mass};
        mlAddWorldForce(v, &p, &weight);
        return;
    }

    if (c->type == ML_COMP_GEAR && controlling(v)) {
        double left, right, both;
        brakes(v, &left, &right, &both);
        WorldPosition_m force;
        mlGearForce(&force, c, v, stepMs, left, right, both, 1, applied, contact);
        const WorldPosition_m p = offsetOf(c);
        if (force.x != 0 || force.y != 0 || force.z != 0)
            mlAddBodyForce(v, &p, &force);
        failureRule(c, v, 3);
    }
    if (c->type == ML_COMP_WEAPONMOUNT)
        weaponReadouts(c, v);
    if (v->zoneDamageNew) {
        std::memset(c->damageThisFrame, 0, sizeof c->damageThisFrame);
        std::memset(c->hitsThisFrame, 0, sizeof c->hitsThisFrame);
    }
}

void mlFailCritical(mlCOMPONENT* c, mlVEHICLE* v)
{
    if (c && v)
        failCritical(c, v);
}
