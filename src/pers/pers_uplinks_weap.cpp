// The persona's side of the weapons' table: the local player's vehicle and the concussion of a
// blast near the eye, installed at start-up.
#include "pers/pers.h"
#include "weap/weapuplinks.h"

namespace {

const WEAP_PERSONA_OPS kPersonaForWeapons = {
    .explosionNearby = persExplosionNearby,
};

}  // namespace

void persInstallWeapUplinks() { weapSetPersonaOps(&kPersonaForWeapons); }
