// The persona is not built yet: no vehicle, no ranks, nothing to draw.
#include "pers/pers.h"

int persLoadSettings() { return 1; }
void persPersonaUpdate() {}
int persGunsightInit() { return 0; }
int persBombsightInit() { return 1; }
void persGunsightUpdate() {}
void persViewUpdate() {}

// The eye stays at the world origin, looking along the axes.
void persComputeEyeView(piVECTOR* position, piVECTOR* angles) {
  if (position) *position = piVECTOR{0.0f, 0.0f, 0.0f};
  if (angles) *angles = piVECTOR{0.0f, 0.0f, 0.0f};
}

void persBlackoutDraw() {}
void persOverlayDraw() {}
int persDrawAfterCockpit() { return 0; }
int hudReadoutReset() { return 0; }
void persHUDSampleFrameTime() {}

persRank* persRankGet(int rank) { return nullptr; }
const wchar_t* persRankName(int rank, int country, int branch) { return L""; }

vehVehicle* persGetVehicle() { return nullptr; }
void persKillCrew() {}
// Weak so that a module's tests can stand in a local vehicle model.
__attribute__((weak)) mlVEHICLE* persGetLocalMLModel() { return nullptr; }
int persShiftOrigin(const float shift[3]) { return 0; }
