// The tables of what the animated-model layer reaches above it, with their neutral entries.
#include "gr2/gr2uplinks.h"

#include "app/core/services.h"

namespace {

int noDeathView() { return 0; }

const GR2_PERSONA_OPS kNoPersona = {.inDeathView = noDeathView};

const GR2_PERSONA_OPS* gPersona = &kNoPersona;

// The services above, as the start-up check names them.
Service gr2PersonaOpsService("the animated models' death view service (GR2_PERSONA_OPS)");

}  // namespace

void gr2SetPersonaOps(const GR2_PERSONA_OPS* ops)
{
  serviceInstallTable(gPersona, ops, kNoPersona, gr2PersonaOpsService);
}
const GR2_PERSONA_OPS& gr2Persona() { return *gPersona; }
