// The cockpit instruments: once a frame the control variables take the vehicle's state (control
// surfaces and levers, climb, altitude, turn and slip, horizon and compass, gear lights, crew
// openings, brakes, the clock, the height above ground, the propellers' spin and blur, the tracks'
// travel) and the model's joints follow them.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/core/mathutil.h"
#include "app/core/worldclock.h"
#include "ml/ml.h"
#include "ml/mlcontrols.h"
#include "ml/mlphys.h"
#include "ml/mlrecords.h"
#include "ml/mlvars.h"
#include "ob/ob.h"
#include "ogl/pi.h"
#include "veh/veh.h"

namespace {

constexpr double kDegrees = 57.29578;

void set(const char* name, int element, double value)
{
    mlSetControlValue(mlControlIdOf(name), element, float(value));
}

double get(const char* name, int element)
{
    float value = 0;
    mlGetControlValue(&value, mlControlIdOf(name), element);
    return value;
}

double approach(double value, double goal, double step)
{
    return value + std::clamp(goal - value, -step, step);
}

// The height of the ground (or what stands on it) under the vehicle; false without a hit within
// 1000 m.
bool groundBelow(const mlVEHICLE* v, double* height)
{
    const double start[3] = {v->position.x, v->position.y, v->position.z};
    const double end[3] = {v->position.x, v->position.y, v->position.z - 1000};
    mlGROUND_HIT hit{};
    if (!mlProbeSegment(start, end, &hit))
        return false;
    *height = hit.point[2];
    return true;
}

// The propeller of engine n (1..8): the propeller part its engine drives; null without one.
const mlCOMPONENT* propellerOf(const mlVEHICLE* v, int n)
{
    mlCOMPONENT_ITER it;
    for (mlFirstComponent(v->components, &it); it.current; mlNextComponent(&it)) {
        const auto* e = static_cast<const mlENGINEPART*>(it.current->typeRecord);
        if (it.current->type == ML_COMP_ENGINE && e && e->kind == ML_PART_ENGINE && e->engineNumber == n)
            return e->propeller;
    }
    return nullptr;
}

// The spinning blades: their phase and blur, the turning state, and the see-through of the
// blade and disc parts (solid when the propeller is gone, nearly clear at speed).
void propellers(mlVEHICLE* v, OBJECT* object, double dt)
{
    for (int n = 1; n <= 8; ++n) {
        const mlCOMPONENT* c = propellerOf(v, n);
        const auto* p = c ? static_cast<const mlENGINEPART*>(c->typeRecord) : nullptr;
        if (!p)
            continue;
        const double r = p->rpm;
        double& phase = v->propPhase[n - 1];
        phase += r / 60 * dt;
        phase -= std::floor(phase);
        set("propspin", n - 1, phase);
        set("propeffect", n - 1, 5 * phase - std::floor(5 * phase));
        const bool failed = c->failed || c->state == ML_STATE_DESTROYED;
        int& turning = v->propTurning[n - 1];
        const int now = failed ? 0 : std::fabs(r) >= 300 ? 1 : 0;
        char name[24];
        if (now != turning && v->vehicle) {
            std::snprintf(name, sizeof name, "propstate%d", n);
            vehSetState(v->vehicle, name, now);
        }
        turning = now;
        const int alpha = failed ? 255 : std::fabs(r) > 300 ? 10 : int((1 - std::fabs(r) / 300) * 245 + 10.5);
        for (const char* format : {"propa%d", "propa%d_vd"}) {
            std::snprintf(name, sizeof name, format, n);
            OBJECT* part = nullptr;
            if (object && obFindSubObject(&part, object, name) == 0 && part)
                mlSetObjectAlpha(part, alpha);
        }
    }
}

void setAlpha(OBJECT* node, int alpha, bool siblings)
{
    for (OBJECT* n = node; n; n = siblings ? n->sibling : nullptr) {
        if (!(n->flags & (OBJECT_DOF | OBJECT_LOD | OBJECT_GROUP)))
            for (OBJECT* r = n; r; r = r->lodNext) {
                r->flags |= OBJECT_USERDRAW;
                r->flags2 |= 0x200;
                r->userWord = alpha;
                r->drawFn = mlAlphaDrawCallback;
            }
        if (n->child)
            setAlpha(n->child, alpha, true);
    }
}

} // namespace

void mlSetObjectAlpha(OBJECT* object, int alpha)
{
    if (object)
        setAlpha(object, std::clamp(alpha, 0, 255), false);
}

int mlAlphaDrawCallback(OBJECT* object)
{
    if (!object)
        return 1;
    MATERIAL* materials = nullptr;
    const int count = piGetMaterials(&materials);
    const int m = object->materialId;
    if (materials && m >= 0 && m < count && piIsMaterialValid(m)) {
        const float kept = materials[m].diffuse[3];
        materials[m].diffuse[3] = float(object->userWord) / 255.0f;
        obRenderObject(object);
        materials[m].diffuse[3] = kept;
    } else {
        obRenderObject(object);
    }
    return 1;
}

int mlUpdateInstruments(mlVEHICLE* v, OBJECT* object, int now)
{
    if (!v)
        return 1;
    const double dt = v->instrumentTime && now > v->instrumentTime ? (now - v->instrumentTime) / 1000.0 : 0;
    const bool advanced = v->instrumentTime == 0 || now != v->instrumentTime;

    // 1. Surfaces and throttles.
    set("laileron", 0, v->aileronControl);
    set("raileron", 0, -v->aileronControl);
    set("elevator", 0, v->elevatorControl);
    set("rudder", 0, v->rudderControl);
    for (int e = 0; e < 8; ++e)
        set("throttle", e, v->throttle);

    // 2. Climb and altitude.
    // (The model's velocity counts x and z the other way; the climb is its negated third part.)
    const double z = v->position.z, climb = -v->velocity[2];
    set("vsim", 0, climb);
    set("vsift", 0, climb * 3.281 * 60);
    set("alt1m", 0, z);
    for (const char* row : {"alt1ft", "alt10ft", "alt100ft"})
        set(row, 0, z * 3.281);

    // 3. Turn rate from the heading's change, smoothed.
    const WorldPosition_m f = mlBodyToWorld(v, {0, 1, 0});
    const double flat = std::hypot(f.x, f.y);
    // (Pointing straight up or down the heading has no horizontal part: the rate keeps its value.)
    const bool horizontal = flat > 1e-9;
    const double fx = horizontal ? f.x / flat : v->lastForward[0], fy = horizontal ? f.y / flat : v->lastForward[1];
    if (advanced && dt > 0 && horizontal) {
        const double cross = std::clamp(v->lastForward[0] * fy - v->lastForward[1] * fx, -1.0, 1.0);
        set("turndeg", 0, (std::asin(cross) / dt * -kDegrees + 4 * get("turndeg", 0)) / 5);
    }
    v->lastForward[0] = fx;
    v->lastForward[1] = fy;

    // 4. Bank, slip, the artificial horizon and the compasses.
    const AttitudeVector& A = v->exportedAttitude;
    AttitudeVector level{0, -A.a1, 0}, bank{};
    mathCombineAttitudes(&bank, &A, &level);
    set("bankdeg", 0, -kDegrees * bank.a0);
    const WorldPosition_m u = mlWorldToBody(v, {-v->velocity[0], v->velocity[1], -v->velocity[2]});
    const double speed = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
    double slip = std::atan2(u.x, u.y) * kDegrees;
    if (speed < 10)
        slip *= speed / 10;
    set("slipdeg", 0, slip);
    const WorldPosition_m up = mlWorldToBody(v, {0, 0, 1});
    const double roll = std::atan2(up.x, up.z);
    const double pitch = std::atan2(up.y, std::hypot(up.x, up.z));
    set("artificialhroll", 0, roll * kDegrees);
    set("artificialhpitch", 0, pitch * kDegrees);
    set("dgyro", 0, std::atan2(fx, fy) * kDegrees);
    set("magcompass", 0, std::atan2(fx, fy) * kDegrees);

    // 5. Gear lights: up, down, or moving.
    const double g = v->gearExtension;
    const bool gearUp = g <= 0.001, gearDown = g >= 0.999;
    for (const char* row : {"gearlup", "gearrup", "gearcup"})
        set(row, 0, gearUp);
    for (const char* row : {"gearldown", "gearrdown", "gearcdown"})
        set(row, 0, gearDown);
    for (const char* row : {"gearlmov", "gearrmov", "gearcmov"})
        set(row, 0, !gearUp && !gearDown);

    // 6. Triggers, steering, the crew's openings.
    set("maintrigger", 0, v->primaryTrigger);
    set("secondtrigger", 0, v->secondaryTrigger);
    set("wsteer", 0, v->steering);
    for (int p = 0; p < ML_CREW_POSITIONS; ++p) {
        set("hatchcontrol", p, v->hatchState[p]);
        set("canopycontrol", p, v->canopyState[p]);
    }

    // 7. Trims, brakes and track clutches.
    set("rtrim", 0, v->rudderTrim);
    set("etrim", 0, v->elevatorTrim);
    set("atrim", 0, v->aileronTrim);
    set("brakel", 0, std::max(v->leftBrake, v->bothBrakes));
    set("braker", 0, std::max(v->rightBrake, v->bothBrakes));
    set("brakeb", 0, v->bothBrakes);
    set("lefttrackclutch", 0, v->leftTrackClutch);
    set("righttrackclutch", 0, v->rightTrackClutch);

    // 8. The gear handle and the flap lever move at 2 a second (the lever at once when it has no rate).
    v->gearHandle = approach(v->gearHandle, v->gearCommand, 2 * dt);
    set("gearhandle", 0, v->gearHandle);
    v->flapLeverShown = v->flapLeverRate == 0 ? v->flapCommand : approach(v->flapLeverShown, v->flapCommand, 2 * dt);
    set("flaplever", 0, v->flapLeverShown);

    // 9. The ammunition total.
    double ammo = 0;
    for (int i = 0; i < 16; ++i)
        ammo += get("ammocounter", i);
    set("totalammo", 0, ammo);
    double fuel = 0;
    if (mlTakeFuelReports(&fuel) > 0)
        set("totalfuel", 0, fuel);

    // 10. The clock.
    uint32_t s = 0;
    if (clockGetSecondOfDay(&s) == 0) {
        set("clockhr", 0, (s / 3600) % 24);
        set("clockmin", 0, (s / 60) % 60);
        set("clocksec", 0, s % 60);
    }

    // 11. Height above the ground.
    double ground = 0;
    const double agl = groundBelow(v, &ground) ? z - ground : 1000;
    set("aglmeters", 0, agl);
    set("aglfeet", 0, agl * 3.281);

    // 12. The propellers.
    propellers(v, object, dt);

    // 13. The wheels' turn and the tracks' travel.
    mlAdvanceWheelPhases(v->wheelPhase, dt);
    mlAdvanceTrackPositions(dt);

    // 14. The model follows.
    v->instrumentTime = now ? now : 1;
    if (object)
        mlApplyControlDofs(object);
    return 0;
}
