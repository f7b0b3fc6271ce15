// The sky's layer as the terrain drives it (through the terrain's world service, which the shell
// fills with these): the grass and trees, the dome, the water and the radial clutter start and stop
// with the terrain; the frame loop runs their update after the terrain's.
#include <cstdio>

#include "rn/rn.h"
#include "sky/radclutter.h"
#include "sky/sky.h"

bool skyStartVegetation()
{
  // A missing file keeps its defaults.
  trnLoadLightFiles();
  grassInit();
  rnlogoSetStatus("loading.trees");
  return treesInit();
}

bool skyStartLayer()
{
  // The sky is optional: without its models the terrain runs with a plain background.
  if (!trnSkyInit("sky", 6, 8000.0f))
    std::fprintf(stderr, "trn: the sky did not start; going on without it\n");
  // The water textures are not optional.
  if (!trnmainInit())
    return false;
  if (CRadClutter* clutter = trnGetRadClutter())
    clutter->InitOnFirstUse();
  return true;
}

void skyShutdown()
{
  trnSkyFree();
  trnFreeLightFiles();
  trnWaterFree();
  if (CRadClutter* clutter = trnGetRadClutter())
    clutter->Free();
  grassFree();
  treesShutdown();
}

void skyUpdate()
{
  trnLightUpdateHook();
  trnWaterUpdate();
  if (CRadClutter* clutter = trnGetRadClutter())
    clutter->Update();
  grassUpdate();
}

void skyDrawClutter()
{
  if (CRadClutter* clutter = trnGetRadClutter())
    clutter->Draw();
}
