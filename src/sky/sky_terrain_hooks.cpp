// The terrain's table of what it drives of the sky's layer (trn/trnhooks.h): the sky's files, grass,
// trees, dome, water and radial clutter start, run and stop with the terrain.
#include "sky/radclutter.h"
#include "sky/sky.h"
#include "trn/trnhooks.h"

namespace {

// Drops the count of files read, so the caller cannot tell that one failed. Loading appends to the
// lists: without trnFreeLightFiles in between, a second load of a file with two sky sets leaves
// four, numbered 1 to 4.
void loadLightFiles() { trnLoadLightFiles(); }
void startGrass() { grassInit(); }
bool startSkyDome() { return trnSkyInit("sky", 6, 8000.0f) != 0; }
bool startWater() { return trnmainInit() != 0; }

void startClutter()
{
  // The pointer is fetched anew on each call and a null one is skipped, as in the shutdown, update
  // and draw hooks.
  if (CRadClutter* clutter = trnGetRadClutter())
    clutter->InitOnFirstUse();
}

void shutdownAll()
{
  trnSkyFree();
  // Destroys the set records, so pointers got from trnGetSkySet, trnGetCloudSet or
  // trnGetFogOptionRecord dangle from here on.
  trnFreeLightFiles();
  trnWaterFree();
  if (CRadClutter* clutter = trnGetRadClutter())
    clutter->Free();
  grassFree();
  treesShutdown();
}

void updateAll()
{
  trnLightUpdateHook();
  trnWaterUpdate();
  if (CRadClutter* clutter = trnGetRadClutter())
    clutter->Update();
  grassUpdate();
}

void drawClutter()
{
  if (CRadClutter* clutter = trnGetRadClutter())
    clutter->Draw();
}

}  // namespace

void skyInstallTerrainHooks()
{
  // Must stay a reference: the assignments below then write into the table trnSkyHooks returns,
  // not into a local copy.
  TRN_SKY_HOOKS& hooks = trnSkyHooks();
  hooks.loadLightFiles = loadLightFiles;
  hooks.grassInit = startGrass;
  hooks.treesInit = treesInit;
  hooks.skyInit = startSkyDome;
  hooks.waterInit = startWater;
  hooks.clutterInit = startClutter;
  hooks.shutdown = shutdownAll;
  hooks.update = updateAll;
  hooks.isWaterMaterial = trnIsWaterMaterial;
  hooks.drawWaterObject = trnWaterDrawObject;
  hooks.setupWaterBumpPass = trnWaterSetupBumpPass;
  hooks.endWaterBumpPass = trnWaterEndBumpPass;
  hooks.drawWaterPiece = trnWaterDrawTerrainObject;
  hooks.setWaterPass = trnWaterSetPassKind;
  hooks.drawClutter = drawClutter;
  hooks.grassAddObject = grassAddObject;
  hooks.cloudAdded = cloudsAddObject;
  hooks.cloudRemoved = cloudsRemoveObject;
  hooks.treeCellIndex = treesCellIndex;
  hooks.plantForest = treesPlaceOnObject;
  hooks.treeKindHasCollision = treesKindHasCollision;
  hooks.addTree = treesAddInstance;
  hooks.treeSegment = treesTestInstanceSegment;
  hooks.forestSegment = treesTestObjectSegment;
}
