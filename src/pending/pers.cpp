// The persona's sights, bomb sight and sounds are not built yet: nothing to draw or play.
#include "pers/pers.h"
#include "pers/persprivate.h"

int persSightInit() { return 0; }
int persBombsightInit() { return 1; }
void persSightUpdate() {}
void persSpawnEyeSprites() {}
void persDrawScreenOverlays() {}
void persDrawSightNodes() {}
void persBombsightClear() {}
void persSetSightSway(float) {}
void persExplosionNearby(weapAmmo*) {}

void persSightForgetTilt() {}
void persSightSetUpForPosition(vehType*, int) {}
void persSightNodeTick(persSightNode*) {}
void persBombsightTick() {}
void persStopPainSound() {}
void persSoundTick() {}
