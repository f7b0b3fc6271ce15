// The frame step of the player's vehicle model: the vehicle's sounds, the clock that runs fixed
// 20 ms physics steps for the time that has passed, each step's forces and integration, and what
// follows from the motion (exported pose, below-terrain check, G-load, moving states).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "app/core/localplayer.h"
#include "base/base.h"
#include "fx/fx.h"
#include "ml/mlbody.h"
#include "ml/mlcontrols.h"
#include "ml/mlphys.h"
#include "ml/mlrecords.h"
#include "ml/mlspawn.h"
#include "ml/ml.h"
#include "ml/mlstep.h"
#include "ob/ob.h"
#include "trn/trn.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "veh/crewservice.h"

namespace {

constexpr int kStepMs = 20;
constexpr int kMaxSteps = 200;
constexpr int kStepCounterBase = 0;

uint32_t (*clockSource)() = nullptr;
int localCategory = 0;  // of the model last stepped
mlCOMPONENT_STEP componentStep = mlStepComponent;
int processSteps = kStepCounterBase;

int vehicleCategory(const mlVEHICLE* v)
{
    const vehType* t = v->typeIndex >= 0 ? vehtypeGetByIndex(uint32_t(v->typeIndex)) : nullptr;
    return t ? t->Type : VEH_TYPE_NONE;
}

const vehType* typeOf(const mlVEHICLE* v)
{
    return v->typeIndex >= 0 ? vehtypeGetByIndex(uint32_t(v->typeIndex)) : nullptr;
}

bool bad(double x)
{
    return !(std::fabs(x) <= std::numeric_limits<double>::max());
}

void repair(double* now, const double* previous)
{
    for (int i = 0; i < 3; ++i)
        if (bad(now[i]))
            now[i] = previous[i];
}

void loopEnded(void* data)
{
    if (data)
        *static_cast<int*>(data) = -1;
}

OBJECT* modelObject(const mlVEHICLE* v)
{
    return v->objectData ? v->objectData->root : nullptr;
}

// Starts a sound at the vehicle's model; the handle, or -1.
int startSound(mlVEHICLE* v, const char* name, int priority, int mode, float volume, int* endSlot)
{
    const int slot = fxSoundAlloc();
    if (slot <= 0)
        return -1;
    fxSoundSetName(slot, name);
    fxSoundSetPriority(slot, priority);
    fxSoundSetPlayMode(slot, mode);
    fxSoundSetPitch(slot, 1.0f);
    fxSoundSetVolume(slot, volume);
    fxSoundSetPosition(slot, 0, 0, 0);
    if (OBJECT* o = modelObject(v))
        fxSoundAttachObject(slot, o);
    fxSoundSetPositionMode(slot, -103);
    if (endSlot) {
        fxSoundSetCallbackData(slot, endSlot);
        fxSoundSetEndCallback(slot, loopEnded);
    }
    return fxSoundStart(slot) ? slot : -1;
}

void stop(int* handle)
{
    if (*handle > 0)
        fxSoundStop(*handle);
    *handle = -1;
}

void sounds(mlVEHICLE* v)
{
    // Wind.
    if (v->windHandle <= 0)
        v->windStarted = 0;
    if (!v->windStarted) {
        v->windStarted = 1;
        v->windHandle = -1;
        if (v->sounds[ML_SND_WIND][0])
            v->windHandle = startSound(v, v->sounds[ML_SND_WIND], 5, 203, 0, &v->windHandle);
    }
    if (v->windHandle > 0) {
        float volume, pitch;
        mlWindLevel(std::sqrt(v->velocity[0] * v->velocity[0] + v->velocity[1] * v->velocity[1] +
                              v->velocity[2] * v->velocity[2]),
                    &volume, &pitch);
        fxSoundSetVolumeClamped(v->windHandle, volume);
        fxSoundSetPitchClamped(v->windHandle, pitch);
    }
    // Stall warning.
    if (v->stallHandle <= 0)
        v->stallStarted = 0;
    if (!v->stallStarted && modelObject(v) && v->sounds[ML_SND_STALL][0]) {
        v->stallHandle = startSound(v, v->sounds[ML_SND_STALL], 8, 201, 0, &v->stallHandle);
        v->stallStarted = v->stallHandle > 0;
    }
    v->stallLevel = std::min(v->stallLevel, 1.0);
    if (v->stallHandle > 0)
        fxSoundSetVolumeClamped(v->stallHandle, float(v->stallLevel));
    v->stallLevel = 0;
    // Gear and flap motors.
    if (v->gearCommand != v->previousGearCommand && v->sounds[ML_SND_GEAR][0]) {
        stop(&v->gearSoundHandle);
        v->gearSoundHandle = startSound(v, v->sounds[ML_SND_GEAR], 7, 200, 1.0f, nullptr);
    }
    if (v->flapCommand != v->previousFlapCommand && v->sounds[ML_SND_FLAPS][0]) {
        stop(&v->flapSoundHandle);
        v->flapSoundHandle = startSound(v, v->sounds[ML_SND_FLAPS], 7, 200, 1.0f, nullptr);
    }
    // Rattle and flap wind while requested.
    if (v->rattleRequest) {
        if (v->rattleHandle <= 0)
            v->rattleHandle = startSound(v, "sounds\\rattle.wav", 8, 201, 0, &v->rattleHandle);
    } else if (v->rattleHandle > 0) {
        stop(&v->rattleHandle);
    }
    if (v->flapWindRequest) {
        if (v->flapWindHandle <= 0)
            v->flapWindHandle = startSound(v, "sounds\\flapwind.wav", 8, 201, 0, &v->flapWindHandle);
    } else if (v->flapWindHandle > 0) {
        stop(&v->flapWindHandle);
    }
    if (v->gearDamaged && !v->previousGearDamaged)
        startSound(v, "sounds\\geardmg.wav", 8, 200, 1.0f, nullptr);
    if (v->rattleHandle > 0)
        fxSoundSetVolumeClamped(v->rattleHandle, v->rattleVolume);
    if (v->flapWindHandle > 0)
        fxSoundSetVolumeClamped(v->flapWindHandle, v->flapWindVolume);
    if (vehicleCategory(v) == VEH_TYPE_GROUND && v->vehicle) {
        const double s = v->velocity[0] * v->velocity[0] + v->velocity[1] * v->velocity[1] +
                         v->velocity[2] * v->velocity[2];
        vehsndRoll(v->vehicle, s > 1);
        vehsndBrake(v->vehicle, v->bothBrakes > 0.5 && s > 1);
    }
    v->previousFlapCommand = v->flapCommand;
    v->previousGearCommand = v->gearCommand;
    v->previousGearDamaged = v->gearDamaged;
}

} // namespace

// The body-to-world rotation of the attitude, and the exported pose.
void mlExportPose(mlVEHICLE* v)
{
    v->exportedAttitude = mlExportedAttitude(v->attitude);
    mlBodyMatrixOf(v->attitude, v->bodyMatrix);
    std::memcpy(v->inverseBodyMatrix, v->bodyMatrix, sizeof v->bodyMatrix);
    mathTransposeMatrix(v->inverseBodyMatrix);
    v->exportedRates[0] = -v->angularVelocity[0];
    v->exportedRates[1] = v->angularVelocity[1];
    v->exportedRates[2] = -v->angularVelocity[2];
    v->exportedVelocity[0] = -v->velocity[0];
    v->exportedVelocity[1] = v->velocity[1];
    v->exportedVelocity[2] = -v->velocity[2];
}

mlFLIGHT_ATTITUDE mlFlightAttitude(const mlVEHICLE* v)
{
    // The body's axes in the world (x east, y north, z up): the attitude's angles turn about
    // the world's axes, so its roll is the bank only while the nose points north.
    float m[16];
    mlBodyMatrixOf(v->attitude, m);
    const WorldPosition_m right{1, 0, 0}, ahead{0, 1, 0}, up{0, 0, 1};
    WorldPosition_m x, y, z;
    mathRotateWorldPos(&x, &right, m);
    mathRotateWorldPos(&y, &ahead, m);
    mathRotateWorldPos(&z, &up, m);
    constexpr double degree = 180 / 3.14159265358979323846;
    const double heading = std::atan2(y.x, y.y) * degree;
    return {std::atan2(-x.z, z.z) * degree, std::asin(std::clamp(y.z, -1.0, 1.0)) * degree,
            heading < 0 ? heading + 360 : heading};
}

namespace {

WorldPosition_m rotatedCentre(const mlVEHICLE* v, const double c[3])
{
    const WorldPosition_m in{c[0], c[1], c[2]};
    WorldPosition_m out;
    mathRotateWorldPos(&out, &in, v->bodyMatrix);
    return out;
}

// Mass properties with the angular momentum about each axis kept.
void massProperties(mlVEHICLE* v)
{
    if (!v->components)
        return;
    mlComputeInertia(v);
    double momentum[3];
    for (int i = 0; i < 3; ++i)
        momentum[i] = v->previousRates[i] * v->inertia[i];
    const double before[3] = {v->centreOfMass[0], v->centreOfMass[1], v->centreOfMass[2]};
    mlComputeMassProperties(v);
    const double shift[3] = {v->centreOfMass[0] - before[0], v->centreOfMass[1] - before[1],
                             v->centreOfMass[2] - before[2]};
    const WorldPosition_m moved = rotatedCentre(v, shift);
    v->position.x += moved.x;
    v->position.y += moved.y;
    v->position.z += moved.z;
    for (int i = 0; i < 3; ++i)
        if (v->inertia[i] != 0)
            v->angularVelocity[i] = momentum[i] / v->inertia[i];
}

// The collision candidates, once for each tick of the game clock (the first step of a frame): a
// vehicle whose horizontal move since the previous step's start is faster than 400 m/s over the
// time since the last refresh (a respawn far away) has jumped, and its lists are made afresh.
void refreshCandidates(mlVEHICLE* v, int now)
{
    static int lastRefresh = 0;
    static bool refreshed = false;
    if (refreshed && now == lastRefresh)
        return;
    const double seconds = refreshed ? double(now - lastRefresh) / 1000.0 : 0.0;
    const double dx = v->position.x - v->previousPosition.x, dy = v->position.y - v->previousPosition.y;
    const bool jumping = seconds > 0 && std::sqrt(dx * dx + dy * dy) / seconds > 400.0;
    lastRefresh = now;
    refreshed = true;
    mlUpdateCollisionCandidates(v, jumping ? 1 : 0);
}

// The load the player's crew feels: none beyond gravity's in a ground vehicle standing on the
// ground.
float crewLoad(const mlVEHICLE* v)
{
    const mlVEHICLE* model = vehGetPhysicsModel(v->vehicle);
    const vehType* type = vehGetType(v->vehicle);
    if (model && type && mlGetGroundFlag(model) == 1 && type->Type == VEH_TYPE_GROUND)
        return 1.0f;
    return v->gLoad;
}

int gCrewViews[ML_CREW_POSITIONS] = {};

int crewViewIndex(int position) { return position >= 0 && position < ML_CREW_POSITIONS ? position : 0; }

// The view of the player's crew position: the one last chosen there when the position changed,
// the next of the position's views (wrapping) on a cycle request; the choice is kept.
void selectView(mlVEHICLE* v)
{
    const int p = localPlayer().crewPosition;
    if (p >= 0 && p < ML_CREW_POSITIONS) {
        if (!v->viewTaken || p != v->viewPosition) {
            v->viewIndex = gCrewViews[p];
        } else if (v->cycleViewRequest) {
            ++v->viewIndex;
            if (v->viewIndex >= std::min(v->viewCounts[p], 4))
                v->viewIndex = 0;
        }
        gCrewViews[p] = v->viewIndex;
        v->viewPosition = p;
        v->viewTaken = 1;
        if (v->viewIndex >= 0 && v->viewIndex < 4 && v->viewNames[p][v->viewIndex][0])
            std::snprintf(v->viewName, sizeof v->viewName, "%s", v->viewNames[p][v->viewIndex]);
    }
    v->cycleViewRequest = 0;
}

void step(mlVEHICLE* v, int now, int crew)
{
    v->insideStep = 1;
    std::memset(v->componentArrays, 0, sizeof v->componentArrays);
    ++processSteps;
    ++v->stepCount;
    refreshCandidates(v, now);
    mlUpdateCollisionObjects(v);
    mlRepairVehicleState(v);

    v->previousPosition = v->position;
    std::memcpy(v->previousVelocity, v->velocity, sizeof v->velocity);
    std::memcpy(v->previousAccelerationStep, v->acceleration, sizeof v->acceleration);
    v->previousAttitude = v->attitude;
    std::memcpy(v->previousRates, v->angularVelocity, sizeof v->angularVelocity);
    std::memcpy(v->previousAngularAccelerationStep, v->angularAcceleration, sizeof v->angularAcceleration);
    std::memcpy(v->previousForce, v->force, sizeof v->force);
    std::memcpy(v->previousMoment, v->moment, sizeof v->moment);
    std::memcpy(v->previousCentre, v->centreOfMass, sizeof v->centreOfMass);
    std::memcpy(v->previousInertia, v->inertia, sizeof v->inertia);
    v->rattleRequest = v->flapWindRequest = 0;
    v->latchDone = v->loadedAsCargo ? 1 : 0;
    v->viewAmmoTotal = -1;
    v->viewAmmoSecond = 0;
    v->reloadWord = 0;
    mlUpdateEngineStart(v);

    massProperties(v);
    // The body-frame origin follows the centre of mass the components now give.
    const WorldPosition_m centre = rotatedCentre(v, v->centreOfMass);
    v->modelPosition = {v->position.x - centre.x, v->position.y - centre.y, v->position.z - centre.z};
    std::memset(v->force, 0, sizeof v->force);
    std::memset(v->moment, 0, sizeof v->moment);
    v->exportedAttitude = mlExportedAttitude(v->attitude);
    std::memset(&v->primaryReadout, 0, sizeof v->primaryReadout);
    std::memset(&v->secondaryReadout, 0, sizeof v->secondaryReadout);
    v->primaryReady = v->secondaryReady = 0;

    const int category = vehicleCategory(v);
    if (category == VEH_TYPE_PERSON) {
        mlStepInfantryBody(v, kStepMs);
    } else {
        double applied[3] = {0, 0, 0}, contact[3] = {0, 0, 0};
        mlCOMPONENT_ITER it;
        for (mlFirstComponent(v->components, &it); it.current; mlNextComponent(&it))
            componentStep(it.current, v, kStepMs, 0, applied, contact);
        mlCycleSecondaryGroup(v);
        v->groupCycleRequest = 0;  // the weapon mounts took it
        const bool controls = crew == 0 || crew == 1;
        if (v->objectData && controls)
            mlStepContactPoints(v, 0, 0.02, applied, contact);
        applied[0] = -v->force[0];
        applied[1] = v->force[1];
        applied[2] = -v->force[2];
        for (mlFirstComponent(v->components, &it); it.current; mlNextComponent(&it))
            componentStep(it.current, v, kStepMs, 1, applied, contact);
        // A gear shift, a reverse and an engine-stop request are taken once, by the step after them.
        v->gearRequest = v->gearToggle = 0;
        v->engineStopRequest = 0;
        if (v->objectData && controls)
            mlStepContactPoints(v, 1, 0.02, applied, contact);

        if (controls) {
            if (!v->loadedAsCargo) {
                mlRepairVehicleState(v);
                mlIntegrateRates(v, v->velocity, v->angularVelocity, v->acceleration, v->angularAcceleration, v->force,
                                 v->moment, v->mass, v->inertia, kStepMs, v->physicsVersion > 2);
                mlIntegratePosition(&v->position, &v->attitude, v->velocity, v->acceleration, v->previousAcceleration,
                                    v->angularVelocity, v->angularAcceleration, v->previousAngularAcceleration,
                                    kStepMs);
            }
            if ((category == VEH_TYPE_GROUND || category == VEH_TYPE_SEA) && !v->towed)
                mlCheckLineColliders(v, 0.02);
            // Riders are thrown off by a crash; the state holds for at least a second.
            const double* a = v->acceleration;
            if (std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]) > 100) {
                if (!(v->ejectStamp != 0 && now - v->ejectStamp <= 1000)) {
                    v->ejectRiders = 1;
                    v->ejectStamp = now;
                }
            } else if (now - v->ejectStamp > 1000) {
                v->ejectRiders = 0;
            }
            if (v->vehicle)
                vehSetState(v->vehicle, "crashejectriders", v->ejectRiders);
            for (int i = 0; i < 3; ++i)
                v->accelerationSum[i] += a[i];
            ++v->accelerationCount;
        }
        if (v->sledgehammerStabilizer == 1) {
            v->angularVelocity[0] *= 0.9;
            v->angularVelocity[1] *= 0.9;
        }
        if (v->zoneDamageNew) {
            std::memset(v->zoneDamage, 0, sizeof v->zoneDamage);
            std::memset(v->zoneHits, 0, sizeof v->zoneHits);
            v->zoneDamageNew = 0;
            v->hitPending = 0;
        }
    }

    if (v->stopped) {
        std::memset(v->angularVelocity, 0, sizeof v->angularVelocity);
        std::memset(v->velocity, 0, sizeof v->velocity);
        std::memset(v->acceleration, 0, sizeof v->acceleration);
        v->position = v->previousPosition;
        v->attitude = v->previousAttitude;
    }
    v->previousStepTime = v->simClock;
    v->simClock += kStepMs;
    // The model clock counts the simulated time since the vehicle file was read: the collision
    // lists' refreshes, the head motion and the tanks' fires run by it.
    v->modelClock += kStepMs;
    mlExportPose(v);
    const WorldPosition_m c = rotatedCentre(v, v->centreOfMass);
    v->modelPosition = {v->position.x - c.x, v->position.y - c.y, v->position.z - c.z};
    v->lastStepTime = v->simClock;
    if (v->vehicle)
        vehAccumulateOwnState(v->vehicle);
    selectView(v);
    v->previousCrewPosition = crew;
    v->previousCrewKilled = v->crewKilled;
    v->crewKilled = 0;
    v->latchRequest = 0;
    v->insideStep = 0;
}

// A wreck found under the ground is put back on it: the model's underside on the first surface
// under the point just over the terrain's own surface (a floor, not a roof over it), with the
// spawn placement's lift, at rest there.
void restOnGround(mlVEHICLE* v)
{
    const double top[3] = {v->position.x, v->position.y, mlGroundProbeTop(v->position.x, v->position.y)};
    const double bottom[3] = {v->position.x, v->position.y, -20000};
    mlGROUND_HIT hit;
    if (!mlProbeSegment(top, bottom, &hit))
        return;
    const double rise = hit.point[2] + mlSpawnLift(v->objectData, vehicleCategory(v)) - v->modelPosition.z;
    v->position.z += rise;
    v->modelPosition.z += rise;
    v->previousPosition = v->position;
    std::memset(v->velocity, 0, sizeof v->velocity);
    std::memset(v->acceleration, 0, sizeof v->acceleration);
    std::memset(v->angularVelocity, 0, sizeof v->angularVelocity);
}

// Stops (and wrecks) a vehicle found below the terrain, or far below sea level.
void belowTerrain(mlVEHICLE* v)
{
    FLOAT64VECTOR origin{0, 0, 0};
    trnGetWorldOrigin(&origin);
    const float x = float(v->position.x - origin.x), y = float(v->position.y - origin.y);
    const float h = float(-v->position.z);
    float start[3] = {x, y, h - 20}, end[3] = {x, y, h + 30000};
    if (trncdIntersectSegment(start, end))
        return;
    const float deep[3] = {x, y, h - 30020};
    float deepEnd[3] = {x, y, h + 30000};
    const bool ship = vehicleCategory(v) == VEH_TYPE_SEA;
    const double altitude = v->position.z;
    if (!trncdIntersectSegment(deep, deepEnd) && altitude >= -100)
        return;
    if (!ship || altitude < -1000) {
        v->stopped = 1;
        restOnGround(v);
    }
    crewService().killCrew();
    if (!v->destroyed) {
        if (v->vehicle) {
            vehSetState(v->vehicle, "crashexplosion", 1);
            vehSwitchToHulk(v->vehicle, 1);
        }
        v->destroyed = 1;
    }
}

} // namespace

void mlWindLevel(double speed, float* volume, float* pitch)
{
    *volume = speed <= 25 ? 0.0f : speed < 50 ? float((speed - 25) / 25) : 1.0f;
    *pitch = speed <= 25 ? 1.0f : float(std::min(1.0, 0.5 + (speed - 25) / 200));
}

int mlGetCrewView(int position) { return gCrewViews[crewViewIndex(position)]; }
void mlSetCrewView(int position, int view) { gCrewViews[crewViewIndex(position)] = view; }

void mlSetComponentStep(mlCOMPONENT_STEP step)
{
    componentStep = step ? step : mlStepComponent;
}

void mlSetClockSource(uint32_t (*now)())
{
    clockSource = now;
}

void mlRepairVehicleState(mlVEHICLE* v)
{
    if (!v)
        return;
    repair(v->velocity, v->previousVelocity);
    repair(v->acceleration, v->previousAccelerationStep);
    repair(v->angularVelocity, v->previousRates);
    repair(v->angularAcceleration, v->previousAngularAccelerationStep);
    repair(v->force, v->previousForce);
    repair(v->moment, v->previousMoment);
    v->exportedVelocity[0] = -v->velocity[0];
    v->exportedVelocity[1] = v->velocity[1];
    v->exportedVelocity[2] = -v->velocity[2];
}

int mlGameClock(int* now)
{
    if (!now || !clockSource)
        return 1;
    *now = int(clockSource());
    return 0;
}

int mlUpdateVehicle(mlVEHICLE* vehicle)
{
    // The model runs on the game clock only; the start-up installs it.
    if (!clockSource) {
        static bool told = false;
        if (!told)
            std::fprintf(stderr, "[mlUpdateVehicle] no game clock installed; the model does not step\n");
        told = true;
        return 0;
    }
    return mlUpdateVehicleAt(vehicle, int(clockSource()));
}

int mlLocalVehicleCategory()
{
    return localCategory;
}

namespace {

// Whether a gear that carries a load stands on water (for a ship the surface table gives water a
// factor of 1): the vehicle floats.
bool afloat(const mlVEHICLE* v)
{
    if (!v->components)
        return false;
    const bool ship = vehicleCategory(v) == VEH_TYPE_SEA;
    mlCOMPONENT_ITER it;
    for (mlFirstComponent(v->components, &it); it.current; mlNextComponent(&it)) {
        const auto* g = it.current->type == ML_COMP_GEAR ? static_cast<const mlGEAR*>(it.current->typeRecord) : nullptr;
        const double factor = g ? g->surface[4] : 0;
        if (g && (ship ? factor > 0.999 && factor < 1.001 : mlIsWaterFactor(factor)) &&
            (g->normalForce[0] != 0 || g->normalForce[1] != 0 || g->normalForce[2] != 0))
            return true;
    }
    return false;
}

// The own vehicle's steps counted by the game second they end in; once a second is over, its
// count, where the vehicle is (and "afloat" on water), its heading (degrees clockwise from north),
// its bank and the frames drawn in it: the log that shows the model keeps its fixed steps at any frame rate.
void logSteps(const mlVEHICLE* v, int from, int steps)
{
    static int second = -1, count = 0, frames = 0;
    ++frames;
    for (int i = 1; i <= steps; ++i) {
        const int s = (from + i * kStepMs) / 1000;
        if (s != second) {
            if (second >= 0 && count > 0) {
                const double* u = v->velocity;
                // A soldier faces along his body's -y: half a turn from a vehicle's forward.
                const double facing = vehicleCategory(v) == VEH_TYPE_PERSON ? 180 : 0;
                const double heading = std::fmod(std::fmod(facing - v->attitude.a2 * 180 / M_PI, 360) + 360, 360);
                const double bank = mlFlightAttitude(v).bank;
                // Afloat, how high the vehicle stands over the drawn water it floats on.
                char water[64] = "";
                double surface = 0;
                if (afloat(v))
                    std::snprintf(water, sizeof water, ", afloat");
                if (*water && mlTerrainHeight(v->position.x, v->position.y, &surface))
                    std::snprintf(water, sizeof water, ", afloat %.2f m over the water", v->position.z - surface);
                std::printf("[mlUpdateVehicle] %d steps in game second %d; at %.2f %.2f %.2f m, %.2f m/s%s, heading "
                            "%.1f deg, bank %.1f deg; %d frames\n",
                            count, second, v->position.x, v->position.y, v->position.z,
                            std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]), water, heading,
                            bank, frames);
                std::fflush(stdout);
            }
            second = s;
            count = 0;
            frames = 0;
        }
        ++count;
    }
}

} // namespace

int mlUpdateVehicleAt(mlVEHICLE* v, int now)
{
    if (!v)
        return 0;
    localCategory = vehicleCategory(v);
    mlRepairVehicleState(v);
    sounds(v);

    if (v->simClock == 0)
        v->simClock = now;
    if (v->clockReset == 1) {
        v->clockReset = 0;
        v->spawnTime = v->simClock = now;
    }
    if (v->placementTime == 0) {
        mlPlaceVehicle(v);
        v->placementTime = now;
    }
    int n = 0;
    if (now - v->simClock < 0) {
        v->simClock = now;
    } else {
        n = (now - v->simClock) / kStepMs;
        if (n > kMaxSteps) {
            v->simClock = now - kMaxSteps * kStepMs;
            n = kMaxSteps;
        }
    }
    if (n > 0)
        mlUpdateActuators(v, n * kStepMs);
    // Damage hid or showed contact points since the last frame: the steps use the new table.
    if (v->objectData && v->objectData->rebuildContacts)
        mlRebuildContactTable(v->objectData);

    // Collision grace after a spawn and after leaving a carrier.
    v->graceSide = now - v->spawnTime <= 120000 || v->spawnTime == 0 ? v->side : 0;
    if (v->carrierHandle == 0 && v->lastCarrierHandle != 0)
        v->carrierLeftTime = now;
    v->lastCarrierHandle = v->carrierHandle;
    if (now - v->carrierLeftTime < 15000 && v->spawnTime != 0)
        v->graceSide = v->side;

    // The crew position the vehicle manager gave the model when the player took the vehicle.
    const int crew = v->crewPosition;
    const int category = vehicleCategory(v);
    const int stepFrom = v->simClock;
    // The parts set the vehicle's named states (engine sound and fire, leaks, exhaust) once a
    // frame, in its first step.
    if (v->components || category == VEH_TYPE_PERSON)
        for (int i = 0; i < n; ++i) {
            v->firstSubStep = i == 0;
            step(v, now, crew);
        }
    v->firstSubStep = 0;

    if (v->carrierHandle != 0 && v->riderPosition != 254)
        mlStepRider(v);
    for (int g = 0; g < ML_CRITICAL_CLASSES; ++g)
        if (v->criticalCount[g] != 0 && v->failedCriticalCount[g] >= v->criticalCount[g])
            v->destroyed = 1;
    if ((crew == 0 || crew == 1) && !v->stopped)
        belowTerrain(v);
    // A deployed mobile spawn stands still; a wreck stays where it came to rest.
    if (category == VEH_TYPE_GROUND && !v->destroyed)
        v->stopped = v->vehicle && vehIsMobileSpawnDeployed(v->vehicle) && v->deployed ? 1 : 0;

    // The load the crew feels along the body's vertical axis.
    const WorldPosition_m felt{-v->acceleration[0], v->acceleration[1], 9.8 - v->acceleration[2]};
    WorldPosition_m body;
    mathRotateWorldPos(&body, &felt, v->inverseBodyMatrix);
    v->gLoad = float(body.z / 9.8);
    if (v->vehicle && v->vehicle == localPlayer().vehicle)
        localPlayerSetGLoad(crewLoad(v));

    if (v->fireDirectors)
        mlAimFireDirectors(v);
    if ((category == VEH_TYPE_GROUND || category == VEH_TYPE_SEA) && v->vehicle) {
        const double s = v->velocity[0] * v->velocity[0] + v->velocity[1] * v->velocity[1] +
                         v->velocity[2] * v->velocity[2];
        const int moving = v->carrierHandle == 0 && s > (category == VEH_TYPE_SEA ? 4 : 10);
        if (const vehType* t = typeOf(v))
            for (int i = 0; i < VEH_MAX_STATES; ++i)
                if (t->States[i].Kind == 2 && t->States[i].SubKind == 20)
                    vehSetStateByIndex(v->vehicle, i, moving);
    }
    if (category == VEH_TYPE_AIR)
        mlCheckPropellerStrike(v);
    if (v->vehicle)
        logSteps(v, stepFrom, n);
    return 0;
}
