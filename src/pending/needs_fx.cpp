// What the effects manager calls of subsystems not built yet; each is replaced silently when its
// subsystem lands.
#include "fx/fx.h"
#include "ml/ml.h"
#include "veh/veh.h"
#include "weap/weap.h"



