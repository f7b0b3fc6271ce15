// The tables of what the weapons reach above them, with their neutral entries.
#include "weap/weapuplinks.h"

namespace {

vehVehicle* noVehicle() { return nullptr; }
mlVEHICLE* noModel() { return nullptr; }
int noCategory(int) { return 0; }
void noExplosion(weapAmmo*) {}

const WEAP_PERSONA_OPS kNoPersona = {
    .vehicle = noVehicle,
    .localModel = noModel,
    .vehicleCategoryIs = noCategory,
    .explosionNearby = noExplosion,
};

void noFire(const weaponType*) {}
void noHit(trnCDTerrainObject*, OBJECT*, const double*) {}

const WEAP_LESSON_OPS kNoLessons = {.weaponFired = noFire, .buildingHit = noHit};

const WEAP_PERSONA_OPS* gPersona = &kNoPersona;
const WEAP_LESSON_OPS* gLessons = &kNoLessons;

}  // namespace

void weapSetPersonaOps(const WEAP_PERSONA_OPS* ops) { gPersona = ops ? ops : &kNoPersona; }
const WEAP_PERSONA_OPS& weapPersona() { return *gPersona; }
void weapSetLessonOps(const WEAP_LESSON_OPS* ops) { gLessons = ops ? ops : &kNoLessons; }
const WEAP_LESSON_OPS& weapLessons() { return *gLessons; }
