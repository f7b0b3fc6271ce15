// Tanks: fuel, oil, coolant and WEP fluid. Their contents set their mass and inertia, drive their
// gauges, and hits make them leak, seal themselves again, burn and spread fire damage.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ml/mlcontrols.h"
#include "ml/mlpower.h"
#include "ml/mlrecords.h"
#include "veh/veh.h"
#include "veh/vehtype.h"

namespace {

// A null vehicle, a negative type index or an unknown type counts as not a ship, so its tank gets
// the short sealing times and can leak.
bool isSea(const mlVEHICLE* v)
{
    const vehType* t = v && v->typeIndex >= 0 ? vehtypeGetByIndex(uint32_t(v->typeIndex)) : nullptr;
    return t && t->Type == VEH_TYPE_SEA;
}

void setState(mlVEHICLE* v, const char* format, int number, int on)
{
    // Calls on later substeps, or without a vehicle record, are dropped.
    if (!v || !v->vehicle || !v->firstSubStep)
        return;
    char name[64];
    std::snprintf(name, sizeof name, format, number);
    vehSetState(v->vehicle, name, on);
}

void fuelTank(mlCOMPONENT* c, mlENGINEPART* t, int stepMs, mlVEHICLE* v)
{
    const double* lv = c->damageLevels;
    // J ends as the number, 1 to 4, of the highest positive level the damage exceeds, or 0: with
    // levels 100, 200, 0 and 400, a damage of 250 gives 2 and 450 gives 4.
    int J = 0;
    for (int i = 0; i < 4; ++i)
        if (lv[i] > 0 && lv[i] < c->damage)
            J = i + 1;
    int hits = 0;
    for (int h : c->hitsThisFrame)
        hits += h;
    const bool sea = isSea(v);
    const int clock = v ? v->modelClock : 0;

    // Hits may set the fuel alight.
    if (hits > 0 && t->contents > 0.01) {
        const int d = J - t->sealedLevel;
        if (d > 0 || sea) {
            // The mean damage per hit sets the chance, and each hit draws once: a mean of 3600
            // gives 60 / 600 = 0.1, doubled to 0.2 by two unsealed levels.
            const double a = (c->damage - c->previousDamage) / hits;
            for (int i = 0; i < hits; ++i)
                if (std::sqrt(std::max(0.0, a)) / 600 * d > mathRandUnit())
                    t->onFire = 1;
        }
    }
    if (hits > 0) {
        // Each hit undoes one sealed level and restarts the sealing wait. This comes after the
        // fire draw, which still counts the seals as they were.
        t->lastHitTime = clock;
        t->sealedLevel = std::max(0, t->sealedLevel - hits);
    }

    // Self-sealing bags and linings close the holes again after a while.
    const int type = t->fuelTankType;
    if ((type == 2 || type == 4 || type == 5) && t->sealedLevel < J) {
        // Both waits run from the last hit, so off the sea a type 5 tank reaches level 1 after 10
        // s and level 2 after 20 s, not 30.
        const int since = clock - t->lastHitTime;
        if (t->sealedLevel == 0 && since > (sea ? 600000 : 10000))
            t->sealedLevel = 1;
        else if (type == 5 && t->sealedLevel == 1 && since > (sea ? 1200000 : 20000))
            t->sealedLevel = 2;
    }

    // Leaks.
    t->leaking = 0;
    if (!sea) {
        const int d = J - t->sealedLevel;
        if ((J > 3 || d > 0) && t->contents > 0.01) {
            // With four unsealed levels a fifth of the full contents goes per second: a tank of
            // 300 loses 1.2 in a 20 ms step.
            const double rate = d == 1 ? 0.01 : d == 2 ? 0.1 : d == 3 ? 1.0 : 0.2 * t->fullContents;
            t->contents = std::max(0.0, t->contents - rate * stepMs / 1000);
            t->leaking = 1;
        }
    }
    if (t->contents < 0.01)
        t->onFire = 0;

    // Fire spreads its damage once a second.
    if (t->onFire) {
        t->fireTimer += float(stepMs);
        const int d = J - t->sealedLevel;
        while (t->fireTimer > 1000) {
            // Subtracting keeps the remainder, so a step longer than a second deals its damage
            // once for each second passed.
            t->fireTimer -= 1000;
            const double damage = d == 1 ? 200 : d == 2 ? 4000 : d == 3 ? 80000 : J >= 4 ? 1000000 : 0;
            setState(v, "tankfire", 0, 1);
            for (const char* zoneName : t->fuelBurnComponents) {
                int zone = 0;
                if (zoneName[0] && v)
                    vehtypeFindDamageZone(&zone, zoneName, v->typeIndex);
                // The zone stays 0 for an empty name, and such entries are skipped.
                if (zone > 0 && v && v->vehicle)
                    vehRecordHit(v->vehicle, zone, damage, 0);
            }
        }
    }
    // The leak state gives way to the fire state while the tank burns.
    setState(v, "fuelleak%d", t->tankNumber, !t->onFire && J > t->sealedLevel && t->contents >= 0.01);
    setState(v, "fuelfire%d", t->tankNumber, t->onFire);
}

} // namespace

int mlTankLeakUpdate(mlENGINEPART* t, mlCOMPONENT* c, int stepMs, const char* stateName, mlVEHICLE* v)
{
    if (!t || !c)
        return 0;
    static const double rates[4] = {0.01, 0.1, 1, 20};
    t->leaking = 0;
    // Searching from the highest level down and stopping at the first one passed applies a single
    // rate, not the sum of the lower ones.
    for (int i = 3; i >= 0; --i) {
        if (c->damageLevels[i] > 0.001 && c->damage > c->damageLevels[i]) {
            if (rates[i] > 0.001 && t->contents > 0.01) {
                t->contents -= rates[i] * stepMs / 1000;
                t->leaking = 1;
            }
            break;
        }
    }
    if (t->contents < 0)
        t->contents = 0;
    if (stateName) {
        char format[48];
        // The doubled percent sign survives this pass: "oilleak" becomes "oilleak%d", which
        // setState completes with the tank number.
        std::snprintf(format, sizeof format, "%s%%d", stateName);
        setState(v, format, t->tankNumber, t->leaking && t->contents >= 0.01);
    }
    return 0;
}

int mlTankUpdate(mlCOMPONENT* c, mlENGINEPART* t, int stepMs, mlVEHICLE* v)
{
    if (!c || !t)
        return 0;
    // The first call must see the component at its full mass and inertia, because both are
    // overwritten below.
    if (!t->fullSaved) {
        t->fullContents = t->contents = c->mass;
        t->fullInertia[0] = c->inertiaRoll;
        t->fullInertia[1] = c->inertiaPitch;
        t->fullInertia[2] = c->inertiaYaw;
        t->fullSaved = 1;
    }
    // A tank that weighs nothing holds nothing: it stays empty on its gauge.
    const double f = t->fullContents > 0 ? t->contents / t->fullContents : 0.0;
    // Scaling from the saved full values keeps the fraction from compounding. A leak further down
    // shows in the mass at the next call.
    c->mass = t->fullContents * f;
    c->inertiaRoll = f * t->fullInertia[0];
    c->inertiaPitch = f * t->fullInertia[1];
    c->inertiaYaw = f * t->fullInertia[2];
    // Tank number 0 only has its mass and inertia scaled; number 1 drives gauge 0.
    if (t->tankNumber == 0)
        return 0;
    const int gauge = t->tankNumber - 1;
    switch (t->kind) {
    case ML_PART_FUELTANK:
        mlSetFuelGauge(gauge, f);
        fuelTank(c, t, stepMs, v);
        break;
    case ML_PART_OILTANK:
        mlSetOilLevel(gauge, f);
        mlTankLeakUpdate(t, c, stepMs, "oilleak", v);
        break;
    case ML_PART_RADIATOR:
        mlSetCoolantPressure(gauge, f);
        mlTankLeakUpdate(t, c, stepMs, "glycolleak", v);
        break;
    case ML_PART_WEPTANK:
        mlGaugeStub(gauge, f);
        mlTankLeakUpdate(t, c, stepMs, "wepleak", v);
        break;
    default:
        break;
    }
    return 0;
}
