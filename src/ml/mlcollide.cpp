// What the aircraft's hull contact points strike: a propeller's contact point that meets the
// ground destroys that propeller.
#include <cstring>

#include "ml/ml.h"
#include "ml/mlrecords.h"
#include "ml/mlstep.h"
#include "veh/veh.h"

// For a contact point that names a damage part and carries a force longer than 1, the live engine
// components are searched for a propeller whose first visual damage name is the same, and that
// propeller takes a recorded hit.
void mlCheckPropellerStrike(mlVEHICLE* v)
{
    if (!v || !v->objectData || !v->objectData->contacts || !v->vehicle)
        return;
    const mlObjectData& d = *v->objectData;
    for (int i = 0; i < d.contactCount; ++i) {
        const mlCONTACT& p = d.contacts[i];
        const float* f = p.force;
        if (!p.visualDamage[0] || f[0] * f[0] + f[1] * f[1] + f[2] * f[2] <= 1)
            continue;
        mlCOMPONENT_ITER it;
        for (mlFirstComponent(v->components, &it); it.current; mlNextComponent(&it)) {
            const mlCOMPONENT* c = it.current;
            const auto* part = c->type == ML_COMP_ENGINE ? static_cast<const mlENGINEPART*>(c->typeRecord) : nullptr;
            // The damage is failDamage plus 1000, so it passes the component's own failure level.
            if (part && part->kind == ML_PART_PROPELLER && !std::strcmp(c->visualDamage[0], p.visualDamage))
                vehRecordHit(v->vehicle, c->hitZones[0], c->failDamage + 1000, 0);
        }
    }
}
