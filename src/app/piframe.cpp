// The graphics interface's entries into the frame driver: running a frame, its callbacks and
// the frame-rate counter. They live with the frame driver, above the graphics layer.
#include "app/sysmain.h"
#include "ogl/pi.h"

void piRunFrame() { sysRunFrame(); }
void piSetStartupCallback(piCALLBACK callback) { sysSetStartupCallback(callback); }
void piSetFrameCallback(piCALLBACK callback) { sysSetFrameCallback(callback); }
float piGetFrameRate() { return sysGetFrameRate(); }
void piResetFrameRate() { sysResetFrameRate(); }
int piGetFrameRateStart(uint32_t* out) { return sysGetFrameRateBase(out); }
