// The persona's sights, screen effects, sounds and HUD are not built yet: nothing to draw or play.
#include "pers/pers.h"
#include "pers/persprivate.h"

int persGunsightInit() { return 0; }
int persBombsightInit() { return 1; }
void persGunsightUpdate() {}
void persViewUpdate() {}

void persOverlayDraw() {}
int persDrawAfterCockpit() { return 0; }

void persSightForgetTilt() {}
void persSightSetUpForPosition(vehType*, int) {}
void persSightNodeTick(persSightNode*) {}
void persBombsightTick() {}
void persStopPainSound() {}
void persSoundTick() {}
