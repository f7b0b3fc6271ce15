// The parts of the vehicle physics model not built yet: the least each may do.
#include "ml/ml.h"

int mlDrawFastEngineParts() { return 0; }

// The parts of the frame step not built yet: they do nothing.
#include "ml/mlstep.h"
__attribute__((weak)) void mlUpdateActuators(mlVEHICLE* vehicle, int elapsedMs) {}
__attribute__((weak)) void mlUpdateCollisionObjects(mlVEHICLE* vehicle) {}
__attribute__((weak)) void mlCheckLineColliders(mlVEHICLE* vehicle, double stepSeconds) {}
__attribute__((weak)) void mlStepRider(mlVEHICLE* vehicle) {}
__attribute__((weak)) void mlAimFireDirectors(mlVEHICLE* vehicle) {}
__attribute__((weak)) void mlCheckPropellerStrike(mlVEHICLE* vehicle) {}
