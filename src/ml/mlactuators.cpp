// The press-triggered toggles of the player's vehicle (gear, flaps, hatches, canopies, dive brakes,
// siren, bomb bay and deployed weapon, autopilot), the turret and winch inputs, and the actuator step that
// moves flaps, gear, canopies and turret stations toward what they were told at their own speeds.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/core/chatsink.h"
#include "app/core/input.h"
#include "app/core/loc.h"
#include "app/core/localplayer.h"
#include "fx/fx.h"
// The key handlers read the input mapper's handler information (relative movement, source).
#include "ml/ml.h"
#include "ml/mlbody.h"
#include "ml/mlcontrols.h"
#include "ml/mlrecords.h"
#include "ml/mlstep.h"
#include "ml/mlvars.h"
#include "veh/veh.h"
#include "veh/vehicle.h"
#include "veh/vehspawn.h"
#include "veh/vehtype.h"

namespace {

mlVEHICLE* localModel() { return localPlayer().model; }

double speedOf(const mlVEHICLE* v)
{
    return std::sqrt(v->velocity[0] * v->velocity[0] + v->velocity[1] * v->velocity[1] +
                     v->velocity[2] * v->velocity[2]);
}

const vehType* liveTypeOf(const mlVEHICLE* v)
{
    if (v->vehicle && v->vehicle->type)
        return v->vehicle->type;
    return v->typeIndex >= 0 ? vehtypeGetByIndex(uint32_t(v->typeIndex)) : nullptr;
}

int localPosition()
{
    const int p = localPlayer().crewPosition;
    return p >= 0 && p < ML_CREW_POSITIONS ? p : 0;
}

void setState(mlVEHICLE* v, const char* name, int value)
{
    if (v->vehicle)
        vehSetState(v->vehicle, name, value);
}

void clearHandle(void* data)
{
    if (data)
        *static_cast<int*>(data) = 0;
}

// A one-shot sound of a control: at the listener (position mode -102) or following an object
// (-103); the handle, or 0. With clearOnEnd the handle is kept there until the sound ends.
int playOnce(const char* name, int priority, int positionMode, OBJECT* object, int* clearOnEnd)
{
    const int slot = fxSoundAlloc();
    if (slot <= 0)
        return 0;
    fxSoundSetName(slot, name);
    fxSoundSetPriority(slot, priority);
    fxSoundSetPlayMode(slot, 200);
    fxSoundSetPitch(slot, 1.0f);
    fxSoundSetVolume(slot, 1.0f);
    fxSoundSetPosition(slot, 0, 0, 0);
    if (object)
        fxSoundAttachObject(slot, object);
    fxSoundSetPositionMode(slot, positionMode);
    if (clearOnEnd) {
        fxSoundSetCallbackData(slot, clearOnEnd);
        fxSoundSetEndCallback(slot, clearHandle);
    }
    if (!fxSoundStart(slot)) {
        fxSoundStop(slot);
        return 0;
    }
    if (clearOnEnd)
        *clearOnEnd = slot;
    return slot;
}

// A crew-position sound of a toggle (hatch or canopy), heard at the listener.
int playToggleSound(const char* name, int* clearOnEnd) { return playOnce(name, 6, -102, nullptr, clearOnEnd); }

const char* soundOr(const char* named, const char* fallback) { return named[0] ? named : fallback; }

// Moves a value toward a goal by at most step, landing exactly on it.
double approach(double value, double goal, double step)
{
    if (step <= 0)
        return value;
    return value + std::clamp(goal - value, -step, step);
}

// One station's step of traverse or elevation: the rate input's share beyond its dead band of 0.1,
// or while neutral the way toward the neutral value; f is the rate factor per second.
double stationStep(double rate, double f, double t, bool neutral, double current, double neutralValue)
{
    if (neutral)
        return approach(current, neutralValue, f * t / 1000) - current;
    if (std::fabs(rate) <= 0.1)
        return 0;
    return std::copysign((std::fabs(rate) - 0.1) / 0.9, rate) * f * t / 1000;
}

bool between(double x, double a, double b) { return (x > a && x < b) || (x < a && x > b); }

// The neutral condition of a station kind holds.
bool neutralHolds(const mlVEHICLE* v, int kind, int station)
{
    switch (kind) {
    case 1: return v->canopyState[station] != 0;
    case 2: return v->canopyState[station] == 0;
    case 3: return v->hatchState[station] != 0;
    case 4: return v->hatchState[station] == 0;
    case 5: return v->deployed != 0;
    case 6: return v->deployed == 0;
    default: return false;
    }
}

double rateFactor(float time) { return time > 0 ? 1.0 / time : 0; }

void stepStation(mlVEHICLE* v, const vehType* type, int i, int t, int local)
{
    mlTURRET_STATION& s = v->turrets[i];
    s.previousTraverse = s.traverse;
    s.previousElevation = s.elevation;
    s.previousBounded = s.bounded;
    const int kind = type ? type->TurretType[i] : 0;
    const double neutralTraverse = type ? type->NeutralTraverse[i] : 0;
    const double neutralElevation = type ? type->NeutralElevate[i] : 0;
    if (local != 0 && local != i && v->vehicle) {
        // Another crew member aims this station: it follows the replicated values.
        s.traverse = s.traverseRate = s.bounded = v->vehicle->traverse[i];
        s.elevation = s.elevationRate = v->vehicle->elevation[i];
        return;
    }
    const bool neutral = type && neutralHolds(v, type->NeutralState[i], i);

    // Traverse.
    double compared = kind == 2 ? s.bounded : (s.traverse > 0.5 ? s.traverse - 1 : s.traverse);
    const double d = stationStep(s.traverseRate, rateFactor(type ? type->TraverseRate[i] : 0), t, neutral, compared,
                                 neutralTraverse);
    s.bounded += d;
    s.traverse += d;
    if (kind == 1) {
        if (s.mouseTraverse && !neutral && between(s.traverseTarget, s.previousTraverse, s.traverse)) {
            s.traverse = s.traverseTarget;
            s.traverseRate = 0;
        } else if (!s.mouseTraverse || neutral) {
            s.traverseTarget = s.previousTraverse;
        }
    } else {
        if (s.mouseTraverse && !neutral && between(s.traverseTarget, s.previousBounded, s.bounded)) {
            s.bounded = s.traverseTarget;
            s.traverseRate = 0;
        } else if (!s.mouseTraverse || neutral) {
            s.traverseTarget = s.previousBounded;
        }
    }
    if (s.traverse > 0.5)
        s.traverse -= 1;
    else if (s.traverse < -0.5)
        s.traverse += 1;
    s.bounded = std::clamp(s.bounded, -1.0, 1.0);
    if (!v->turretsInitialised)
        s.traverse = s.bounded = s.previousTraverse = s.previousBounded = neutralTraverse;

    // Elevation.
    s.elevation += stationStep(s.elevationRate, rateFactor(type ? type->ElevationRate[i] : 0), t, neutral, s.elevation,
                               neutralElevation);
    if (!v->turretsInitialised)
        s.elevation = s.previousElevation = neutralElevation;
    if (s.mouseElevation && !neutral && between(s.elevationTarget, s.previousElevation, s.elevation)) {
        s.elevation = s.elevationTarget;
        s.elevationRate = 0;
    } else if (!s.mouseElevation || neutral) {
        s.elevationTarget = s.elevation;
    }
    s.elevation = std::clamp(s.elevation, -1.0, 1.0);
}

// The stations' values as the model's joints and the own-state records read them.
void publishStations(mlVEHICLE* v)
{
    for (int i = 0; i < ML_CREW_POSITIONS; ++i) {
        const mlTURRET_STATION& s = v->turrets[i];
        mlSetControlValue(55, i, float(s.traverse));
        mlSetControlValue(56, i, float(s.elevation));
        mlSetControlValue(57, i, float(s.bounded));
        v->aim[1][i][0] = s.traverse;
        v->aim[1][i][1] = s.elevation;
        v->aim[2][i][0] = v->aim[3][i][0] = s.bounded;
        v->aim[2][i][1] = v->aim[3][i][1] = s.elevation;
    }
}

} // namespace

int mlDamageSound(mlVEHICLE* vehicle, const char* name, int* handle)
{
    if (!vehicle || !name || !name[0])
        return 0;
    const mlObjectData* d = vehicle->objectData;
    return playOnce(name, 7, -103, d ? (d->hitmap ? d->hitmap : d->root) : nullptr, handle);
}

int mlActionGear(int, uint32_t, const imapHandlerInfo*)
{
    mlVEHICLE* v = localModel();
    if (!v)
        return 0;
    if (v->gearDamaged) {
        if (!v->gearJamHandle) {
            chatLoc(LOC_CATEGORY_UI, 269);
            mlDamageSound(v, soundOr(v->sounds[ML_SND_GEARJAM], "sounds\\hgeardam.wav"), &v->gearJamHandle);
        }
        return 0;
    }
    const double speed = speedOf(v);
    const mlDEPLOY_LIMITS& L = v->deployLimits;
    const bool down = v->gearCommand != 0;
    if (L.gearClose != 0 && down && speed > L.gearClose) {
        chatLoc(LOC_CATEGORY_UI, 266);
        return 0;
    }
    if (L.gearOpen != 0 && !down && speed > L.gearOpen) {
        chatLoc(LOC_CATEGORY_UI, 265);
        return 0;
    }
    v->gearCommand = down ? 0 : 1;
    setState(v, "gearstate", down ? 0 : 1);
    chatLoc(LOC_CATEGORY_UI, 279);
    return 0;
}

int mlActionHatch(int, uint32_t, const imapHandlerInfo*)
{
    mlVEHICLE* v = localModel();
    if (!v)
        return 0;
    const int p = localPosition();
    v->hatchState[p] = !v->hatchState[p];
    const mlCREW_POSITION& P = v->positions[p];
    const char* sound = !v->hatchState[p] && P.hatchCloseSound[0] ? P.hatchCloseSound : P.hatchSound;
    std::fprintf(stderr, "[mlActionHatch] position %d: the hatch %s%s%s\n", p + 1, v->hatchState[p] ? "opens" : "shuts",
                 sound[0] ? ", sounding " : "", sound);
    if (sound[0])
        playToggleSound(sound, nullptr);
    char name[24];
    std::snprintf(name, sizeof name, "hatchstate%d", p + 1);
    setState(v, name, v->hatchState[p]);
    return 0;
}

int mlActionCanopy(int, uint32_t, const imapHandlerInfo*)
{
    mlVEHICLE* v = localModel();
    if (!v)
        return 0;
    const int p = localPosition();
    if (v->canopyDestroyed[p]) {
        chatLoc(LOC_CATEGORY_UI, 284);
        mlDamageSound(v, soundOr(v->sounds[ML_SND_CANOPYJAM], "sounds\\canopydam.wav"), nullptr);
        return 0;
    }
    const double speed = speedOf(v);
    const mlDEPLOY_LIMITS& L = v->deployLimits;
    if (L.canopyClose[p] != 0 && v->canopyState[p] && speed > L.canopyClose[p]) {
        chatLoc(LOC_CATEGORY_UI, 268);
        return 0;
    }
    if (L.canopyOpen[p] != 0 && !v->canopyState[p] && speed > L.canopyOpen[p]) {
        chatLoc(LOC_CATEGORY_UI, 267);
        return 0;
    }
    v->canopyState[p] = !v->canopyState[p];
    const mlCREW_POSITION& P = v->positions[p];
    const char* sound = !v->canopyState[p] && P.canopyCloseSound[0] ? P.canopyCloseSound : P.canopySound;
    if (sound[0]) {
        if (v->canopySoundHandle[p] > 0)
            fxSoundStop(v->canopySoundHandle[p]);
        v->canopySoundHandle[p] = 0;
        playToggleSound(sound, &v->canopySoundHandle[p]);
    }
    char name[24];
    std::snprintf(name, sizeof name, "canopystate%d", p + 1);
    setState(v, name, v->canopyState[p]);
    return 0;
}

int mlActionStukaSiren(int, uint32_t, const imapHandlerInfo*)
{
    mlVEHICLE* v = localModel();
    if (!v)
        return 0;
    if (v->siren) {
        chatLoc(LOC_CATEGORY_UI, 272);
        v->siren = 0;
        setState(v, "stukasiren", 0);
    } else if (v->diveBrakes) {
        chatLoc(LOC_CATEGORY_UI, 271);
        v->siren = 1;
        setState(v, "stukasiren", 1);
    }
    return 0;
}

int mlActionDiveBrakes(int, uint32_t, const imapHandlerInfo*)
{
    mlVEHICLE* v = localModel();
    if (!v)
        return 0;
    v->diveBrakes = !v->diveBrakes;
    if (v->diveBrakes) {
        setState(v, "divebrake", 1);
        chatLoc(LOC_CATEGORY_UI, 277);
        return 0;
    }
    setState(v, "divebrake", 0);
    chatLoc(LOC_CATEGORY_UI, 278);
    if (v->siren)
        mlActionStukaSiren(0, 3584, nullptr);
    return 0;
}

int mlActionFlapExecute(int value, uint32_t, const imapHandlerInfo*)
{
    mlVEHICLE* v = localModel();
    if (!v)
        return 0;
    v->flapLeverRate = value != 0 ? 1.0 / (value / 1000.0) : 0;
    char name[24];
    std::snprintf(name, sizeof name, "flapstate%d", int(v->flapCommand + 0.5));
    setState(v, name, 0);
    v->flapCommand = v->flapLever;
    std::snprintf(name, sizeof name, "flapstate%d", int(v->flapCommand + 0.5));
    setState(v, name, 1);
    return 0;
}

int mlActionFlapLever(int value, uint32_t code, const imapHandlerInfo* info)
{
    mlVEHICLE* v = localModel();
    if (!v)
        return 0;
    if (v->flapsJammed) {
        if (!v->flapJamHandle) {
            chatLoc(LOC_CATEGORY_UI, 270);
            mlDamageSound(v, soundOr(v->sounds[ML_SND_FLAPJAM], "sounds\\flapdam.wav"), &v->flapJamHandle);
        }
        return 0;
    }
    v->flapLever = (value + 1000) / 2000.0 * v->flapPositions;
    return mlActionFlapExecute(value, code, info);
}

int mlActionDeploy(int, uint32_t, const imapHandlerInfo*)
{
    mlVEHICLE* v = localModel();
    // Nothing while it rides a carrier; a towed vehicle is refused below.
    if (!v || (v->carrierHandle != 0 && v->riderPosition != 254))
        return 0;
    const double speed = speedOf(v);
    const mlDEPLOY_LIMITS& L = v->deployLimits;
    if (L.deployClose != 0 && v->deployed && speed > L.deployClose)
        return 0;
    if (L.deployOpen != 0 && !v->deployed && speed > L.deployOpen)
        return 0;
    v->deployed = !v->deployed;
    if (!v->deployed) {
        setState(v, "bombbaydoor", 0);
    } else if (v->towed) {
        chatLoc(LOC_CATEGORY_UI, 276);
        v->deployed = 0;
    } else {
        setState(v, "bombbaydoor", 1);
    }
    const vehType* type = liveTypeOf(v);
    if (type && type->Type == VEH_TYPE_AIR) {
        if (v->bombBaySoundHandle > 0)
            fxSoundStop(v->bombBaySoundHandle);
        v->bombBaySoundHandle = 0;
        playOnce("sounds/bombbaydoor.wav", 5, -102, nullptr, &v->bombBaySoundHandle);
    }
    return 0;
}

int mlActionMobileSpawn(int value, uint32_t code, const imapHandlerInfo* info)
{
    if (!localModel())
        return 0;
    // The vehicle manager asks the world server to make the vehicle a mobile spawn point; once
    // asked, the vehicle deploys (its door opens) as for the deploy key.
    const bool asked = vehToggleMobileSpawn() == 0;
    std::printf("[mlActionMobileSpawn] %s\n", asked ? "the deploy request is sent: the vehicle deploys"
                                                     : "no deploy request (the chat says why)");
    std::fflush(stdout);
    if (asked)
        mlActionDeploy(value, code, info);
    return 0;
}

int mlActionAutopilot(int value, uint32_t, const imapHandlerInfo*)
{
    mlVEHICLE* v = localModel();
    const vehType* type = v ? liveTypeOf(v) : nullptr;
    // On the release, for an aircraft only.
    if (value != 0 || !type || type->Type != VEH_TYPE_AIR)
        return 0;
    if (v->autopilot) {
        chatLoc(LOC_CATEGORY_UI, 522);
        v->autopilot = 0;
    } else if (mlAutopilotCanHold(v)) {
        chatLoc(LOC_CATEGORY_UI, 521);
        v->autopilot = 1;
    } else {
        chatLoc(LOC_CATEGORY_UI, 523);
    }
    return 0;
}

int mlActionWinch(int value, uint32_t, const imapHandlerInfo*)
{
    mlVEHICLE* v = localModel();
    const vehType* type = v ? liveTypeOf(v) : nullptr;
    if (!type)
        return 0;
    const int number = type->HoistTurret[localPosition()];
    if (number > 0) {
        v->winchNumber = number;
        v->winchValue = value / 1000.0;
        v->hoistStation = number;
        v->hoistSpeed = v->winchValue;
    } else {
        mlWorkCarrierWinch(v, value);  // a vehicle without a hoist of its own, hanging from one
    }
    return 0;
}

// Turret traverse and elevation of the local crew position (the secondary codes steer the same
// station); relative mouse input steers toward a target, every other input sets the rate.
int mlActionTurret(int value, uint32_t code, const imapHandlerInfo* info)
{
    mlVEHICLE* v = localModel();
    if (!v)
        return 0;
    const bool elevate = code == 3086 || code == 3856;
    mlTURRET_STATION& s = v->turrets[localPosition()];
    const bool relative = info && info->relativeDelta != 0;
    v->turretInputDevice = info ? info->sourceKind : 0;
    int& mouse = elevate ? s.mouseElevation : s.mouseTraverse;
    double& rate = elevate ? s.elevationRate : s.traverseRate;
    if (!relative) {
        mouse = 0;
        rate = value / 1000.0;
        return 0;
    }
    // The mouse turns the view while the mouse look is on and this axis shares its control: the
    // turret lets go of the mouse and stops where it is (a turret caught mid-turn would otherwise
    // keep turning at full rate, nothing steering it to its target).
    if (mlGetMouseLook() && mlGetTurretOnMouseLook(elevate ? 1 : 0)) {
        mouse = 0;
        rate = 0;
        return 0;
    }
    mouse = 1;
    // The input layer hands a relative axis twice the pixels the mouse moved: each pixel then lays
    // an all-round turret a 5000th of a turn (0.07 degrees) and a limited mount or the elevation a
    // thousandth of its whole travel. A sweep of the hand across the desk swings the turret tens
    // of degrees, and a pixel is still a fine correction in the sight.
    const double movement = info->relativeDelta / 1000.0;
    if (elevate) {
        s.elevationTarget = std::clamp(s.elevationTarget - movement, -1.0, 1.0);
        if (s.elevationTarget > s.elevation)
            s.elevationRate = 1;
        else if (s.elevationTarget < s.elevation)
            s.elevationRate = -1;
        return 0;
    }
    const vehType* type = liveTypeOf(v);
    const bool allRound = type && type->TurretType[localPosition()] == 1;
    const double b = std::clamp(allRound ? movement / 10 : movement, -0.5, 0.5);
    if (allRound) {
        const double t = s.traverseTarget + b;
        double way = std::fmod(t - s.traverse, 1.0);
        if (way > 0.5)
            way -= 1;
        else if (way < -0.5)
            way += 1;
        s.traverseTarget = way > 0.2 ? s.traverse + 0.2 : way < -0.2 ? s.traverse - 0.2 : t;
        s.traverseRate = way > 0 ? 1 : -1;
        if (s.traverseTarget > 0.5)
            s.traverseTarget -= 1;
        else if (s.traverseTarget < -0.5)
            s.traverseTarget += 1;
        return 0;
    }
    s.traverseTarget = std::clamp(s.traverseTarget + b, -1.0, 1.0);
    if (s.traverseTarget > s.bounded)
        s.traverseRate = 1;
    else if (s.traverseTarget < s.bounded)
        s.traverseRate = -1;
    return 0;
}

void mlUpdateActuators(mlVEHICLE* v, int t)
{
    if (!v || t <= 0)
        return;
    v->flapSetting = approach(v->flapSetting, v->flapCommand, v->flapRate * t / 1000);
    v->gearExtension = approach(v->gearExtension, v->gearCommand, v->gearRate * t / 1000);
    const vehType* type = liveTypeOf(v);
    mlUpdateHoist(v, type);
    if (!type || type->Type != VEH_TYPE_PERSON) {
        const int local = localPosition();
        for (int i = 0; i < ML_CREW_POSITIONS; ++i)
            stepStation(v, type, i, t, local);
        v->turretsInitialised = 1;
        publishStations(v);
    }
    for (int i = 0; i < ML_CREW_POSITIONS; ++i)
        v->canopyPosition[i] = approach(v->canopyPosition[i], v->canopyState[i] ? 1 : 0, v->canopyRate * t / 1000);
}
