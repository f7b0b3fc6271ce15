// Airfoil aerodynamics: the coefficients of a surface's section at an angle of attack (control
// deflection, flaps, slots, stall buffet) and the surface's force in one physics step (damage,
// ground effect, propeller wash, compressibility, blanking, induced drag and downwash).
#include "ml/mlaero.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "fx/fx.h"
#include "ml/mlrecords.h"
#include "ml/mlvars.h"

namespace {

// Turns the airflow at a surface into a force, one component and one step at a time.
// mlAirfoilForces books new hits, adds propeller wash, finds the angle of attack in degrees and
// passes it to mlAirfoilCoefficients, which moves the slot, blends the tables and adds flaps and
// buffet; Mach number, damage and blanking then correct the result. The record carries state
// between steps: slot position, last pitching moment and lift coefficient. Wing-tip surfaces read
// that coefficient from their partners, so the order in which surfaces are stepped decides whether
// they see this step's lift or the previous one's.
constexpr double kRadToDeg = 57.295780181884766;
constexpr double kPi = 3.14159265358979323846;

// Lift factor in steps of Mach 0.05, so the entries span Mach 0 to 1; the peak of 1.28 at index 13
// belongs to Mach 0.65. The last entry equals the fixed 1.2 used above Mach 1, which keeps the
// factor continuous there.
const double kLiftRise[21] = {1.0,  1.01, 1.02, 1.03,  1.04, 1.05,  1.07, 1.095, 1.12, 1.15, 1.2,
                              1.24, 1.27, 1.28, 1.275, 1.245, 1.2, 1.19, 1.2,   1.2,  1.2};
// Drag factor by progress from the drag-divergence Mach number towards Mach 1, not by Mach number
// itself. The last entry is repeated as the literal 13.79 for supersonic flow, so change both
// together.
const double kDragRise[21] = {1.0,  1.01, 1.02, 1.04, 1.07, 1.12, 1.28, 1.5,  1.72,  2.04, 2.45,
                              2.97, 3.6,  4.4,  5.36, 6.52, 7.91, 9.49, 10.22, 12.02, 13.79};

// A draw in [0, 1] from the C library's generator.
double draw()
{
    return double(std::rand()) / 2147483647.0;
}

// A 21-entry table interpolated at x (clamped to its ends).
double rise(const double (&table)[21], double x)
{
    // Written as a negated comparison so that NaN also takes the first entry and never reaches the
    // conversion to int.
    if (!(x > 0))
        return table[0];
    // Must come before the interpolation, which reads entry i + 1 and would run past the table at
    // i = 20.
    if (x >= 20)
        return table[20];
    const int i = int(x);
    return table[i] + (table[i + 1] - table[i]) * (x - i);
}

double wrap180(double a)
{
    if (!std::isfinite(a))
        return 0;
    // Leaves a value between -360 and 360, so one correction is enough: 190 becomes -170 and -190
    // becomes 170. Both 180 and -180 stay as they are.
    a = std::fmod(a, 360.0);
    if (a > 180)
        a -= 360;
    else if (a < -180)
        a += 360;
    return a;
}

double length(const WorldPosition_m* v)
{
    return v ? std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z) : 0.0;
}

// Plays a slat sound once at the component, replacing the side's previous one.
void playSlat(int* handle, const char* name, double speed, mlCOMPONENT* c, mlObjectData* objectData)
{
    if (!name || !name[0])
        return;
    // Each side owns one handle, so the old sound is stopped before a new one is taken. The handle
    // is then cleared so that an early return below leaves no stale number in it.
    if (*handle > 0)
        fxSoundStop(*handle);
    *handle = 0;
    // Silent below 25 m/s and full from 50 m/s, rising with the square between them: 37.5 m/s
    // gives 0.5 * 0.5 = 0.25.
    const double volume = speed < 25 ? 0.0 : speed <= 50 ? ((speed - 25) / 25) * ((speed - 25) / 25) : 1.0;
    const int slot = fxSoundAlloc();
    if (slot <= 0)
        return;
    fxSoundSetName(slot, name);
    fxSoundSetPriority(slot, 7);
    fxSoundSetPlayMode(slot, 200);
    fxSoundSetPitch(slot, 1.0f);
    fxSoundSetVolume(slot, float(volume));
    fxSoundSetPosition(slot, c->x, c->y, c->z);
    if (objectData)
        fxSoundAttachObject(slot, objectData->hitmap ? objectData->hitmap : objectData->root);
    fxSoundSetPositionMode(slot, -103);
    fxSoundSetMaxDistance(slot, 100.0f);
    fxSoundSetRefDistance(slot, 20.0f);
    // The handle is stored only for a sound that started, because the next call stops whatever is
    // stored there.
    if (fxSoundStart(slot))
        *handle = slot;
}

// The slot's position after one step, with its sound at either end of its travel.
void moveSlot(mlAIRFOIL_COMPONENT* a, double alpha, int stepMs, const WorldPosition_m* airflow, double x,
              mlCOMPONENT* c, const char* leftSound, const char* rightSound, mlObjectData* objectData)
{
    // Deploying and closing have separate limits, so between slotCloseAoa and slotDeployMinAoa the
    // slot keeps its last command and does not flutter. The closing test runs second and wins at
    // exactly slotDeployMaxAoa.
    if (alpha >= a->slotDeployMinAoa && alpha <= a->slotDeployMaxAoa)
        a->slotDeployed = 1;
    if (alpha >= a->slotDeployMaxAoa || alpha <= a->slotCloseAoa)
        a->slotDeployed = 0;
    double k = a->slotDeployTime != 0 ? a->slotDeployTime : 0.1;
    const double s = length(airflow);
    // The travel time shrinks with the square of the airspeed and equals the configured time at
    // 27.8 m/s (27.8 squared is 772.84). Below 3 m/s the factor is held at 772.84 / 9, which
    // avoids dividing by a speed near zero and joins the other branch without a jump.
    k = s >= 3 ? k * 772.84 / (s * s) : k * 85.87111111111112;
    // From here k is 1 / T squared, so a position of k * t * t goes from 0 to 1 in T seconds.
    k = 1 / (k * k);
    const double dt = stepMs / 1000.0;
    const double before = a->slotPosition;
    double p = before;
    if (a->slotDeployed) {
        // No start time is stored: the time already spent is recovered from the position, then dt
        // is added. With k = 4 and p = 0.25 that is 0.25 s; a 50 ms step makes it 0.3 s and p =
        // 0.36.
        const double t = dt + std::sqrt(std::fabs(p / k));
        p = k * t * t;
    } else {
        // Closing runs the same curve on the distance from the open end, so a reversal in
        // mid-travel continues from the current position.
        const double t = std::sqrt(std::fabs((1 - p) / k)) + dt;
        p = 1 - k * t * t;
    }
    // Must precede the clamp, which would let NaN through into the stored position.
    if (!std::isfinite(p))
        p = a->slotDeployed ? 1 : 0;
    p = std::clamp(p, 0.0, 1.0);
    a->slotPosition = p;
    // Compares the positions before and after the step, so the sound starts only in the step that
    // reaches an end and not while the slot rests there.
    const bool closedNow = p <= 0.001 && before > 0.001;
    const bool openNow = p >= 0.999 && before < 0.999;
    if (closedNow || openNow) {
        if (x >= 0)
            playSlat(&a->rightSlatSound, rightSound, s, c, objectData);
        else
            playSlat(&a->leftSlatSound, leftSound, s, c, objectData);
    }
}

// The flap increments at a flap position, interpolated between whole positions.
void flapIncrements(const mlAIRFOIL_COMPONENT* a, double flap, double* dl, double* dd, double* dm)
{
    // Limits the position to 0..4, with NaN read as 0. At 4 both indices are 4 and the fraction is
    // 0, so nothing past the last entry is read; 1.5 gives the mean of positions 1 and 2.
    double p = std::min(flap, 4.0);
    if (!(p > 0))
        p = 0;
    const int i = int(std::floor(p));
    const int j = std::min(i + 1, 4);
    const double f = p - i;
    *dl = a->flapLift[i] + (a->flapLift[j] - a->flapLift[i]) * f;
    *dd = a->flapDrag[i] + (a->flapDrag[j] - a->flapDrag[i]) * f;
    *dm = a->flapMoment[i] + (a->flapMoment[j] - a->flapMoment[i]) * f;
}

// A ramp from 0 at `from` to 1 at `to`; 1 when they coincide.
double ramp(double v, double from, double to)
{
    // Does not clamp, so callers check the range first. The limits may descend: ramp(12, 16, 11)
    // is -4 / -5 = 0.8.
    return to != from ? (v - from) / (to - from) : 1.0;
}

// The blanking of a surface by the airflow's direction (0 none .. 1 full) over its three zones.
double blanking(const mlAIRFOIL_COMPONENT* a, const WorldPosition_m& v)
{
    double theta = std::atan2(v.z, v.y) * kRadToDeg;
    double psi = -std::atan2(v.x, std::sqrt(v.y * v.y + v.z * v.z)) * kRadToDeg;
    // Flow from the rear half is folded into a pitch within 90 degrees and a yaw beyond 90, so
    // that one pair of angles covers all directions: pitch 170 with yaw -20 becomes pitch -10 with
    // yaw -160.
    if (std::fabs(theta) > 90) {
        theta += theta > 0 ? -180 : 180;
        psi = psi <= 0 ? -180 - psi : 180 - psi;
    }
    double b = 0;
    for (int z = 0; z < 3; ++z) {
        double pitch[4], yaw[4];
        bool any = false;
        for (int i = 0; i < 4; ++i) {
            pitch[i] = a->blankPitch[z][i];
            yaw[i] = a->blankYaw[z][i];
            any = any || pitch[i] != 0 || yaw[i] != 0;
        }
        // An unset zone is all zeros and would otherwise count as full blanking for airflow at
        // exactly 0, 0.
        if (!any)
            continue;
        // After sorting, the outer two values bound the zone and the inner two its fully blanked
        // core, whatever order the values were given in. Yaw needs this in particular, since the
        // parser negates it and so reverses its order.
        std::sort(pitch, pitch + 4);
        std::sort(yaw, yaw + 4);
        const bool inFullPitch = theta >= pitch[1] && theta <= pitch[2];
        const bool inFullYaw = psi >= yaw[1] && psi <= yaw[2];
        if (inFullPitch && inFullYaw) {
            b = 1;
            continue;
        }
        if (theta < pitch[0] || theta > pitch[3] || psi < yaw[0] || psi > yaw[3])
            continue;
        if (theta > pitch[1] && theta < pitch[2]) {
            // Partial blanking falls off across the yaw margin: with yaw limits 10, 20, 40 and 50,
            // both 15 and 45 give 0.5. The margin in pitch below works the same way, and the
            // strongest zone wins.
            const double r = psi < yaw[1] ? ramp(psi, yaw[0], yaw[1]) : ramp(psi, yaw[3], yaw[2]);
            b = std::max(b, r);
        }
        if (psi > yaw[1] && psi < yaw[2]) {
            const double r = theta < pitch[1] ? ramp(theta, pitch[0], pitch[1]) : ramp(theta, pitch[3], pitch[2]);
            b = std::max(b, r);
        }
    }
    return b;
}

} // namespace

void mlSetLeftSlat(double position)
{
    // Finds the control by name at each call and narrows the position to float.
    mlSetControlValue(mlControlIdOf("lslot"), 0, float(position));
}
void mlSetRightSlat(double position)
{
    mlSetControlValue(mlControlIdOf("rslot"), 0, float(position));
}
double mlGetLeftSlat()
{
    // Starts at 0 so that a control which yields no value reads as closed.
    float v = 0;
    mlGetControlValue(&v, mlControlIdOf("lslot"), 0);
    return v;
}
double mlGetRightSlat()
{
    float v = 0;
    mlGetControlValue(&v, mlControlIdOf("rslot"), 0);
    return v;
}

// Averages a local factor over the strip of half-wing that the surface covers, with an elliptical
// falloff towards the tip and a chord running linearly from innerChord to outerChord. Missing or
// unusable dimensions give the neutral 1.0.
double mlAirfoilSpanFactor(const mlAIRFOIL_COMPONENT* a, double x)
{
    if (!a || !(a->chord > 0.001 && a->wingspan > 0.001 && a->aspectRatio > 0.001 && a->innerChord > 0.001))
        return 1.0;
    // Area over chord gives the surface's own span, centred on |x|. Area 6 and chord 2 at x = 3
    // cover 1.5 to 4.5 m, which is 300 steps of 1 cm; the strip is cut off at the centre line and
    // at the half span.
    const double t = a->area / a->chord;
    if (!(t > 0.001))
        return 1.0;
    const double h = std::fabs(x);
    const double y0 = std::max(0.0, h - t / 2), y1 = std::min(h + t / 2, a->wingspan / 2);
    if (!(y0 < y1))
        return 1.0;
    // Steps of 1 cm; a planform of absurd size is capped rather than walked for ever.
    const long n = std::clamp(std::lround((y1 - y0) / 0.01), 1L, 1000000L);
    const double grow = (a->outerChord - a->innerChord) / double(n);
    double c = a->innerChord, sum = 0, y = y0;
    for (long i = 0; i < n; ++i, y += 0.01, c += grow) {
        const double r = 2 * y / a->wingspan;
        sum += 0.5 * (1 + 4 * a->wingspan / (kPi * a->aspectRatio * c) * std::sqrt(std::max(0.0, 1 - r * r)));
    }
    const double f = sum / double(n);
    return std::isfinite(f) ? f : 1.0;
}

// Works in degrees, and changes the record as well as filling out: it caches the span factor and
// advances the slot by stepMs, so a second call in the same step would move the slot twice.
int mlAirfoilCoefficients(mlAIRFOIL_COEFFS* out, mlAIRFOIL_COMPONENT* a, double alpha, double flap, int stepMs,
                          double elevator, double rudder, double aileron, double damage,
                          const WorldPosition_m* airflow, double ground, double x, mlCOMPONENT* c,
                          const char* leftSlatSound, const char* rightSlatSound, mlObjectData* objectData)
{
    if (!out)
        return 1;
    *out = {};
    if (!a || !a->definition)
        return 1;
    // Computed once from the x of the first call; later changes to the planform have no effect
    // while the flag is set. Below, the factor replaces the share of the angle lost near the
    // ground: ground 0.6 and factor 0.8 scale alpha by 0.6 + 0.8 * 0.4 = 0.92.
    if (!a->spanFactorComputed) {
        a->spanFactor = mlAirfoilSpanFactor(a, x);
        a->spanFactorComputed = 1;
    }

    // 1. Ground effect on the angle.
    if (a->spanFactor > 0.001)
        alpha *= ground + a->spanFactor * (1 - ground);

    // 2. Slots.
    const mlAIRFOIL_DEF* def = a->definition;
    if (a->usesSlots && c) {
        moveSlot(a, alpha, stepMs, airflow, x, c, leftSlatSound, rightSlatSound, objectData);
        // Uses the position just updated. The slot's tables replace the normal ones whole as soon
        // as the slot is off its closed end; nothing is blended by slot position.
        if (a->slotPosition > 0.001 && a->slotDefinition)
            def = a->slotDefinition;
    }

    // 3, 4. Control deflection blends the base table with the up or down table.
    double u = 0;
    switch (a->airfoilType) {
    case ML_AF_AILERON: u = -aileron; break;
    case ML_AF_ELEVATOR: u = elevator; break;
    case ML_AF_RUDDER: u = -rudder; break;
    default: break;
    }
    // The second table stands for 10 degrees of deflection, so w is the deflection divided by 10.
    // Its sign picks the table and its size the weight: u = -1 with controlMin = -15 gives -1.5,
    // the up table at weight 1.5, which extrapolates beyond it.
    double w = std::fabs(u) * (u >= 0 ? a->controlMax : a->controlMin) / 10;
    const mlAIRFOIL_ENTRY* second = w > 0 ? def->down : def->up;
    w = std::fabs(w);
    const mlAIRFOIL_ENTRY b = mlTableAt(def->base, alpha);
    const mlAIRFOIL_ENTRY s = mlTableAt(second, alpha);
    out->lift = b.lift + (s.lift - b.lift) * w;
    out->drag = b.drag + (s.drag - b.drag) * w;
    out->moment = b.moment + (s.moment - b.moment) * w;

    // 5. Flaps, faded out through the stall.
    double dl, dd, dm;
    flapIncrements(a, flap, &dl, &dd, &dm);
    const double k = 1 - 0.7 * damage;
    // Stall limits come from the normal definition even while the slot's tables are in use.
    const mlAIRFOIL_DEF& d = *a->definition;
    // Stays -1 beyond full stall, which skips the flap step altogether. Between start and full
    // stall the share falls from 1 to 0: with 14 and 18 degrees, 15 degrees keeps 0.75 of the flap
    // lift and moment.
    double r = -1;
    if (alpha > d.stallNegStart && alpha < d.stallPosStart)
        r = 1;
    else if (alpha >= d.stallNegFull && alpha <= d.stallNegStart)
        r = ramp(alpha, d.stallNegFull, d.stallNegStart);
    else if (alpha >= d.stallPosStart && alpha <= d.stallPosFull)
        r = ramp(alpha, d.stallPosFull, d.stallPosStart);
    if (r >= 0) {
        out->lift += r * k * dl;
        out->drag += 0.2 * damage + dd;
        out->moment += r * k * dm;
    }

    // 6. Stall and buffet.
    const double a180 = wrap180(alpha);
    double buffet = 0;
    bool shaking = false;
    if (std::fabs(a180) < 90) {
        if (a180 >= d.stallPosStart && a180 <= d.stallPosFull) {
            buffet = std::max(-1.0, ramp(a180, d.stallPosStart, d.stallPosFull));
            out->stall = std::fabs(buffet);
            shaking = true;
        } else if (a180 <= d.stallNegStart && a180 >= d.stallNegFull) {
            buffet = std::max(-1.0, ramp(a180, d.stallNegStart, d.stallNegFull));
            out->stall = std::fabs(buffet);
            shaking = true;
        } else if (a180 > d.stallPosFull || a180 < d.stallNegFull) {
            // Picks the limits of the side that is stalled. On the negative side both differences
            // below change sign together, so one formula serves both, and the strict comparisons
            // above keep the divisor from being zero.
            const double full = a180 > d.stallPosFull ? d.stallPosFull : d.stallNegFull;
            const double start = a180 > d.stallPosFull ? d.stallPosStart : d.stallNegStart;
            buffet = 1;
            const double v = 2 * (1 - (full - start) / (a180 - full));
            out->stall = v - 1 < -1 ? 1 : std::min(std::fabs(v - 1), 1.0);
            shaking = true;
        }
    }
    double cpBuffet = 0;
    if (shaking) {
        // One draw serves lift, drag, moment and centre of pressure, so they shake together. An
        // unstalled surface takes no number here.
        const double rr = 2 * draw() - 1;
        out->lift += rr * buffet * 0.25;
        out->drag += rr * buffet * 0.05;
        out->moment += rr * buffet * 0.002;
        cpBuffet = rr * buffet * 0.025;
    }

    // 7. Centre of pressure.
    if (std::fabs(a180) > 90)
        out->cpShift = 0.25 * a->chord;
    else if (a180 > d.stallPosFull)
        out->cpShift = (1 - (90 - a180) / (90 - d.stallPosFull)) * 0.25 * a->chord;
    else if (a180 < d.stallNegFull)
        out->cpShift = (1 - (-90 - a180) / (-90 - d.stallNegFull)) * 0.25 * a->chord;
    // Added last because the branches above assign the shift and would overwrite it. They move it
    // from 0 at full stall to a quarter chord at 90 degrees: full stall at 18 and an angle of 54
    // give half of that, 0.125 chord.
    out->cpShift += cpBuffet;
    return 0;
}

// The component must be an airfoil, since typeRecord is cast without a look at its type. Outputs
// are cleared before any check, so every early return leaves them at zero; cpShift and stall may
// be null, force and moment may not.
int mlAirfoilForces(WorldPosition_m* force, double moment[3], double* cpShift, double* stall, mlCOMPONENT* c,
                    const mlAIRFOIL_INPUT& in)
{
    if (force)
        *force = {0, 0, 0};
    if (moment)
        moment[0] = moment[1] = moment[2] = 0;
    if (cpShift)
        *cpShift = 0;
    if (stall)
        *stall = 0;
    if (!force || !moment || !c || !c->typeRecord)
        return 1;
    mlAIRFOIL_COMPONENT& a = *static_cast<mlAIRFOIL_COMPONENT*>(c->typeRecord);

    // 1. Hits of this frame; beyond level 3 a hit may jam the surface or fail it.
    int hits = 0;
    double frameDamage = 0;
    for (int i = 0; i < 4; ++i) {
        hits += c->hitsThisFrame[i];
        frameDamage += c->damageThisFrame[i];
    }
    if (hits > 0) {
        // Added before the loop so that this frame's own hits can carry the surface over the
        // limit.
        c->damage += frameDamage;
        // Each hit has a 10 percent chance to cause a failure, split evenly between the two kinds.
        // The loop ends at the first failure, so a surface gets at most one of them here.
        for (int i = 0; i < hits && c->damage > c->damageLevels[2] && !a.jammed && !a.secondFailure; ++i) {
            if (draw() < 0.1)
                (draw() < 0.5 ? a.jammed : a.secondFailure) = 1;
        }
    }

    // 2, 3. Damage fraction and the air.
    const double level4 = c->damageLevels[3];
    const double e = level4 <= 0.0001 ? 0.0 : std::min(1.0, c->damage / level4);
    double rho = 0, sound = 0;
    mathAirDensity(&rho, in.altitude);
    mathSpeedOfSound(&sound, in.altitude);

    // 4. Ground effect.
    double g = 1;
    // The factor runs from 0 on the ground to 1 at a height of one wingspan; half a wingspan gives
    // sqrt(1 - 0.25) = 0.866. It later scales the angle, the induced drag and the downwash.
    if (a.wingspan > 0.001 && in.height >= 0 && in.height < a.wingspan) {
        const double r = (a.wingspan - in.height) / a.wingspan;
        g = std::sqrt(1 - r * r);
    }

    // 5. Propeller wash.
    WorldPosition_m v = in.airflow;
    // The type is checked before the cast because the link may name a component of another kind.
    // The wash goes into the local copy v, so angle, slot speed and Mach number below all include
    // it.
    if (a.vortexComponent && a.vortexComponent->typeRecord && a.vortexComponent->type == ML_COMP_ENGINE) {
        const auto* prop = static_cast<const mlENGINEPART*>(a.vortexComponent->typeRecord);
        v.y += prop->axialWash * a.washFactor;
        v.z += prop->swirl * a.swirlFactor;
    }

    // 6. Angle of attack.
    double alpha = std::atan2(v.z, v.y) * kRadToDeg;
    // Uses the moment of the previous step, because this step's moment depends on the angle being
    // computed.
    if (a.wingTwist != 0)
        alpha += a.wingTwist * a.previousPitchingMoment;
    alpha -= in.trim * (in.trim > 0 ? a.trimUp : a.trimDown);
    if (in.diveBrakesOut)
        alpha += a.diveBrakeAngle;
    alpha = wrap180(alpha);

    // 7. Damaged controls answer less.
    double elevator = in.elevator, rudder = in.rudder, aileron = in.aileron, delta = 0;
    const double level2 = c->damageLevels[1];
    if (c->damage > level2) {
        // Rises from 0 at level 2 to 1 at level 4, and is also the damage value given to the
        // coefficients. Control authority drops to 0.7 at once and then to 0: levels 50 and 100
        // with damage 75 give 0.5 and keep 0.35.
        delta = level4 != level2 ? std::min(1.0, (c->damage - level2) / (level4 - level2)) : 1.0;
        const double keep = 1 - (0.3 + 0.7 * delta);
        elevator *= keep;
        rudder *= keep;
        aileron *= keep;
    }

    // 8. Coefficients.
    mlAIRFOIL_COEFFS k;
    if (mlAirfoilCoefficients(&k, &a, alpha, in.flap, in.stepMs, elevator, rudder, aileron, delta, &v, g, c->x, c,
                              in.leftSlatSound, in.rightSlatSound, in.objectData) != 0)
        return 0;  // no definition: no force
    // Comes after the coefficients, which move the slot. Surfaces on the same side write the same
    // instrument, so the last one stepped is shown.
    if (a.usesSlots)
        (c->x >= 0 ? mlSetRightSlat : mlSetLeftSlat)(a.slotPosition);

    // 9. Compressibility.
    const double mach = sound != 0 ? std::fabs(v.y / sound) : 0.0;
    k.lift *= mach > 1 ? 1.2 : rise(kLiftRise, mach / 0.05);
    const mlAIRFOIL_DEF& d = *a.definition;
    // The two limits are ordered first because std::clamp requires the lower bound not to exceed
    // the upper.
    const double clamped = std::clamp(alpha, std::min(d.stallNegStart, d.stallPosStart), std::max(d.stallNegStart, d.stallPosStart));
    // The divergence Mach number is linear in the angle between the values for 0 and 10 degrees:
    // 0.75 and 0.65 give 0.70 at 5 degrees.
    const double md = clamped >= 0 ? d.mdivNeutral + clamped * (d.mdivPos10 - d.mdivNeutral) / 10
                                   : d.mdivNeutral - clamped * (d.mdivNeg10 - d.mdivNeutral) / 10;
    if (mach > md) {
        if (mach > 1) {
            k.drag *= 13.79;
            k.cpShift += d.compressClMovement * a.chord;
        } else {
            // Here md < mach <= 1, so the divisor is positive. With md = 0.7 and Mach 0.85 the
            // index is 10.5 and drag grows by 2.71, while the centre of pressure makes half of its
            // full movement.
            k.drag *= rise(kDragRise, 21 * (mach - md) / (1 - md));
            k.cpShift += (1 - (1 - mach) / (1 - md)) * d.compressClMovement * a.chord;
        }
    }

    // 10. Damage.
    k.cpShift -= 0.25 * a.chord * e;
    // Redrawn each step, so a damaged surface shudders: at e = 1 between 10 and 50 percent of the
    // lift remains.
    k.lift *= 1 - (0.2 * (2 * draw() - 1) + 0.7) * e;
    k.drag += (0.1 * (2 * draw() - 1) + 0.05) * e;
    k.moment *= 1 - e;

    // 11. Blanking behind other parts of the vehicle.
    const double b = blanking(&a, v);
    a.blanked = b > 0 ? 1 : 0;

    // 12. Forces of the section.
    const double V = std::sqrt(v.y * v.y + v.z * v.z);
    // Built from the flow in the section's plane only; sideways flow is left to the separate side
    // force.
    const double q = 0.5 * rho * V * V;
    double lift = q * k.lift * a.area;
    double drag = q * k.drag * a.area;
    if (in.diveBrakesOut)
        drag += q * std::fabs(a.diveBrakeArea * std::cos(alpha / kRadToDeg) * 1.11);
    double side = a.area * k.drag * rho * 0.5 * v.x * v.x;
    const double pitching = (1 - e) * k.moment * q * a.area * a.chord;
    a.previousPitchingMoment = pitching;

    // 13. Induced drag at the wing tips.
    const int t = a.airfoilType;
    if ((t == ML_AF_VORTEXPOINT || t == ML_AF_VORTEXPOINTAILERON || t == ML_AF_VORTEXPOINTELEVATOR ||
         t == ML_AF_VORTEXPOINTRUDDER) &&
        a.aspectRatio != 0) {
        // The lift coefficient comes from the most specific source: the surface's own, then that
        // of the single linked airfoil, then the area-weighted mean of the linked list. Areas 4
        // and 2 with 0.5 and 0.8 give 3.6 / 6 = 0.6.
        double cli = k.lift;
        if (a.inducedDragComponent && a.inducedDragComponent->type == ML_COMP_AIRFOIL &&
            a.inducedDragComponent->typeRecord)
            cli = static_cast<const mlAIRFOIL_COMPONENT*>(a.inducedDragComponent->typeRecord)->liftCoefficient;
        bool many = false, none = false;
        double area = 0, weighted = 0;
        for (mlCOMPONENT* other : a.inducedDragComponents) {
            if (!other)
                continue;
            many = true;
            if (other->type != ML_COMP_AIRFOIL || !other->typeRecord)
                continue;
            const auto* o = static_cast<const mlAIRFOIL_COMPONENT*>(other->typeRecord);
            area += o->area;
            weighted += o->area * o->liftCoefficient;
        }
        if (many) {
            if (area > 0.00001 && q > 10) {
                cli = weighted / area;
            } else {
                cli = 0;
                none = true;
            }
        }
        const double di = none ? side : a.dragFactor / a.aspectRatio * q * cli * cli * a.dragArea * a.inducedDragFactor;
        const double sl = cli * q * a.dragArea;
        // Tilts the section's force instead of adding to it: lift shrinks until lift and induced
        // drag together have the old size. For sl = 5 and di = 3 the root is 4, so lift loses 1.
        // The test keeps the root real.
        if (std::fabs(di) <= std::fabs(sl)) {
            const double root = std::sqrt(sl * sl - di * di);
            lift += -(sl > 0 ? sl - root : sl + root) * (1 - k.stall) * g;
        }
        drag += di * (1 - k.stall) * g;
        a.vortexShown = std::fabs(rho * cli * v.y * 0.5) > 60 ? 1 : 0;
        a.vortexSide = c->x >= 0 ? 2 : 1;
    }

    // 14, 15. The section's lift coefficient for others, and the force in the body frame.
    a.liftCoefficient = k.lift;
    // Taken from the airflow again and not from alpha, which also holds trim, twist and brake
    // angle. Drag points along the flow and lift at right angles to it, so at angle 0 drag is y
    // and lift is z.
    const double ar = std::atan2(v.z, v.y);
    double scale = a.blanked ? 0.5 + 0.3 * b : 1.0;
    force->x = side * scale;
    force->y = (drag * std::cos(ar) - lift * std::sin(ar)) * scale;
    force->z = (drag * std::sin(ar) + lift * std::cos(ar)) * scale;
    moment[1] = pitching;

    // 16. Downwash behind the surface.
    const double wash = a.aspectRatio != 0 ? std::max(0.0, V * k.lift / kPi / a.aspectRatio * g) : 0.0;
    a.inducedVelocity = wash;
    // The rest of the speed once the downwash is taken out as a perpendicular part: 100 m/s with a
    // wash of 5.3 leaves about 99.9 before the ground factor. The test avoids the root of a
    // negative number.
    a.remainingVelocity = V < wash ? 0.0 : std::sqrt(V * V - wash * wash) * g;

    if (cpShift)
        *cpShift = k.cpShift;
    if (stall)
        *stall = k.stall;
    return 0;
}
