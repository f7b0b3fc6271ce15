// The vehicle control actions: the table the vehicle manager binds to the keys, the handlers that
// write the control values of the player's vehicle, the per-frame control update (throttle lag,
// control-surface response, track steering) and the engine-start logic.
#include <algorithm>
#include <cmath>

#include <cstdio>
#include <string>

#include "app/core/cfg.h"
#include "app/core/chatsink.h"
#include "app/core/loc.h"
#include "app/core/localplayer.h"
#include "app/core/mathutil.h"
#include "ml/ml.h"
#include "ml/mlphys.h"
#include "ml/mlcontrols.h"
#include "ml/mlrecords.h"
#include "ml/mlvars.h"
#include "rn/rn.h"
#include "trn/trn.h"
#include "veh/veh.h"
#include "veh/vehanim.h"
#include "veh/vehicle.h"
#include "veh/vehtype.h"

namespace {

// The stick and throttle inputs; the control update turns them into the vehicle's values.
double elevatorInput = 0, aileronInput = 0, rudderInput = 0, throttleInput = 0;

double signedAxis(int value) { return value / 1000.0; }
double oneSided(int value) { return (value + 1000) / 2000.0; }

mlVEHICLE* target() { return localPlayer().model; }

// A towed vehicle (rider position 254) rides nothing: its own crew still works it.
bool ridesCarrier(const mlVEHICLE* v) { return v->carrierHandle != 0 && v->riderPosition != 254; }

// A trigger pressed and let go before the vehicle's next physics step still fires once. The input
// mapping keeps a tap down for the frame that pressed it, but a short frame may run no 20 ms step
// of the vehicle: the release waits until a step has run since the press, and the controls' update
// then lets it go.
struct TriggerTap {
    const mlVEHICLE* vehicle = nullptr;
    int pressClock = 0;
    bool releaseDue = false;
};
TriggerTap primaryTap, secondaryTap;

void pullTrigger(mlVEHICLE* v, int value, int& trigger, int& latched, TriggerTap& tap)
{
    if (value) {
        trigger = latched = value;
        tap = {v, v->simClock, false};
    } else if (trigger && tap.vehicle == v && v->simClock == tap.pressClock) {
        tap.releaseDue = true;
    } else {
        trigger = latched = 0;
        tap.releaseDue = false;
    }
}

void letGoTappedTrigger(mlVEHICLE* v, int& trigger, int& latched, TriggerTap& tap)
{
    if (tap.releaseDue && tap.vehicle == v && v->simClock != tap.pressClock) {
        trigger = latched = 0;
        tap.releaseDue = false;
    }
}

int actionNone(int, uint32_t, const imapHandlerInfo*) { return 0; }
int actionAileron(int value, uint32_t, const imapHandlerInfo*)
{
    aileronInput = signedAxis(value);
    return 0;
}
int actionElevator(int value, uint32_t, const imapHandlerInfo*)
{
    elevatorInput = -value / 1000.0;
    return 0;
}
int actionRudder(int value, uint32_t, const imapHandlerInfo*)
{
    rudderInput = signedAxis(value);
    return 0;
}
int actionThrottle(int value, uint32_t, const imapHandlerInfo*)
{
    throttleInput = std::clamp(oneSided(value), 0.0, 1.0);
    return 0;
}

// A handler that stores one value of the player's vehicle.
template <double mlVEHICLE::*Field, bool Signed>
int storeAxis(int value, uint32_t, const imapHandlerInfo*)
{
    if (mlVEHICLE* v = target())
        v->*Field = Signed ? signedAxis(value) : oneSided(value);
    return 0;
}

int actionClutch(int value, uint32_t, const imapHandlerInfo*)
{
    if (mlVEHICLE* v = target())
        v->clutch = std::clamp(oneSided(value), 0.0, 1.0);
    return 0;
}
int actionShiftUp(int, uint32_t, const imapHandlerInfo*)
{
    if (mlVEHICLE* v = target())
        v->gearRequest = 1;
    return 0;
}
int actionShiftDown(int, uint32_t, const imapHandlerInfo*)
{
    if (mlVEHICLE* v = target())
        v->gearRequest = -1;
    return 0;
}
int actionReverse(int, uint32_t, const imapHandlerInfo*)
{
    if (mlVEHICLE* v = target())
        v->gearToggle = 1;
    return 0;
}
int actionWeaponMode(int value, uint32_t, const imapHandlerInfo*)
{
    if (mlVEHICLE* v = target())
        v->weaponMode = value;
    return 0;
}
int actionJettison(int value, uint32_t, const imapHandlerInfo*)
{
    if (mlVEHICLE* v = target())
        v->jettison = value;
    return 0;
}
int actionPrimaryTrigger(int value, uint32_t, const imapHandlerInfo*)
{
    mlVEHICLE* v = target();
    if (v && !ridesCarrier(v))
        pullTrigger(v, value, v->primaryTrigger, v->primaryLatched, primaryTap);
    return 0;
}
int actionSecondaryTrigger(int value, uint32_t, const imapHandlerInfo*)
{
    mlVEHICLE* v = target();
    if (v && !ridesCarrier(v))
        pullTrigger(v, value, v->secondaryTrigger, v->secondaryLatched, secondaryTap);
    return 0;
}
int actionAdjustProp(int value, uint32_t code, const imapHandlerInfo*)
{
    static int direction = 0;
    mlVEHICLE* v = target();
    if (!v)
        return 0;
    if (value == 1) {
        if (code == 3853)
            direction = 1;
        else if (code == 3854)
            direction = -1;
        v->pitchInput = direction;
    } else {
        v->pitchInput = 0;
    }
    return 0;
}
int actionEngineStart(int value, uint32_t, const imapHandlerInfo*)
{
    mlVEHICLE* v = target();
    if (v && !ridesCarrier(v))
        v->engineStartRequest = value != 0;
    return 0;
}
int actionCycleGroup(int, uint32_t, const imapHandlerInfo*)
{
    if (mlVEHICLE* v = target())
        v->groupCycleRequest = 1;
    return 0;
}
int actionTailLock(int, uint32_t, const imapHandlerInfo*)
{
    if (mlVEHICLE* v = target())
        v->tailWheelLock = !v->tailWheelLock;
    return 0;
}

// The rows built so far, with the handlers above. Actions that other subsystems handle (the
// persona's sight buttons, the infantry keys, views) are bound by those subsystems and are not
// listed, so that this table never takes their keys.
const VEH_CONTROL_ACTION kActions[] = {
    {"gearhandle", 1, mlActionGear, 0, 1},
    {"hatchcontrol", 6, mlActionHatch, 0, 1},
    {"canopycontrol", 7, mlActionCanopy, 0, 1},
    {"divebrakes", 8, mlActionDiveBrakes, 0, 1},
    {"aileron", 3072, actionAileron, 1, 5},
    {"elevator", 3073, actionElevator, 1, 5},
    {"rudder", 3074, actionRudder, 1, 5},
    {"throttle", 3075, actionThrottle, 1, 1},
    {"winch", 3092, mlActionWinch, 1, 1},
    {"gas", 3076, actionThrottle, 1, 4},
    {"clutch", 3077, actionClutch, 1, 4},
    {"lefttrackclutch", 3078, storeAxis<&mlVEHICLE::leftTrackClutch, false>, 1, 0},
    {"righttrackclutch", 3079, storeAxis<&mlVEHICLE::rightTrackClutch, false>, 1, 0},
    {"flapcontrol", 3080, mlActionFlapLever, 1, 1},
    {"flapexecute", 3852, mlActionFlapExecute, 1, 1},
    {"enginerpm", 3857, actionNone, 1, 1},
    {"primarytrigger", 1028, actionPrimaryTrigger, 2, 1},
    {"secondarytrigger", 1029, actionSecondaryTrigger, 2, 1},
    {"leftbrake", 3081, storeAxis<&mlVEHICLE::leftBrake, false>, 1, 4},
    {"rightbrake", 3082, storeAxis<&mlVEHICLE::rightBrake, false>, 1, 4},
    {"bothbrake", 3083, storeAxis<&mlVEHICLE::bothBrakes, false>, 1, 4},
    {"steering", 3084, storeAxis<&mlVEHICLE::steering, true>, 1, 1},
    {"engstart", 9, actionEngineStart, 2, 1},
    {"taillock", 11, actionTailLock, 0, 1},
    {"shiftup", 15, actionShiftUp, 0, 1},
    {"shiftdown", 16, actionShiftDown, 0, 1},
    {"reverse", 17, actionReverse, 0, 1},
    {"togglewepmode", 18, actionWeaponMode, 2, 1},
    {"elevtrim", 3087, storeAxis<&mlVEHICLE::elevatorTrim, true>, 1, 1},
    {"ailerontrim", 3088, storeAxis<&mlVEHICLE::aileronTrim, true>, 1, 1},
    {"ruddertrim", 3089, storeAxis<&mlVEHICLE::rudderTrim, true>, 1, 1},
    {"turretraverse", 3085, mlActionTurret, 1, 2},
    {"turretelevate", 3086, mlActionTurret, 1, 2},
    {"turretraversesecondary", 3855, mlActionTurret, 1, 2},
    {"turretelevatesecondary", 3856, mlActionTurret, 1, 2},
    {"adjustpropup", 3853, actionAdjustProp, 2, 1},
    {"adjustpropdown", 3854, actionAdjustProp, 2, 1},
    {"atgunleftright", 3090, storeAxis<&mlVEHICLE::gunLeftRight, true>, 1, 2},
    {"atgunforwardbackwards", 3091, storeAxis<&mlVEHICLE::gunForwardBack, true>, 1, 2},
    {"bombbaydoor", 12, mlActionDeploy, 0, 1},
    {"deployweapon", 13, mlActionDeploy, 0, 1},
    {"towbar", 14, mlActionTowbar, 0, 1},
    {"stukasiren", 3584, mlActionStukaSiren, 0, 1},
    {"cycleammo", 1026, actionCycleGroup, 0, 1},
    {"rangefind", 1027, mlActionRangeFind, 0, 1},
    {"jettison", 1030, actionJettison, 2, 1},
    {"autopilot", 22, mlActionAutopilot, 2, 1},
    {"ridetransport", 21, mlActionRideTransport, 0, 1},
    {"mobilespawn", 23, mlActionMobileSpawn, 0, 1},
    {nullptr, 0, nullptr, 0, 0},
};

// One control surface's response to its stick input over dt ms (r: sea-level over local air
// density; m: speed, at least 40 m/s; mach: m over the local speed of sound).
double surface(const mlSURFACE_LIMITS& L, double input, double trim, double* deflection, double dt, double r,
               double m, double mach)
{
    const double M = L.maxSpeed;
    double goal = input * std::fabs(input);
    // A surface without a maximum speed (0 or less) is not weakened by the airflow.
    const double authority = M > 0 ? M * M * r / (m * m) : 1.0;
    if (M > 0 && m > r * M)
        goal = std::clamp(goal * authority, -1.0, 1.0);
    if (dt > 0) {
        const double w = *deflection;
        const bool outward = (w > 0 && goal > w) || (w < 0 && goal < w);
        const double f = outward ? 1 - w * w : 1 + w * w;
        // A response time of 0 or less takes the goal at once.
        const double limit = L.responseTime > 0 ? authority / L.responseTime * f * dt / 1000 : 1e300;
        double next = w + std::clamp(goal - w, -limit, limit);
        if (L.compressSpeed > 0 && mach > L.compressSpeed)
            next *= 0.1;
        *deflection = next;
    }
    return std::clamp(*deflection + L.tabRatio * (trim + L.tabStatic) + L.springTabRatio * input, -1.0, 1.0);
}

bool airVehicle(const mlVEHICLE* v)
{
    const vehType* t = v->typeIndex >= 0 ? vehtypeGetByIndex(uint32_t(v->typeIndex)) : nullptr;
    return t && t->Type == VEH_TYPE_AIR;
}

mlENGINEPART* enginePart(const mlCOMPONENT* c)
{
    if (c->type != ML_COMP_ENGINE || !c->typeRecord)
        return nullptr;
    auto* E = static_cast<mlENGINEPART*>(c->typeRecord);
    return E->kind == ML_PART_ENGINE ? E : nullptr;
}

bool hasFuel(const mlENGINEPART* E)
{
    for (const mlCOMPONENT* tank : E->fuelTanks)
        if (tank && tank->typeRecord && static_cast<const mlENGINEPART*>(tank->typeRecord)->contents > 0)
            return true;
    return false;
}

} // namespace

const VEH_CONTROL_ACTION* mlControlActions() { return kActions; }

// The latched trigger word of the persona's vehicle, or null.
static int* triggerLatch(int which)
{
    mlVEHICLE* v = localPlayer().model;
    if (!v)
        return nullptr;
    return which == ML_TRIGGER_PRIMARY ? &v->primaryLatched : which == ML_TRIGGER_SECONDARY ? &v->secondaryLatched : nullptr;
}

int mlGetTrigger(int* out, int which)
{
    if (!out)
        return 1;
    const int* latch = triggerLatch(which);
    *out = latch ? *latch : 0;
    return 0;
}

void mlClearTrigger(int which)
{
    if (int* latch = triggerLatch(which))
        *latch = 0;
}

void mlResetControlInputs()
{
    elevatorInput = aileronInput = rudderInput = throttleInput = 0;
}

void mlUpdateEngineStart(mlVEHICLE* v)
{
    if (!v)
        return;
    bool startable = false;
    mlCOMPONENT_ITER it;
    for (mlFirstComponent(v->components, &it); it.current && !startable; mlNextComponent(&it)) {
        const mlCOMPONENT* c = it.current;
        const mlENGINEPART* E = enginePart(c);
        if (!E || c->state != ML_STATE_LIVE)
            continue;
        const double critical = E->engineDef ? E->engineDef->criticalRpm : 0;
        startable = !(E->running && E->rpm > critical) && c->damage <= c->damageLevels[2] && hasFuel(E);
    }
    if (!startable) {
        v->engineStartActive = 0;
        if (v->engineStartRequest)
            v->engineStopRequest = 1;
        v->engineStartRequest = 0;
    } else if (v->engineStartRequest) {
        v->engineStartActive = 1;
    }
    for (int k = 0; k < 8; ++k)
        v->starterRequest[k] = 0;
    for (mlFirstComponent(v->components, &it); it.current; mlNextComponent(&it)) {
        const mlENGINEPART* E = enginePart(it.current);
        if (!E || E->engineNumber < 1 || E->engineNumber > 8)
            continue;
        const double critical = E->engineDef ? E->engineDef->criticalRpm : 0;
        const bool request = v->engineStartActive ? !E->running || E->rpm < critical
                                                  : E->running && v->engineStopRequest;
        v->starterRequest[E->engineNumber - 1] = request ? 1 : 0;
    }
}

int mlUpdateControlsAt(mlVEHICLE* v, int now)
{
    if (!v)
        return 1;
    const double dt = v->controlsClock ? now - v->controlsClock : 0;
    v->controlsClock = now ? now : 1;
    letGoTappedTrigger(v, v->primaryTrigger, v->primaryLatched, primaryTap);
    letGoTappedTrigger(v, v->secondaryTrigger, v->secondaryLatched, secondaryTap);
    if (airVehicle(v)) {
        const double h = v->position.z;
        double rho = 1.225, rho0 = 1.225, sound = 340.3;
        mathAirDensity(&rho, h);
        mathAirDensity(&rho0, 0);
        mathSpeedOfSound(&sound, h);
        const double r = rho > 0 ? rho0 / rho : 1;
        const double* u = v->velocity;
        const double m = std::max(40.0, std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]));
        const double mach = sound > 0 ? m / sound : 0;
        v->elevatorControl = surface(v->elevator, elevatorInput, v->elevatorTrim, &v->elevatorDeflection, dt, r, m, mach);
        v->rudderControl = surface(v->rudder, rudderInput, v->rudderTrim, &v->rudderDeflection, dt, r, m, mach);
        v->aileronControl = surface(v->aileron, aileronInput, v->aileronTrim, &v->aileronDeflection, dt, r, m, mach);
    }
    if (dt > 0) {
        const double T = v->throttleResponseTime;
        const double step = T > 0 ? dt / 1000 / T : 1e300;
        v->throttle = std::clamp(v->throttle + std::clamp(throttleInput - v->throttle, -step, step), 0.0, 1.0);
    }
    // Tracks steer by slowing one side: the steering axis and the track clutches each pull a side.
    v->leftSteering = std::max(v->leftTrackClutch, std::clamp(-v->steering, 0.0, 1.0));
    v->rightSteering = std::max(v->rightTrackClutch, std::clamp(v->steering, 0.0, 1.0));
    return 0;
}

int mlUpdateControls()
{
    int now = 0;
    if (mlGameClock(&now) != 0)
        return 0;
    mlVEHICLE* v = target();
    mlUpdateControlsAt(v, now);
    const vehVehicle* vehicle = localPlayer().vehicle;
    mlUpdateInstruments(v, vehicle && vehicle->model ? vehicle->model->root : nullptr, now);
    mlShowDueRange(v, now);
    return 0;
}

int mlCycleSecondaryGroup(mlVEHICLE* v)
{
    if (!v || !v->groupCycleRequest)
        return 0;
    const int p = v->crewPosition >= 0 && v->crewPosition < ML_CREW_POSITIONS ? v->crewPosition : 0;
    const mlCREW_POSITION& position = v->positions[p];
    const int highest = std::clamp(position.highestSecondaryGroup, 0, 3);
    v->secondaryGroup = v->secondaryGroup + 1 > highest || v->secondaryGroup < 0 ? 0 : v->secondaryGroup + 1;
    const char* message = position.groupMessages[v->secondaryGroup];
    if (message[0])
        chatText(message);
    std::printf("[mlUpdateVehicle] crew position %d: secondary group %d of %d%s%s\n", p + 1, v->secondaryGroup + 1,
                highest + 1, message[0] ? ", " : "", message);
    std::fflush(stdout);
    return 1;
}

int mlRangeFound(mlVEHICLE* v, double metres, int now)
{
    if (!v)
        return 1;
    if (!(metres >= 0)) {
        chatLoc(LOC_CATEGORY_UI, 281);
        std::printf("[mlActionRangeFind] nothing within 10000 m\n");
        std::fflush(stdout);
        return 1;
    }
    v->rangeFound = int(std::floor(metres / 50 + 0.5) * 50);
    v->rangeDue = now + 8000 != 0 ? now + 8000 : 1;
    chatLoc(LOC_CATEGORY_UI, 280);
    std::printf("[mlActionRangeFind] range %d m, told in 8 s\n", v->rangeFound);
    std::fflush(stdout);
    return 0;
}

int mlShowDueRange(mlVEHICLE* v, int now)
{
    if (!v || v->rangeDue == 0 || now - v->rangeDue < 0)
        return 0;
    v->rangeDue = 0;
    // The localised text takes the range in place of its number; it is never used as a format.
    const std::wstring metres = std::to_wstring(v->rangeFound);
    const wchar_t* args[6] = {metres.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr};
    const wchar_t* text = locGetString(838);
    chatTemplate(text ? text : L"", args);
    std::printf("[mlUpdateControls] the range finder tells %d m\n", v->rangeFound);
    std::fflush(stdout);
    return 1;
}

int mlActionRangeFind(int, uint32_t, const imapHandlerInfo*)
{
    mlVEHICLE* v = target();
    int now = 0;
    if (!v || mlGameClock(&now) != 0)
        return 0;
    // The camera's view ray, 10 km long, in the drawing frame (scaled, from the world origin):
    // vehicles, nearby objects and the ground. The crew's own vehicle, which the eye sits in, is
    // passed through.
    constexpr double kReach = 10000.0;  // metres
    const double s = mlWorldScale();
    const float* f = rnCamera.axes[2];
    const double n = std::sqrt(double(f[0]) * f[0] + double(f[1]) * f[1] + double(f[2]) * f[2]);
    double metres = -1;
    if (n > 0) {
        const float eye[3] = {-rnCamera.position[0], -rnCamera.position[1], -rnCamera.position[2]};
        const float reach = float(kReach * s / n);
        const float end[3] = {eye[0] + f[0] * reach, eye[1] + f[1] * reach, eye[2] + f[2] * reach};
        float from[3] = {eye[0], eye[1], eye[2]};
        const vehVehicle* own = localPlayer().vehicle;
        for (int tries = 0; tries < 4; ++tries) {
            float point[3] = {from[0], from[1], from[2]};
            void* hitVehicle = nullptr;
            if (!trncdRayCast(point, end, nullptr, nullptr, nullptr, &hitVehicle, nullptr, 0, 0, 0))
                break;
            if (!own || hitVehicle != own) {
                const double d[3] = {double(point[0]) - eye[0], double(point[1]) - eye[1], double(point[2]) - eye[2]};
                metres = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) / s;
                break;
            }
            // Through the own hull: on from a little beyond where the ray met it.
            for (int k = 0; k < 3; ++k)
                from[k] = point[k] + float(f[k] / n * 0.05 * s);
        }
    }
    mlRangeFound(v, metres, now);
    return 0;
}

void mlStepRider(mlVEHICLE* v)
{
    if (!v)
        return;
    v->force[0] = v->force[1] = v->force[2] = 0;
    v->moment[0] = v->moment[1] = v->moment[2] = 0;
    const vehType* type = v->typeIndex >= 0 ? vehtypeGetByIndex(uint32_t(v->typeIndex)) : nullptr;
    if (!v->vehicle || (type && type->Type == VEH_TYPE_PERSON))
        return;
    if (vehPlaceRider(v->vehicle) >= 0) {
        if (v->riderPosition >= 128)
            mlStepHangingLoad(v);
        return;
    }
    // The carrier is gone or has no place for the rider: it is let go where it is.
    if (v->riderPosition >= 128)
        chatLocalized(LOC_CATEGORY_UI, 500, false, L"vehicle", nullptr);
    v->carrierHandle = 0;
    v->riderPosition = 0;
    v->loadedAsCargo = 0;
}
