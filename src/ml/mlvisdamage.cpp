// What a shown visual-damage part does to the components of the player's vehicle: the parts a
// component names are its own damage (showing one destroys it, or brings an inactive spare into
// service), its parent part is damage that takes it with it.
#include <cstdio>
#include <cstring>

#include "ml/ml.h"
#include "ml/mlrecords.h"
#include "veh/veh.h"

int mlComponentDestroyed(mlVEHICLE* v, mlCOMPONENT* c, int keepEngine)
{
    if (!v || !c)
        return 1;
    if (c->type == ML_COMP_AIRFOIL && c->typeRecord) {
        auto* A = static_cast<mlAIRFOIL_COMPONENT*>(c->typeRecord);
        if (A->airfoilType == ML_AF_CANOPY) {
            // A canopy shot away leaves its position open to the air; the surface stays.
            const int n = A->number >= 0 && A->number < ML_CREW_POSITIONS ? A->number : 0;
            v->canopyState[n] = 1;
            v->canopyDestroyed[n] = 1;
            c->failed = 1;
            return 0;
        }
        if (A->vortexSide != 0 && v->vehicle)
            vehSetState(v->vehicle, A->vortexSide == 1 ? "wingtipvortexleft" : "wingtipvortexright", 0);
    }
    if (c->type == ML_COMP_ENGINE && c->typeRecord) {
        auto* E = static_cast<mlENGINEPART*>(c->typeRecord);
        mlStopEngineSounds(E);
        if (!keepEngine && E->kind == ML_PART_PROPELLER) {
            c->failed = 1;
            return 0;
        }
    }
    if (c->type == ML_COMP_WEAPONMOUNT && c->typeRecord) {
        // A destroyed mount is stepped no more: its firing loops end with it.
        auto* mount = static_cast<mlWeaponMount*>(c->typeRecord);
        for (int w = 0; w < 8; ++w)
            mlMountStopSound(mount, w);
    }
    mlFailCritical(c, v);
    c->state = ML_STATE_DESTROYED;
    return 0;
}

namespace {

bool namesPart(const mlCOMPONENT& c, const char* part)
{
    for (const auto& name : c.visualDamage)
        if (name[0] && std::strcmp(name, part) == 0)
            return true;
    return false;
}

} // namespace

int mlShowVisualDamage(mlVEHICLE* v, const char* part)
{
    if (!v || !v->components || !part || !part[0])
        return 0;
    int hulk = 0;
    mlCOMPONENT_LIST* list = v->components;
    for (uint32_t i = 0; i < list->count && list->components; ++i) {
        mlCOMPONENT& c = list->components[i];
        if (c.state == ML_STATE_DESTROYED)
            continue;
        const bool own = namesPart(c, part);
        const bool parent = !own && c.visualDamageParent[0] && std::strcmp(c.visualDamageParent, part) == 0;
        if (!own && !parent)
            continue;
        if (c.state == ML_STATE_INACTIVE) {
            c.state = ML_STATE_LIVE;
            std::printf("[mlShowVisualDamage] \"%s\" brings %s into service\n", part, c.name);
            continue;
        }
        mlComponentDestroyed(v, &c, parent ? 1 : 0);
        std::printf("[mlShowVisualDamage] \"%s\" %s %s\n", part, c.state == ML_STATE_DESTROYED ? "destroys" : "fails",
                    c.name);
        if (c.hulkIfFail) {
            std::printf("[mlShowVisualDamage] %s turns the vehicle into its hulk\n", c.name);
            hulk = 1;
        }
        // The parent's damage shows the component's own damage too (without its damage models),
        // once: a canopy stays live when destroyed, and canopies naming one another's parts would
        // otherwise show each other again at every level of the nesting.
        if (parent && c.visualDamage[0][0] && v->vehicle && !c.visualDamageShown) {
            c.visualDamageShown = 1;
            vehSetVisualDamage(v->vehicle, c.visualDamage[0], 0, 0);
        }
    }
    std::fflush(stdout);
    return hulk;
}
