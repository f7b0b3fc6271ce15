// The object cache's start-up and shutdown, which bracket the world list, and the deferred
// release of whole object trees, freed a few records a frame.
#include <cstdlib>
#include <cstring>
#include <set>

#include "ob/ob.h"
#include "ob/sceneservice.h"
#include "ob/obinternal.h"
#include "ogl/pi.h"
#include "str/str.h"

namespace {

// The deferred queue: records linked through their world-list links, newest first.
LISTNODE gQueue = {nullptr, nullptr};
int gQueueCount = 0;

// The model instances of the trees being marked: ended once the marking is done.
std::set<ModelInstance*> gEndedInstances;

constexpr uint32_t kTreesAttached = 0x08000000u;  // flags2
constexpr uint32_t kGrassAttached = 0x80000000u;  // flags2
constexpr uint32_t kQueued = 0x4000u;             // flags2: hidden, waiting to be freed

// Marks one record and moves it from its world list to the front of the queue. The record leaves
// its model instance: the instance ends now, as the tree leaves every look-up now.
void queueRecord(OBJECT* o)
{
  if (o->instance) {
    gEndedInstances.insert(o->instance);
    o->instance = nullptr;
  }
  o->flags = (o->flags | OBJECT_SKIPDRAWING) & ~(OBJECT_VISIBLE | OBJECT_COLLISION);
  o->flags2 |= kQueued;
  o->deferred = 1;
  if (o->posePending) obForgetPose(o);
  if (o->flags2 & kTreesAttached)
    sceneService().removeTrees(o);
  if (o->flags2 & kGrassAttached)
    sceneService().removeGrass(o);
  if (o->prev || o->next)
    listUnlink(o);
  listInsertAfter(&gQueue, o);
  ++gQueueCount;
}

// The structure after p as its siblings, p's further LOD records, p, then p's children.
void markTree(OBJECT* p)
{
  // A record already queued (a tree shared with one queued before) is left where it is.
  if (!p || p->deferred)
    return;
  markTree(p->sibling);
  for (OBJECT* lod = p->lodNext; lod; lod = lod->lodNext)
    queueRecord(lod);
  queueRecord(p);
  markTree(p->child);
}

}  // namespace


void obRemoveAttachedTrees(OBJECT* record)
{
  if (record && (record->flags2 & kTreesAttached))
    sceneService().removeTrees(record);
}

int obDeleteDeferred(OBJECT* root)
{
  if (!root)
    return 0;
  markTree(root);
  for (ModelInstance* instance : gEndedInstances)
    obMgrEndInstance(instance);
  gEndedInstances.clear();
  return 1;
}

int obProcessDeferred()
{
  if (gQueueCount <= 0)
    return 1;
  int quota = gQueueCount / 200 + 1;
  uint32_t start = 0, now = 0;
  piGetMilliseconds(&start);
  for (int freed = 0; freed < quota && gQueue.next;) {
    auto* o = reinterpret_cast<OBJECT*>(listRemoveNext(&gQueue));
    --gQueueCount;
    o->deferred = 0;
    obFreeObject(o);
    ++freed;
    piGetMilliseconds(&now);
    if (now - start > 2)
      break;
  }
  return 1;
}

void obFlushDeferred()
{
  while (gQueueCount > 0 && gQueue.next)
    obProcessDeferred();
}

int obDeferredCount() { return gQueueCount; }
