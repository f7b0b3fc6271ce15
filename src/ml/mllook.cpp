// Where the crew member inside the vehicle looks: the snap look views, mouse look with the body
// following the head beyond its limits, and the head's bob under the vehicle's accelerations.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/core/input.h"
#include "app/core/localplayer.h"
#include "app/core/mathutil.h"
// The look keys read the input mapper's handler information (relative movement).
#include "ml/ml.h"
#include "ml/mlcontrols.h"
#include "ml/mlphys.h"
#include "ml/mlrecords.h"
#include "ml/mlstep.h"
#include "veh/veh.h"
#include "veh/vehicle.h"
#include "veh/vehtype.h"
#include "fp/fpsoldier.h"
#include "veh/crewservice.h"

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180;
constexpr double kPi = 3.14159265358979323846;

// One snap view: its input code, its direction as three signs, and the turn split between head and
// body. In the second place +1 goes with positive yaw, in the third +1 with positive pitch.
struct LookView {
    int code;
    int direction[3];
    double headPitch, headYaw, bodyPitch, bodyYaw;  // degrees
};

// The snap views; entry 0 (forward) is the one taken when no entry has the held direction.
const LookView kViews[26] = {
    {1792, {1, 0, 0}, 0, 0, 0, 0},           {1793, {-1, 0, 0}, 0, -90, 0, -45},
    {1794, {0, 0, 1}, 45, 0, 45, 0},         {1795, {0, 0, -1}, -22.5, 0, -22.5, 0},
    {1802, {1, 0, 1}, 45, 0, 0, 0},          {1809, {1, 0, -1}, -22.5, 0, -22.5, 0},
    {1798, {0, 1, 0}, 0, 90, 0, 0},          {1799, {0, -1, 0}, 0, -90, 0, 0},
    {1796, {1, 1, 0}, 0, 45, 0, 0},          {1797, {1, -1, 0}, 0, -45, 0, 0},
    {1800, {-1, 1, 0}, 0, 90, 0, 45},        {1801, {-1, -1, 0}, 0, -90, 0, -45},
    {1812, {0, 1, -1}, -22.5, 90, -22.5, 0}, {1813, {0, -1, -1}, -22.5, -90, -22.5, 0},
    {1805, {0, 1, 1}, 45, 90, 0, 0},         {1806, {0, -1, 1}, 45, -90, 0, 0},
    {1810, {1, 1, -1}, -22.5, 45, -22.5, 0}, {1811, {1, -1, -1}, -22.5, -45, -22.5, 0},
    {1814, {-1, 1, -1}, -22.5, 90, -22.5, 45}, {1815, {-1, -1, -1}, -22.5, -90, -22.5, -45},
    {1803, {1, 1, 1}, 45, 45, 0, 0},         {1804, {1, -1, 1}, 45, -45, 0, 0},
    {1807, {-1, 1, 1}, 45, 90, 0, 45},       {1808, {-1, -1, 1}, 45, -90, 0, -45},
    {1816, {-1, 0, -1}, -22.5, -90, -22.5, -45}, {1817, {-1, 0, 1}, 45, -90, 0, -45},
};

// One instance serves the whole module: the input actions write it, mlGetViewTurn reads the view
// or the angles from it, and mlHeadMotion carries the bob from call to call.
struct LookState {
    int pressed[26] = {};
    int direction[3] = {};
    int view = 0;
    int mouseLook = 0;
    int absolute = 0;
    // Radians, unlike the degrees of the snap table.
    double angles[3] = {};  // yaw, pitch, third
    // head bob
    double bobTime = -1;
    // Displacement and speed of the head on its springs. They are kept unclamped; only the offsets
    // handed out are limited.
    double x = 0, y = 0, z = 0, vx = 0, vy = 0, vz = 0;
} look;

// After an absolute input the angles are kept, since they stand for the control's position and not
// for a sum of movements.
void resetAngles()
{
    if (!look.absolute)
        look.angles[0] = look.angles[1] = look.angles[2] = 0;
}

int localCategory()
{
    vehVehicle* v = localPlayer().vehicle;
    return v && v->type ? v->type->Type : 0;
}

} // namespace

// Handles press and release alike: the held keys are merged into one direction, and the row with
// that direction becomes the view. Holding 1798 {0, 1, 0} and 1794 {0, 0, 1} gives {0, 1, 1}, the
// row of code 1805.
int mlLookViewAction(int value, uint32_t code, const imapHandlerInfo*)
{
    if (code < 1792 || code > 1817)
        return 1;
    for (int i = 0; i < 26; ++i)
        if (kViews[i].code == int(code))
            look.pressed[i] = value;
    // Zero components are skipped so that one key does not cancel another's axis. For opposite
    // keys the later row wins: 1792 with 1793 gives -1.
    int d[3] = {0, 0, 0};
    for (int i = 0; i < 26; ++i)
        if (look.pressed[i])
            for (int a = 0; a < 3; ++a)
                if (kViews[i].direction[a] != 0)
                    d[a] = kViews[i].direction[a];
    // The table has a row for each of the 26 non-zero directions, so row 0 stays as the fallback
    // just when no key is held.
    look.view = 0;
    for (int i = 0; i < 26; ++i)
        if (kViews[i].direction[0] == d[0] && kViews[i].direction[1] == d[1] && kViews[i].direction[2] == d[2]) {
            look.view = i;
            break;
        }
    std::copy(d, d + 3, look.direction);
    std::printf("[mlLookViewAction] %s %d: view of code %d\n", value ? "pressed" : "released", int(code),
                kViews[look.view].code);
    std::fflush(stdout);
    crewService().selectCrewView(1);
    return 1;
}

int mlMouseLookAction(int value, uint32_t code, const imapHandlerInfo* info)
{
    if (localCategory() == VEH_TYPE_PERSON)
        return fpFPSControlInput(value, code, info ? uint32_t(info->sourceKind) : 0);
    if (!look.mouseLook)
        return 0;
    // A relative movement comes from the mouse; every other input places the look absolutely.
    if (info)
        look.absolute = info->relativeDelta == 0;
    const double a = value;
    if (code == 1820) {
        // An absolute value of 500 gives 90 degrees; a relative movement of 100 adds about 0.8
        // radians.
        look.angles[0] = look.absolute ? a / 1000 * kPi : look.angles[0] + a * 0.025 / kPi;
        // 135 degrees either way: the 90 of the head plus the 45 of the body in mlGetViewTurn.
        look.angles[0] = std::clamp(look.angles[0], -2.35619455575943, 2.35619455575943);
    } else if (code == 1821) {
        look.angles[1] = look.absolute ? a / 1000 * kPi / 2 : look.angles[1] - a * 0.025 / kPi;
        // From -45 to 90 degrees, again the sum of head and body limits: -22.5 twice and 45 twice.
        look.angles[1] = std::clamp(look.angles[1], -0.7853981852531433, 1.5707963705062866);
    }
    if (localCategory() == VEH_TYPE_FLOATER && (code == 1820 || code == 1821)) {
        if (mlVEHICLE* m = localPlayer().model) {
            (code == 1820 ? m->attitude.a2 : m->attitude.a1) += a * 0.025 / kPi;
            mlExportPose(m);
        }
    }
    return 0;
}

int mlToggleMouseLook(int value, uint32_t, const imapHandlerInfo*)
{
    // Only the press toggles; a release arrives with 0 and must not switch back.
    if (value != 0) {
        look.mouseLook = !look.mouseLook;
        resetAngles();
    }
    return 0;
}

void mlResetLook() { resetAngles(); }
int mlGetMouseLook() { return look.mouseLook; }
// Unlike the toggle, this leaves the angles as they are.
void mlSetMouseLook(int on) { look.mouseLook = on != 0; }

// Fills both turns in radians as {0, pitch, yaw}. The stored angles have yaw first, so the order
// changes here.
void mlGetViewTurn(double head[3], double body[3])
{
    if (!look.mouseLook) {
        const LookView& e = kViews[look.view];
        head[0] = body[0] = 0;
        head[1] = e.headPitch * kDeg;
        head[2] = e.headYaw * kDeg;
        body[1] = e.bodyPitch * kDeg;
        body[2] = e.bodyYaw * kDeg;
        return;
    }
    const double y = look.angles[0], p = look.angles[1];
    const double q = 90 * kDeg;
    head[0] = body[0] = 0;
    if (y > q) {
        head[2] = q;
        body[2] = y - q;
    } else if (y < -q) {
        head[2] = -q;
        body[2] = y + q;
    } else {
        head[2] = y;
        body[2] = 0;
    }
    // Yaw and upward pitch of the body share 45 degrees. With yaw 120 and pitch 80 the head takes
    // 90 and 45, the body yaws 30, and its pitch of 35 is cut to 15.
    const double allowance = 45 * kDeg - std::fabs(body[2]);
    if (p > 45 * kDeg) {
        head[1] = 45 * kDeg;
        body[1] = p - 45 * kDeg;
    } else if (p < -22.5 * kDeg) {
        head[1] = -22.5 * kDeg;
        body[1] = p + 22.5 * kDeg;
    } else {
        head[1] = p;
        body[1] = 0;
    }
    if (body[1] > allowance)
        body[1] = allowance;
}

int mlHeadMotion(double offset[3], double tilt[3], mlVEHICLE* v, const double head[3], const float view[16])
{
    // Offset and tilt stay unwritten here, so the caller must have set them.
    if (!v)
        return 0;
    // 1. The mean acceleration of the steps since the last call.
    double a[3];
    for (int i = 0; i < 3; ++i)
        a[i] = v->accelerationCount > 0 ? v->accelerationSum[i] / v->accelerationCount : v->acceleration[i];
    // Reading consumes the sum: a second call before the next model step falls back to the latest
    // acceleration.
    v->accelerationCount = 0;
    v->accelerationSum[0] = v->accelerationSum[1] = v->accelerationSum[2] = 0;
    a[0] = -a[0];
    a[2] = -a[2];

    // 2. The head's own accelerations from the body's turning.
    const WorldPosition_m p{head[0], head[1], head[2]};
    const double len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    // A head at the origin has no lever arm, and its length is a divisor below.
    if (len > 1e-9) {
        WorldPosition_m turned{};
        AttitudeVector small{v->angularVelocity[0] / 100, v->angularVelocity[1] / 100, v->angularVelocity[2] / 100};
        mathUnrotateByAttitude(&turned, &p, &small);
        const double w[3] = {(turned.x - p.x) * 100, (turned.y - p.y) * 100, (turned.z - p.z) * 100};
        const double centripetal = (w[0] * w[0] + w[1] * w[1] + w[2] * w[2]) / (len * len) / len;
        AttitudeVector spin{v->angularAcceleration[0] / 100, v->angularAcceleration[1] / 100,
                            v->angularAcceleration[2] / 100};
        mathUnrotateByAttitude(&turned, &p, &spin);
        const double t[3] = {(turned.x - p.x) * 100 * len, -(turned.y - p.y) * 100 * len, (turned.z - p.z) * 100 * len};
        a[0] += centripetal * p.x / len + t[0];
        a[1] += centripetal * p.y / len + t[1];
        a[2] += centripetal * p.z / len + t[2];
    }
    a[2] += 9.8;
    const WorldPosition_m body = mlWorldToBody(v, WorldPosition_m{a[0], a[1], a[2]});
    double h[3] = {body.x, body.y, body.z};
    if (view)
        for (int i = 0; i < 3; ++i)
            h[i] = view[i] * body.x + view[4 + i] * body.y + view[8 + i] * body.z;

    // 3. Stiffness and damping from the crew member's control ability.
    const double S = 0.7 * localPlayer().crew.controlAbility + 0.3;
    // Ability 1 gives K 245 and C 20, ability 0 about 91 and 6, so a less able crew member is
    // thrown further and settles more slowly. The vertical spring does not depend on ability.
    const double K = (0.9 * S + 0.1) * 245, Kz = 2450, C = 20 * S, Cz = 20;

    // 4. One-millisecond steps since the last update.
    const double now = v->modelClock / 1000.0;
    int steps = 0;
    // On the first call, after the clock has run back or after a gap of over 10 seconds, only the
    // time is taken over. This also bounds the loop to about 10000 steps.
    if (look.bobTime < 0 || now < look.bobTime || now - look.bobTime > 10)
        look.bobTime = now;
    else
        steps = int((now - look.bobTime) * 1000);
    // Advanced by the whole steps taken, not set to now, so the cut-off fraction of a millisecond
    // counts in the next call.
    look.bobTime += steps / 1000.0;
    const double dt = 0.001;
    auto step = [dt](double& x, double& vel, double acc, double k, double c) {
        const double next = vel + acc * dt - k * x * dt - c * vel * dt;
        x += (vel + next) / 2 * dt + acc * dt * dt / 2;
        vel = next;
    };
    for (int i = 0; i < steps; ++i) {
        step(look.x, look.vx, h[0], K, C);
        step(look.y, look.vy, h[1], K, C);
        step(look.z, look.vz, h[2], Kz, Cz);
    }

    // 5. Offsets and tilts.
    offset[0] = std::clamp(-look.x, -0.04, 0.04);
    offset[1] = std::clamp(look.y, -0.04, 0.04);
    // The constant cancels the sag under gravity: 9.8 / 2450 is 0.004, and 0.05 * sqrt(0.004 /
    // 0.05) is 0.01414, so a head at rest has offset 0.
    offset[2] = std::clamp(std::copysign(0.05 * std::sqrt(std::fabs(look.z) / 0.05), -look.z) + 0.01414213562373095,
                           -0.05, 0.05);
    // The tilt is proportional to the offset: the full 0.04 gives 15 degrees.
    tilt[0] = offset[0] * 0.26179938577115536 / 0.04;
    tilt[1] = offset[1] * 0.26179938577115536 / 0.04;
    tilt[2] = 0;
    return 0;
}

// Goes further than mlResetLook: held keys are dropped too, so a key whose release is missed
// cannot hold its view. The mouse look switch is kept.
void mlResetViewState()
{
    std::fill(std::begin(look.pressed), std::end(look.pressed), 0);
    look.direction[0] = look.direction[1] = look.direction[2] = 0;
    look.view = 0;
    resetAngles();
    // Makes the next mlHeadMotion take over the clock without stepping.
    look.bobTime = -1;
    look.x = look.y = look.z = look.vx = look.vy = look.vz = 0;
    mlResetControlInputs();
}
