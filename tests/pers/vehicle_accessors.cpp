// The physics model's crew-position accessor that the persona reads, over the record's own field,
// for as long as the physics model does not define it in this build. Weak: its definition takes
// over as soon as it is linked, and this file can go.
#include "ml/mlrecords.h"

__attribute__((weak)) int mlGetCrewPositionValue(const mlVEHICLE* m) { return m ? m->crewPosition : 0; }
