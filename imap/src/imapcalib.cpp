// Control calibrations: mouse sensitivity with acceleration for relative axes, and response
// curves (dead zone, bend, saturation) for absolute axes, solved once into a 1001-entry table.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <list>

#include "imap/src/imap_internal.h"

namespace {

std::list<imapCalibrationRecord> calibrations;  // in the order first set

// Sensitivities are kept inside this range; beyond it the acceleration is at its limit anyway.
constexpr float kMaxSensitivity = 1000.0f;

imapCalibrationRecord* find(uint32_t code)
{
    for (imapCalibrationRecord& c : calibrations)
        if (c.code == code)
            return &c;
    return nullptr;
}

// The curve's x as a cubic in t: the Bezier from (d, 0) over two inner points at (bx, by) to
// (s, 1).
double curveX(double t, double d, double bx, double s)
{
    double u = 1.0 - t;
    return u * u * u * d + 3.0 * u * u * t * bx + 3.0 * u * t * t * bx + t * t * t * s;
}

// dx/dt of the curve above: never negative, as the control points' x never fall.
double curveSlope(double t, double d, double bx, double s)
{
    double u = 1.0 - t;
    return 3.0 * ((bx - d) * u * u + (s - bx) * t * t);
}

// curveX as computed differs from the exact cubic at the same t by at most about ten roundings of
// a value within 0..1 (every term is positive and the weights sum to 1): under 1.2e-15. Twice that,
// with room to spare, separates what a computed value proves about every other one: the exact curve
// never falls, so a point computed this far below x has every point left of it computed below x
// too, and one this far at or above x every point right of it.
constexpr double kCurveSlack = 1e-14;

// The 48-step bisection of curveX(t) = x over 0..1: at each step the midpoint m of [a, b] becomes
// a when curveX(m) < x, else b; the answer is the final midpoint. Only the steps whose outcome is
// not already settled evaluate the curve: a root found by Newton's method is bracketed by two
// points whose computed values prove the outcome at every midpoint outside them, so only the few
// midpoints between the brackets (about five) are computed; the result is the same as evaluating
// every step's. `guess` is where Newton's method starts (the previous input's answer serves well).
double bisectCurve(double x, double d, double bx, double s, double guess)
{
    double t = std::clamp(guess, 0.0, 1.0);
    double slope = 0.0;
    for (int k = 0; k < 8; ++k) {
        slope = curveSlope(t, d, bx, s);
        if (!(slope > 0.0))
            break;
        const double step = (curveX(t, d, bx, s) - x) / slope;
        t = std::clamp(t - step, 0.0, 1.0);
        if (std::fabs(step) < 1e-10)
            break;
    }
    // Brackets around t: every midpoint at or left of `lo` is below x, every one at or right of
    // `hi` is not. They start at the ends (no midpoint reaches them) and move in only once proved.
    double lo = 0.0, hi = 1.0;
    double width = 4.0 * kCurveSlack / std::max(curveSlope(t, d, bx, s), 1e-3) + 0x1p-48;
    for (int tries = 0; tries < 2 && (lo == 0.0 || hi == 1.0); ++tries, width *= 256.0) {
        const double l = t - width, h = t + width;
        if (lo == 0.0 && l > 0.0 && curveX(l, d, bx, s) + kCurveSlack < x)
            lo = l;
        if (hi == 1.0 && h < 1.0 && curveX(h, d, bx, s) - kCurveSlack >= x)
            hi = h;
    }
    // The settled steps down to the first midpoint strictly between the brackets are skipped at
    // once. Scaled by 2^48 the midpoints are the whole numbers 1 .. 2^48 - 1; the first one the
    // steps reach between the brackets is the one there with the most trailing zero bits, and the
    // steps before it end on the interval around it (every value exact in a double).
    constexpr double kScale = 0x1p48;
    const uint64_t first = uint64_t(std::floor(lo * kScale)) + 1;
    const uint64_t last = uint64_t(std::ceil(hi * kScale)) - 1;
    double a, b;
    int steps;  // the steps left
    if (first > last) {
        // No midpoint between them: every step is settled.
        a = double(first - 1) / kScale;
        b = double(first) / kScale;
        steps = 0;
    } else {
        uint64_t node = first;
        if (first != last) {
            const int differ = 63 - __builtin_clzll(first ^ last);  // the highest bit they differ in
            node = last & ~((uint64_t(1) << differ) - 1);
        }
        const int zeros = __builtin_ctzll(node);
        a = double(node - (uint64_t(1) << zeros)) / kScale;
        b = double(node + (uint64_t(1) << zeros)) / kScale;
        steps = zeros + 1;
    }
    for (; steps > 0; --steps) {
        const double m = 0.5 * (a + b);
        const bool below = m <= lo ? true : m >= hi ? false : curveX(m, d, bx, s) < x;
        if (below)
            a = m;
        else
            b = m;
    }
    return 0.5 * (a + b);
}

}  // namespace

bool imapBuildResponseTable(const float values[4], int32_t table[1001])
{
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(values[i]))
            return false;
    const double d = std::clamp(double(values[0]), 0.0, 1.0);
    const double by = std::clamp(double(values[2]), 0.0, 1.0);
    const double s = std::clamp(double(values[3]), 0.0, 1.0);
    // A saturation at or below the dead zone leaves no curve between them.
    if (s <= d)
        return false;
    // A bend left of the dead zone or right of the saturation would fold the curve back over
    // itself (two outputs for one input); inside them the curve rises all the way.
    const double bx = std::clamp(double(values[1]), d, s);
    const int lo = int(d * 1000.0);
    const int hi = int(s * 1000.0);
    double previous = -1.0;  // the last input's answer inside the curve, none yet
    for (int i = 0; i <= 1000; ++i) {
        if (i < lo) {
            table[i] = 0;
            continue;
        }
        if (i > hi) {
            table[i] = 1000;
            continue;
        }
        // x(t) runs continuously from d at t = 0 to s at t = 1, so a root for any input between
        // them exists; bisection finds it without the cases where a closed form has none (the
        // inputs at the edges, truncated below d or above s, map to the ends of the curve).
        const double x = i / 1000.0;
        double t;
        if (x <= d) {
            t = 0.0;
        } else if (x >= s) {
            t = 1.0;
        } else {
            t = bisectCurve(x, d, bx, s, previous >= 0.0 ? previous : (x - d) / (s - d));
            previous = t;
        }
        const double u = 1.0 - t;
        const double y = 3.0 * t * u * u * by + 3.0 * t * t * u * by + t * t * t;
        table[i] = int32_t(std::clamp(1000.0 * y + 1e-9, 0.0, 1000.0));
    }
    return true;
}

int imapSetCalibration(uint32_t code, int type, int count, const float* values)
{
    if (count < 0 || count > 64 || (count > 0 && !values))
        return -1;
    std::vector<float> copy(values, values + count);
    for (float& v : copy) {
        if (!std::isfinite(v))
            return -1;
    }
    int32_t table[1001];
    bool hasTable = false;
    if (type == 1 && count == 1) {
        copy[0] = std::clamp(copy[0], 0.0f, kMaxSensitivity);
    } else if (type == 2 && count == 4) {
        for (float& v : copy)
            v = std::clamp(v, 0.0f, 1.0f);
        if (!imapBuildResponseTable(copy.data(), table))
            return -1;
        hasTable = true;
    }
    imapCalibrationRecord* c = find(code);
    if (!c) {
        calibrations.emplace_back();
        c = &calibrations.back();
        c->code = code;
    }
    c->type = type;
    c->values = std::move(copy);
    c->hasTable = hasTable;
    if (hasTable)
        std::copy(table, table + 1001, c->table);
    return 0;
}

void imapClearCalibrations()
{
    calibrations.clear();
    // Compiled entries hold links to the records just freed.
    imapMarkRecompile();
}

const int32_t* imapGetResponseTable(uint32_t code)
{
    const imapCalibrationRecord* c = find(code);
    return c && c->hasTable ? c->table : nullptr;
}

const imapCalibrationRecord* imapFindCalibration(uint32_t code) { return find(code); }

int32_t imapApplyCalibration(const imapCalibrationRecord* c, bool relative, int functionKind, int32_t v,
                             uint32_t& timestamp, uint32_t now)
{
    if (!c)
        return v;
    if (c->type == 2 && c->hasTable && !relative && functionKind == 1 && v >= -1000 && v <= 1000) {
        const int sign = v > 0 ? 1 : -1;
        return sign * c->table[sign * v];
    }
    if (c->type == 1 && c->values.size() == 1 && relative && c->values[0] > 1.0f) {
        const double k = (double(c->values[0]) - 1.0) / 150.0;
        if (timestamp == 0)
            timestamp = now;
        const double dt = double(now - timestamp) / 1000.0;
        const double speed = dt > 0.0 ? double(v) / dt : 0.0;
        const double factor = std::clamp(std::fabs(k * speed), 1.0, 10.0);
        timestamp = now;
        return int32_t(double(v) * factor);
    }
    return v;
}
