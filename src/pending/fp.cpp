// Infantry: table contact and the later stages of the soldier are not built yet.
#include "fp/fp.h"

void fpFPSSetTableContact(const CLIENT_TABLE_CONTACT& reply) {}

#include "fp/fpsoldier.h"

// Later infantry stages: no rest found, and the keys that reach them do nothing yet.
int fpFPSDeployTest() { return 0; }
void fpFPSSelectSlot(int slot) {}
void fpFPSSelectStep(int step) {}
void fpFPSMountOrDismount() {}
void fpFPSTorsoAxis(int axis, int value) {}
void fpFPSSetThirdPersonAimPitch(double pitch) {}
int fpFPSRidesAircraft() { return 0; }
void fpFPSRequestAmmo() {}
void fpFPSStopWeaponAnimations() {}
int fpFPSPlayWeaponAnimation(int weapon, int state, float easeIn, float easeOut) { return 1; }

// The physics model's key-map flag is not built yet either: no key map is the infantry map. Kept
// here, beside what links with the infantry controls, so every program that has them finds it.
#include "ml/ml.h"
__attribute__((weak)) int mlGetInfantryKeyFlag() { return 0; }
