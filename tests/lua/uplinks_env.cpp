// The vehicles, weapons, effects and animated models reach the modules above them in these tests
// as in the program.
#include "support/uplinks_env.h"
