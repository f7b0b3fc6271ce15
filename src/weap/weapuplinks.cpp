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

int firstSlot() { return 0; }
int mayFire() { return 1; }
float noSpread() { return 0.0f; }
void noAfterShot(weapWeapon*, const float[16]) {}
int noReload(const weapWeapon*, int) { return 0; }
void noStartReload() {}
float unitFactor() { return 1.0f; }

const WEAP_INFANTRY_OPS kNoInfantry = {
    .selectedAmmoSlot = firstSlot,
    .canFire = mayFire,
    .dispersion = noSpread,
    .afterShot = noAfterShot,
    .shouldAutoReload = noReload,
    .startReload = noStartReload,
    .throwStrength = unitFactor,
    .damageMultiplier = unitFactor,
};

const WEAP_PERSONA_OPS* gPersona = &kNoPersona;
const WEAP_INFANTRY_OPS* gInfantry = &kNoInfantry;
const WEAP_LESSON_OPS* gLessons = &kNoLessons;

}  // namespace

void weapSetPersonaOps(const WEAP_PERSONA_OPS* ops) { gPersona = ops ? ops : &kNoPersona; }
const WEAP_PERSONA_OPS& weapPersona() { return *gPersona; }
void weapSetLessonOps(const WEAP_LESSON_OPS* ops) { gLessons = ops ? ops : &kNoLessons; }
const WEAP_LESSON_OPS& weapLessons() { return *gLessons; }
void weapSetInfantryOps(const WEAP_INFANTRY_OPS* ops) { gInfantry = ops ? ops : &kNoInfantry; }
const WEAP_INFANTRY_OPS& weapInfantry() { return *gInfantry; }
