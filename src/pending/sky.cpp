// Sky, weather and vegetation are not built yet: an empty sky that draws nothing.
#include "sky/sky.h"

int treeShaderEnabled = 1;

int trnSkyUpdate() { return 1; }
// Nothing to draw is not a failure: the frame goes on to the terrain and objects.
int trnSkyDraw() { return 1; }
int trnSkyDrawStars() { return 1; }
int trnSkyDrawClouds() { return 1; }
int skyCloudsUpdate() { return 1; }
