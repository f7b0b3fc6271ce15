// The tow bar: the player's gun hitches its tow point to a friendly vehicle's hitch within reach,
// and lets go again.
#include <cmath>
#include <cstdio>

#include "app/core/chatsink.h"
#include "app/core/loc.h"
#include "app/core/localplayer.h"
#include "ml/ml.h"
#include "ml/mlcontrols.h"
#include "ml/mlphys.h"
#include "ml/mlrecords.h"
#include "ml/mlstep.h"
#include "ob/ob.h"
#include "veh/vehicle.h"

namespace {

constexpr int kTowed = 254;        // rider position of a towed vehicle
constexpr double kHitchReach = 2;  // metres between the hitch and the tow point

// The control id of each hitch class (1 light, 2 medium, 3 heavy).
int hitchId(int hitchClass) { return 134 + hitchClass; }

// The carrier and rider position, kept alike in the physics model and the vehicle record (whose
// own-state records tell the others).
void setTower(mlVEHICLE* v, int carrier, int position)
{
    v->carrierHandle = carrier;
    v->riderPosition = position;
    if (v->vehicle) {
        v->vehicle->carrierId = carrier;
        v->vehicle->riderPosition = uint32_t(position);
    }
}

const mlCOMPONENT* firstTowPoint(const mlVEHICLE* v)
{
    mlCOMPONENT_ITER it;
    for (mlFirstComponent(v->components, &it); it.current; mlNextComponent(&it))
        if (it.current->type == ML_COMP_TOWPOINT && it.current->state == ML_STATE_LIVE)
            return it.current;
    return nullptr;
}

double distance(const double a[3], const double b[3])
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

void report(const char* text, int handle = 0)
{
    if (handle)
        std::printf("[mlActionTowbar] %s %d\n", text, handle);
    else
        std::printf("[mlActionTowbar] %s\n", text);
    std::fflush(stdout);
}

} // namespace

void mlLetGoOfTower(mlVEHICLE* v)
{
    for (int i = 0; i < 3; ++i)
        v->velocity[i] = v->exportedVelocity[i] = 0;
    v->towed = 0;
    setTower(v, 0, 0);
}

int mlTowbar(mlVEHICLE* v)
{
    if (!v || (v->carrierHandle != 0 && v->riderPosition != kTowed))
        return 0;
    // 1. Hitched: let go.
    if (v->towed) {
        if (v->carrierHandle != 0) {
            chatLoc(LOC_CATEGORY_UI, 532);
            report("unhitched from vehicle", v->carrierHandle);
            mlLetGoOfTower(v);
        }
        v->towed = 0;
        setTower(v, 0, 0);
        return 0;
    }
    // 2. A deployed gun stays where it is.
    if (v->deployed) {
        chatLoc(LOC_CATEGORY_UI, 273);
        report("deployed: no hitching");
        return 0;
    }
    // 3. A friendly vehicle's hitch within reach of the tow point, of a class that takes the tow
    // point's weight.
    const mlCOMPONENT* point = firstTowPoint(v);
    const vehVehicle* self = v->vehicle;
    if (point && self) {
        const WorldPosition_m P = mlBodyPointWorld(v, {point->x, point->y, point->z});
        const double at[3] = {P.x, P.y, P.z};
        vehVehicle* V = nullptr;
        vehmainGetFirstVehicle(&V);
        for (; V; V = V->next) {
            if (V == self || V->side != self->side || !V->model)
                continue;
            const mlObjectData* D = V->model;
            if (distance(V->position, at) > double(D->hitRadius) + 3)
                continue;
            const OBJECT* hitch = D->hitch;
            const auto* dof = hitch ? static_cast<const OBDOF*>(hitch->dof) : nullptr;
            if (!dof || D->hitchClass < 1 || dof->id != hitchId(D->hitchClass))
                continue;
            if (point->towType < 1 || point->towType > D->hitchClass)
                continue;
            double H[3];
            mlNodeWorldPoint(hitch, H);
            if (distance(H, at) > kHitchReach)
                continue;
            v->towed = 1;
            setTower(v, V->id, kTowed);
            chatLoc(LOC_CATEGORY_UI, 531);
            report("hitched to vehicle", V->id);
            return 0;
        }
    }
    chatLoc(LOC_CATEGORY_UI, 530);
    report("no hitch within reach");
    return 0;
}

int mlActionTowbar(int, uint32_t, const imapHandlerInfo*)
{
    return mlTowbar(localPlayer().model);
}
