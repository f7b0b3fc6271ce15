// The persona's sights, bomb sight and sounds are not built yet: nothing to draw or play.
#include "pers/pers.h"
#include "pers/persprivate.h"

void persSpawnEyeSprites() {}
void persDrawScreenOverlays() {}

