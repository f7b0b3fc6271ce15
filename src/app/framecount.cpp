// The frame counter, apart from the frame driver: the sky and the game loop read it, and a
// program that draws no frames (a tool, a fuzz target) links this counter without the main loop
// and every module's start-up that the driver brings.
#include "app/framecount.h"
#include "app/sysmain.h"
#include "ogl/pi.h"

namespace sysframe {
int frameCounter = 0;
}

int sysGetFrameCount() { return sysframe::frameCounter; }
int piGetFrameCount() { return sysframe::frameCounter; }
