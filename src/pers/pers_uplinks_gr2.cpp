// The persona's side of the animated models' table: the local player's body and the death view,
// installed at start-up.
#include "gr2/gr2uplinks.h"
#include "pers/pers.h"

namespace {

const GR2_PERSONA_OPS kPersonaForModels = {
    .inDeathView = persInDeathView,
};

}  // namespace

void persInstallGr2Uplinks() { gr2SetPersonaOps(&kPersonaForModels); }
