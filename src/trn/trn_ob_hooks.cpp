// The terrain's answers to the world objects and the camera below it (ob/obhooks.h, rn/rn.h): the
// world list read with the object store, collision for a segment, a strategic object's name, the
// ground's height under a point.
#include "ob/obhooks.h"
#include "rn/rn.h"
#include "trn/trn.h"

namespace {

const char* stratObjectName(const DorvObjectId* id)
{
  StratDB::StratObject* object = StratDB::Find(id);
  return object ? object->Name() : nullptr;
}

}  // namespace

void trnInstallObjectHooks()
{
  OB_TERRAIN_HOOKS& hooks = obTerrainHooks();
  hooks.loadWorld = worldLoad;
  hooks.unloadWorld = worldUnload;
  hooks.intersectSegment = trncdIntersectSegment;
  hooks.stratObjectName = stratObjectName;
  rnSetGroundHeight(trnGetGroundHeight);
}
