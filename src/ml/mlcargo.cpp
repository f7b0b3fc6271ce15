// Vehicles carried by other vehicles: the segment tests against other vehicles' models, the hoist
// of a vehicle that lifts another (its hook stops on what it touches and undoes the motion that
// drove it there), and the player's own vehicle loaded onto a friendly hoist's hook, set down on
// firm ground, or stowed on a friendly ship below.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "app/core/cfg.h"
#include "app/core/chatsink.h"
#include "app/core/loc.h"
#include "app/core/localplayer.h"
#include "app/core/mathutil.h"
#include "ml/ml.h"
#include "ml/mlcontrols.h"
#include "ml/mlphys.h"
#include "ml/mlrecords.h"
#include "ml/mlstep.h"
#include "ob/ob.h"
#include "trn/trn.h"
#include "veh/veh.h"
#include "veh/vehicle.h"
#include "veh/vehtype.h"
#include "weap/weap.h"

namespace {

constexpr int kHoisted = 128;  // rider position: hanging from the carrier's hoist


int categoryOf(const vehVehicle* v) { return v && v->type ? v->type->Type : VEH_TYPE_NONE; }

// A render-frame point `metres` below (negative: above) a world point.
void renderBelow(const double world[3], double metres, float out[3])
{
    mlWorldToRender(world, out);
    out[2] += float(metres) * mlWorldScale();
}

// The polygon hits of a part's tree on a segment (render frame).
bool partHit(OBJECT* part, vehVehicle* owner, const float start[3], const float end[3])
{
    if (!part)
        return false;
    COLLISION_HIT hits[32];
    std::memset(static_cast<void*>(hits), 0, sizeof hits);
    COLLISION_HIT* cursor = hits;
    int free = 32;
    weapSegmentHitObject(&cursor, &free, part, owner, start, end, 1, 1);
    return cursor > hits;
}

// A vehicle's name for the chat lines: its player's name; without one (offline, or a ship of
// nobody) its type's, else the fallback.
void nameOf(const vehVehicle* v, const wchar_t* fallback, wchar_t* out, size_t size)
{
    if (v && !v->handle[0] && v->type && v->type->Description[0]) {
        std::swprintf(out, size, L"the %.40s", v->type->Description);
        return;
    }
    if (!v || !v->handle[0]) {
        std::swprintf(out, size, L"%ls", fallback);
        return;
    }
    std::swprintf(out, size, L"%.13s", v->handle);
}

void chat(int key, const wchar_t* name = nullptr)
{
    chatLocalized(LOC_CATEGORY_UI, key, false, name, nullptr);
}

// The carrier and rider position of the player's vehicle, kept alike in its vehicle record (which
// the vehicle manager places riders by and the own-state records send) and in its physics model.
void setCarrier(mlVEHICLE* v, int carrier, int position, int cargo)
{
    v->carrierHandle = carrier;
    v->riderPosition = position;
    v->loadedAsCargo = cargo;
    if (v->vehicle) {
        v->vehicle->carrierId = carrier;
        v->vehicle->riderPosition = uint32_t(position);
    }
}

double lengthSquared(const double u[3]) { return u[0] * u[0] + u[1] * u[1] + u[2] * u[2]; }

// Within 3 m across and 1 m in height.
bool near(const double a[3], const double b[3])
{
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy < 9 && dz * dz < 1;
}

// The probe segment of a contact record of a vehicle in the world (metres, altitude up): through
// its physics model when it has one, else through its replicated placement.
void probeSegment(const vehVehicle* vehicle, const mlCONTACT& c, double start[3], double end[3])
{
    const double length = c.length > 0 ? c.length : 1.0;
    if (vehicle->ml) {
        const WorldPosition_m p = mlBodyPointWorld(vehicle->ml, {c.origin[0], c.origin[1], c.origin[2]});
        const WorldPosition_m d = mlBodyToWorld(vehicle->ml, {c.down[0], c.down[1], c.down[2]});
        start[0] = p.x, start[1] = p.y, start[2] = p.z;
        end[0] = p.x + d.x * length, end[1] = p.y + d.y * length, end[2] = p.z + d.z * length;
        return;
    }
    const WorldPosition_m o{c.origin[0], c.origin[1], c.origin[2]}, down{c.down[0], c.down[1], c.down[2]};
    WorldPosition_m p, d;
    mathRotateWorldPos(&p, &o, vehicle->orientation);
    mathRotateWorldPos(&d, &down, vehicle->orientation);
    for (int k = 0; k < 3; ++k) {
        const double pk = k == 0 ? p.x : k == 1 ? p.y : p.z, dk = k == 0 ? d.x : k == 1 ? d.y : d.z;
        start[k] = vehicle->position[k] + pk;
        end[k] = start[k] + dk * length;
    }
}

// How high the vehicle's underside stands over what lies below it (metres), and that surface's
// factor; false when nothing lies within 10 km below. The probe starts at the load's top: one from
// the sky would stop on a roof over it.
bool undersideClearance(const mlVEHICLE* v, double* clearance, float* factor)
{
    const double* o = &v->modelPosition.x;
    const double lower = v->objectData ? v->objectData->lowerExtent : 0;
    mlGROUND_HIT hit;
    if (!mlProbeUnderVehicle(v, 10000, &hit))
        return false;
    float surface[5];
    mlHitSurface(hit, surface);
    *clearance = o[2] + lower - hit.point[2];
    *factor = surface[4];
    return true;
}

// The hoist station of a vehicle type (0-based: the first crew position's winch that names one),
// or -1.
int hoistStationOf(const vehType* type)
{
    if (!type)
        return -1;
    for (int i = 0; i < ML_CREW_POSITIONS; ++i)
        if (type->HoistTurret[i] >= 1 && type->HoistTurret[i] <= ML_CREW_POSITIONS)
            return type->HoistTurret[i] - 1;
    return -1;
}

// The carrier whose hoist the vehicle hangs from, when no player works it (a placed vehicle),
// with the station of its winch; null otherwise.
vehVehicle* crewlessCarrier(const mlVEHICLE* v, int* station)
{
    if (!v || v->carrierHandle == 0 || v->riderPosition < kHoisted)
        return nullptr;
    vehVehicle* carrier = vehmainFindVehicle(v->carrierHandle);
    if (!carrier || carrier->ml || carrier->stoId >= 0 || !carrier->model || !carrier->model->hoistHook)
        return nullptr;
    *station = hoistStationOf(carrier->type);
    return *station >= 0 ? carrier : nullptr;
}

// The winch's travel: the hook's height when the winch starts, and once it stops how far the hook
// went (up positive).
void tellWinch(mlVEHICLE* v, double height)
{
    const bool running = v->hoistSpeed != 0;
    if (running && !v->winchRunning)
        v->winchFrom = height;
    else if (!running && v->winchRunning) {
        std::printf("[mlUpdateHoist] the winch moved the hook %+.2f m, to %.2f m\n", height - v->winchFrom, height);
        std::fflush(stdout);
    }
    v->winchRunning = running ? 1 : 0;
}

// The hoist of a vehicle with hoist probes, before its stations move: stops the hook on what it
// touches and says whether anything was hit and whether the hook is in contact.
void hoistStep(mlVEHICLE* v, const vehType* type)
{
    mlObjectData* D = v->objectData;
    vehVehicle* self = v->vehicle;
    if (!D || D->hoistProbeCount <= 0 || !self)
        return;
    // 1. The vehicle held by the hoist.
    vehVehicle* held = vehmainFindVehicleAtPosition(self->id, kHoisted, VEH_TYPE_GROUND);
    if (!held) {
        v->hoistHeld = 0;
        v->hoistSettled = 0;
    } else if (held->id != v->hoistHeld) {
        v->hoistHeld = held->id;
        v->hoistSettled = 0;
    }
    bool hit = false, contact = false;
    mlTURRET_STATION* station =
        v->hoistStation >= 1 && v->hoistStation <= ML_CREW_POSITIONS ? &v->turrets[v->hoistStation - 1] : nullptr;

    // 2. The hook's segment down by the held vehicle's height, or 10 m.
    double hook[3] = {0, 0, 0};
    float top[3] = {0, 0, 0};
    if (D->hoistHook) {
        mlNodeWorldPoint(D->hoistHook, hook);
        tellWinch(v, hook[2]);
        const double reach = held && held->model ? held->model->upperExtent - held->model->lowerExtent : 10.0;
        float bottom[3];
        renderBelow(hook, 0, top);
        renderBelow(hook, reach, bottom);
        if (station)
            station->traverseRate = v->hoistSpeed;
        if (held) {
            if (mlSegmentHitsObject(held, D->hoistBox, top, bottom)) {
                hit = contact = true;
                if (v->hoistSpeed > 0) {
                    if (station)
                        station->traverseRate = -0.1;
                    v->hoistSpeed = 0;
                }
            }
        } else if (vehVehicle* other = mlFindVehicleHitBySegment(self, top, bottom)) {
            const double otherTop = other->position[2] + (other->model ? other->model->upperExtent : 0);
            if (otherTop > hook[2]) {
                if (station)
                    station->traverseRate = -1.0;
                v->hoistSpeed = 0;
                contact = true;
            }
        }
    }
    // 3. The hoist's own probes, then the held vehicle's contact points, against the hoist box.
    if (held && held->model && !hit) {
        hit = mlProbeHitsObject(self, D->hoistProbeCount, D->hoistProbes, D->hoistBox) != 0;
        if (!hit && held->model->root) {
            OBJECT* root = held->model->root;
            const uint32_t keep = root->flags2 & 0x40000u;
            obClearFlags2(root, 0x40000u);
            mlPlaceObject(root, held->position, held->attitude);
            if (keep)
                obSetFlags2(root, 0x40000u);
            hit = mlProbeHitsObject(held, held->model->contactCount, held->model->contacts, D->hoistBox) != 0;
        }
    }
    // 4. The hook against the hoist box up to 10 m above it.
    if (D->hoistHook && !hit) {
        float above[3];
        renderBelow(hook, -10.0, above);
        hit = partHit(D->hoistBox, self, top, above);
    }
    // 5. A load lifted clear settles; after that a hit undoes the stations' last motion.
    if (held && !v->hoistSettled) {
        if (!hit)
            v->hoistSettled = 1;
        return;
    }
    if (!hit || !type)
        return;
    for (int i = 0; i < ML_CREW_POSITIONS; ++i) {
        const int linked = type->HoistTurret[i];
        if (linked <= 0)
            continue;
        for (int k : {i, contact ? -1 : linked - 1}) {
            if (k < 0 || k >= ML_CREW_POSITIONS)
                continue;
            mlTURRET_STATION& s = v->turrets[k];
            s.traverse = s.previousTraverse;
            s.elevation = s.previousElevation;
            s.bounded = s.previousBounded;
        }
    }
}

} // namespace

int mlSegmentHitsVehicle(vehVehicle* vehicle, const float start[3], const float end[3], int choice)
{
    if (!vehicle || !vehicle->model || !start || !end)
        return 0;
    mlObjectData* D = vehicle->model;
    float centre[3];
    mlWorldToRender(vehicle->position, centre);
    const WorldPosition_m c{centre[0], centre[1], centre[2]}, s{start[0], start[1], start[2]},
        e{end[0], end[1], end[2]};
    // The sphere test counts the segment's crossings of the sphere's surface; a short segment
    // wholly inside it (a probe, a hook's reach) meets the model too.
    const double r = double(D->hitRadius) * mlWorldScale();
    const double dx = s.x - c.x, dy = s.y - c.y, dz = s.z - c.z;
    int met = dx * dx + dy * dy + dz * dz <= r * r;
    if (!met)
        mathSegmentHitsSphere(&met, &c, &s, &e, r);
    if (!met)
        return 0;
    OBJECT* part = choice == 1 ? D->hitbox : D->outside;
    if (!part)
        return 0;
    vehUpdateModelTransforms(vehicle);
    return partHit(part, vehicle, start, end) ? 1 : 0;
}

vehVehicle* mlFindVehicleHitBySegment(const vehVehicle* self, const float start[3], const float end[3])
{
    const vehVehicle* player = localPlayer().vehicle;
    vehVehicle* v = nullptr;
    vehmainGetFirstVehicle(&v);
    for (; v; v = v->next) {
        if (v == player || v == self || categoryOf(v) == VEH_TYPE_PERSON || !v->model)
            continue;
        if (player && v->carrierId == player->id && v->riderPosition == kHoisted)
            continue;  // the load on the player's own hoist
        if (mlSegmentHitsVehicle(v, start, end, 1))
            return v;
    }
    return nullptr;
}

int mlSegmentHitsObject(vehVehicle* vehicle, OBJECT* object, const float start[3], const float end[3])
{
    if (!start || !end)
        return 0;
    if (partHit(object, vehicle, start, end))
        return 1;
    if (mlFindVehicleHitBySegment(vehicle, start, end))
        return 1;
    COLLISION_HIT hits[32];
    std::memset(static_cast<void*>(hits), 0, sizeof hits);
    COLLISION_HIT* cursor = hits;
    int free = 32;
    return mlNeighbourhoodHits(localPlayer().model, start, end, &cursor, &free) > 0 ? 1 : 0;
}

int mlProbeHitsObject(vehVehicle* vehicle, int count, mlCONTACT* probes, OBJECT* object)
{
    if (!vehicle || !probes)
        return 0;
    for (int i = 0; i < count; ++i) {
        double a[3], b[3];
        probeSegment(vehicle, probes[i], a, b);
        std::memcpy(probes[i].world, a, sizeof a);
        float start[3], end[3];
        mlWorldToRender(a, start);
        mlWorldToRender(b, end);
        if (mlSegmentHitsObject(vehicle, object, start, end))
            return 1;
    }
    return 0;
}

void mlUpdateHoist(mlVEHICLE* v, const vehType* type)
{
    if (v)
        hoistStep(v, type);
}

int mlToggleCargo(mlVEHICLE* v)
{
    if (!v)
        return 0;
    vehVehicle* self = v->vehicle;
    const mlObjectData* D = v->objectData;
    // 1. Hanging from a hoist: set down on firm ground within 1 m below the underside.
    if (v->carrierHandle != 0 && v->riderPosition >= kHoisted) {
        double clearance = 0;
        float factor = 0;
        const bool refused = !undersideClearance(v, &clearance, &factor)  // nothing below to stand on
                             || clearance >= 1.0 || (factor > 198.999f && factor < 199.001f);
        if (refused) {
            chat(517);
            std::printf("[mlToggleCargo] the load cannot be set down here\n");
            std::fflush(stdout);
            return 0;
        }
        wchar_t name[32];
        nameOf(vehmainFindVehicle(v->carrierHandle), L"the ship", name, 32);
        chat(500, name);
        setCarrier(v, 0, 0, 0);
        v->winchValue = 0;
        v->winchRunning = 0;
        std::printf("[mlToggleCargo] set down, the underside %.2f m over the ground\n", clearance);
        std::fflush(stdout);
        return 0;
    }
    // 2. Loading: a friendly hoist's hook within reach of the top of the vehicle.
    if (!self)
        return 0;
    const WorldPosition_m L = mlBodyPointWorld(v, {0, 0, D ? double(D->upperExtent) : 0.0});
    const double lift[3] = {L.x, L.y, L.z};
    vehVehicle* V = nullptr;
    double nearest[3] = {0, 0, 0};  // the nearest friendly hook from the top of the vehicle
    bool hooks = false;
    vehmainGetFirstVehicle(&V);
    for (; V; V = V->next) {
        if (V == self || !V->model || V->side != self->side || !V->model->hoistHook)
            continue;
        double H[3];
        mlNodeWorldPoint(V->model->hoistHook, H);
        const double d[3] = {H[0] - lift[0], H[1] - lift[1], H[2] - lift[2]};
        if (!hooks || lengthSquared(d) < lengthSquared(nearest))
            std::memcpy(nearest, d, sizeof d);
        hooks = true;
        if (!near(H, lift))
            continue;
        float a[3], b[3];
        renderBelow(H, 0, a);
        renderBelow(H, 10.0, b);
        if (!mlSegmentHitsVehicle(self, a, b, 1))
            continue;
        wchar_t name[32];
        nameOf(V, L"the ship", name, 32);
        if (lengthSquared(V->velocity) > 25) {
            chat(507, name);
            std::printf("[mlToggleCargo] the hoist of vehicle %d moves too fast\n", int(V->id));
        } else if (vehmainFindVehicleAtPosition(V->id, kHoisted, VEH_TYPE_GROUND)) {
            chat(515);
            std::printf("[mlToggleCargo] the hoist of vehicle %d holds a load\n", int(V->id));
        } else {
            setCarrier(v, V->id, kHoisted, 1);
            chat(501, name);
            v->towed = 0;
            v->primaryTrigger = v->primaryLatched = 0;
            v->secondaryTrigger = v->secondaryLatched = 0;
            vehSetState(self, "bombbaydoor", 0);
            std::printf("[mlToggleCargo] loaded on the hoist of vehicle %d\n", int(V->id));
        }
        std::fflush(stdout);
        return 0;
    }
    chat(502);
    if (hooks)
        std::printf("[mlToggleCargo] no hoist above the vehicle: the nearest hook %+.2f %+.2f %+.2f m off its top\n",
                    nearest[0], nearest[1], nearest[2]);
    else
        std::printf("[mlToggleCargo] no hoist above the vehicle\n");
    std::fflush(stdout);
    return 0;
}

int mlRideTransport(mlVEHICLE* v)
{
    if (!v)
        return 0;
    vehVehicle* self = v->vehicle;
    if (v->carrierHandle == 0 || v->riderPosition < kHoisted || !self)
        return mlToggleCargo(v);
    // A friendly ship below the hanging vehicle.
    const double o[3] = {v->modelPosition.x, v->modelPosition.y, v->modelPosition.z};
    float a[3], b[3];
    renderBelow(o, 0, a);
    renderBelow(o, 100.0, b);
    vehVehicle* ship = nullptr;
    vehmainGetFirstVehicle(&ship);
    for (; ship; ship = ship->next)
        if (ship != self && categoryOf(ship) == VEH_TYPE_SEA && ship->side == self->side && ship->model &&
            mlSegmentHitsVehicle(ship, a, b, 0))
            break;
    if (!ship)
        return mlToggleCargo(v);
    // The first free stowage point under the vehicle's foot.
    const mlObjectData* D = v->objectData;
    const WorldPosition_m F = mlBodyPointWorld(v, {0, 0, D ? double(D->lowerExtent) : 0.0});
    const double foot[3] = {F.x, F.y, F.z};
    const mlObjectData* S = ship->model;
    for (unsigned i = 0; i < S->stowageCount && i < 16; ++i) {
        if (!S->stowage[i])
            continue;
        double P[3];
        mlNodeWorldPoint(S->stowage[i], P);
        if (!near(P, foot))
            continue;
        if (!vehmainFindVehicleAtPosition(ship->id, i, VEH_TYPE_GROUND)) {
            v->riderPosition = int(i);
            if (v->vehicle)
                v->vehicle->riderPosition = i;
            break;
        }
        chat(516);
    }
    if (v->riderPosition >= kHoisted) {
        // No point of the ship takes the vehicle: it is set down where it hangs when it can be
        // (that answers with its own chat line), so a ship below never keeps it on the hook.
        std::printf("[mlRideTransport] no free stowage point below\n");
        std::fflush(stdout);
        return mlToggleCargo(v);
    }
    wchar_t name[32];
    nameOf(ship, L"the ship", name, 32);
    chat(506, name);
    std::printf("[mlRideTransport] stowed at point %d of vehicle %d\n", v->riderPosition, int(ship->id));
    std::fflush(stdout);
    return 0;
}

// A node's articulation point in the world (metres, altitude up): a joint's origin taken through
// its drawing transform; the node's own origin without joint data.
void mlNodeWorldPoint(const OBJECT* node, double out[3])
{
    if (!node || !out)
        return;
    piMATRIX m = node->matrix;
    if (const OBDOF* dof = static_cast<const OBDOF*>(node->dof))
        obMatrixMultiply(&m, &dof->fromLocal, &node->matrix);
    const float r[3] = {m.e[12], m.e[13], m.e[14]};
    mlRenderToWorld(r, out);
}

int mlHoistHookPoint(const mlObjectData* model, double out[3])
{
    if (!model || !model->hoistHook || !out)
        return 0;
    mlNodeWorldPoint(model->hoistHook, out);
    return 1;
}

int mlWorkCarrierWinch(mlVEHICLE* v, int value)
{
    int station = -1;
    vehVehicle* carrier = crewlessCarrier(v, &station);
    if (!carrier)
        return 0;
    // The hoist's station runs to its stop the winch turns toward (up: -1, down: 1) at its own
    // rate, and holds where it is when the winch stops.
    carrier->traverseTarget[station] = value < 0 ? -1.0f : value > 0 ? 1.0f : carrier->traverse[station];
    v->winchValue = value / 1000.0;
    return 1;
}

void mlStepHangingLoad(mlVEHICLE* v)
{
    int station = -1;
    vehVehicle* carrier = crewlessCarrier(v, &station);
    if (!carrier)
        return;
    double clearance = 0;
    float factor = 0;
    const bool ground = undersideClearance(v, &clearance, &factor);
    // Paid out onto the ground: the winch stops with the load standing there.
    if (v->winchValue > 0 && ground && clearance <= 0.02) {
        carrier->traverseTarget[station] = carrier->traverse[station];
        v->winchValue = 0;
        std::printf("[mlStepHangingLoad] the load stands on the ground: the winch stops\n");
        std::fflush(stdout);
    }
    const double height = v->modelPosition.z;
    const bool running = v->winchValue != 0;
    if (running && !v->winchRunning) {
        v->winchFrom = height;
    } else if (!running && v->winchRunning) {
        std::printf("[mlStepHangingLoad] the winch moved the load %+.2f m, its underside %.2f m over the ground\n",
                    height - v->winchFrom, ground ? clearance : -1.0);
        std::fflush(stdout);
    }
    v->winchRunning = running ? 1 : 0;
}

int mlActionRideTransport(int, uint32_t, const imapHandlerInfo*)
{
    mlRideTransport(localPlayer().model);
    return 0;
}
