// Infantry: table contact and the later stages of the soldier are not built yet.
#include "fp/fp.h"

void fpFPSSetTableContact(const CLIENT_TABLE_CONTACT& reply) {}

#include "fp/fpsoldier.h"

// Later infantry stages: no rest found, and the keys that reach them do nothing yet.
int fpFPSDeployTest() { return 0; }
void fpFPSMountOrDismount() {}
void fpFPSTorsoAxis(int axis, int value) {}
void fpFPSSetThirdPersonAimPitch(double pitch) {}
int fpFPSRidesAircraft() { return 0; }
void fpFPSRequestAmmo() {}
void fpFPSRefreshSight(int weapon) {}
void fpFPSUpdateSightElevation(int slot) {}
void fpFPSSetTraverseCommand(float value) {}
void fpFPSSetElevationCommand(float value) {}
void fpFPSCloseCapture() {}
void fpFPSEjectShell(OBJECT* model, const float muzzle[16], int firstPerson) {}

// The physics model's key-map flag is not built yet either: no key map is the infantry map. Kept
// here, beside what links with the infantry controls, so every program that has them finds it.
#include "ml/ml.h"
__attribute__((weak)) int mlGetInfantryKeyFlag() { return 0; }
