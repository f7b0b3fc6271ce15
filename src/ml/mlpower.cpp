// The power plant of the player's vehicle: the per-step dispatcher of the engine-type components,
// the engine (damage, starting and stalling, WEP, supercharger, manifold pressure and power,
// fuel, oil, temperature, exhaust thrust and torque reaction, sounds) and the propeller (blade
// pitch governor, blade-element thrust and torque, wash, gyroscopic moments, rotation).
#include "ml/mlpower.h"


#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/core/chatsink.h"
#include "app/core/lessonsink.h"
#include "app/core/loc.h"
#include "app/core/localplayer.h"
#include "fx/fx.h"
#include "ml/mlcontrols.h"
#include "ml/mlrecords.h"
#include "ml/mlvars.h"
#include "veh/veh.h"
#include "veh/vehicle.h"
#include "veh/vehtype.h"
#include "veh/crewservice.h"

namespace {

constexpr double kWattsPerHp = 745.7;
constexpr double kPi = 3.14159265358979323846;

double randDraw()
{
    return double(std::rand()) / 2147483647.0;
}

// A zero divisor gives 0 instead of infinity, so a field left at zero in an engine definition
// switches its term off and does not spread a non-finite value through the step. The test is
// exact: a very small divisor still gives a very large result.
double divide(double a, double b)
{
    return b != 0 ? a / b : 0.0;
}

// The cast of typeRecord is valid only for components of type ML_COMP_ENGINE, which is why the
// type is tested first. Propellers, tanks and radiators share that type and are told apart by the
// record's kind. Null and foreign components both give null, so callers need a single test.
mlENGINEPART* partOf(mlCOMPONENT* c)
{
    return c && c->type == ML_COMP_ENGINE ? static_cast<mlENGINEPART*>(c->typeRecord) : nullptr;
}

int vehicleCategory(const mlVEHICLE* v)
{
    const vehType* t = v && v->typeIndex >= 0 ? vehtypeGetByIndex(uint32_t(v->typeIndex)) : nullptr;
    return t ? t->Type : VEH_TYPE_NONE;
}

void localMessage(int number)
{
    if (const wchar_t* text = locGetString(number))
        chatWide(text);
}

// An engine of the player's own vehicle caught or stopped: logged, and a catch is told to a running
// tutorial as a change of the vehicle's state (a lesson waits for the engine itself, not for the
// starter key: the engine may need several turns of the starter).
void engineRunningChanged(const mlVEHICLE* vehicle, const mlENGINEPART* E)
{
    if (!vehicle || vehicle != localPlayer().model)
        return;
    std::printf("[mlEngineUpdate] engine %d %s at %.0f rpm\n", E->engineNumber, E->running ? "runs" : "stopped",
                E->rpm);
    std::fflush(stdout);
    if (E->running)
        lessonPost(TUT_EVENT_STATE_VEHICLE);
}

// A tank or radiator hit through the engine: raised to its first damage level and leaking.
void hitPart(mlCOMPONENT* c)
{
    // A component that is null or not of the engine type is left alone, so an engine without an
    // oil tank can pass its pointer here unchecked.
    mlENGINEPART* p = partOf(c);
    if (!p)
        return;
    // The damage is raised only when it is at or below the first level, so a part already hit
    // harder keeps its value. With a first level of 100, damage 30 becomes 101, while 250 stays
    // 250.
    if (c->damage <= c->damageLevels[0])
        c->damage = c->damageLevels[0] + 1;
    p->leaking = 1;
}

int damageLevel(const mlCOMPONENT* c)
{
    // The highest threshold exceeded wins, and a threshold of 0.001 or less counts as not set.
    // With levels 100, 200, 0 and 400, damage 250 gives level 2 and damage 450 gives level 4, the
    // unset third one being passed over.
    int level = 0;
    for (int i = 0; i < 4; ++i)
        if (c->damageLevels[i] > 0.001 && c->damage > c->damageLevels[i])
            level = i + 1;
    return level;
}

// End-of-sound callback: it zeroes the int whose address was given to startSound. That int must
// outlive the sound. For keepPlaying it is the playing flag, so the next call starts the sound
// again; for the engine damage sounds it is the handle itself, which setLevel then ignores.
void soundEnded(void* data)
{
    if (data)
        *static_cast<int*>(data) = 0;
}

// Starts a sound at the component with the engines' set-up; the handle, or 0.
int startSound(const char* name, mlCOMPONENT* c, mlObjectData* objectData, int* clearOnEnd)
{
    const int slot = fxSoundAlloc();
    if (slot <= 0)
        return 0;
    fxSoundSetName(slot, name);
    fxSoundSetPriority(slot, 8);
    fxSoundSetPlayMode(slot, 201);
    fxSoundSetPitch(slot, 1.0f);
    fxSoundSetVolume(slot, 1.0f);
    fxSoundSetPosition(slot, c->x, c->y, c->z);
    if (objectData)
        fxSoundAttachObject(slot, objectData->hitmap ? objectData->hitmap : objectData->root);
    // The callback data has to be in place before the sound starts, since soundEnded receives
    // nothing else to tell it which flag or handle to clear.
    if (clearOnEnd) {
        fxSoundSetCallbackData(slot, clearOnEnd);
        fxSoundSetEndCallback(slot, soundEnded);
    }
    fxSoundSetPositionMode(slot, -103);
    fxSoundSetRefDistance(slot, 10.0f);
    fxSoundSetMaxDistance(slot, 3218.0f);
    fxSoundSetFlags(slot, 1);
    return fxSoundStart(slot) ? slot : 0;
}

// Starts a looping sound when it is named and not playing.
void keepPlaying(const char* name, int* playing, int* handle, mlCOMPONENT* c, mlObjectData* objectData)
{
    // An empty name means the part has no such sound. The playing flag makes this cheap to call
    // every step; when a start fails the flag stays 0, so the next call tries again.
    if (!name[0] || *playing)
        return;
    if (const int slot = startSound(name, c, objectData, playing)) {
        *handle = slot;
        *playing = 1;
    }
}

void setLevel(int slot, double volume, double pitch)
{
    if (slot <= 0)
        return;
    fxSoundSetVolumeClamped(slot, float(volume));
    fxSoundSetPitchClamped(slot, float(pitch));
}

} // namespace

// The engine index counts from zero here, while engineNumber in the records counts from one; the
// propeller update passes engineNumber - 1. The pitch input travels as a float control value and
// mlGetPropGauges turns it back into an int.
void mlSetPropGauges(int engine, double bladeAngle, double rpmSetting, double rpm, int pitchInput)
{
    mlSetPropRpm(engine, float(rpm));
    mlSetControlValue(mlControlIdOf("proppitch"), engine, float(bladeAngle));
    mlSetControlValue(mlControlIdOf("proprpmsetting"), engine, float(rpmSetting));
    mlSetControlValue(mlControlIdOf("propadjust"), engine, float(pitchInput));
}

mlPROP_GAUGES mlGetPropGauges(int engine)
{
    if (engine < 0 || engine >= 8)
        return mlPROP_GAUGES{};
    float pitch = 0, setting = 0, adjust = 0;
    mlGetControlValue(&pitch, mlControlIdOf("proppitch"), engine);
    mlGetControlValue(&setting, mlControlIdOf("proprpmsetting"), engine);
    mlGetControlValue(&adjust, mlControlIdOf("propadjust"), engine);
    return {pitch, setting, mlGetPropRpm(engine), int(adjust)};
}

// Zeroes the outputs, books this frame's hits as damage and hands the component to the update for
// its kind. The outputs are cleared before the null test, so a caller can add them up whatever the
// component was. Tanks, radiators and drive-train parts are not given force or moment, so theirs
// stay zero. The part updates' own return codes are not passed on.
int mlEngineComponentUpdate(WorldPosition_m* force, double moment[3], mlCOMPONENT* c, const mlENGINE_INPUT& in)
{
    if (!force || !moment)
        return 1;
    *force = {0, 0, 0};
    moment[0] = moment[1] = moment[2] = 0;
    if (!c)
        return 0;
    int hits = 0;
    for (int h : c->hitsThisFrame)
        hits += h;
    // Saved before the new damage is added, because mlEngineUpdate takes the difference to find
    // the mean damage per hit. Damage 100 with two hits of 50 becomes 200, and (200 - 100) / 2
    // gives back 50.
    c->previousDamage = c->damage;
    if (hits > 0)
        for (double d : c->damageThisFrame)
            c->damage += d;
    mlENGINEPART* p = partOf(c);
    if (!p)
        return 0;
    switch (p->kind) {
    case ML_PART_PROPELLER:
        mlPropellerUpdate(force, moment, p, c, in);
        break;
    case ML_PART_ENGINE: {
        // The running flag can change at several places inside mlEngineUpdate, so comparing it
        // before and after reports one change per step at most, whatever the cause.
        const int ran = p->running;
        mlEngineUpdate(force, moment, c, in);
        if (p->running != ran)
            engineRunningChanged(in.vehicle, p);
        break;
    }
    case ML_PART_FUELTANK:
    case ML_PART_OILTANK:
    case ML_PART_RADIATOR:
    case ML_PART_WEPTANK:
        mlTankUpdate(c, p, in.stepMs, in.vehicle);
        break;
    case ML_PART_TRANSMISSION:
    case ML_PART_TORQUEGENERATOR:
    case ML_PART_CLUTCH:
    case ML_PART_GEARBOX:
        mlDriveTrainUpdate(c, p, in);
        break;
    default:
        break;
    }
    return 0;
}

// Works out one step of shaft power from throttle, air, damage and fuel, then leaves it in the
// propeller record. The engine does not integrate its own speed: it reads rpm from the propeller,
// and mlPropellerUpdate turns shaftPower into the next rpm. Without a definition or a propeller
// nothing is computed. Only force->y and moment[0] are written, so the caller must have zeroed the
// rest, as mlEngineComponentUpdate does.
int mlEngineUpdate(WorldPosition_m* force, double moment[3], mlCOMPONENT* c, const mlENGINE_INPUT& in)
{
    mlENGINEPART* E = partOf(c);
    if (!E || !E->engineDef)
        return 0;
    mlENGINEPART* R = partOf(E->propeller);
    if (!R)
        return 0;
    const mlENGINE_DEF& D = *E->engineDef;
    mlVEHICLE* vehicle = in.vehicle;
    const double dt = in.stepMs / 1000.0;
    double rpm = R->rpm;
    E->rpm = rpm;
    double throttle = in.throttle;

    // 1. Hits may set the engine on fire or reach its oil tank or radiators.
    int hits = 0;
    for (int h : c->hitsThisFrame)
        hits += h;
    if (hits > 0) {
        // Mean damage per hit, tested once for each hit against a random draw. The threshold grows
        // with its square root: a mean of 2000 gives 44.7 / 447, or 0.1. The max guards the root
        // against a negative difference.
        const double a = (c->damage - c->previousDamage) / hits;
        c->previousDamage = c->damage;
        for (int i = 0; i < hits; ++i) {
            if (!(std::sqrt(std::max(0.0, a)) / 447 > mathRandUnit()))
                continue;
            // One draw shares out the result: below 0.1 the engine leaks and burns, from 0.1 to
            // 0.3 the oil tank is hit, from 0.3 to 0.6 all the radiators are, and above that
            // nothing further happens.
            const double r = mathRandUnit();
            if (r < 0.1) {
                E->leaking = E->onFire = 1;
            } else if (r < 0.3) {
                hitPart(E->oilTank);
            } else if (r < 0.6) {
                for (mlCOMPONENT* radiator : E->radiators)
                    hitPart(radiator);
            }
        }
    }

    // 2-4. Damage level, shaking and lost power.
    const int L = damageLevel(c);
    const double* lv = c->damageLevels;
    const bool air = vehicleCategory(vehicle) == VEH_TYPE_AIR;
    // The shake grows linearly from the first damage level to the fourth and is held to 0.01. With
    // levels 100 and 500, damage 300 gives 200 * 0.01 / 400 = 0.005.
    if (L >= 1 && air && rpm >= 0.1 && E->running)
        crewService().cameraShake(float(std::clamp((c->damage - lv[0]) * 0.01 / (lv[3] - lv[0]), 0.0, 0.01)));
    // Horsepower in proportion to the speed, equal to baseHorsepower at baseRpm. The damage losses
    // below and the supercharger's drive loss are both fractions or multiples of it, so they fade
    // out as the engine slows.
    const double perRpm = D.baseHorsepower * divide(rpm, D.baseRpm);
    double H = 0;
    if (L == 4) {
        H = 10 * perRpm;
        E->running = 0;
        // The seized flag makes the tenfold inertia a one-time change; without it the value would
        // grow tenfold every step. An inertia of zero stays zero, and the propeller then goes on
        // using its own estimate.
        if (!E->seized) {
            E->seized = 1;
            R->flywheelRotInertia *= 10;
        }
    } else if (L == 3) {
        H = 1.5 * perRpm;
    } else if (L == 2) {
        H = 0.2 * (1 - divide(lv[2] - c->damage - lv[1], lv[2] - lv[1])) * perRpm;
    } else if (L == 1) {
        H = 0.05 * (1 - divide(lv[1] - c->damage - lv[0], lv[1] - lv[0])) * perRpm;
    }

    // 5. The propeller turns with this engine's definition.
    R->engineDef = E->engineDef;

    // 6. War emergency power, cycled by presses of the key.
    mlENGINEPART* wep = partOf(E->wepTank);
    // Only the change from released to pressed counts, so holding the key does not run through the
    // cycle. With a filled tank the presses go WEP, injected WEP, WEP again, normal power; with an
    // empty or absent tank they switch between WEP and normal. A press with the engine stopped
    // gives power mode 2 whatever the cycle says.
    if (in.wepKey == 1 && E->previousWepKey == 0) {
        if (wep && wep->contents > 0)
            E->wepCycle = (E->wepCycle + 1) % 4;
        else
            E->wepCycle = E->wepCycle ? 0 : 1;
        if (E->wepCycle == 0 || !E->running) {
            E->powerMode = 2;
            localMessage(847);
        } else if (E->wepCycle == 1) {
            E->powerMode = 1;
            localMessage(846);
        } else if (E->wepCycle == 2) {
            E->powerMode = 5;
            chatText("Injected Wep On");
        } else {
            E->powerMode = 1;
            chatText("Injected WEP Off, WEP On");
        }
    }
    E->previousWepKey = in.wepKey;

    // 7. Rev limiter.
    if (in.modeFlag == 1 && rpm > D.wepRpm + 15) {
        // Above the limit the throttle is scaled down in a straight line. With maxSafeRpm 3000 the
        // top is 3300: the factor is 1 at 3015 rpm, 150 / 285 or about 0.53 at 3150, and 0 at
        // 3300.
        const double top = 1.1 * D.maxSafeRpm;
        throttle *= divide(top - rpm, top - (D.maxSafeRpm + 15));
    }

    // 8. A ship's engine effects stop when its engine stops.
    const int wasRunning = E->running;
    if (E->runningBefore && !E->running && vehicle && vehicle->vehicle && vehicle->typeIndex >= 0) {
        const vehType* type = vehtypeGetByIndex(uint32_t(vehicle->typeIndex));
        if (type && type->Type == VEH_TYPE_SEA)
            vehStopShipEffects(vehicle->vehicle);
    }
    E->runningBefore = E->running;

    // 9. Starter, starting and stalling.
    const int request = mlEngineStartRequest(vehicle, E->engineNumber);
    double starter = 0;
    if (request && L <= 3) {
        // The starter's power is full at standstill and falls to zero at starterRpm. With
        // starterRpm 200 it still gives 75 percent at 50 rpm.
        starter = rpm < D.starterRpm ? divide(D.starterRpm - rpm, D.starterRpm) * kWattsPerHp * D.starterHorsepower : 0;
        if (!E->running && rpm < D.criticalRpm) {
            // The threshold for catching scales with the step length and with how near the speed
            // is to criticalRpm; an engine that has run before gets five times as much. A 20 ms
            // step at half of criticalRpm gives 0.01, or 0.05 for a second start. At zero rpm it
            // is 0, so the starter has to turn the engine first.
            double p = dt * divide(rpm, D.criticalRpm);
            if (E->startedOnce)
                p *= 5;
            if (randDraw() > 1 - p) {
                E->running = 1;
                E->startedOnce = 1;
            }
        }
    }
    if (E->running && rpm < D.criticalRpm && randDraw() > 1 - dt * divide(rpm, D.starterRpm))
        E->running = 0;
    // A new starter request also works as a switch: it stops a running engine, and a stopped one
    // already turning at criticalRpm or faster catches at once without a draw. Comparing with the
    // previous request keeps a held key from switching it on and off every step.
    if (request && !E->previousStarterRequest) {
        if (E->running)
            E->running = 0;
        else if (rpm >= D.criticalRpm)
            E->running = 1;
    }
    E->previousStarterRequest = request;

    // 10, 11. The air and the supercharger stage.
    double rho, rho0, rho1 = 1, rho2 = 1;
    mathAirDensity(&rho, in.altitude);
    mathAirDensity(&rho0, 0);
    const int type = D.superchargerType;
    // The densities at the critical altitudes are looked up only for types that can reach the
    // stage using them. The initial 1 is never read otherwise, since stage 1 needs a type other
    // than 0 and stage 2 needs type 2 or 5.
    if (type != 0)
        mathAirDensity(&rho1, D.speed1CriticalAltitude);
    if (type == 2 || type == 5)
        mathAirDensity(&rho2, D.speed2CriticalAltitude);
    // Types 4 and 5 have a neutral stage 0 below neutralShiftAltitude, and types 2 and 5 change to
    // stage 2 above shiftAltitude. The limits that follow hold types 1 and 2 to at least stage 1,
    // and types 1, 3 and 4 to at most stage 1.
    int stage = type != 0 ? 1 : 0;
    if ((type == 4 || type == 5) && in.altitude < D.neutralShiftAltitude)
        stage = 0;
    if ((type == 2 || type == 5) && in.altitude > D.shiftAltitude)
        stage = 2;
    if (type == 0)
        stage = 0;
    if (type == 1 || type == 2)
        stage = std::max(stage, 1);
    if (type == 1 || type == 3 || type == 4)
        stage = std::min(stage, 1);
    if (type == 2 || type == 5)
        stage = std::min(stage, 2);
    if (stage != E->superchargerStage) {
        E->superchargerStage = stage;
        localMessage(27 + stage);
    }

    // 12, 13. Boost limit, full-throttle pressure and the manifold pressure available.
    double B, F, milBoost;
    // B is the boost limit and F the pressure at full throttle. F is scaled by the air density
    // against that at the stage's critical altitude, so the two meet there: lower down B limits,
    // higher up F does. At 80 percent of the critical density F is 0.8 of B.
    if (stage == 0) {
        milBoost = D.neutralMaxMilBoost;
        B = rho0 * milBoost;
        F = B * divide(rho, rho0);
    } else if (stage == 1) {
        milBoost = D.speed1MaxMilBoost;
        B = rho0 * milBoost;
        F = B * divide(rho, rho1);
    } else {
        milBoost = D.speed2MaxMilBoost;
        B = rho0 * milBoost;
        F = B * divide(rho, rho2);
    }
    const double wepBoost = stage == 0 ? D.neutralMaxWepBoost : stage == 1 ? D.speed1MaxWepBoost : D.speed2MaxWepBoost;
    // Emergency power raises the limit B but not F, so it gains nothing where the thin air is
    // already the limit, above the critical altitude.
    if (E->powerMode == 1)
        B *= divide(wepBoost, milBoost);
    else if (E->powerMode == 5)
        B *= divide(D.maxInjectedWepBoost, milBoost);
    const double share = divide(rpm, D.milRpm);
    // The gain over outside air grows with the square of rpm / milRpm and never passes the larger
    // of B and the outside density. At half of milRpm with F at twice the outside density, M is at
    // most 1.25 times that density.
    const double M = std::max(rho, std::min(B, share * share * (F - rho) + rho));

    // 14. Throttle with the idle stop.
    double idle = D.idleThrottle;
    if (rpm < D.idleRpm) {
        // Below idleRpm the idle stop opens further to keep the engine alive. At criticalRpm x is
        // 1, so an idleThrottle of 0.1 becomes (0.1 + 1) / 2 = 0.55; at idleRpm x is 0 and the
        // value is unchanged.
        const double x = std::max(0.0, divide(rpm - D.idleRpm, D.criticalRpm - D.idleRpm));
        idle = (idle + std::sqrt(x)) / (std::sqrt(x) + 1);
    }
    // The idle stop moves a sixth of the way to its target each call, so its pace depends on the
    // number of steps and not on the step length. The throttle then covers the range left above
    // it: full throttle always gives T = 1.
    E->smoothedIdleThrottle = (5 * E->smoothedIdleThrottle + idle) / 6;
    const double T = E->smoothedIdleThrottle + throttle * (1 - E->smoothedIdleThrottle);

    // 15-17. Manifold pressure achieved, pumping loss, supercharger drive and indicated power.
    const double S = std::min(D.baseRpm / 60 * T * M, std::min(rpm, D.wepRpm) * M / 60) * 60 / std::max(rpm, 50.0);
    // Watts per unit of pressure and revolution per second, chosen so that basePressure * rho0 at
    // baseRpm gives exactly baseHorsepower. Below the outside density the same factor turns the
    // suction into a pumping loss.
    const double U = divide(D.baseHorsepower * kWattsPerHp * 60, D.basePressure * rho0 * D.baseRpm);
    double V = S <= rho ? (rho - S) * U * rpm / 60 : 0;
    E->manifoldPressure = divide(S, rho0);
    double C = 0;
    if (stage != 0) {
        double eta;
        if (stage == 1)
            eta = D.speed1EfficiencyBottom > 0
                      ? D.speed1EfficiencyBottom + (D.speed1EfficiencyTop - D.speed1EfficiencyBottom) *
                                                       divide(in.altitude - D.superchargingFloor,
                                                              D.speed1CriticalAltitude - D.superchargingFloor)
                      : D.speed1EfficiencyTop;
        else
            eta = D.speed2EfficiencyBottom > 0
                      ? D.speed2EfficiencyBottom + (D.speed2EfficiencyTop - D.speed2EfficiencyBottom) *
                                                       divide(in.altitude - D.shiftAltitude,
                                                              D.speed2CriticalAltitude - D.shiftAltitude)
                      : D.speed1EfficiencyTop;
        eta = std::clamp(eta, 0.0, 1.0);
        C = (1 - eta) * perRpm * kWattsPerHp;
    }
    // In negative g an engine with this cutout gives no power and burns no fuel but keeps its
    // running flag, so it picks up again by itself when the load factor rises above -0.2.
    const bool fuelCut = D.negativeGCutout != 0 && in.loadFactor <= -0.2;
    const double I = E->running && !fuelCut ? S * U * rpm / 60 : 0;

    // 18. Friction of a turning engine without the starter.
    if (!request) {
        // One percent of the rated power is the friction floor. It replaces the pumping loss only
        // when both that loss and the indicated power are smaller, and it shrinks with rpm below
        // criticalRpm, so it does not hold a stopped propeller.
        const double W = 0.01 * D.baseHorsepower * kWattsPerHp;
        if (V < W && I < W) {
            if (L < 3 && rpm < 0)
                V = 5 * D.baseHorsepower * kWattsPerHp * divide(rpm, D.criticalRpm);
            else if (rpm < D.criticalRpm)
                V = W * divide(rpm, D.criticalRpm);
            else
                V = W;
        }
    }

    // 19. Net shaft power to the propeller.
    double N = starter + I - V - C;
    if (rpm > 10)
        N -= H * kWattsPerHp;
    R->shaftPower = N;
    R->overspeed = rpm > 1.2 * D.maxSafeRpm ? 1 : R->rpm < 0.5 * D.idleRpm ? -1 : 0;

    // 20. Instruments.
    double reading = E->manifoldPressure;
    if (D.manifoldUnits == 1)
        reading /= 76;
    else if (D.manifoldUnits == 2)
        reading /= 29.92;
    else if (D.manifoldUnits == 3)
        reading /= 14.7;
    mlSetEngineGauges(E->engineNumber - 1, rpm, reading, request, E->temperature);

    // 21. Injected WEP lasts while its tank does.
    if (E->powerMode == 5 && E->running) {
        if (wep) {
            wep->contents -= dt * D.wepConsumption * divide(rpm, D.baseRpm);
            if (wep->contents <= 0) {
                wep->contents = 0;
                E->powerMode = 1;
                E->wepCycle = 1;
            }
        } else {
            E->powerMode = 1;
            E->wepCycle = 1;
        }
    }

    // 22, 23. Oil starvation and fuel.
    mlENGINEPART* oil = partOf(E->oilTank);
    if (E->running) {
        if (oil) {
            // Damage from low oil pressure starts below 0.3 and reaches 5000 per second at zero;
            // at 0.15 it is 2500 per second. The pressure used is the one left by the previous
            // step, as the oil section comes later.
            if (E->oilPressure < 0.3)
                c->damage += 5000 * dt * (0.3 - E->oilPressure) / 0.3;
            mlSetOilPressure(E->engineNumber - 1, E->oilPressure);
        }
        if (!fuelCut) {
            mlENGINEPART* tank = nullptr;
            // The first tank in the list with fuel left feeds the engine, so the list order is the
            // order in which tanks run dry. The engine stops in the first step that finds none
            // with contents, not in the step that empties the last one.
            for (mlCOMPONENT* t : E->fuelTanks) {
                mlENGINEPART* p = partOf(t);
                if (p && p->contents > 0) {
                    tank = p;
                    break;
                }
            }
            if (tank) {
                double burn = I / kWattsPerHp * (D.fuelRate + (E->leaking ? 0.10000000149011612 : 0)) * dt;
                // The damage is taken from the burn before it is multiplied by ten. Swapping these
                // two lines would make a fuel leak ten times as destructive.
                if (E->leaking) {
                    c->damage += burn * 40000;
                    burn *= 10;
                }
                tank->contents = std::max(0.0, tank->contents - burn);
            } else {
                E->running = 0;
                E->powerMode = 0;
            }
        }
    }

    // 24. Temperature against the cooling of the airflow and the radiators.
    double K = 1;
    {
        // Cooling follows the mean fill of the radiators: one full and one half empty give 0.75.
        // Radiators without a usable capacity are left out, and with none at all K stays 1, so an
        // engine without radiators cools fully.
        double sum = 0;
        int n = 0;
        for (mlCOMPONENT* r : E->radiators) {
            const mlENGINEPART* p = partOf(r);
            if (p && p->fullContents > 0.01) {
                sum += p->contents / p->fullContents;
                ++n;
            }
        }
        if (n > 0)
            K = sum / n;
    }
    const double rated = D.baseHorsepower * kWattsPerHp;
    double Q = E->temperature * rated * K;
    // Both branches give 1 at maxCoolSpeed, so the cooling has no jump there. At standstill half
    // of it is left, at half that speed 0.75, and above it the cooling grows in proportion to the
    // airflow.
    if (D.maxCoolSpeed > 0.01) {
        const WorldPosition_m& a = in.airflow;
        const double v = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
        Q *= v > D.maxCoolSpeed ? v / D.maxCoolSpeed : 0.5 * v / D.maxCoolSpeed + 0.5;
    }
    // Temperature is relative: it settles at 1 when the engine gives rated power with full
    // radiators at maxCoolSpeed. From cold at rated power it first rises by 1 / 300 per second.
    // Above 1 the engine takes damage in proportion to the excess.
    E->temperature = std::max(0.0, E->temperature + divide((E->leaking ? I + 1500000 : I) - Q, rated) * dt / 300);
    if (E->temperature > 1)
        c->damage += (E->temperature - 1) * 20000 * dt;
    if (E->leaking)
        c->damage += 5000 * dt;

    // 25. Oil.
    if (oil) {
        // Oil is used with the revolutions whether or not the engine is running. The pressure
        // follows the load factor: at 1 g it takes 15 s to go from 0 to 1, and in negative g it
        // falls. An almost empty tank sets it to zero at once.
        oil->contents -= dt * D.oilRate * divide(rpm, D.baseRpm);
        E->oilPressure = std::clamp(E->oilPressure + dt / 15 * in.loadFactor, 0.0, 1.0);
        if (oil->contents <= 0.01)
            E->oilPressure = 0;
    }

    // 26, 27. Exhaust thrust and the torque reaction.
    if (D.baseHorsepower != 0)
        force->y = -I / kWattsPerHp / D.baseHorsepower * D.exhaustThrustForce * std::cos(D.exhaustThrustAngle);
    // Power over angular speed gives the torque: 100 kW at 600 rpm is about 1592 N m. The
    // starter's share is taken out, and the rpm test avoids dividing by zero at standstill. The
    // sign then follows the propeller's direction, with no reaction when that is 0.
    double torque = std::fabs(rpm) > 0.0001 ? (N - starter) / (rpm * 2 * kPi / 60) : 0;
    if (D.propSpinDirection < 0)
        torque = -torque;
    else if (D.propSpinDirection == 0)
        torque = 0;
    moment[0] = torque;

    // 28. A stopped engine runs at normal power and lets go of the autopilot.
    if (!E->running) {
        E->powerMode = 2;
        mlAutopilotOff(vehicle);
    }

    // 29. Sounds.
    mlEngineSounds(c, E, vehicle, in.loadFactor, in.objectData, request && !wasRunning);

    // 30. The model's states, once a frame.
    if (vehicle && vehicle->firstSubStep && vehicle->vehicle) {
        char name[32];
        std::snprintf(name, sizeof name, "enginefire%d", E->engineNumber);
        vehSetState(vehicle->vehicle, name, L > 2 || E->onFire);
        std::snprintf(name, sizeof name, "enginesound%d", E->engineNumber);
        vehSetState(vehicle->vehicle, name, E->running);
        // The own vehicle's engine gains follow its engine sound state: the vehicle's sound
        // handler sets them only for an engine it sounds itself (a gunner's, a drive train's).
        vehicle->vehicle->engineGain[0] = vehicle->vehicle->engineGain[1] = E->running ? 1.0f : 0.0f;
        // The exhaust state is shown only during a start, until the engine reaches 90 percent of
        // idleRpm.
        std::snprintf(name, sizeof name, "exhaust%d", E->engineNumber);
        vehSetState(vehicle->vehicle, name, vehicle->engineStartActive && rpm < 0.9 * D.idleRpm);
    }

    // 31, 32. Engine values for the vehicle's effects.
    if (vehicle) {
        vehicle->engineRpmFraction = std::clamp(divide(rpm, D.baseRpm), 0.0, 1.0);
        if (E->running)
            vehicle->enginePowerFraction = std::clamp(divide(M, D.basePressure * rho0) * T, 0.0, 1.0);
    }
    E->previousRpm = R->rpm;
    return 0;
}

// Starts the sounds that are due and then sets volume and pitch on those playing. The engine and
// idle sounds run whether or not the engine does and are silenced through their volume, so
// stopping the engine needs no call to end them.
void mlEngineSounds(mlCOMPONENT* c, mlENGINEPART* E, mlVEHICLE* vehicle, double loadFactor, mlObjectData* objectData,
                    int starterRequest)
{
    if (!c || !E || !E->engineDef)
        return;
    const mlENGINE_DEF& D = *E->engineDef;
    const mlENGINEPART* R = partOf(E->propeller);
    const double rpm = R ? R->rpm : 0;
    const double* lv = c->damageLevels;
    const bool air = vehicleCategory(vehicle) == VEH_TYPE_AIR;
    static const char* const damageSounds[3] = {"sounds\\enginedamage1.wav", "sounds\\enginedamage2.wav",
                                                "sounds\\enginedamage3.wav"};
    if (air) {
        // Each level's sound is started once, when its threshold is first passed with the engine
        // running. The handle is also the int the end callback clears, so a finished sound drops
        // out of the volume updates below.
        for (int i = 0; i < 3; ++i) {
            if (E->running && lv[i] > 0 && c->damage > lv[i] && !E->damageSoundsStarted[i]) {
                E->damageSoundsStarted[i] = 1;
                E->damageSoundHandles[i] = startSound(damageSounds[i], c, objectData, &E->damageSoundHandles[i]);
            }
        }
        // Once an engine damaged past the third level has stopped turning, the fourth sound
        // replaces the other three. Their handles are zeroed after stopping, so the volume loop at
        // the end no longer touches those slots.
        if (rpm < 0.1 && c->damage > lv[2] && !E->damageSound4Started) {
            E->damageSound4Started = 1;
            E->damageSound4Handle = startSound("sounds\\enginedamage4.wav", c, objectData, nullptr);
            setLevel(E->damageSound4Handle, 1, 1);
            for (int& h : E->damageSoundHandles) {
                if (h > 0)
                    fxSoundStop(h);
                h = 0;
            }
        }
    }
    keepPlaying(E->engineSound, &E->engineSoundPlaying, &E->engineSoundHandle, c, objectData);
    keepPlaying(E->idleSound, &E->idleSoundPlaying, &E->idleSoundHandle, c, objectData);
    if (starterRequest)
        keepPlaying(E->starterSound, &E->starterSoundPlaying, &E->starterSoundHandle, c, objectData);
    // The starter sound ends when the request is let go or the engine turns faster than
    // criticalRpm, whichever comes first.
    if (E->starterSoundPlaying && (!mlEngineStartRequest(vehicle, E->engineNumber) || rpm > D.criticalRpm)) {
        fxSoundStop(E->starterSoundHandle);
        E->starterSoundPlaying = 0;
    }

    const double pitch = std::clamp(divide(rpm, D.milRpm), 0.05, 2.0);
    double engineVolume = E->running ? std::min(1.0, divide(E->manifoldPressure, D.basePressure)) : 0.0;
    if (D.negativeGCutout != 0 && loadFactor <= -0.2)
        engineVolume = 0;
    if (E->engineSoundPlaying)
        setLevel(E->engineSoundHandle, engineVolume, pitch);
    if (E->idleSoundPlaying)
        setLevel(E->idleSoundHandle, std::min(1.0, divide(rpm, D.starterRpm)), pitch);
    if (air) {
        for (int i = 0; i < 3; ++i) {
            // Each damage sound fades in from its own threshold to full volume at the fourth
            // level. With thresholds 100 and 500, damage 200 gives 0.25.
            const double v = E->running && rpm >= 0.1 ? std::clamp(divide(c->damage - lv[i], lv[3] - lv[i]), 0.0, 1.0) : 0;
            setLevel(E->damageSoundHandles[i], v, pitch);
        }
    }
}

// Sets the governor and blade angle, sums lift and drag at four stations into thrust and load
// torque, derives the wash, then turns the propeller by the balance of engine torque and load. The
// engine definition is handed over by mlEngineUpdate, which also supplies shaftPower. The induced
// velocity and rpm found here are the inputs of the next step.
int mlPropellerUpdate(WorldPosition_m* force, double moment[3], mlENGINEPART* p, mlCOMPONENT* c,
                      const mlENGINE_INPUT& in)
{
    if (!force || !moment)
        return 1;
    *force = {0, 0, 0};
    moment[0] = moment[1] = moment[2] = 0;
    // Area and diameter are divisors further down, so a propeller without them is refused. Its rpm
    // and blade angle then stay as they were.
    if (!p || !c || !p->engineDef || p->propArea == 0 || p->propDiameter * p->propDiameter / 4 / p->propArea == 0)
        return 1;
    const mlENGINE_DEF& E = *p->engineDef;
    const double dt = in.stepMs / 1000.0;
    const double* lv = c->damageLevels;

    // 1. Damaged blades lose area.
    double A = p->propArea;
    // The losses multiply: past the first and third levels 0.8 * 0.5 leaves 40 percent of the
    // area. Past the fourth, almost nothing remains, so the blades give hardly any thrust or load.
    if (lv[0] > 0.001 && c->damage > lv[0])
        A *= 0.8;
    if (lv[2] > 0.001 && c->damage > lv[2])
        A *= 0.5;
    if (lv[3] > 0.001 && c->damage > lv[3])
        A = 0.0001;

    // 2. The governor's rpm setting.
    const int input = in.pitchInput;
    // With modeFlag 0 a governed propeller's setting moves by 500 rpm for each second the input is
    // held, and a setting under 10 is taken as not yet made. Otherwise each new press moves one
    // step between econRpm, climbRpm and milRpm; from milRpm a downward press gives climbRpm, the
    // next one econRpm.
    if (in.modeFlag == 0) {
        if (p->governedProp) {
            if (p->rpmSetting < 10)
                p->rpmSetting = E.climbRpm;
            p->rpmSetting += input * 500 * dt;
        }
    } else {
        p->rpmSetting = std::max(p->rpmSetting, E.econRpm);
        if (input == -1 && p->previousPitchInput >= 0) {
            const bool low = p->rpmSetting <= E.climbRpm;
            p->rpmSetting = low ? E.econRpm : E.climbRpm;
            localMessage(low ? 18 : 17);
        } else if (input == 1 && p->previousPitchInput < 1) {
            const bool high = p->rpmSetting >= E.climbRpm;
            p->rpmSetting = high ? E.milRpm : E.climbRpm;
            localMessage(high ? 16 : 17);
        }
    }
    // std::clamp needs its lower bound first, so the bounds are sorted in case a definition has
    // idleRpm above milRpm. The blade angle limits below are handled the same way.
    p->rpmSetting = std::clamp(p->rpmSetting, std::min(E.idleRpm, E.milRpm), std::max(E.idleRpm, E.milRpm));
    p->previousPitchInput = input;

    // 3. Blade angle.
    p->previousBladeAngle = p->bladeAngle;
    const double rate = p->propResponse * dt;
    // Past the second damage level the governor and the input are both ignored and the blades run
    // to their smallest angle.
    if (lv[1] > 0.001 && c->damage > lv[1]) {
        p->bladeAngle -= rate;
    } else if (p->governedProp || in.modeFlag == 1) {
        // A finer angle lightens the load and lets the rpm rise, so the angle falls when the
        // propeller is too slow. Within 5 rpm of the setting it is left alone, which keeps it from
        // hunting. A propeller without a governor is adjusted at half the rate when modeFlag is 1.
        const double k = in.modeFlag == 1 && !p->governedProp ? 0.5 : 1.0;
        if (p->rpm < p->rpmSetting - 5)
            p->bladeAngle -= rate * k;
        else if (p->rpm > p->rpmSetting + 5)
            p->bladeAngle += rate * k;
    } else {
        p->bladeAngle += input * rate;
    }
    p->bladeAngle = std::clamp(p->bladeAngle, std::min(p->propMinAngle, p->propMaxAngle),
                               std::max(p->propMinAngle, p->propMaxAngle));

    // 4, 5. Four blade-element stations, one per quarter of the disc.
    double rho;
    mathAirDensity(&rho, in.altitude);
    const WorldPosition_m& v = in.airflow;
    // The induced velocity comes from the previous step, since it depends on the thrust that is
    // only now being worked out.
    const double Va = v.y + p->inducedVelocity;
    const double n = p->rpm * E.propGearRatio;
    const double r = 0.7937 * p->propDiameter / 2;
    const double w = n * 2 * kPi * r / 60;
    const double s = E.propSpinDirection;
    // Sideways airflow speeds up the blade on one side and slows the opposite one: with w 200, s 1
    // and v.x 10, the first two stations see 210 and 190. Their unequal thrust gives the moments
    // about the two cross axes.
    const double tangential[4] = {w + s * v.x, w - s * v.x, w - s * v.z, w + s * v.z};
    const double K = p->propDiameter * p->propDiameter / 4 / p->propArea;
    const double f = p->propClDragMult > 0.001 ? p->propClDragMult : 1.0;
    const double induced = p->propInducedDragMult >= 0.001f ? p->propInducedDragMult : 1.0;
    const double beta = p->bladeAngle * kPi / 180;
    double thrust[4], torque[4], cl4 = 0, v4 = 0, phi4 = 0;
    for (int i = 0; i < 4; ++i) {
        const double phi = std::atan2(Va, tangential[i]);
        const double q = rho / 2 * (tangential[i] * tangential[i] + Va * Va);
        float cl = 0, cd = 0;
        // The angle of attack is the blade angle less the inflow angle. Without an airfoil table
        // both coefficients stay 0, and the propeller gives neither thrust nor load.
        if (p->propAirfoil)
            mlAirfoilTableLookup(&cl, &cd, nullptr, -(phi - beta), p->propAirfoil);
        const double drag = q * cd * A + q * (f * cl) * (f * cl) * p->propEfficiency / K * A * induced;
        thrust[i] = 0.25 * (cl * q * A * std::cos(phi) - drag * std::sin(phi));
        torque[i] = 0.25 * (drag * std::cos(phi) + cl * q * A * std::sin(phi));
        if (i == 0) {
            p->inflowAngleRad = float(phi);
            p->inflowAngle = phi * 180 / kPi;
        }
        if (i == 3) {
            cl4 = cl;
            v4 = std::sqrt(tangential[i] * tangential[i] + Va * Va);
            phi4 = phi;
        }
    }
    const double T = thrust[0] + thrust[1] + thrust[2] + thrust[3];
    moment[1] += r * (thrust[0] - thrust[1]);
    moment[2] += r * (thrust[2] - thrust[3]);
    p->loadTorque = r * (torque[0] + torque[1] + torque[2] + torque[3]);

    // 6. Instruments.
    mlSetPropGauges(p->engineNumber - 1, p->bladeAngle, p->rpmSetting, n, input);

    // 7. Wash over the surfaces behind.
    const double a = v4 * cl4 / kPi / K;
    // The root exists only when v4 is at least a, hence the test; otherwise the swirl starts from
    // zero.
    double swirl = v4 >= a && s != 0 ? v4 - std::sqrt(v4 * v4 - a * a) : 0;
    double axial = a * std::cos(beta) + swirl * std::sin(beta);
    swirl = (a * std::sin(beta) + swirl * std::cos(beta)) * 1.2599 / (p->propDiameter / 2);
    if (p->propBlastMult > 0.01) {
        axial *= p->propBlastMult;
        swirl *= p->propBlastMult;
    }
    if (s > 0)
        swirl = -swirl;
    if (axial < 0)
        axial = swirl = 0;
    const double u = v.y;
    // The square of the speed behind the disc, from the thrust spread over its area. With density
    // 1.2, u 50, a disc of 10 square metres and 6000 N it is 2500 + 1000, so Y is about 59.2 and
    // the axial wash 9.2. This replaces the first estimate when the propeller really speeds up the
    // air.
    const double X = (u * u * rho / 2 + T / (kPi * p->propDiameter * p->propDiameter / 4)) / (rho / 2);
    const double Y = X < 0 ? u : std::sqrt(X);
    if (axial > 0.01 && Y > u) {
        axial = Y - u;
        if (phi4 > -1.5 && phi4 < 1.5)
            swirl = std::sin(phi4) * (Y - u) * (s > 0 ? -1 : 1);
    }
    p->axialWash = axial;
    p->swirl = swirl;
    // The sign is kept outside the root, so strong negative thrust gives a negative speed and not
    // an invalid number.
    const double root = X < 0 ? -std::sqrt(-X) : std::sqrt(X);
    // Half the speed gain, averaged with the previous value. Thrust and induced velocity depend on
    // each other from step to step, and the averaging damps that loop. Since the value feeds
    // itself, a non-finite result would never go away, so it is reset to zero.
    p->inducedVelocity = ((root - u) / 2 + p->inducedVelocity) / 2;
    if (!std::isfinite(p->inducedVelocity))
        p->inducedVelocity = 0;

    // 8. Gyroscopic moments of the spinning disc.
    double inertia = p->flywheelRotInertia;
    // Without a given inertia the propeller counts as a solid disc: half the mass times the radius
    // squared, which is the mass times the diameter squared over 8.
    if (inertia <= 0.0001)
        inertia = p->propDiameter * p->propDiameter * c->mass * 0.125;
    if (s != 0) {
        const double G = (s > 0 ? 1 : -1) * n / 60 * inertia;
        moment[1] += G * in.angularVelocity[2];
        moment[2] -= G * in.angularVelocity[1];
    }

    // 9. Rotation under engine torque against the blades' load.
    const double Qe = std::fabs(p->rpm) >= 50 ? p->shaftPower / (p->rpm / 60) / (2 * kPi) : p->shaftPower;
    const double efficiency = p->propPowerEfficiency >= 0.001f ? p->propPowerEfficiency : 1.0;
    if (E.propGearRatio != 0 && inertia > 0)
        p->rpm += (efficiency * Qe / E.propGearRatio - p->loadTorque) * E.propGearRatio / inertia * dt;
    // Written as a negated comparison so that it also catches a value that is not a number, which
    // a plain test for less than zero would let through.
    if (!(p->rpm >= 0))
        p->rpm = 0;

    // 10. Thrust output (the accumulator convention turns -T into a forward push).
    force->y = -T;

    // 11. Sound.
    if (in.objectData)
        keepPlaying(p->engineSound, &p->engineSoundPlaying, &p->engineSoundHandle, c, in.objectData);
    if (p->engineSoundPlaying)
        setLevel(p->engineSoundHandle, p->rpm < 0.001 ? 0.0 : std::min(1.0, std::fabs(a) / 7.5),
                 std::clamp(divide(p->rpm, E.milRpm), 0.05, 2.0));
    return 0;
}
