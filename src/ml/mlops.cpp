// The physics operations the vehicle manager runs on the player's vehicle model: creation from
// the type's vehicle file, the frame step, spawn placement, release, and the motion and state the
// manager reads and writes. The motion is handed over as the model keeps it (position of the
// centre of mass with altitude up; velocity, acceleration and rates in the model's own axes), but
// for the attitude: that is the exported one, the turn the model is drawn with (mlPlaceObject).
#include <cstdio>
#include <cstring>
#include <string>

#include "memmac/mem.h"
#include "ml/ml.h"
#include "ml/mlphys.h"
#include "ml/mlrecords.h"
#include "ml/mlstep.h"
#include "veh/vehicle.h"
#include "veh/vehphys.h"
#include "veh/vehtype.h"

namespace {

mlVEHICLE* create(vehVehicle* vehicle)
{
    const vehType* type = vehicle ? vehicle->type : nullptr;
    if (!type)
        return nullptr;
    auto* model = static_cast<mlVEHICLE*>(memAlloc(sizeof(mlVEHICLE)));
    mlInitVehicle(model);
    model->vehicle = vehicle;
    const std::string directory = std::string("vehicles\\") + type->Directory;
    if (mlReadVehicleFile(model, type->VehFile, directory.c_str(), type->VehicleTypeNum) != 0) {
        std::fprintf(stderr, "[mlCreateModel] no vehicle file for type %d\n", type->VehicleTypeNum);
        mlReleaseVehicle(model);
        memFree(model);
        return nullptr;
    }
    model->vehicle = vehicle;
    return model;
}

void release(mlVEHICLE* model)
{
    if (!model)
        return;
    mlReleaseVehicle(model);
    memFree(model);
}

int crewPosition(const mlVEHICLE* model)
{
    return model ? model->crewPosition : 0;
}

void setCrewPosition(mlVEHICLE* model, int position)
{
    if (model)
        model->crewPosition = position;
}

void frame(mlVEHICLE* model)
{
    mlUpdateVehicle(model);
}

int placeAtSpawn(mlVEHICLE* model)
{
    return mlPlaceVehicle(model) != 0 ? 1 : 0;
}

void getMotion(const mlVEHICLE* model, VEH_PHYS_MOTION* out)
{
    if (!out)
        return;
    *out = VEH_PHYS_MOTION{};
    if (!model)
        return;
    out->position[0] = model->position.x;
    out->position[1] = model->position.y;
    out->position[2] = model->position.z;
    const AttitudeVector drawn = mlExportedAttitude(model->attitude);
    const double attitude[3] = {drawn.a0, drawn.a1, drawn.a2};
    for (int i = 0; i < 3; ++i) {
        out->velocity[i] = model->velocity[i];
        out->acceleration[i] = model->acceleration[i];
        out->rates[i] = model->angularVelocity[i];
        out->attitude[i] = attitude[i];
    }
    out->stepStamp = model->lastStepTime;
    out->modelOffset[0] = model->modelPosition.x - model->position.x;
    out->modelOffset[1] = model->modelPosition.y - model->position.y;
    out->modelOffset[2] = model->modelPosition.z - model->position.z;
}

void setMotion(mlVEHICLE* model, const VEH_PHYS_MOTION& m)
{
    if (!model)
        return;
    model->position = {m.position[0], m.position[1], m.position[2]};
    // The body attitude that draws the model at the attitude given (as mlPlaceObject turns it).
    float drawing[16] = {};
    const float turn[3] = {float(-m.attitude[1]), float(-m.attitude[0]), float(m.attitude[2])};
    mathEulerToMatrix(drawing, 0, turn);
    drawing[15] = 1;
    model->attitude = mlAttitudeOfDrawing(drawing);
    for (int i = 0; i < 3; ++i) {
        model->velocity[i] = m.velocity[i];
        model->acceleration[i] = m.acceleration[i];
        model->angularVelocity[i] = m.rates[i];
    }
    mlExportPose(model);
    // The body-frame origin follows at once (a rider placed between steps is drawn and measured there).
    const double* c = model->centreOfMass;
    const WorldPosition_m centre = mlBodyToWorld(model, {c[0], c[1], c[2]});
    model->modelPosition = {model->position.x - centre.x, model->position.y - centre.y, model->position.z - centre.z};
}

int takeCrash(mlVEHICLE* model)
{
    if (!model || model->crashesTaken >= model->crashes)
        return 0;
    model->crashesTaken = model->crashes;
    return 1;
}

int countSend(mlVEHICLE* model)
{
    return model ? model->sendCount++ : 0;
}

uint32_t takeStationsFired(mlVEHICLE* model)
{
    if (!model)
        return 0;
    const uint32_t fired = model->stationsFired;
    model->stationsFired = 0;
    return fired;
}

void aim(const mlVEHICLE* model, int set, int index, double* first, double* second)
{
    const bool known = model && set >= 0 && set < 4 && index >= 0 && index < ML_CREW_POSITIONS;
    if (first)
        *first = known ? model->aim[set][index][0] : 0;
    if (second)
        *second = known ? model->aim[set][index][1] : 0;
}

void zoneDamage(mlVEHICLE* model, int zone, double energy, int hits)
{
    if (!model || zone < 1 || zone >= ML_ZONES)
        return;
    // The step clears the buffers once it has handed them to the components, so hits that
    // arrive before it (two slots of one message on the same zone among them) add up.
    model->zoneDamage[zone] += float(energy);
    model->zoneHits[zone] += hits;
}

void markHit(mlVEHICLE* model)
{
    if (!model)
        return;
    model->hitPending = 1;
    model->zoneDamageNew = 1;
}

void turretMotion(const mlVEHICLE* model, int position, double* traverse, double* elevation, int* keyStep)
{
    const bool known = model && position >= 0 && position < ML_CREW_POSITIONS;
    const mlTURRET_STATION* t = known ? &model->turrets[position] : nullptr;
    *traverse = t ? t->traverse - t->previousTraverse : 0;
    *elevation = t ? t->elevation - t->previousElevation : 0;
    *keyStep = known && model->turretInputDevice == 3;
}

void markDestroyed(mlVEHICLE* model)
{
    if (model)
        model->destroyed = 1;
}

void setNearestSpawn(mlVEHICLE* model, const uint32_t key[2])
{
    if (model)
        std::memcpy(model->nearestSpawnKey, key, sizeof model->nearestSpawnKey);
}

const VEH_PHYSICS_OPS kOps = {
    .create = create,
    .release = release,
    .crewPosition = crewPosition,
    .setCrewPosition = setCrewPosition,
    .frame = frame,
    .placeAtSpawn = placeAtSpawn,
    .getMotion = getMotion,
    .setMotion = setMotion,
    .takeCrash = takeCrash,
    .countSend = countSend,
    .takeStationsFired = takeStationsFired,
    .aim = aim,
    .zoneDamage = zoneDamage,
    .markHit = markHit,
    .turretMotion = turretMotion,
    .markDestroyed = markDestroyed,
    .resupplyMounts = mlResupplyMountWeapons,
    .mountsHaveAmmunition = mlMountsHaveAmmunition,
    .setNearestSpawn = setNearestSpawn,
};

} // namespace

int mlInit()
{
    if (mlLoadGroundSurfaces() == 0)
        std::printf("[mlInit] %d ground surfaces\n", mlGroundSurfaceCount());
    return 0;
}

const VEH_PHYSICS_OPS* mlPhysicsOps()
{
    return &kOps;
}
