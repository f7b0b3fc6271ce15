// The tables of what the weapons reach above them, with their neutral entries.
#include "weap/weapuplinks.h"

#include "app/core/services.h"

namespace {

void noExplosion(weapAmmo*) {}

const WEAP_PERSONA_OPS kNoPersona = {
    .explosionNearby = noExplosion,
};

const WEAP_PERSONA_OPS* gPersona = &kNoPersona;

// The services above, as the start-up check names them.
Service weapPersonaOpsService("the weapons' concussion service (WEAP_PERSONA_OPS)");

}  // namespace

void weapSetPersonaOps(const WEAP_PERSONA_OPS* ops)
{
  serviceInstallTable(gPersona, ops, kNoPersona, weapPersonaOpsService);
}
const WEAP_PERSONA_OPS& weapPersona() { return *gPersona; }
