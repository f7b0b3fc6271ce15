// The frame-rate counter of the graphics interface's frame statistics: the frames shown since the
// count was last restarted and the frame clock's time of that restart. The frame driver (the
// shell's sysRunFrame) counts each frame into it and restarts it at the end of a frame after a
// reset was asked; the sky and the game loop read it. It needs no OpenGL, so a program that draws
// no frames (a tool, a fuzz target) links it without the drawing code.
#include <cstdint>

#include "app/core/frameclock.h"
#include "ogl/pi.h"

namespace {

int gFrames = 0;
bool gResetAsked = false;
uint32_t gStart = 0;

}  // namespace

int piGetFrameCount() { return gFrames; }

float piGetFrameRate()
{
  const int elapsed = gameloopTime - int(gStart);
  if (elapsed <= 0)
    return 0.0f;
  return float(gFrames) * 1000.0f / float(elapsed);
}

void piResetFrameRate() { gResetAsked = true; }

int piGetFrameRateStart(uint32_t* out)
{
  if (out)
    *out = gStart;
  return 0;
}

void piCountFrame() { ++gFrames; }

bool piTakeFrameRateReset()
{
  if (!gResetAsked)
    return false;
  gFrames = 0;
  gResetAsked = false;
  gStart = uint32_t(gameloopTime);
  return true;
}

void piResetFrameRateForTests()
{
  gFrames = 0;
  gResetAsked = false;
  gStart = 0;
}
