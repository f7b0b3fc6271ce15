// Look views, mouse look and head motion: the table of the 26 snap views, the mouse-look angles, and the head bob, a damped spring per axis driven by the accelerations the crew
// member feels.
#include "ml/mlhead.h"

#include <algorithm>
#include <cmath>

#include "app/mathutil.h"
#include "ml/ml.h"
#include "ml/mlcontrols.h"
#include "ml/mlrecords.h"
#include "pers/pers.h"

namespace {

const double kDeg = 3.14159265358979323846 / 180.0;

struct LookView {
    int code;
    int direction[3];               // forward/back, right/left, up/down
    double headPitch, headYaw;      // degrees
    double bodyPitch, bodyYaw;
};

const LookView kViews[] = {
    {1792, {1, 0, 0}, 0, 0, 0, 0},           {1793, {-1, 0, 0}, 0, -90, 0, -45},
    {1794, {0, 0, 1}, 45, 0, 45, 0},          {1795, {0, 0, -1}, -22.5, 0, -22.5, 0},
    {1802, {1, 0, 1}, 45, 0, 0, 0},           {1809, {1, 0, -1}, -22.5, 0, -22.5, 0},
    {1798, {0, 1, 0}, 0, 90, 0, 0},           {1799, {0, -1, 0}, 0, -90, 0, 0},
    {1796, {1, 1, 0}, 0, 45, 0, 0},           {1797, {1, -1, 0}, 0, -45, 0, 0},
    {1800, {-1, 1, 0}, 0, 90, 0, 45},         {1801, {-1, -1, 0}, 0, -90, 0, -45},
    {1812, {0, 1, -1}, -22.5, 90, -22.5, 0},  {1813, {0, -1, -1}, -22.5, -90, -22.5, 0},
    {1805, {0, 1, 1}, 45, 90, 0, 0},          {1806, {0, -1, 1}, 45, -90, 0, 0},
    {1810, {1, 1, -1}, -22.5, 45, -22.5, 0},  {1811, {1, -1, -1}, -22.5, -45, -22.5, 0},
    {1814, {-1, 1, -1}, -22.5, 90, -22.5, 45}, {1815, {-1, -1, -1}, -22.5, -90, -22.5, -45},
    {1803, {1, 1, 1}, 45, 45, 0, 0},          {1804, {1, -1, 1}, 45, -45, 0, 0},
    {1807, {-1, 1, 1}, 45, 90, 0, 45},        {1808, {-1, -1, 1}, 45, -90, 0, -45},
    {1816, {-1, 0, -1}, -22.5, -90, -22.5, -45}, {1817, {-1, 0, 1}, 45, -90, 0, -45},
};
const int kViewCount = int(sizeof kViews / sizeof kViews[0]);

struct LookState {
    int pressed[kViewCount] = {};
    int current = 0;
    int absoluteLook = 0;
    double yaw = 0.0, pitch = 0.0;
} gLook;

// The head bob: time of the last step (ms; 0 none yet), offsets and their velocities per axis.
struct HeadBob {
    int lastTime = 0;
    bool started = false;
    double x[3] = {0, 0, 0};
    double v[3] = {0, 0, 0};
} gBob;

double clampTo(double v, double lo, double hi)
{
    return std::min(std::max(v, lo), hi);
}

// (p turned by the small attitude of the rates / 100 - p) x 100: the rates' cross product with p.
void smallTurn(double out[3], const double p[3], const double rates[3])
{
    const AttitudeVector att{rates[0] / 100.0, rates[1] / 100.0, rates[2] / 100.0};
    const WorldPosition_m in{p[0], p[1], p[2]};
    WorldPosition_m turned{0, 0, 0};
    mathUnrotateByAttitude(&turned, &in, &att);
    out[0] = (turned.x - p[0]) * 100.0;
    out[1] = (turned.y - p[1]) * 100.0;
    out[2] = (turned.z - p[2]) * 100.0;
}

} // namespace

int mlLookViewAction(int value, uint32_t code)
{
    int index = -1;
    for (int i = 0; i < kViewCount; ++i)
        if (uint32_t(kViews[i].code) == code)
            index = i;
    if (index < 0)
        return 1;
    gLook.pressed[index] = value;
    int direction[3] = {0, 0, 0};
    for (int i = 0; i < kViewCount; ++i)
        if (gLook.pressed[i])
            for (int j = 0; j < 3; ++j)
                if (kViews[i].direction[j] != 0)
                    direction[j] = kViews[i].direction[j];
    gLook.current = 0;
    for (int i = 0; i < kViewCount; ++i)
        if (std::equal(direction, direction + 3, kViews[i].direction)) {
            gLook.current = i;
            break;
        }
    persSelectCrewView(1);
    return 1;
}

void mlResetLook()
{
    if (!gLook.absoluteLook)
        gLook.yaw = gLook.pitch = 0.0;
}

void mlGetViewTurn(double head[3], double body[3])
{
    double h[3] = {0, 0, 0}, b[3] = {0, 0, 0};
    if (!mlGetMouseLook()) {
        const LookView& view = kViews[gLook.current];
        h[1] = view.headPitch * kDeg;
        h[2] = view.headYaw * kDeg;
        b[1] = view.bodyPitch * kDeg;
        b[2] = view.bodyYaw * kDeg;
    } else {
        const double y = gLook.yaw, p = gLook.pitch;
        // Past 90 degrees either way the body takes the rest of the yaw.
        if (y > 90.0 * kDeg)
            h[2] = 90.0 * kDeg, b[2] = y - 90.0 * kDeg;
        else if (y < -90.0 * kDeg)
            h[2] = -90.0 * kDeg, b[2] = y + 90.0 * kDeg;
        else
            h[2] = y;
        const double allowance = 45.0 * kDeg - std::fabs(b[2]);
        if (p > 45.0 * kDeg)
            h[1] = 45.0 * kDeg, b[1] = p - 45.0 * kDeg;
        else if (p < -22.5 * kDeg)
            h[1] = -22.5 * kDeg, b[1] = p + 22.5 * kDeg;
        else
            h[1] = p;
        if (b[1] > allowance)
            b[1] = allowance;
    }
    for (int j = 0; j < 3; ++j) {
        if (head)
            head[j] = h[j];
        if (body)
            body[j] = b[j];
    }
}

void mlResetHeadMotion()
{
    gBob = HeadBob{};
}

int mlHeadMotion(double offset[3], double tilt[3], mlVEHICLE* vehicle, const double headPosition[3],
                 const float viewMatrix[16])
{
    if (!vehicle || !offset || !tilt)
        return 0;
    // The acceleration: the mean of those the frame steps summed since the last call.
    double a[3];
    for (int j = 0; j < 3; ++j)
        a[j] = vehicle->accelerationCount > 0 ? vehicle->accelerationSum[j] / vehicle->accelerationCount
                                              : vehicle->acceleration[j];
    for (int j = 0; j < 3; ++j)
        vehicle->accelerationSum[j] = 0.0;
    vehicle->accelerationCount = 0;
    if (!std::isfinite(a[0]) || !std::isfinite(a[1]) || !std::isfinite(a[2]))
        a[0] = a[1] = a[2] = 0.0;
    a[0] = -a[0];
    a[2] = -a[2];

    // The head off the turning axes feels the turn: outwards along p, and along the turn as the
    // turn speeds up.
    const double p[3] = {headPosition ? headPosition[0] : 0.0, headPosition ? headPosition[1] : 0.0,
                         headPosition ? headPosition[2] : 0.0};
    const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    if (length > 1e-6 && std::isfinite(length)) {
        double cross[3], tangent[3];
        smallTurn(cross, p, vehicle->angularVelocity);
        smallTurn(tangent, p, vehicle->angularAcceleration);
        const double centripetal = (cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]) / length;
        tangent[1] = -tangent[1];
        for (int j = 0; j < 3; ++j)
            a[j] += centripetal * p[j] / length + tangent[j] * length;
    }
    a[2] += 9.8;
    WorldPosition_m felt{a[0], a[1], a[2]}, body{0, 0, 0}, viewed{0, 0, 0};
    mathRotateWorldPos(&body, &felt, vehicle->inverseBodyMatrix);
    if (viewMatrix)
        mathRotateWorldPos(&viewed, &body, viewMatrix);
    else
        viewed = body;
    a[0] = viewed.x;
    a[1] = viewed.y;
    a[2] = viewed.z;
    if (!std::isfinite(a[0]) || !std::isfinite(a[1]) || !std::isfinite(a[2]))
        a[0] = a[1] = a[2] = 0.0;

    // Stiffness and damping: a crew member in control holds the head stiffer sideways.
    float ability = 1.0f;
    int unconscious = 0;
    persGetControlAbility(&ability, &unconscious);
    const double s = 0.7 * clampTo(ability, 0.0, 1.0) + 0.3;
    const double k[3] = {(0.9 * s + 0.1) * 245.0, (0.9 * s + 0.1) * 245.0, 2450.0};
    const double c[3] = {20.0 * s, 20.0 * s, 20.0};

    // Steps of a millisecond since the last call; none after a gap of 10 s or a clock going back.
    int now = 0;
    mlGameClock(&now);
    int steps = 0;
    if (gBob.started) {
        const int64_t elapsed = int64_t(now) - int64_t(gBob.lastTime);
        if (elapsed > 0 && elapsed <= 10000)
            steps = int(elapsed);
    }
    gBob.started = true;
    gBob.lastTime = now;
    const double h = 0.001;
    for (int i = 0; i < steps; ++i)
        for (int j = 0; j < 3; ++j) {
            const double v = gBob.v[j];
            const double next = v + a[j] * h - k[j] * gBob.x[j] * h - c[j] * v * h;
            gBob.x[j] += (v + next) / 2.0 * h + a[j] * h * h / 2.0;
            gBob.v[j] = next;
        }

    const double z = gBob.x[2];
    offset[0] = clampTo(-gBob.x[0], -0.04, 0.04);
    offset[1] = clampTo(gBob.x[1], -0.04, 0.04);
    const double sign = -z > 0.0 ? 1.0 : -z < 0.0 ? -1.0 : 0.0;
    offset[2] = clampTo(sign * 0.05 * std::sqrt(std::fabs(z) / 0.05) + 0.01414213562373095, -0.05, 0.05);
    tilt[0] = offset[0] * 0.26179938577115536 / 0.04;
    tilt[1] = offset[1] * 0.26179938577115536 / 0.04;
    tilt[2] = 0.0;
    return 0;
}
