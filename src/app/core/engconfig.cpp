// The engine settings record every layer reads, the graphics layer included; the settings
// files fill it from above.
#include "app/core/cfg.h"

ENGCONFIG engConfig;
