// Spawn placement: before the player's vehicle is first simulated it is put at its spawn point
// (a strategic object of a terrain cell, or an explicit world position), the terrain window is
// brought there, the motion is reset, the gear lowered and the neighbouring systems that must not
// carry state from the previous life are reset.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/core/cfg.h"
#include "app/core/mathutil.h"
#include "fx/fx.h"
#include "ml/ml.h"
#include "ml/mlbody.h"
#include "ml/mlcontrols.h"
#include "ml/mlphys.h"
#include "ml/mlrecords.h"
#include "ml/mlspawn.h"
#include "ml/mlstep.h"
#include "ob/ob.h"
#include "rn/rn.h"
#include "sky/clutter_near.h"
#include "trn/trn.h"
#include "veh/veh.h"
#include "veh/vehanim.h"
#include "veh/vehtype.h"
#include "veh/crewservice.h"

namespace {

constexpr double kCellMetres = 12800.0;  // a strategic cell: 32 tiles

int categoryOf(const mlVEHICLE* v)
{
    const vehType* t = v->typeIndex >= 0 ? vehtypeGetByIndex(uint32_t(v->typeIndex)) : nullptr;
    return t ? t->Type : VEH_TYPE_NONE;
}

// True once the terrain's cell window exists (the terrain is up).
bool terrainUp()
{
    return trnGetSlot(0) != nullptr;
}

// Brings the world origin and the terrain window to a world point and loads the cells now.
void moveViewerTo(const double p[3])
{
    if (!terrainUp())
        return;
    FLOAT64VECTOR origin{0, 0, 0};
    trnGetWorldOrigin(&origin);
    const float view[2] = {float(origin.x - p[0]), float(origin.y - p[1])};
    trnRequestOriginShift(view);
    trnApplyOriginShift(0);
    trnApplyOriginShift(0);
    trnSetViewerPosition(0, 0);
    trnLoadWindowNow();
    trnRecentreWindow(0);
    trnRefreshWindowNow();
}

// The ground's altitude under a world point (a hangar's floor, not its roof), probing from just
// over the terrain's own surface to 10 km below.
bool groundBelow(double x, double y, double* altitude)
{
    const double top[3] = {x, y, mlGroundProbeTop(x, y)}, bottom[3] = {x, y, -10000};
    mlGROUND_HIT hit;
    if (!mlProbeSegment(top, bottom, &hit))
        return false;
    *altitude = hit.point[2];
    return true;
}

// The water surface under a point: true with its height when the ground there is water.
bool waterBelow(double x, double y, double* altitude)
{
    const double top[3] = {x, y, mlGroundProbeTop(x, y)}, bottom[3] = {x, y, -10000};
    mlGROUND_HIT hit;
    if (!mlProbeSegment(top, bottom, &hit))
        return false;
    float surface[5];
    mlHitSurface(hit, surface);
    *altitude = hit.point[2];
    return mlIsWaterFactor(surface[4]);
}

// The nearest water to a point within `reach` metres (rings 10 m apart, 32 bearings each): true
// with its place and height.
bool nearestWater(const double p[3], double reach, double out[3])
{
    for (double r = 10; r <= reach; r += 10)
        for (int k = 0; k < 32; ++k) {
            const double a = k * 2 * M_PI / 32, x = p[0] + r * std::sin(a), y = p[1] + r * std::cos(a);
            if (waterBelow(x, y, &out[2])) {
                out[0] = x;
                out[1] = y;
                return true;
            }
        }
    return false;
}

// Puts the model's origin (its reference point) at a world point: the physics model's position,
// its centre of mass, stands above it as the parts and the attitude say.
void setOrigin(mlVEHICLE* v, const double p[3])
{
    if (v->mass <= 0)
        mlComputeMassProperties(v);
    mlExportPose(v);
    const WorldPosition_m centre{v->centreOfMass[0], v->centreOfMass[1], v->centreOfMass[2]};
    WorldPosition_m c{0, 0, 0};
    mathRotateWorldPos(&c, &centre, v->bodyMatrix);
    v->modelPosition = {p[0], p[1], p[2]};
    v->position = {p[0] + c.x, p[1] + c.y, p[2] + c.z};
}

} // namespace

double mlSpawnLift(const mlObjectData* model, int category)
{
    // A model whose lowest point lies below its origin is raised by that much; one whose geometry
    // starts above its origin is not lowered into the ground: its gear settles it.
    double lift = model ? std::max(0.0, -double(model->lowerExtent)) : 1.0;
    if (category == VEH_TYPE_PERSON)
        lift += 1;
    return lift;
}

double mlSpawnConformance(const OBJECT* spawn)
{
    // The placement drapes a spawn object's vertices over the ground: its first vertex's edited
    // copy against the one it was modelled with (drawing frame, vertical axis down).
    if (!spawn || !spawn->vertexCount || !spawn->vertices || !spawn->verticesOwn)
        return 0;
    const double s = mlWorldScale();
    return (double(spawn->verticesOwn[0].z) - double(spawn->vertices[0].z)) / s;
}

namespace {

// The frame a bare spawn joint gives its point: the joint's own axes (its x point and xy point
// about its origin, in its model with the vertical axis up) turned by the building's placement.
// A joint without usable axes keeps the placement's.
void jointAxesFrame(const OBJECT* joint, const piMATRIX& placement, float out[16])
{
    std::memcpy(out, placement.e, sizeof placement.e);
    if ((joint->flags & OBJECT_NOTOBJECT) != OBJECT_DOF || !joint->dof)
        return;
    const OBDOFDEF* d = static_cast<const OBDOF*>(joint->dof)->definition;
    if (!d)
        return;
    double u[3], y[3];
    for (int k = 0; k < 3; ++k) {
        u[k] = double(d->v[3 + k]) - d->v[k];
        y[k] = double(d->v[6 + k]) - d->v[k];
    }
    double w[3] = {u[1] * y[2] - u[2] * y[1], u[2] * y[0] - u[0] * y[2], u[0] * y[1] - u[1] * y[0]};
    double v[3] = {w[1] * u[2] - w[2] * u[1], w[2] * u[0] - w[0] * u[2], w[0] * u[1] - w[1] * u[0]};
    for (double* a : {u, v, w}) {
        const double len = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        if (!(len > 1e-6))
            return;
        for (int k = 0; k < 3; ++k)
            a[k] /= len;
    }
    // Into the drawing frame (vertical axis down), then through the placement.
    const double rows[3][3] = {{u[0], u[1], -u[2]}, {v[0], v[1], -v[2]}, {-w[0], -w[1], w[2]}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[4 * r + c] = float(rows[r][0] * placement.e[c] + rows[r][1] * placement.e[4 + c] +
                                   rows[r][2] * placement.e[8 + c]);
}

} // namespace

void mlSpawnPointPose(const OBJECT* spawn, double position[3], AttitudeVector* attitude)
{
    // What hangs below the spawn joint is drawn with the joint's articulation composed with the
    // building's placement: the drawing frame, the world origin taken off, the vertical axis down.
    // A joint with nothing below it marks the point with its own origin, carried by the building's
    // placement.
    const piMATRIX& m = spawn->child ? spawn->child->matrix : spawn->matrix;
    FLOAT64VECTOR origin{0, 0, 0};
    trnGetWorldOrigin(&origin);
    const double s = mlWorldScale();
    float at[3] = {m.e[12], m.e[13], m.e[14]}, frame[16], turned[16];
    std::memcpy(turned, m.e, sizeof turned);
    if (!spawn->child) {
        // A bare joint's own axes give the point's heading.
        obJointFrame(spawn, float(s), at, frame);
        jointAxesFrame(spawn, m, turned);
    }
    position[0] = at[0] / s + origin.x;
    position[1] = at[1] / s + origin.y;
    position[2] = -at[2] / s - origin.z;
    // The body turned as the point is drawn. Half a turn as a float angle rounds beyond the
    // attitude's range, and the first steps flip its sign: a heading is kept just inside.
    *attitude = mlAttitudeOfDrawing(turned);
    const double inside = double(std::nextafter(float(M_PI), 0.0f));
    for (double* angle : {&attitude->a0, &attitude->a1, &attitude->a2})
        *angle = std::clamp(*angle, -inside, inside);
}

int mlPlaceVehicle(mlVEHICLE* v)
{
    if (!v)
        return 1;
    mlSPAWN_REQUEST request = mlGetSpawnRequest();
    const int category = categoryOf(v);

    // 1. Offline without a chosen spawn object: the demo's start cell and its object per kind.
    if (!rnOnline && !request.explicitPosition && request.id < 0) {
        request.cellX = -25;
        request.cellY = 281;
        request.id = category == VEH_TYPE_AIR ? 286 : category == VEH_TYPE_GROUND ? 289
                   : category == VEH_TYPE_SEA ? 300 : 288;
    }
    // 2. The target point.
    double p[3];
    if (request.explicitPosition) {
        std::memcpy(p, request.position, sizeof p);
        request.cellX = int(p[0] / kCellMetres);
        request.cellY = int(p[1] / kCellMetres);
    } else {
        p[0] = request.cellX * kCellMetres + kCellMetres / 2;
        p[1] = request.cellY * kCellMetres + kCellMetres / 2;
        p[2] = 0;
    }
    // 3-6. The viewer, the origin and the cells go there; the spawn's strategic object is found
    // in the loaded cells. The start-up holds the window's build until its first frame is on the
    // screen: a spawn asked for before that (the offline screen clicked at once) needs the cells
    // now, so the build is let go first (nothing happens when it is not held).
    trnReleaseWindowBuild();
    for (int pass = 0; pass < 2; ++pass) {
        moveViewerTo(p);
        if (request.explicitPosition)
            continue;
        double found[3];
        if (!terrainUp() || !trnFindStratObjectPosition(request.cellX, request.cellY, request.id, found)) {
            // Logged and abandoned: the vehicle stays where it was and is not simulated.
            std::fprintf(stderr, "[mlPlaceVehicle] Cannot find strat spawn object for scx = %d, scy = %d, id = %d\n",
                         request.cellX, request.cellY, request.id);
            v->placementFailed = 1;
            return 1;
        }
        p[0] = found[0];
        p[1] = found[1];
    }
    moveViewerTo(p);
    if (terrainUp())
        trnApplyOriginShift(1);

    // 7. A spawn building gives the vehicle one of its spawn points for the vehicle's kind: its
    // place, height and heading. A building the spawn file does not list as one has none: the
    // vehicle stands on the ground at the strategic object, facing north.
    OBJECT* spawn = nullptr;
    AttitudeVector attitude{0, 0, 0};
    if (!request.explicitPosition && terrainUp() && trncdFindSpawnRecord(request.cellX, request.cellY, request.id)) {
        const vehType* type = v->typeIndex >= 0 ? vehtypeGetByIndex(uint32_t(v->typeIndex)) : nullptr;
        const WEAPON_SPEC none{};
        trnGetSpawnObject(&spawn, request.cellX, request.cellY, request.id, request.value > 1 ? request.value - 1 : 0,
                          type ? &type->WeaponSpec : &none);
        if (!spawn) {
            // Logged and abandoned like a missing strategic object.
            std::fprintf(stderr, "[mlPlaceVehicle] Cannot find spawn object for scx = %d, scy = %d, id = %d\n",
                         request.cellX, request.cellY, request.id);
            v->placementFailed = 1;
            return 1;
        }
        mlSpawnPointPose(spawn, p, &attitude);
    }

    // 8. The height: at a strategic object the vehicle stands on the ground there; the model's
    // underside (or 1 m without a model) rests at the spawn height, and a spawn point draped over
    // the ground takes the vehicle with it.
    double ground = 0;
    if (!request.explicitPosition && !spawn && groundBelow(p[0], p[1], &ground))
        p[2] = ground;
    p[2] += mlSpawnLift(v->objectData, category);
    if (spawn)
        p[2] -= mlSpawnConformance(spawn);
    // 8a. A boat floats only on water: one that a spawn building (or a host) puts on dry land is
    // moved to the nearest water within 400 m, and refused when there is none.
    double water = 0;
    if (category == VEH_TYPE_SEA && terrainUp() && !waterBelow(p[0], p[1], &water)) {
        double w[3];
        if (!nearestWater(p, 400, w)) {
            std::fprintf(stderr, "[mlPlaceVehicle] a boat on dry land at %.1f %.1f m and no water within 400 m: refused\n",
                         p[0], p[1]);
            v->placementNotice = ML_PLACED_BOAT_REFUSED;
            v->placementFailed = 1;
            return 1;
        }
        std::printf("[mlPlaceVehicle] a boat on dry land at %.1f %.1f m: moved %.0f m to the water at %.1f %.1f m\n",
                    p[0], p[1], std::hypot(w[0] - p[0], w[1] - p[1]), w[0], w[1]);
        v->placementNotice = ML_PLACED_BOAT_MOVED;
        p[0] = w[0];
        p[1] = w[1];
        p[2] = w[2] + mlSpawnLift(v->objectData, category);
    }

    // 9-11. Motion reset, attitude level, gear down, the clocks restarted.
    std::memset(&v->attitude, 0, sizeof v->attitude);
    std::memset(v->angularVelocity, 0, sizeof v->angularVelocity);
    std::memset(v->velocity, 0, sizeof v->velocity);
    std::memset(v->acceleration, 0, sizeof v->acceleration);
    std::memset(v->force, 0, sizeof v->force);
    std::memset(v->moment, 0, sizeof v->moment);
    v->attitude = attitude;
    setOrigin(v, p);
    v->automaticMode = 1;
    v->gearCommand = v->previousGearCommand = v->gearExtension = 1;
    v->tailWheelLock = category == VEH_TYPE_AIR ? 1 : 0;
    // An aircraft starts with its elevator trimmed for the take-off and climb, as its pilot sets
    // it before rolling: let go after lift-off it climbs away at full power instead of nosing down
    // for the speed its neutral trim holds.
    v->elevatorTrim = std::clamp(v->takeOffTrim, -1.0, 1.0);
    v->stopped = 0;
    v->stepCount = 0;  // the brakes hold for the first steps of the new life
    v->placementFailed = 0;
    // The placement time and the simulation clock: now (a placed vehicle is not placed again by
    // its first step, which would cost the steps of the frames between).
    int now = 0;
    if (mlGameClock(&now) == 0) {
        v->placementTime = now != 0 ? now : 1;
        v->simClock = now;
    }

    // 12. Floaters sit with their gear up; other vehicles show their gear down.
    if (category == VEH_TYPE_FLOATER) {
        v->gearCommand = v->previousGearCommand = v->gearExtension = 0;
    } else if (v->vehicle) {
        vehSetState(v->vehicle, "gearstate", 1);
        vehanimInit(v->vehicle);
    }
    mlExportPose(v);

    // 13. The model stands where the physics model does.
    if (v->objectData && v->objectData->root) {
        const double at[3] = {v->modelPosition.x, v->modelPosition.y, v->modelPosition.z};
        const double turn[3] = {v->exportedAttitude.a0, v->exportedAttitude.a1, v->exportedAttitude.a2};
        mlPlaceObject(v->objectData->root, at, turn);
    }

    // 14. The neighbourhood starts afresh: terrain window, collision candidates, ground clutter, the
    // effects of the previous life, the terrain reset.
    if (terrainUp()) {
        trnLoadWindowNow();
        mlUpdateCollisionCandidates(v, 1);
        nearClutterReset();
        fxSetSpawnState(0);
        trnSetResetFlag(1);
        obUpdateCollisionList(1);
    }

    // 15. The frame step restarts its clock and the spawn time; the own-state sender counts
    // afresh; the bomb sight is cleared; the crew takes the first position (the position key's
    // own handler, which leaves soldiers alone), and a type with a bomb sight sets it up again.
    v->clockReset = 1;
    v->sendCount = 0;
    crewService().bombsightClear();
    crewService().positionKey(1, CREW_POSITION_KEY_FIRST, nullptr);
    const vehType* type = v->typeIndex >= 0 ? vehtypeGetByIndex(uint32_t(v->typeIndex)) : nullptr;
    if (type && type->BombSight != 0 && type->BombSightPosition != 0)
        crewService().bombsightSetup(unsigned(type->BombSight), type->BombMount, v);

    // 16. An explicit position at height 1 is dropped onto the ground: 1 m above it.
    if (request.explicitPosition && int(request.position[2]) == 1 && groundBelow(p[0], p[1], &ground)) {
        p[2] = ground + 1;
        setOrigin(v, p);
    }
    if (request.explicitPosition)
        std::printf("[mlPlaceVehicle] placed at %.2f %.2f %.2f m, an explicit position\n", v->position.x,
                    v->position.y, v->position.z);
    else
        std::printf("[mlPlaceVehicle] placed at %.2f %.2f %.2f m, spawn object %d of cell %d, %d%s\n",
                    v->position.x, v->position.y, v->position.z, request.id, request.cellX, request.cellY,
                    spawn ? ", on its spawn point" : "");
    // The ground under the vehicle's origin, to judge where it comes to rest.
    mlGROUND_HIT under;
    if (mlProbeUnderVehicle(v, 10000, &under)) {
        ground = under.point[2];
        std::printf("[mlPlaceVehicle] the origin %.2f m above the ground at %.2f m, the centre of mass %.2f m above "
                    "it\n",
                    v->modelPosition.z - ground, ground, v->position.z - v->modelPosition.z);
    }
    std::fflush(stdout);
    return 0;
}
