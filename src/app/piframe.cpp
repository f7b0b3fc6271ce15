// The graphics interface's names for the frame driver's entries.
#include "app/piframe.h"

#include "app/sysmain.h"

void piRunFrame() { sysRunFrame(); }
void piSetStartupCallback(piCALLBACK callback) { sysSetStartupCallback(callback); }
void piSetFrameCallback(piCALLBACK callback) { sysSetFrameCallback(callback); }
