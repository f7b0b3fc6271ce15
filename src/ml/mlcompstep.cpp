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

#include "app/core/chatsink.h"
#include "app/core/localplayer.h"
#include "fx/fx.h"
#include "ml/mlaero.h"
#include "ml/mlbody.h"
#include "ml/mlcontrols.h"
#include "ml/mlgearforce.h"
#include "ml/ml.h"
#include "ml/mlphys.h"
#include "ml/mlpower.h"
#include "ml/mlrecords.h"
#include "ml/mlstep.h"
#include "app/core/loc.h"
#include "veh/veh.h"
#include "veh/vehicle.h"
#include "veh/vehtype.h"
#include "veh/crewservice.h"

namespace {

constexpr double kGravity = 9.8;
constexpr int kHeldSteps = 50;  // steps after the placement in which every brake is held

bool controlling(const mlVEHICLE* v)
{
    return v->crewPosition == 0 || v->crewPosition == 1;
}

// The first component that destroyed the vehicle is remembered once and reported to the vehicle
// manager, which credits the hit that did it.
void latchKiller(mlVEHICLE* v, mlCOMPONENT* c)
{
    if (v->killLatched)
        return;
    v->killLatched = 1;
    v->killingComponent = c;
    std::printf("[mlStepComponent] %s destroyed the vehicle\n", c->name);
    std::fflush(stdout);
    vehReportComponentHit(c->hitZones);
}

// The vehicle is destroyed by a critical component's failure: a primary one at once, a
// secondary one when it is the last live component of its class. Each component counts once.
void failCritical(mlCOMPONENT* c, mlVEHICLE* v)
{
    if (c->criticalPrimary) {
        v->destroyed = 1;
        latchKiller(v, c);
    }
    const int k = c->criticalSecondary;
    if (k >= 1 && k <= ML_CRITICAL_CLASSES && !c->failed)
        ++v->failedCriticalCount[k - 1];
    c->failed = 1;
    mlCheckDamageGroup(v, c);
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
    if (c->hitsThisFrame[0] + c->hitsThisFrame[1] + c->hitsThisFrame[2] + c->hitsThisFrame[3] > 0) {
        double taken = 0;
        for (double d : c->damageThisFrame)
            taken += d;
        c->damage = std::min(1e9, c->damage + taken);
        std::printf("[mlStepComponent] %s takes %.0f damage, %.0f in all\n", c->name, taken, c->damage);
        std::fflush(stdout);
    }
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

// The gear component of a gear number (1-based), or null.
mlCOMPONENT* gearNumbered(mlVEHICLE* v, int number)
{
    mlCOMPONENT_ITER it;
    for (mlFirstComponent(v->components, &it); it.current; mlNextComponent(&it))
        if (it.current->type == ML_COMP_GEAR && it.current->typeRecord &&
            static_cast<const mlGEAR*>(it.current->typeRecord)->gearNumber == number)
            return it.current;
    return nullptr;
}

// A wear volume: full for a jammed part, else rising from a quarter with the damage toward the
// fourth level.
float wearVolume(const mlCOMPONENT* c, bool jammed)
{
    const double level = c->damageLevels[3];
    return jammed || !(level > 0 && level > c->damage) ? 1.0f : float(0.25 + 0.75 * c->damage / level);
}

// Gear, canopies and flaps out in an airflow faster than they are built for wear at 5 a
// millisecond; beyond the third damage level they jam.
void overspeedWear(mlCOMPONENT* c, mlAIRFOIL_COMPONENT* a, mlVEHICLE* v, double stepMs, double airspeed)
{
    if (!(a->maxDamageSpeed > 0) || airspeed <= a->maxDamageSpeed)
        return;
    const bool jammed = c->damageLevels[2] > 0 && c->damageLevels[2] < c->damage;
    const double wear = 5 * stepMs;
    auto grow = [&](mlCOMPONENT* k) {
        if (k->damage < 1e9)
            k->damage = std::min(1e9, k->damage + wear);
    };
    switch (a->airfoilType) {
    case ML_AF_GEAR:
        if (jammed) {
            v->gearDamaged = 1;
        } else if (v->gearExtension > 0.1) {
            grow(c);
            if (!a->linkedGearFound) {
                a->linkedGear = gearNumbered(v, a->number + 1);
                a->linkedGearFound = 1;
            }
            if (mlCOMPONENT* g = a->linkedGear) {
                const double fail = g->failDamage > 0 ? g->failDamage : 1e9;
                if (g->damage < fail - 2 * wear)
                    g->damage += wear;
            }
        }
        v->rattleRequest = 1;
        v->rattleVolume = v->gearDamaged ? 1.0f : wearVolume(c, false);
        crewService().cameraShake(0.005f);
        break;
    case ML_AF_CANOPY:
        if (jammed && a->number >= 0 && a->number < ML_CREW_POSITIONS)
            v->canopyDestroyed[a->number] = 1;
        if (!c->failed) {
            grow(c);
            crewService().cameraShake(0.005f);
        }
        break;
    case ML_AF_FLAP:
        if (jammed)
            v->flapsJammed = 1;
        if (!jammed && v->flapSetting < 0.5)
            break;
        if (!jammed)
            grow(c);
        crewService().cameraShake(0.005f);
        v->flapWindRequest = 1;
        v->flapWindVolume = wearVolume(c, jammed);
        break;
    default: break;
    }
}

void airfoil(mlCOMPONENT* c, mlVEHICLE* v, double stepMs)
{
    auto* a = static_cast<mlAIRFOIL_COMPONENT*>(c->typeRecord);
    if (!a)
        return;
    // A closed canopy, retracted gear and a stowed surface meet no air.
    const bool canopyClosed = a->airfoilType == ML_AF_CANOPY && a->number >= 0 && a->number < ML_CREW_POSITIONS &&
                              v->canopyState[a->number] == 0;
    if ((a->airfoilType == ML_AF_GEAR && v->gearExtension <= 0 && v->gearCommand == 0) ||
        (a->airfoilType == ML_AF_DEPLOY && !v->deployed) || canopyClosed) {
        takeHits(c);  // the surface's model, which takes them otherwise, does not run
        return;
    }
    mlAIRFOIL_INPUT in{};
    mlGetPointVelocity(&in.airflow, c, v);
    in.altitude = v->position.z;
    in.height = mlHeightAboveGround(v, c);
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
    overspeedWear(c, a, v, stepMs, speed);
    // The wingtip vortices of the vortex points show once a frame (never on a failed tip).
    const bool vortexPoint = a->airfoilType == ML_AF_VORTEXPOINT || a->airfoilType == ML_AF_VORTEXPOINTAILERON ||
                             a->airfoilType == ML_AF_VORTEXPOINTELEVATOR || a->airfoilType == ML_AF_VORTEXPOINTRUDDER;
    if (vortexPoint && v->firstSubStep && v->vehicle && (a->vortexSide == 1 || a->vortexSide == 2))
        vehSetState(v->vehicle, a->vortexSide == 1 ? "wingtipvortexleft" : "wingtipvortexright",
                    c->activateIfFail ? 0 : a->vortexShown);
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
    in.brake = v->bothBrakes;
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
    // An engine near its rated speed smokes from its exhausts (the state is set once a frame).
    const auto* e = static_cast<const mlENGINEPART*>(c->typeRecord);
    if (e->kind == ML_PART_ENGINE && e->engineDef && v->vehicle && v->firstSubStep) {
        char name[32];
        std::snprintf(name, sizeof name, "exhaustsmoke%d", e->engineNumber);
        vehSetState(v->vehicle, name, e->running && e->rpm >= 0.8 * e->engineDef->baseRpm);
    }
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

// A mount fails when its ammunition burned or its damage passed the fourth level.
void mountFailure(mlCOMPONENT* c, mlVEHICLE* v)
{
    const auto* m = static_cast<const mlWeaponMount*>(c->typeRecord);
    if (m && m->cookingOff && (c->criticalPrimary || c->criticalSecondary))
        failCritical(c, v);
    else if (m)
        failureRule(c, v, 3);
}

// A weapon mount's step: its rounds, recoil and readiness; a mount that fired marks its station
// for the own-state message.
void weaponMount(mlCOMPONENT* c, mlVEHICLE* v, double stepMs)
{
    double force[3], moment[3];
    int primary = 0, secondary = 0, fired = 0;
    OBJECT* object = v->objectData ? v->objectData->root : nullptr;
    if (mlWeaponMountUpdate(force, moment, c, v, stepMs, v->simClock, &primary, &secondary, object, v->components,
                            localPlayer().crew.convergence, &fired) != 0)
        return;
    const auto* m = static_cast<const mlWeaponMount*>(c->typeRecord);
    if (fired && m->mountKey >= 1 && m->mountKey <= 32) {
        v->stationsFired |= 1u << (m->mountKey - 1);
        if (!mlMountStationAllowed(v, m))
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
    // Wounds by body part (the four zones: head, torso, arms, legs); the chat tells of each one
    // that strikes a living crew member.
    static const wchar_t* const kBodyParts[4] = {L"head", L"torso", L"arms", L"legs"};
    if (c->hitsThisFrame[0] + c->hitsThisFrame[1] + c->hitsThisFrame[2] + c->hitsThisFrame[3] > 0)
        for (int i = 0; i < 4; ++i)
            if (c->damageThisFrame[i] > 0.0001) {
                const bool dead = localPlayerCrewDead(unsigned(p));
                crewService().applyWound(float(c->damageThisFrame[i]), unsigned(p), i, 0);
                if (!dead) {
                    wchar_t position[8];
                    std::swprintf(position, 8, L"%d", p + 1);
                    chatLocalized(LOC_CATEGORY_ENGLISH, 809, false, position, kBodyParts[i]);
                } else {
                    for (int& word : v->crewWarnings)
                        word = 0;
                }
            }
    // A dead crew member shows on the model once.
    if (!c->crewShownDead && localPlayerCrewDead(unsigned(p))) {
        char part[16];
        std::snprintf(part, sizeof part, "crew%d", p + 1);
        if (v->vehicle)
            vehSetVisualDamage(v->vehicle, part, 1, 1);
        c->crewShownDead = 1;
    }
    if ((v->crewKilled == 1 || v->previousCrewKilled == 1) && c->hitZones[0] != 0 && v->vehicle)
        vehRecordHit(v->vehicle, c->hitZones[0], 10000, 0);
    // The position took part in the fight: its state counts when the crew is judged incapacitated.
    crewService().markCrewOccupied(unsigned(p));
    if ((c->criticalPrimary || c->criticalSecondary) && localPlayerCrewDisabled(unsigned(p)))
        failCritical(c, v);
}

void haulSoundEnded(void* data)
{
    if (data)
        *static_cast<int*>(data) = -1;
}

void stopHaulSound(mlCOMPONENT* c)
{
    if (c->haulSoundHandle > 0)
        fxSoundStop(c->haulSoundHandle);
    c->haulSoundHandle = -1;
}

// A haul point: the crew push the gun by hand with the two movement inputs against a drag that
// holds it to the haul speed; the haul sound plays while they push.
void haulPoint(mlCOMPONENT* c, mlVEHICLE* v)
{
    const bool ground = v->vehicle && v->vehicle->type && v->vehicle->type->Type == VEH_TYPE_GROUND;
    if (v->deployed || v->towed || !v->objectData) {
        if (v->deployed && ground)
            stopHaulSound(c);
        return;
    }
    const WorldPosition_m p = offsetOf(c);
    // In the body frame: a drag on the point's motion that balances the push at the haul speed,
    // and the push across and along. The haul point is the trail, behind the wheels: the crew push
    // it against the input across, so the right key swings the trail left and the muzzle right,
    // the way the right key turns every other vehicle.
    const WorldPosition_m u = mlWorldToBody(v, mlPointWorldVelocity(v, p));
    // Without a haul speed there is no drag.
    const double drag = c->speed > 0 ? c->force / c->speed : 0;
    const double across = v->gunLeftRight, along = v->gunForwardBack;
    const WorldPosition_m f{-drag * u.x - c->force * across, -drag * u.y + c->force * along, 0};
    const bool active = std::fabs(across) > 0.1 || std::fabs(along) > 0.1;
    if (active && !c->haulActive) {
        std::printf("[mlStepComponent] the crew haul at %s: %.0f N along, %.0f N across\n", c->name,
                    c->force * along, c->force * across);
        std::fflush(stdout);
    }
    if (active && !c->haulActive && c->haulSoundHandle <= 0 && c->haulSound[0]) {
        const int slot = fxSoundAlloc();
        if (slot > 0) {
            fxSoundSetName(slot, c->haulSound);
            fxSoundSetPriority(slot, 3);
            fxSoundSetPlayMode(slot, 201);
            fxSoundSetPitch(slot, 1.0f);
            fxSoundSetVolume(slot, 1.0f);
            fxSoundSetPosition(slot, c->x, c->y, c->z);
            fxSoundAttachObject(slot, v->objectData->hitmap ? v->objectData->hitmap : v->objectData->root);
            fxSoundSetPositionMode(slot, -103);
            fxSoundSetCallbackData(slot, &c->haulSoundHandle);
            fxSoundSetEndCallback(slot, haulSoundEnded);
            c->haulSoundHandle = fxSoundStart(slot) ? slot : -1;
        }
    } else if (!active && c->haulActive) {
        stopHaulSound(c);
    }
    c->haulActive = active;
    const WorldPosition_m world = mlBodyToWorld(v, f);
    mlAddBodyForce(v, &p, &world);
}

// A tow point: a spring and damper pull it toward the towing vehicle's hitch (its position
// without one). A towing vehicle that is gone leaves the gun standing where it is.
void towPoint(mlCOMPONENT* c, mlVEHICLE* v, double stepMs)
{
    if (!v->towed) {
        c->towState[0] = c->towState[1] = c->towState[2] = 0;
        return;
    }
    const WorldPosition_m p = offsetOf(c);
    const WorldPosition_m P = mlBodyPointWorld(v, {c->x, c->y, c->z});
    double d[3] = {0, 0, 0};
    const vehVehicle* tower = v->carrierHandle ? vehmainFindVehicle(v->carrierHandle) : nullptr;
    if (!tower) {
        chatLoc(LOC_CATEGORY_ENGLISH, 532);
        mlLetGoOfTower(v);
    } else {
        // The hitch joint's pivot where the tower's model stands this frame.
        double hitch[3] = {tower->position[0], tower->position[1], tower->position[2]};
        if (tower->model && tower->model->hitch)
            mlNodeWorldPoint(tower->model->hitch, hitch);
        d[0] = hitch[0] - P.x;
        d[1] = hitch[1] - P.y;
        d[2] = hitch[2] - P.z;
    }
    const double seconds = stepMs / 1000;
    WorldPosition_m f{};
    double* axes[3] = {&f.x, &f.y, &f.z};
    for (int i = 0; i < 3; ++i) {
        const float rate = seconds > 0 ? float((d[i] - c->towState[i]) / seconds) : 0.0f;
        *axes[i] = d[i] * 2 * v->mass + double(rate) * 10000;
        c->towState[i] = d[i];
    }
    mlAddBodyForce(v, &p, &f);
}

} // namespace

namespace {

// The HUD's readouts of a weapon mount of the local crew position: its first weapon's rounds in
// the current slot (added to the primary count, replacing the secondary one), counted in spare
// magazines beyond the one loaded.
void weaponReadouts(const mlCOMPONENT* c, mlVEHICLE* v)
{
    const auto* m = static_cast<const mlWeaponMount*>(c->typeRecord);
    if (!m || m->crewPosition != localPlayer().crewPosition)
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
            // The surface's model takes its hits (once) when it runs.
            if (control && c->typeRecord)
                airfoil(c, v, stepMs);
            else
                takeHits(c);
            // The crew feel the stall shake the airframe.
            if (v->stallLevel > 0.001)
                crewService().cameraShake(float(v->stallLevel * 0.01));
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
        case ML_COMP_WEAPONMOUNT:
            weaponMount(c, v, stepMs);
            if (c->criticalSecondary)
                mountFailure(c, v);
            break;
        case ML_COMP_CREW: crew(c, v); break;
        case ML_COMP_TOWPOINT:
            if (control)
                towPoint(c, v, stepMs);
            break;
        case ML_COMP_HAULPOINT:
            if (control)
                haulPoint(c, v);
            break;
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
    if (c->type == ML_COMP_WEAPONMOUNT) {
        weaponReadouts(c, v);
        mountFailure(c, v);
    }
    if (v->zoneDamageNew) {
        std::memset(c->damageThisFrame, 0, sizeof c->damageThisFrame);
        std::memset(c->hitsThisFrame, 0, sizeof c->hitsThisFrame);
    }
    // Visual damage: a component damaged beyond its failure level shows its damaged parts.
    if (!c->failed && !c->visualDamageShown && c->failDamage > 0 && c->visualDamage[0][0] &&
        c->damage > c->failDamage) {
        c->visualDamageShown = 1;
        std::printf("[mlStepComponent] %s shows its damage (%.0f beyond %.0f)\n", c->name, c->damage, c->failDamage);
        std::fflush(stdout);
        if (v->vehicle)
            for (const char* part : c->visualDamage)
                if (part[0])
                    vehSetVisualDamage(v->vehicle, part, 1, 1);
    }
}

void mlCheckDamageGroup(mlVEHICLE* v, mlCOMPONENT* c)
{
    if (!v || !c)
        return;
    const int k = c->criticalSecondary;
    if (k < 1 || k > ML_CRITICAL_CLASSES || v->killLatched)
        return;
    if (v->criticalCount[k - 1] != 0 && v->failedCriticalCount[k - 1] >= v->criticalCount[k - 1])
        latchKiller(v, c);
}

void mlFailCritical(mlCOMPONENT* c, mlVEHICLE* v)
{
    if (c && v)
        failCritical(c, v);
}

double mlHeightAboveGround(const mlVEHICLE* v, const mlCOMPONENT* c)
{
    if (!v || !c)
        return 20000;
    const WorldPosition_m p = mlBodyPointWorld(v, {c->x, c->y, c->z});
    const double top[3] = {p.x, p.y, p.z}, bottom[3] = {p.x, p.y, p.z - 10000};
    mlGROUND_HIT hit;
    return mlProbeSegment(top, bottom, &hit) ? hit.fraction * 10000 : 20000;
}
