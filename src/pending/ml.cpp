// The parts of the vehicle physics model not built yet: the least each may do.
#include "ml/ml.h"

// No model keeps lists yet. Weak so that a module's tests can stand in a model of their own.
__attribute__((weak)) trnCDTerrainObject** mlCandidateList(mlVEHICLE* model) { return nullptr; }
__attribute__((weak)) trnCDTerrainObject** mlNearestList(mlVEHICLE* model) { return nullptr; }
__attribute__((weak)) void mlNoteTerrainObjectChange(trnCDTerrainObject* object) {}
