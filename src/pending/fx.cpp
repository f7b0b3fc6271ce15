// Bullet impacts, scorch marks and particle streams are not built yet: none starts, and their
// steps and draws do nothing.
#include "fx/fx.h"
#include "fx/fxfamily.h"

void fxMirrorUpdate() {}

int fxBulletInit() { return 1; }
void fxBulletUpdate() {}
void fxBulletDraw() {}
void fxBulletClear() {}
void fxBulletShutdown() {}
void fxBulletKillByObject(OBJECT* object) {}
void fxBulletSetLightColor(const float colour[4]) {}

int fxScorchInit() { return 1; }
void fxScorchUpdate() {}
void fxScorchDraw() {}
void fxScorchClear() {}
void fxScorchShutdown() {}
void fxScorchKillByObject(OBJECT* object) {}
void fxScorchSetLightColor(const float colour[4]) {}

int fxBuilderInit() { return 1; }
void fxStreamUpdateAll() {}
void fxStreamKillAll() {}
void fxStreamKillByObject(OBJECT* object) {}
