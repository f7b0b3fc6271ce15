// The weapon mounts of the player's vehicle in each physics step: the cook-off of their
// ammunition, the triggers that let them fire, their rounds leaving from the muzzles of the
// model's barrels, the slot changes and reloads, the mass of what is left and the drag of
// external stores.
#include <algorithm>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/core/cfg.h"
#include "app/core/chatsink.h"
#include "app/core/localplayer.h"
#include "app/core/mathutil.h"
#include "fx/fx.h"
#include "ml/ml.h"
#include "ml/mlbody.h"
#include "ml/mlcontrols.h"
#include "ml/mlphys.h"
#include "ml/mlrecords.h"
#include "ml/mlvars.h"
#include "ob/ob.h"
#include "trn/trn.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "weap/weap.h"
#include "veh/crewservice.h"

namespace {

constexpr double kBlockReach = 4.4765625;  // metres in front of the muzzle a blocked shot looks


int slotOf(const weapWeapon& w) { return w.currentSlot < 4 ? w.currentSlot : 0; }

// Rounds of a slot; a negative count holds none.
int roundsIn(const weapWeapon& w, int slot) { return std::max<int>(0, w.roundsLoaded[slot]); }

int loadedNow(const weapWeapon& w) { return roundsIn(w, slotOf(w)); }

// The ammunition type that the slot's next round has: the slot's list, else the weapon's own.
const weapAmmoType* nextAmmo(const weapWeapon& w, int slot)
{
    if (w.beltLength[slot] > 0)
        return w.beltAmmo[slot][w.beltIndex[slot] < w.beltLength[slot] ? w.beltIndex[slot] : 0];
    return w.type ? w.type->AmmoTypes[0] : nullptr;
}

// The component's place in the world, for its sounds.
WorldPosition_m componentWorld(const mlVEHICLE* v, const mlCOMPONENT* c)
{
    return mlBodyPointWorld(v, {c->x, c->y, c->z});
}

// A reload that begins now: the pending slot becomes the current one when it holds rounds.
bool takePendingSlot(weapWeapon& w, double clock)
{
    if (w.requestedSlot == 0 || w.requestedSlot > 4 || roundsIn(w, w.requestedSlot - 1) < 1)
        return false;
    w.currentSlot = uint16_t(w.requestedSlot - 1);
    w.requestedSlot = 0;
    w.reloadStart = clock;
    return true;
}

void playReloadSound(const mlWeaponMount* m, int i, const WorldPosition_m& at, OBJECT* object)
{
    if (!m->reloadSounds[i][0])
        return;
    const int slot = fxSoundAlloc();
    if (slot <= 0)
        return;
    fxSoundSetName(slot, m->reloadSounds[i]);
    fxSoundSetPriority(slot, 7);
    fxSoundSetPlayMode(slot, 200);
    fxSoundSetPitch(slot, 1.0f);
    fxSoundSetVolume(slot, 1.0f);
    fxSoundSetPosition(slot, at.x, at.y, at.z);
    if (object)
        fxSoundAttachObject(slot, object);
    fxSoundSetPositionMode(slot, -102);
    fxSoundStart(slot);
}

// The ammunition's damage zones: a hit on the mount's first zone wrecks the mount; hits on its
// second and third (the ammunition) may set rounds off, one or all of them, which burns the
// vehicle.
void cookOff(mlWeaponMount* m, mlCOMPONENT* c, mlVEHICLE* v)
{
    if (c->hitsThisFrame[0] > 0) {
        c->damage += c->damageThisFrame[0];
        if (c->damageLevels[0] > 0 && c->damage > c->damageLevels[0])
            m->cookingOff = 1;
    }
    if (!mlMountStationAllowed(v, m))
        return;
    int counted = 0;
    for (int z = 1; z <= 2; ++z)
        if (c->hitsThisFrame[z] > 0) {
            ++counted;
            m->ammunitionDamage += c->damageThisFrame[z];
        }
    if (counted == 0)
        return;
    const weaponType* first = m->weapons[0].type;
    if (c->damageLevels[1] > 0 && m->ammunitionDamage > c->damageLevels[1] && !(first && first->FireType == 1))
        m->cookingOff = 1;
    const double a = (c->damageThisFrame[1] + c->damageThisFrame[2]) / counted;
    for (int k = 0; k < counted; ++k) {
        if (!(mathRandUnit() < 0.5 && std::sqrt(std::max(0.0, a)) / 300 > mathRandUnit()))
            continue;
        int rounds = 0, capacity = 0;
        for (int i = 0; i < m->weaponCount; ++i)
            for (int s = 0; s < 4; ++s) {
                rounds += roundsIn(m->weapons[i], s);
                capacity += m->weapons[i].roundsCapacity[s];
            }
        if (capacity <= 0 || !(double(rounds) / capacity > mathRandUnit()))
            continue;
        // The last of the first four weapons that holds rounds, its first slot with rounds.
        int chosen = -1, slot = -1;
        for (int i = 0; i < std::min(4, m->weaponCount); ++i)
            for (int s = 0; s < 4; ++s)
                if (roundsIn(m->weapons[i], s) > 0) {
                    chosen = i;
                    slot = s;
                    break;
                }
        if (chosen < 0)
            continue;
        weapWeapon& w = m->weapons[chosen];
        const weapAmmoType* t = nextAmmo(w, slot);
        double energy = t ? double(t->velocity) * t->velocity * t->weight * 0.005 : 0;
        if (mathRandUnit() > 0.3) {
            w.roundsLoaded[slot] = int16_t(w.roundsLoaded[slot] - 1);
            if (!(w.type && w.type->FireType == 1))
                m->cookingOff = 1;
        } else {
            m->cookingOff = 1;
            energy *= rounds;
            for (int i = 0; i < m->weaponCount; ++i)
                for (int16_t& r : m->weapons[i].roundsLoaded)
                    r = 0;
        }
        if (!v->vehicle)
            continue;
        vehSetState(v->vehicle, "tankfire", 1);
        vehSetVisualDamage(v->vehicle, "ammocook", 1, 1);
        vehSwitchToHulk(v->vehicle, 0);
        for (const char* name : m->ammoZones) {
            int zone = 0;
            if (name[0] && vehtypeFindDamageZone(&zone, name, v->typeIndex) == 0 && zone > 0)
                vehRecordHit(v->vehicle, zone, energy, 0);
        }
    }
}

// The cycle request picks the next loaded slot after the current one (after the pending one when
// a slot is pending) as the slot the next reload takes.
void cycleSlots(mlWeaponMount* m, const mlCOMPONENT* c)
{
    for (int i = 0; i < m->weaponCount; ++i) {
        weapWeapon& w = m->weapons[i];
        const int current = slotOf(w);
        const int from = w.requestedSlot >= 1 && w.requestedSlot <= 4 ? w.requestedSlot - 1 : current;
        for (int k = 1; k <= 4; ++k) {
            const int s = (from + k) % 4;
            if (s == current || roundsIn(w, s) < 1)
                continue;
            w.requestedSlot = uint16_t(s + 1);
            if (m->beltNames[i][s][0])
                mlChatPrintf("Loading %s for %s next", m->beltNames[i][s], c->name);
            break;
        }
    }
}

// A weapon whose slot ran empty takes the pending slot, else the first slot with rounds.
void switchEmptySlot(mlWeaponMount* m, const mlCOMPONENT* c, int i, double clock)
{
    weapWeapon& w = m->weapons[i];
    const int old = slotOf(w);
    if (takePendingSlot(w, clock))
        return;
    for (int s = 0; s < 4; ++s)
        if (roundsIn(w, s) > 0) {
            if (m->beltNames[i][old][0] && m->beltNames[i][s][0])
                mlChatPrintf("%s supply depleted for %s, switching to %s", m->beltNames[i][old], c->name,
                                  m->beltNames[i][s]);
            w.currentSlot = uint16_t(s);
            w.reloadStart = clock;
            return;
        }
}

// The guns converge on the sight's line at the convergence distance: the aim is written into
// every barrel's joint, once.
void setUpConvergence(mlWeaponMount* m, const mlVEHICLE* v, double distance)
{
    m->convergenceSetUp = 1;
    for (int k = 0; k < 16; ++k)
        m->convergenceMatrix[k] = k % 5 == 0 ? 1.0f : 0.0f;
    OBJECT* root = v->objectData ? v->objectData->root : nullptr;
    char name[16];
    std::snprintf(name, sizeof name, "gview%d", m->usesConvergence);
    OBJECT* sight = nullptr;
    if (!root || obFindSubObject(&sight, root, name) != 0 || !sight)
        return;
    // No aim without the mount's and the sight's joints: the barrels keep their own.
    piMATRIX aim{};
    if (!crewService().aimAtConvergence(&aim, m->mountObject, sight, float(distance)))
        return;
    // The sight tables answer in radians.
    float elevation = 0;
    const weapAmmoType* ammo = m->weapons[0].type ? nextAmmo(m->weapons[0], slotOf(m->weapons[0])) : nullptr;
    if (ammo && !crewService().gunsightElevation(&elevation, ammo->name, float(distance)))
        elevation = 0;
    const float angles[3] = {elevation, 0, 0};
    float lift[16];
    mathEulerToMatrix(lift, 0, angles);
    mathMatrixMultiply(m->convergenceMatrix, aim.e, lift);
    for (OBJECT* barrel : m->barrelObjects)
        if (barrel && barrel->dof) {
            auto* dof = static_cast<OBDOF*>(barrel->dof);
            std::memcpy(dof->directMatrix.e, m->convergenceMatrix, sizeof dof->directMatrix.e);
            dof->flags |= OBDOF_DIRECT;
        }
}

// A shot from weapon i would hit a vehicle within the barrel's reach.
bool blocked(const mlWeaponMount* m, int i, const mlVEHICLE* v)
{
    float frame[16];
    WorldPosition_m at;
    double velocity[3];
    if (mlWeaponMuzzle(m, i, v, frame, &at, velocity) != 0)
        return false;
    FLOAT64VECTOR o{0, 0, 0};
    trnGetWorldOrigin(&o);
    const float s = mlWorldScale();
    // The segment in the drawing frame (the vertical axis down).
    const float start[3] = {float(at.x - o.x) * s, float(at.y - o.y) * s, float(-(at.z + o.z)) * s};
    const float end[3] = {start[0] + float(kBlockReach) * frame[4] * s, start[1] + float(kBlockReach) * frame[5] * s,
                          start[2] - float(kBlockReach) * frame[6] * s};
    COLLISION_HIT hits[8];
    std::memset(static_cast<void*>(hits), 0, sizeof hits);
    COLLISION_HIT* cursor = hits;
    int free = 8;
    const double origin[3] = {o.x, o.y, o.z};
    weapSegmentHitVehicles(&cursor, &free, start, end, 0, 0, 0, 0, origin, 0, 0);
    return free < 8;
}

// The weight of a weapon and of the rounds it holds in its current slot.
double weaponMass(const weapWeapon& w)
{
    if (!w.type)
        return 0;
    const int s = slotOf(w);
    const int rounds = roundsIn(w, s);
    double mass = w.type->Mass;
    const int k = w.beltLength[s];
    if (k > 0) {
        double cycle = 0;
        for (int j = 0; j < k; ++j)
            cycle += w.beltAmmo[s][j] ? w.beltAmmo[s][j]->ammoweight : 0;
        mass += (rounds / k) * cycle;
        for (int j = 0; j < rounds % k; ++j)
            mass += w.beltAmmo[s][j] ? w.beltAmmo[s][j]->ammoweight : 0;
    } else if (w.beltLength[0] > 0 && w.beltAmmo[0][0]) {
        mass += rounds * double(w.beltAmmo[0][0]->ammoweight);
    } else if (w.type->AmmoTypes[0]) {
        mass += rounds * double(w.type->AmmoTypes[0]->ammoweight);
    }
    return mass;
}

// The drag of stores hung outside the airframe, against the velocity.
void storeDrag(const mlWeaponMount* m, const mlVEHICLE* v, double force[3])
{
    const double* u = v->exportedVelocity;
    const double speed = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    if (speed <= 0)
        return;
    double sound = 340, rho = 1.225;
    mathSpeedOfSound(&sound, v->position.z);
    mathAirDensity(&rho, v->position.z);
    const double at = (sound > 0 ? speed / sound : 0) / 0.005;
    double factor;
    if (at >= WEAP_DRAG_ENTRIES - 1) {
        factor = weapDragTable[WEAP_DRAG_ENTRIES - 1];
    } else {
        const int i = int(at);
        factor = weapDragTable[i] + (weapDragTable[i + 1] - weapDragTable[i]) * (at - i);
    }
    for (int i = 0; i < m->weaponCount; ++i) {
        const weapWeapon& w = m->weapons[i];
        const int n = loadedNow(w);
        const weapAmmoType* a = nextAmmo(w, slotOf(w));
        if (n <= 0 || !a || !(a->bc > 0))
            continue;
        const double k = rho * factor * speed / (a->bc * 1790.0);
        for (int c = 0; c < 3; ++c)
            force[c] -= a->weight * n * k * u[c];
    }
}

} // namespace

bool mlMountStationAllowed(const mlVEHICLE* v, const mlWeaponMount* m)
{
    if (!v || !m || v->crewPosition == 0)
        return true;
    const vehType* type = v->typeIndex >= 0 ? vehtypeGetByIndex(uint32_t(v->typeIndex)) : nullptr;
    const int station = type && m->mountNumber >= 0 && m->mountNumber < VEH_MAX_POSITIONS ? type->MultiCrew[m->mountNumber] : 0;
    return v->crewPosition == station;
}

void mlBindWeaponMountObjects(mlWeaponMount* m, OBJECT* root)
{
    if (!m)
        return;
    m->mountObject = nullptr;
    std::memset(m->weaponObjects, 0, sizeof m->weaponObjects);
    std::memset(m->barrelObjects, 0, sizeof m->barrelObjects);
    std::memset(m->secondBarrelObjects, 0, sizeof m->secondBarrelObjects);
    if (!root || !m->mountObjectName[0] || obFindSubObject(&m->mountObject, root, m->mountObjectName) != 0 ||
        !m->mountObject)
        return;
    for (int l = 0; l < m->weaponCount; ++l) {
        obFindDofPair(&m->weaponObjects[l], m->mountObject, ML_CV_CONNECT, l);
        if (!m->weaponObjects[l])
            continue;
        obFindDof(&m->barrelObjects[l], m->weaponObjects[l], ML_CV_FIREPOINT);
        obFindDof(&m->secondBarrelObjects[l], m->weaponObjects[l], ML_CV_CRAP);
        if (m->barrelObjects[l])
            obHideTree(m->barrelObjects[l]);
        if (m->secondBarrelObjects[l])
            obHideTree(m->secondBarrelObjects[l]);
    }
}

int mlMountBodyPosition(const mlWeaponMount* m, const mlVEHICLE* v, double out[3])
{
    const OBJECT* part = m ? m->mountObject : nullptr;
    const float* R = mlModelPlacement(v);
    if (!part || !R || !out)
        return 1;
    const float s = mlWorldScale();
    // The anchor in the part's frame (drawing axes, the vertical down, scaled): the place the
    // component file gave (a joint's own origin stands in for it).
    const double anchor[3] = {m->restPosition[0] * s, m->restPosition[1] * s, -m->restPosition[2] * s};
    mlPartBodyPoint(part, part->matrix.e, R, anchor, out);
    return 0;
}

int mlResupplyMountWeapons(mlVEHICLE* v, float fraction)
{
    if (!v || !v->components)
        return 0;
    int took = 0;
    mlCOMPONENT_ITER it;
    for (mlFirstComponent(v->components, &it); it.current; mlNextComponent(&it)) {
        if (it.current->type != ML_COMP_WEAPONMOUNT || !it.current->typeRecord)
            continue;
        auto* m = static_cast<mlWeaponMount*>(it.current->typeRecord);
        for (int l = 0; l < 8; ++l) {
            weapWeapon& w = m->weapons[l];
            if (!w.type || weapResupplyWeapon(&w, fraction, 0) <= 0)
                continue;
            ++took;
            // A store dropped with its last round hangs on its mount again; the barrels stay as
            // the set-up left them.
            if (m->weaponObjects[l]) {
                obShowTree(m->weaponObjects[l]);
                if (m->barrelObjects[l])
                    obHideTree(m->barrelObjects[l]);
                if (m->secondBarrelObjects[l])
                    obHideTree(m->secondBarrelObjects[l]);
            }
        }
    }
    return took;
}

int mlMountsHaveAmmunition(const mlVEHICLE* v)
{
    if (!v || !v->components)
        return 0;
    mlCOMPONENT_ITER it;
    for (mlFirstComponent(v->components, &it); it.current; mlNextComponent(&it)) {
        if (it.current->type != ML_COMP_WEAPONMOUNT || !it.current->typeRecord)
            continue;
        const auto* m = static_cast<const mlWeaponMount*>(it.current->typeRecord);
        for (const weapWeapon& w : m->weapons) {
            if (!w.type)
                continue;
            for (int s = 0; s < 4; ++s)
                if (w.roundsLoaded[s] != 0 || w.roundsReserve[s] != 0)
                    return 1;
        }
    }
    return 0;
}

int mlWeaponMuzzle(const mlWeaponMount* m, int i, const mlVEHICLE* v, float frame[16], WorldPosition_m* world,
                   double velocity[3])
{
    if (!m || !v || i < 0 || i >= 8)
        return 1;
    OBJECT* barrel = m->barrelObjects[i] ? m->barrelObjects[i] : m->weaponObjects[i];
    if (!barrel)
        barrel = m->mountObject;
    if (!barrel)
        return 1;
    const float s = mlWorldScale();
    float p[3];
    obJointFrame(barrel, s, p, frame);
    FLOAT64VECTOR origin{0, 0, 0};
    trnGetWorldOrigin(&origin);
    *world = {p[0] / s + origin.x, p[1] / s + origin.y, -p[2] / s - origin.z};
    const WorldPosition_m offset =
        mlWorldToBody(v, {world->x - v->position.x, world->y - v->position.y, world->z - v->position.z});
    const WorldPosition_m u = mlPointWorldVelocity(v, offset);
    velocity[0] = u.x;
    velocity[1] = u.y;
    velocity[2] = u.z;
    return 0;
}

int mlFireMountWeapon(mlWeaponMount* m, mlVEHICLE* v, OBJECT*, double step, double clock, double recoil[3],
                      double* fireTime, int i)
{
    if (!m || !v || i < 0 || i >= m->weaponCount)
        return 1;
    weapWeapon& w = m->weapons[i];
    float frame[16];
    WorldPosition_m at;
    double velocity[3];
    if (!w.type || mlWeaponMuzzle(m, i, v, frame, &at, velocity) != 0)
        return 1;
    static const uint32_t kFlags[4] = {128, 136, 144, 132};
    const uint32_t flags = kFlags[m->colliderType >= 0 && m->colliderType < 4 ? m->colliderType : 0];
    OBJECT* muzzle = m->barrelObjects[i];
    const int before = loadedNow(w);
    double force[3] = {0, 0, 0};
    weapWeaponUpdate(force, &w, &at, velocity, frame, step, clock, 1, 0, flags, muzzle, &at, fireTime, v->vehicle);
    for (int c = 0; c < 3; ++c)
        recoil[c] += force[c];
    if (before > 0 && loadedNow(w) < 1 && m->weaponObjects[i])
        obHideTree(m->weaponObjects[i]);
    return 0;
}

int mlWeaponMountUpdate(double force[3], double moment[3], mlCOMPONENT* c, mlVEHICLE* v, double stepMs, int clockMs,
                        int* primaryReady, int* secondaryReady, OBJECT* object, mlCOMPONENT_LIST*, float convergence,
                        int* fired)
{
    for (int k = 0; k < 3; ++k)
        force[k] = moment[k] = 0;
    *primaryReady = *secondaryReady = 0;
    *fired = 0;
    auto* m = c && v ? static_cast<mlWeaponMount*>(c->typeRecord) : nullptr;
    if (!m || c->type != ML_COMP_WEAPONMOUNT || !m->mountObject)
        return -1;
    const double distance = std::max(double(m->defaultRange), double(convergence));
    const double clock = clockMs / 1000.0, dt = stepMs / 1000.0;
    const int local = localPlayer().crewPosition;
    const WorldPosition_m here = componentWorld(v, c);

    cookOff(m, c, v);
    for (int i = 0; i < m->weaponCount; ++i) {
        const int reloading = weapIsReloading(&m->weapons[i], clock) ? 1 : 0;
        if (reloading && !m->previousReloading[i])
            playReloadSound(m, i, here, object);
        m->previousReloading[i] = reloading;
    }

    const bool operating = local == m->crewPosition && mlMountStationAllowed(v, m);
    bool permitted = false;
    if (!v->jettison) {
        int primary = v->primaryTrigger, secondary = v->secondaryTrigger;
        // A pickle mount fires once for each press: a trigger counts while its latch holds; a
        // mount on both triggers lets go of both only when neither is latched.
        if (m->pickleMount && m->trigger >= 1 && m->trigger <= 3) {
            int primaryLatch = 0, secondaryLatch = 0;
            mlGetTrigger(&primaryLatch, ML_TRIGGER_PRIMARY);
            mlGetTrigger(&secondaryLatch, ML_TRIGGER_SECONDARY);
            if (m->trigger == 1)
                primary = primary && primaryLatch;
            else if (m->trigger == 2)
                secondary = secondary && secondaryLatch;
            else if (!primaryLatch && !secondaryLatch)
                primary = secondary = 0;
        }
        if (v->groupCycleRequest && operating)
            cycleSlots(m, c);
        bool ready = !m->cookingOff;
        if (ready) {
            ready = false;
            for (int i = 0; i < m->weaponCount; ++i)
                ready = ready || (loadedNow(m->weapons[i]) > 0 && m->weapons[i].type &&
                                  m->weapons[i].type->FireType != 1);
        }
        if ((m->trigger == 1 || m->trigger == 3) && primary && operating) {
            permitted = true;
            *primaryReady = ready;
        }
        if ((m->trigger == 2 || m->trigger == 3) && secondary && operating &&
            (m->selector == v->secondaryGroup + 1 || m->selector == 99)) {
            permitted = true;
            *secondaryReady = ready;
        }
        if ((m->useBombBay && !v->deployed) || m->cookingOff ||
            (m->releaseType != 0 && !mlReleaseAngleOk(m, v->bodyMatrix)))
            permitted = false;
        if (m->usesConvergence > 0 && !m->convergenceSetUp)
            setUpConvergence(m, v, distance);

        // The model's parts at the pose of this step: the muzzles are read from them.
        if (permitted && v->objectData && v->objectData->root) {
            const double at[3] = {v->modelPosition.x, v->modelPosition.y, v->modelPosition.z};
            const double attitude[3] = {v->exportedAttitude.a0, v->exportedAttitude.a1, v->exportedAttitude.a2};
            mlPlaceObject(v->objectData->root, at, attitude);
        }
        const double* u = v->exportedVelocity;
        const double speed = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        for (int i = 0; i < m->weaponCount; ++i) {
            weapWeapon& w = m->weapons[i];
            bool shoots = permitted && !weapIsReloading(&w, clock);
            if (shoots && m->checkIfBlocked && blocked(m, i, v))
                shoots = false;
            const weapAmmoType* ghost = w.type ? w.type->GhostAmmoType : nullptr;
            if (shoots && ghost && ghost->kind == 4 && (speed > 70 || v->position.z > 60))
                shoots = false;
            if (!shoots) {
                takePendingSlot(w, clock);
                mlMountStopSound(m, i);
                continue;
            }
            const int r0 = loadedNow(w);
            double recoil[3] = {0, 0, 0}, fireTime = 0;
            mlFireMountWeapon(m, v, object, dt, clock, recoil, &fireTime, i);
            if (r0 > 0 && loadedNow(w) < 1)
                switchEmptySlot(m, c, i, clock);
            if (std::fabs(recoil[0]) > 0.01 || std::fabs(recoil[1]) > 0.01 || std::fabs(recoil[2]) > 0.01) {
                if (m->pickleMount) {
                    if (m->trigger == 1 || m->trigger == 3)
                        mlClearTrigger(ML_TRIGGER_PRIMARY);
                    if (m->trigger == 2 || m->trigger == 3)
                        mlClearTrigger(ML_TRIGGER_SECONDARY);
                }
                if (m->smokeLevel > 0) {
                    v->gunSmoke += m->smokeLevel;
                    v->gunSmokeTime = clockMs;
                }
                mlMountFireSound(m, i, r0, &here, object);
                for (int k = 0; k < 3; ++k)
                    force[k] += recoil[k];
                *fired = 1;
                // The vehicle's fire record of this mount: when and which weapon.
                if (v->vehicle)
                    vehRecordMountFire(v->vehicle, m->configuration, m->mountKey, int32_t(fireTime * 1000.0), i);
            } else if (r0 < 1) {
                mlMountStopSound(m, i);
            }
        }
    } else if (m->releaseType != 0 && m->crewPosition >= 0 && m->crewPosition < ML_CREW_POSITIONS &&
               local >= 0 && local < ML_CREW_POSITIONS && m->jettison[local] && operating &&
               mlReleaseAngleOk(m, v->bodyMatrix)) {
        // Jettison: every loaded round of every weapon's current slot goes at once.
        for (int i = 0; i < m->weaponCount; ++i) {
            weapWeapon& w = m->weapons[i];
            double recoil[3] = {0, 0, 0}, fireTime = 0;
            for (int n = loadedNow(w); n > 0; --n) {
                w.nextFireTime = 0;
                w.reloadStart = 0;
                mlFireMountWeapon(m, v, object, dt, clock, recoil, &fireTime, i);
                if (loadedNow(w) >= n)
                    break;
            }
        }
    }

    double mass = 0;
    uint32_t total = 0;
    for (int i = 0; i < m->weaponCount; ++i) {
        mass += weaponMass(m->weapons[i]);
        total += uint32_t(loadedNow(m->weapons[i]));
    }
    // The player's vehicle logs the first round of each burst (of each press of the trigger):
    // where its first weapon's muzzle stood in the world and on the vehicle.
    if (*fired && !m->firing && v->vehicle) {
        float frame[16];
        WorldPosition_m at = here;
        double velocity[3];
        WorldPosition_m onVehicle{0, 0, 0};
        if (mlWeaponMuzzle(m, 0, v, frame, &at, velocity) == 0)
            onVehicle =
                mlWorldToBody(v, {at.x - v->modelPosition.x, at.y - v->modelPosition.y, at.z - v->modelPosition.z});
        std::printf("[mlWeaponMountUpdate] %s fired at %.1f %.1f %.1f m, the muzzle at %.2f %.2f %.2f m on the "
                    "vehicle: %u rounds left\n",
                    c->name, at.x, at.y, at.z, onVehicle.x, onVehicle.y, onVehicle.z, total);
        std::fflush(stdout);
    }
    m->firing = permitted && (m->firing || *fired);
    c->mass = mass;
    // The component stands where its part now stands (the turret's traverse, the barrel's
    // elevation), unless the file pins it.
    if (!m->restTaken) {
        m->restPosition[0] = c->x;
        m->restPosition[1] = c->y;
        m->restPosition[2] = c->z;
        m->restTaken = 1;
    }
    double now[3];
    if (!c->overridePosition && mlMountBodyPosition(m, v, now) == 0) {
        c->x = now[0];
        c->y = now[1];
        c->z = now[2];
    }
    mlSetAmmoCounter(total, m->mountNumber);
    if (m->releaseType == 2)
        storeDrag(m, v, force);
    return 0;
}

void mlChatPrintf(const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    chatText(line);
}
