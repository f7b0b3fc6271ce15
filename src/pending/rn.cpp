// The camera is not built yet: the game runs with a fixed view.
#include "rn/rn.h"

int rnCameraUpdate() { return 1; }

void rnSetCamera(const piMATRIX* placement) {}
