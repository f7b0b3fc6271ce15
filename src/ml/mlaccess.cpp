// What the persona, the effects and the shell read of the player's vehicle model, and the views
// of its 3-D model: exterior, and the cockpit parts of one crew position.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/core/cfg.h"
#include "app/core/localplayer.h"
#include "app/core/mathutil.h"
#include "ml/ml.h"
#include "ml/mlphys.h"
#include "ml/mlvars.h"
#include "ml/mlrecords.h"
#include "ob/ob.h"
#include "trn/trn.h"

namespace {

OBJECT* part(OBJECT* root, const char* name)
{
    OBJECT* found = nullptr;
    if (root)
        obFindSubObject(&found, root, name);
    return found;
}

} // namespace

void mlHideViewMarkers(OBJECT* first)
{
    for (OBJECT* n = first; n; n = n->sibling) {
        if (!std::strncmp(n->name, "gview", 5) || !std::strncmp(n->name, "iview", 5))
            obHideTree(n);
        else if (n->child)
            mlHideViewMarkers(n->child);
    }
}

int mlShowExterior(OBJECT* root)
{
    if (OBJECT* outside = part(root, "extern"))
        obShowTree(outside);
    // A wreck shows its hulk alone: its intact levels of detail stay hidden.
    OBJECT* hulk = part(root, "lodhulk");
    if (hulk && (hulk->flags & OBJECT_VISIBLE))
        for (int n = 1; n <= 8; ++n) {
            char name[16];
            std::snprintf(name, sizeof name, "lod%d", n);
            if (OBJECT* lod = part(root, name))
                obHideTree(lod);
        }
    if (OBJECT* cockpit = part(root, "vcpit"))
        obHideTree(cockpit);
    return 0;
}

int mlSubtreeContains(const OBJECT* first, const OBJECT* target)
{
    for (const OBJECT* n = first; n && target; n = n->sibling)
        if (n == target || mlSubtreeContains(n->child, target))
            return 1;
    return 0;
}

namespace {

// Hides, below a shown part of the cockpit, the parts of every crew position but the chosen one:
// a "posit" part that does not hold the chosen position goes with its tree; the others are
// searched further down, at any depth.
void hideOtherPositions(OBJECT* first, const OBJECT* chosen)
{
    for (OBJECT* n = first; n; n = n->sibling) {
        if (n == chosen)
            continue;
        if (!std::strncmp(n->name, "posit", 5) && !mlSubtreeContains(n->child, chosen))
            obHideTree(n);
        else if (n->child)
            hideOtherPositions(n->child, chosen);
    }
}

} // namespace

int mlSelectCrewPositionView(OBJECT* root, int position)
{
    if (OBJECT* outside = part(root, "extern"))
        obHideTree(outside);
    OBJECT* cockpit = part(root, "vcpit");
    if (!cockpit)
        return 0;
    // The cockpit with the chain down to the position's part, wherever it stands, and the parts
    // no position owns; a position without its own part shows the whole cockpit.
    obShowTree(cockpit);
    char name[32];
    std::snprintf(name, sizeof name, "posit%d", position);
    if (const OBJECT* chosen = part(cockpit, name))
        hideOtherPositions(cockpit->child, chosen);
    // Showing the cockpit showed its view markers again.
    mlHideViewMarkers(cockpit->child);
    return 0;
}

int mlGetCrewPositionValue(const mlVEHICLE* model)
{
    return model ? model->crewPosition : 0;
}

int mlGetGroundFlag(const mlVEHICLE* model)
{
    if (!model || !model->components)
        return 0;
    // On the ground while any gear carries a load.
    mlCOMPONENT_ITER it;
    for (mlFirstComponent(model->components, &it); it.current; mlNextComponent(&it)) {
        const auto* g = it.current->type == ML_COMP_GEAR ? static_cast<const mlGEAR*>(it.current->typeRecord) : nullptr;
        if (g && (g->normalForce[0] != 0 || g->normalForce[1] != 0 || g->normalForce[2] != 0))
            return 1;
    }
    return 0;
}

int mlGetEyePoint(const mlVEHICLE* model, float out[3])
{
    if (out)
        out[0] = out[1] = out[2] = 0;
    if (!model)
        return -1;
    // The drawing frame: world minus the origin, the vertical axis down.
    FLOAT64VECTOR origin{0, 0, 0};
    trnGetWorldOrigin(&origin);
    if (out) {
        out[0] = float(model->position.x - origin.x);
        out[1] = float(model->position.y - origin.y);
        out[2] = float(-model->position.z);
    }
    return 0;
}

int mlGetMotion(const mlVEHICLE* model, double position[3], double velocity[3], double acceleration[3])
{
    if (!model) {
        for (double* x : {position, velocity, acceleration})
            if (x)
                x[0] = x[1] = x[2] = 0;
        return -1;
    }
    // World axes: x, y and the altitude up.
    if (position) {
        position[0] = model->position.x;
        position[1] = model->position.y;
        position[2] = model->position.z;
    }
    if (velocity)
        std::memcpy(velocity, model->exportedVelocity, 3 * sizeof(double));
    if (acceleration) {
        acceleration[0] = -model->acceleration[0];
        acceleration[1] = model->acceleration[1];
        acceleration[2] = -model->acceleration[2];
    }
    return 0;
}

double mlGetTotalMass(const mlVEHICLE* model)
{
    return model ? model->mass : 0.0;
}

void mlSetModelPosition(mlVEHICLE* model, double x, double y, double z)
{
    if (!model)
        return;
    model->position = {x, y, z};
    model->previousPosition = model->position;
}

void mlShiftModelHeight(mlVEHICLE* model, double metres)
{
    if (!model)
        return;
    model->position.z += metres;
    model->modelPosition.z += metres;
}

int mlGetModelPlacement(const mlVEHICLE* model, double basePoint[3], float worldMatrix[16], AttitudeVector* rotation)
{
    if (!model)
        return -1;
    if (basePoint) {
        basePoint[0] = model->modelPosition.x;
        basePoint[1] = model->modelPosition.y;
        basePoint[2] = model->modelPosition.z;
    }
    if (worldMatrix)
        std::memcpy(worldMatrix, model->bodyMatrix, sizeof model->bodyMatrix);
    if (rotation)
        *rotation = model->exportedAttitude;
    return 0;
}

int mlPlaceObject(OBJECT* object, const double position[3], const double attitude[3])
{
    if (!object || !position)
        return 0;
    FLOAT64VECTOR origin{0, 0, 0};
    trnGetWorldOrigin(&origin);
    const float s = mlWorldScale();
    // The drawing frame: the origin taken off, the vertical axis down, scaled.
    const float at[3] = {float(position[0] - origin.x) * s, float(position[1] - origin.y) * s,
                         float(-(position[2] + origin.z)) * s};
    const float turn[3] = {attitude ? float(-attitude[1]) : 0.0f, attitude ? float(-attitude[0]) : 0.0f,
                           attitude ? float(attitude[2]) : 0.0f};
    // Into the renderer's angle order.
    float m[16], angles[3];
    mathEulerToMatrix(m, 0, turn);
    mathMatrixToEuler(angles, m, 21);
    obSetTreePosition(object, at, angles);
    return 0;
}

int mlSetObjectVelocity(OBJECT* object, const double velocity[3])
{
    if (!object || !velocity)
        return 0;
    OBJECT* deepest = object;
    while (deepest->child)
        deepest = deepest->child;
    for (int k = 0; k < 3; ++k)
        deepest->velocity[k] = float(velocity[k]);
    return 0;
}

void mlUpdateViewModel(mlVEHICLE* model, OBJECT* root)
{
    if (!model || !root)
        return;
    // Each tick: the model's joints from the control variables (the vehicle manager has placed the
    // model at the body-frame origin this frame).
    mlApplyControlDofs(root);
}

void mlSetCrewKilled(mlVEHICLE* model)
{
    if (model)
        model->crewKilled = 1;
}

int mlGetBombBayDoor(const mlVEHICLE* model, int position, float* value)
{
    if (!model || position < 0 || position >= ML_CREW_POSITIONS || !model->positions[position].bombBayDoorControl)
        return 0;
    if (value)
        *value = float(model->positions[position].bombBayDoorValue);
    return 1;
}

void mlRefreshPositionWeapons()
{
    // The new position starts with its triggers up and no group change pending: nothing the
    // previous position held fires from the new one.
    mlVEHICLE* model = localPlayer().model;
    if (!model)
        return;
    model->primaryTrigger = model->primaryLatched = 0;
    model->secondaryTrigger = model->secondaryLatched = 0;
    model->groupCycleRequest = 0;
}

bool mlGetAmmoLuaFields(const mlVEHICLE* model, mlAmmoLuaFields* out)
{
    if (!model || !out)
        return false;
    const auto& p = model->primaryReadout;
    const auto& s = model->secondaryReadout;
    out->primaryCount = uint32_t(std::max(0, p.count));
    out->secondaryCount = s.count;
    out->fallbackCount = 0;
    out->primaryClips = uint32_t(std::max(0, p.spare));
    out->secondaryClips = uint32_t(std::max(0, s.spare));
    out->primaryName = p.name;
    out->secondaryName = s.name;
    out->primaryClipType = p.word;
    out->secondaryClipType = s.word;
    static_assert(sizeof out->nearestCP == sizeof model->nearestSpawnKey, "the key is an object id");
    std::memcpy(&out->nearestCP, model->nearestSpawnKey, sizeof out->nearestCP);
    return true;
}
