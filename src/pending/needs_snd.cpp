// What the sound sources read of modules not built yet: no live round. Weak, so the real ones
// replace them.
#include "weap/weap.h"

  return 0;
}
}
