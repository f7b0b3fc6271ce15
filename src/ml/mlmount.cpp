// The weapon-mount keys of the component file: the mount's trigger and loadout, its weapons (from
// the vehicle type's loadout table), their ammunition slots, sounds and belts.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ml/ml.h"
#include "ml/mlfile.h"
#include "ml/mlphys.h"
#include "ml/mlrecords.h"
#include "veh/vehtype.h"

namespace {

// Turns the key and value pairs of a weapon mount into its record, one pair per call, and tests
// whether the vehicle's attitude permits a release. Order matters: the configuration and mount
// numbers must be set before a weapon line, which uses them to look up the loadout. Counts,
// ammunition files, belts and sounds then apply to the weapon added last. Where the caller has
// only a vehicle, its type index is resolved first and the same parser does the rest.
const char kKeys[43][32] = {
    "none", "triggertype", "selectornum", "confignum", "mountnum", "weapon", "weaponobject", "mountobject",
    "collidertype", "weaponsound", "usesconvergence", "ammoexplosioncomponent1", "ammoexplosioncomponent2",
    "ammoexplosioncomponent3", "ammoexplosioncomponent4", "ammoexplosioncomponent5", "ammoexplosioncomponent6",
    "ammoexplosioncomponent7", "ammoexplosioncomponent8", "position", "usebombbay", "gunfiresmokelevel",
    "ammocount", "ammocount2", "ammocount3", "ammocount4", "ammofile", "ammofile2", "ammofile3", "ammofile4",
    "reloadsound", "beltname", "beltname2", "beltname3", "beltname4", "multicrewpos", "picklemount",
    "addtogrpammocount", "bombmounttype", "diveangle", "jettisonpositions", "checkifblocked", "minconvergence"};
// Each value is a position in kKeys, so the table and this list must change together. The numbered
// families take consecutive values: K_ZONE1 is 11 and K_ZONE8 is 18, which puts K_POSITION at 19,
// the place of "position".
enum {
    K_TRIGGER = 1, K_SELECTOR, K_CONFIG, K_MOUNT, K_WEAPON, K_WEAPONOBJECT, K_MOUNTOBJECT, K_COLLIDER, K_SOUND,
    K_CONVERGENCE, K_ZONE1, K_ZONE8 = K_ZONE1 + 7, K_POSITION, K_BOMBBAY, K_SMOKE, K_COUNT1, K_COUNT4 = K_COUNT1 + 3,
    K_FILE1, K_FILE4 = K_FILE1 + 3, K_RELOADSOUND, K_BELT1, K_BELT4 = K_BELT1 + 3, K_MULTICREW, K_PICKLE, K_GROUPCOUNT,
    K_RELEASE, K_DIVE, K_JETTISON, K_BLOCKED, K_MINCONVERGENCE,
};
// The stored index carries meaning: the firing code tests 1 for primary, 2 for secondary and 3 for
// both.
const char kTriggers[4][32] = {"none", "primary", "secondary", "both"};
const char kColliders[4][32] = {"none", "front60deg", "short", "medium"};
// Also stored by index: 1 tightens the bank limit in mlReleaseAngleOk, and 2 makes the mount
// update add the drag of its stores.
const char kReleases[3][32] = {"none", "internal", "external"};

// The signed round count of a value: at most 32767, negatives kept (at least -32768).
int16_t roundCount(const char* value)
{
    const long v = std::strtol(value, nullptr, 10);
    // Clamping comes before the narrowing, so 40000 becomes 32767 instead of wrapping to a
    // negative count.
    return int16_t(std::clamp<long>(v, -32768, 32767));
}

// The numbers 1..16 of a list ("1,3 4") mark those crew positions.
void jettisonPositions(int marks[ML_CREW_POSITIONS], const char* value)
{
    char text[32];
    mlCopyName(text, value);
    for (char* p = text; *p;) {
        char* end = nullptr;
        const long n = std::strtol(p, &end, 10);
        // No number starts here, as at the comma of "1,3"; stepping over one character keeps the
        // loop from standing still.
        if (end == p) {
            ++p;
            continue;
        }
        // Positions count from 1 in the file and from 0 in the array; others are dropped. Marks
        // are only set, so a second line adds to the first.
        if (n >= 1 && n <= ML_CREW_POSITIONS)
            marks[n - 1] = 1;
        p = end;
    }
}

} // namespace

int mlParseWeaponMountKeyOfType(mlWeaponMount* m, const char* key, const char* value, const vehType* type)
{
    if (!m || !key || !value || !type)
        return 1;
    const int k = mlKeyIndex<kKeys>(key);
    // The keys of one weapon go to the weapon added last; before the first there is none.
    weapWeapon* last = m->weaponCount > 0 ? &m->weapons[m->weaponCount - 1] : nullptr;
    // This is -1 before the first weapon, so it may index an array only where last is known to be
    // non-null.
    const int lastIndex = m->weaponCount - 1;
    switch (k) {
    case K_TRIGGER: m->trigger = mlKeyIndex<kTriggers>(value); break;
    case K_COLLIDER: m->colliderType = mlKeyIndex<kColliders>(value); break;
    case K_RELEASE: m->releaseType = mlKeyIndex<kReleases>(value); break;
    case K_SELECTOR: m->selector = std::atoi(value); break;
    case K_CONFIG: m->configuration = std::atoi(value); break;
    case K_MOUNT: m->mountKey = std::atoi(value); break;
    case K_CONVERGENCE: m->usesConvergence = std::atoi(value); break;
    case K_BOMBBAY: m->useBombBay = std::atoi(value); break;
    case K_PICKLE: m->pickleMount = std::atoi(value); break;
    case K_GROUPCOUNT: m->addToGroupCount = std::atoi(value); break;
    case K_BLOCKED: m->checkIfBlocked = std::atoi(value); break;
    case K_POSITION: m->crewPosition = mlValueIndex(value, ML_CREW_POSITIONS); break;
    case K_SMOKE: m->smokeLevel = float(std::atof(value)); break;
    case K_DIVE: m->diveAngle = float(std::atof(value)); break;
    // The mount update uses this as the lower bound of the convergence distance.
    case K_MINCONVERGENCE: m->defaultRange = float(std::atof(value)); break;
    case K_WEAPON: {
        // The next weapon from the type's loadout: configuration c, mount m, slot w. A ninth
        // weapon line, or one the loadout does not fill, adds nothing.
        const int c = m->configuration, mount = m->mountKey, w = m->weaponCount;
        // Configuration and mount count from 1, the weapon slot from 0. The limit of 8 stands
        // beside the loadout's own because the slot indexes both the mount's arrays and the
        // loadout row.
        if (c < 1 || c > VEH_MAX_LOADOUTS || mount < 1 || mount > VEH_MAX_MOUNTS || w >= 8 ||
            w >= VEH_MAX_MOUNT_WEAPONS)
            break;
        const VEHICLE_LOADOUT& loadout = type->Loadouts[c - 1];
        weaponType* weapon = loadout.Weapons[mount - 1][w];
        // The count stays as it was, so the next weapon line tries the same slot again, and
        // ammunition keys in between still reach the previous weapon.
        if (!weapon)
            break;
        weapWeaponSetType(&m->weapons[w], weapon);
        mlCopyName(m->mountObjectName, loadout.MountObject[mount - 1]);
        mlCopyName(m->weaponNames[w], loadout.WeaponObject[mount - 1][w]);
        // Raised only once the slot is filled; from the next key on, this weapon is the last one.
        ++m->weaponCount;
        break;
    }
    case K_SOUND:
        if (last)
            mlCopyName(m->weaponSounds[lastIndex], value);
        break;
    case K_RELOADSOUND:
        if (last)
            mlCopyName(m->reloadSounds[lastIndex], value);
        break;
    case K_JETTISON: jettisonPositions(m->jettison, value); break;
    default:
        // Numbered keys become zero-based slots by subtracting the first of their family:
        // "ammocount3" is 24, less 22 gives slot 2. The damage zones belong to the mount and need
        // no weapon, unlike the other families.
        if (k >= K_ZONE1 && k <= K_ZONE8) {
            mlCopyName(m->ammoZones[k - K_ZONE1], value);
        } else if (k >= K_COUNT1 && k <= K_COUNT4 && last) {
            // Loaded rounds as given (a negative count stays), the capacity never below 0.
            const int slot = k - K_COUNT1;
            last->roundsLoaded[slot] = roundCount(value);
            last->roundsCapacity[slot] = uint16_t(std::max<int>(0, last->roundsLoaded[slot]));
        } else if (k >= K_FILE1 && k <= K_FILE4 && last) {
            mlReadAmmoFile(last, value, k - K_FILE1);
        } else if (k >= K_BELT1 && k <= K_BELT4 && last) {
            mlCopyName(m->beltNames[lastIndex][k - K_BELT1], value);
        }
        break;  // "weaponobject", "mountobject", "multicrewpos" and unknown keys are ignored
    }
    return 0;
}

int mlParseWeaponMountKey(mlWeaponMount* mount, const char* key, const char* value, mlCOMPONENT_LIST* list,
                          mlCOMPONENT* component, mlVEHICLE* vehicle)
{
    if (!vehicle)
        return 1;
    // A negative type index yields a null type, which the parser answers with 1 without touching
    // the mount.
    const vehType* type = vehicle->typeIndex >= 0 ? vehtypeGetByIndex(uint32_t(vehicle->typeIndex)) : nullptr;
    return mlParseWeaponMountKeyOfType(mount, key, value, type);
}

// Rotates the body axes into the world and compares their elevations with the limits: the y axis
// gives the pitch, the x axis the bank, and the z axis tells upright from inverted.
int mlReleaseAngleOk(const mlWeaponMount* mount, const float bodyMatrix[16])
{
    if (!mount || !bodyMatrix)
        return 0;
    // The elevation of a body axis in degrees: 90 for a vertical axis.
    auto elevation = [&](const WorldPosition_m& axis, double* vertical) {
        WorldPosition_m w;
        mathRotateWorldPos(&w, &axis, bodyMatrix);
        *vertical = w.z;
        const double flat = std::sqrt(w.x * w.x + w.y * w.y);
        // The guard avoids a division by zero when the axis has no horizontal part.
        return flat > 0 ? std::atan(w.z / flat) * 57.29577951308232 : 90.0;
    };
    double up;
    const double theta = elevation({0, 1, 0}, &up);
    double phi = std::fabs(elevation({1, 0, 0}, &up));
    double third;
    elevation({0, 0, 1}, &third);
    // Inverted flight with level wings would also give a bank of 0; adding 180 puts it beyond both
    // limits.
    if (third < 0)
        phi += 180;  // upside down
    // A bank of 40 degrees therefore stops an internal release but not an external one.
    if (phi > (mount->releaseType == 1 ? 30 : 90))
        return 0;
    // A dive angle of 0 means no pitch limit. Otherwise the window is symmetric: 60 permits
    // anything from 60 degrees down to 60 up.
    const double dive = mount->diveAngle != 0 ? mount->diveAngle : 90;
    return theta >= -dive && theta <= dive ? 1 : 0;
}
