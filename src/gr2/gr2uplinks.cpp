// The tables of what the animated-model layer reaches above it, with their neutral entries.
#include "gr2/gr2uplinks.h"

namespace {

vehVehicle* noVehicle() { return nullptr; }
mlVEHICLE* noModel() { return nullptr; }
int noDeathView() { return 0; }

const GR2_PERSONA_OPS kNoPersona = {.vehicle = noVehicle, .localModel = noModel, .inDeathView = noDeathView};

void noChatLine(unsigned, const wchar_t*) {}

const GR2_INTERFACE_OPS kNoInterface = {.chatLine = noChatLine};

const GR2_PERSONA_OPS* gPersona = &kNoPersona;
const GR2_INTERFACE_OPS* gInterface = &kNoInterface;

}  // namespace

void gr2SetPersonaOps(const GR2_PERSONA_OPS* ops) { gPersona = ops ? ops : &kNoPersona; }
const GR2_PERSONA_OPS& gr2Persona() { return *gPersona; }
void gr2SetInterfaceOps(const GR2_INTERFACE_OPS* ops) { gInterface = ops ? ops : &kNoInterface; }
const GR2_INTERFACE_OPS& gr2Interface() { return *gInterface; }
