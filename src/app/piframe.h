// The graphics interface's names for the frame driver's entries: running one frame (loading
// screens) and setting its one-shot start-up callback and its frame callback (null removes one).
// The frame driver is the shell's (app/sysmain.h), so these are declared and defined with it.
#pragma once

typedef int (*piCALLBACK)();

void piRunFrame();
void piSetStartupCallback(piCALLBACK callback);
void piSetFrameCallback(piCALLBACK callback);
