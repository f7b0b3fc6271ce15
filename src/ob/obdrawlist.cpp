// Draw lists: a fixed pool of list nodes and six lists filled every frame from the active chain
// of the main world list, the filing rule of trees, the distance switch and the collision refresh.
#include <cmath>
#include <cstring>

#include "app/core/cfg.h"
#include "base/poison.h"
#include "app/core/mathutil.h"
#include "app/core/worldclock.h"
#include "memmac/mem.h"
#include "ob/obinternal.h"
#include "ob/sceneservice.h"
#include "ob/obworld.h"
#include "ogl/frustum.h"

namespace {

const int kPoolSize = 96000;

// A doubly linked list with a dummy node in front. An empty list has a null tail and cursor. The
// cursor is the node filed last, and insert starts its search there, so nearly sorted input needs
// short walks.
struct DRAWLIST {
  DRAWLIST_NODE header;  // header.prev stays null; header.next is the first node
  DRAWLIST_NODE* tail;
  DRAWLIST_NODE* cursor;
};

DRAWLIST_NODE* pool = nullptr;
DRAWLIST_NODE freeHeader;
DRAWLIST lists[6];
enum { UNSORTED, SORTED, COCKPIT_UNSORTED, COCKPIT_SORTED, WATER, MULTITEX };

uint32_t lastRefresh = 0;
bool refreshed = false;
float eyePosition[3] = {0, 0, 0};



void clearList(DRAWLIST& l)
{
  memset(&l.header, 0, sizeof l.header);
  l.tail = l.cursor = nullptr;
}

// Keeps a list in ascending key and, within one key, in descending distance. The search runs
// forward or backward from the cursor: with keys 3 and 5 filed in that order, key 4 starts at 5,
// walks back to 3 and goes in behind it. Key and distance must be set before the call.
void insert(DRAWLIST& l, DRAWLIST_NODE* n)
{
  int16_t k = n->key;
  float d = n->distance;
  DRAWLIST_NODE* c = l.cursor;
  if (!c) {
    n->prev = &l.header;
    n->next = nullptr;
    l.header.next = n;
    l.tail = n;
  } else if (k > c->key || (k == c->key && c->distance > d)) {
    DRAWLIST_NODE* m = c->next;
    while (m && !(k < m->key || (k == m->key && d > m->distance))) m = m->next;
    if (!m) {
      n->prev = l.tail;
      n->next = nullptr;
      l.tail->next = n;
      l.tail = n;
    } else {
      n->next = m;
      n->prev = m->prev;
      m->prev->next = n;
      m->prev = n;
    }
  } else {
    DRAWLIST_NODE* m = c;
    while (m != &l.header && !(k > m->key || (k == m->key && m->distance > d))) m = m->prev;
    n->prev = m;
    n->next = m->next;
    if (m->next) m->next->prev = n;
    else l.tail = n;
    m->next = n;
  }
  l.cursor = n;
}

// Puts the whole chain back at the front of the free list and empties the list. Its nodes must not
// be used afterwards, because obDrawListTakeNode hands them out again.
void release(DRAWLIST& l)
{
  if (l.tail) {
    DRAWLIST_NODE* first = l.header.next;
    for (DRAWLIST_NODE* n = first; n; n = n->next) basePoisonRecord(n, &DRAWLIST_NODE::prev, &DRAWLIST_NODE::next);
    l.tail->next = freeHeader.next;
    if (freeHeader.next) freeHeader.next->prev = l.tail;
    freeHeader.next = first;
    first->prev = &freeHeader;
  }
  clearList(l);
}

DRAWLIST_NODE* tailOf(int i) { return lists[i].tail; }
DRAWLIST_NODE* headOf(int i) { return lists[i].header.next; }

bool hidden(const OBJECT* r)
{
  return !(r->flags & OBJECT_VISIBLE) || (r->flags & OBJECT_SKIPDRAWING) || (r->flags2 & 0x4000);
}

}  // namespace

void obSetEyePosition(const float eye[3])
{
  if (eye) memcpy(eyePosition, eye, sizeof eyePosition);
}

const float* obGetEyePosition() { return eyePosition; }

int obDrawListInit()
{
  if (!pool) pool = static_cast<DRAWLIST_NODE*>(memAlloc(kPoolSize * int(sizeof(DRAWLIST_NODE))));
  if (!pool) return 0;
  baseUnpoisonRecords(pool, kPoolSize);
  memset(pool, 0, sizeof(DRAWLIST_NODE) * kPoolSize);
  memset(&freeHeader, 0, sizeof freeHeader);
  DRAWLIST_NODE* prev = &freeHeader;
  for (int i = 0; i < kPoolSize; i++) {
    pool[i].prev = prev;
    prev->next = &pool[i];
    prev = &pool[i];
  }
  for (auto& l : lists) clearList(l);
  return 1;
}

void obDrawListFree()
{
  pool = static_cast<DRAWLIST_NODE*>(memFree(pool));
  memset(&freeHeader, 0, sizeof freeHeader);
  for (auto& l : lists) clearList(l);
}

// Returns null once the free list is empty. Only the links are reset, so the caller must set
// object, distance and key.
DRAWLIST_NODE* obDrawListTakeNode()
{
  DRAWLIST_NODE* n = freeHeader.next;
  if (!n) return nullptr;
  baseUnpoisonRecord(n);
  freeHeader.next = n->next;
  if (n->next) n->next->prev = &freeHeader;
  n->prev = n->next = nullptr;
  return n;
}

// The unsorted, water and multitexture lists are handed out at their tail, to be walked with
// obDrawListPrev, and the two sorted ones at their head, to be walked with obDrawListNext.
DRAWLIST_NODE* obGetUnsortedList() { return tailOf(UNSORTED); }
DRAWLIST_NODE* obGetCockpitUnsortedList() { return tailOf(COCKPIT_UNSORTED); }
DRAWLIST_NODE* obGetWaterList() { return tailOf(WATER); }
DRAWLIST_NODE* obGetMultiTextureList() { return tailOf(MULTITEX); }
DRAWLIST_NODE* obGetSortedList() { return headOf(SORTED); }
DRAWLIST_NODE* obGetCockpitSortedList() { return headOf(COCKPIT_SORTED); }
DRAWLIST_NODE* obDrawListNext(DRAWLIST_NODE* node) { return node ? node->next : nullptr; }
DRAWLIST_NODE* obDrawListPrev(DRAWLIST_NODE* node)
{
  // The header is the one linked node with a null prev, so a node whose predecessor has none is
  // the first real one and ends the walk.
  if (!node || !node->prev || !node->prev->prev) return nullptr;
  return node->prev;
}

void obInsertUnsorted(DRAWLIST_NODE* node)
{
  if (node) insert(lists[UNSORTED], node);
}

void obReleaseSortedList() { release(lists[SORTED]); }
void obReleaseUnsortedList() { release(lists[UNSORTED]); }
void obReleaseCockpitSortedList() { release(lists[COCKPIT_SORTED]); }
void obReleaseCockpitUnsortedList() { release(lists[COCKPIT_UNSORTED]); }
void obReleaseWaterList() { release(lists[WATER]); }
void obReleaseMultiTextureList() { release(lists[MULTITEX]); }

// Water textures belong to the sky's water: while it is not loaded no texture is water.
bool obTextureIsWater(int texture) { return sceneService().isWater(texture); }

int obBuildDrawLists(OBJECT* firstActive)
{
  int count = 0;
  for (OBJECT* p = firstActive; p;) {
    OBJECT* following = p->next;
    if (!obIsGeometry(p)) {
      obStoreObject(p);
      p = following;
      continue;
    }
    if (p->flags & (OBJECT_TERRAIN | OBJECT_ATTACHED)) {
      p = following;
      continue;
    }
    for (OBJECT* q = p; q; q = q->lodNext) {
      if (hidden(q)) continue;
      // Objects with bit 0x200000 skip the view test and with it the update of eyeDistSq, which
      // frustumTestObject sets to the depth along the view axis, not to a square.
      if (!(q->flags2 & 0x200000) && !frustumTestObject(q)) continue;
      if (q->cullFn && q->cullFn(q)) continue;
      DRAWLIST_NODE* n = obDrawListTakeNode();
      if (!n) continue;
      n->object = q;
      n->distance = q->eyeDistSq;
      n->key = q->layer;
      // Pieces whose texture has layer type 2 go to the water or multitexture list and are left
      // out of the returned count.
      if (obGetTextureLayerType(q->texture, nullptr) == 2) {
        n->key = int16_t(q->texture);
        insert(lists[obTextureIsWater(q->texture) ? WATER : MULTITEX], n);
        continue;
      }
      bool cockpit = q->flags2 & 0x20;
      // Sorted pieces keep their layer as key, so they run layer by layer and far to near; the
      // others take the texture number, which puts equal textures side by side.
      bool sorted = (q->flags2 & 0x200) && !(q->flags & OBJECT_NOFILTER);
      if (!sorted) n->key = int16_t(q->texture);
      insert(lists[cockpit ? (sorted ? COCKPIT_SORTED : COCKPIT_UNSORTED) : (sorted ? SORTED : UNSORTED)], n);
      count++;
    }
    p = following;
  }
  return count;
}

// Stores or activates a record's pieces to match its flags. With all at 0 its siblings are left
// alone, but the tree below it is still visited, because the recursion passes 1. Children are
// judged by their own flags, even under a hidden parent.
int obUpdateLists(OBJECT* record, int all)
{
  if (!record) return 1;
  if (!record->prev && !record->next && !all) return 1;
  for (OBJECT* r = record; r; r = all ? r->sibling : nullptr) {
    if (!obIsGeometry(r)) {
      obStoreObject(r);
    } else if (hidden(r)) {
      for (OBJECT* l = r; l; l = l->lodNext) obStoreObject(l);
    } else {
      for (OBJECT* l = r; l; l = l->lodNext) obActivateObject(l);
    }
    if (r->child) obUpdateLists(r->child, 1);
  }
  return 1;
}

namespace {
// The first piece in preorder that `take` accepts.
template <class F> OBJECT* firstPiece(OBJECT* record, F take)
{
  if (!record) return nullptr;
  if (obIsGeometry(record) && take(record)) return record;
  for (OBJECT* c = record->child; c; c = c->sibling)
    if (OBJECT* g = firstPiece(c, take)) return g;
  return nullptr;
}
}  // namespace

// A piece read inside the level carries its ranges; one hung on a joint later (a mounted weapon
// model) does not, and never stands for the level.
OBJECT* obFirstGeometry(OBJECT* record)
{
  if (OBJECT* own = firstPiece(record, [](OBJECT* r) { return (r->flags & OBJECT_USELOD) != 0; })) return own;
  return firstPiece(record, [](OBJECT*) { return true; });
}

// Switches SKIPDRAWING on the record when the range test of its first geometry piece changes its
// answer, and updates the lists only then. Returns 0 without such a piece or a centre.
int obUpdateRangeVisibility(OBJECT* record, const float centre[3], float radius, int* changedOut)
{
  if (changedOut) *changedOut = 0;
  OBJECT* test = obFirstGeometry(record);
  if (!test || !centre) return 0;
  const float* eye = eyePosition;
  float d[3] = {eye[0] - centre[0], eye[1] - centre[1], eye[2] - centre[2]};
  if (!(engConfig.lodFieldOfView && !mathSphereInFrustum(centre, radius))) {
    // Distances scale with the field of view: at 45 degrees the factor is 0.5, so an object 200
    // away is tested as 100, squared 10000.
    float zoom = engConfig.fieldOfView / 90.0f;
    for (float& v : d) v *= zoom;
  }
  float s = (test->flags2 & 0x80) ? 1.0f : d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  // The upper bound is excluded, so two ranges that meet at one value never both match.
  bool inRange = test->drawMinSq <= s && s < test->drawMaxSq;
  if (inRange && (record->flags & OBJECT_SKIPDRAWING)) obClearFlags(record, OBJECT_SKIPDRAWING);
  else if (!inRange && !(record->flags & OBJECT_SKIPDRAWING)) obSetFlags(record, OBJECT_SKIPDRAWING);
  else return 1;
  obUpdateLists(record, 0);
  if (changedOut) *changedOut = 1;
  return 1;
}

int obUpdateCollisionList(int force)
{
  uint32_t now = 0;
  clockGetSecondOfDay(&now);
  int diff = int(now) - int(lastRefresh);
  // Within 240 of the last refresh in either direction the list stays: 1000 to 1239 returns here,
  // 1240 refreshes. A wrap from 86390 to 10 gives -86380 and refreshes too.
  if (!force && !trnGetResetFlag() && refreshed && diff > -240 && diff < 240) return 1;
  lastRefresh = now;
  refreshed = true;
  if (!pool) return 1;
  // The result shares the unsorted list with obBuildDrawLists, so whatever was filed there goes
  // back to the pool first.
  release(lists[UNSORTED]);
  OBJECT* anchor = nullptr;
  if (obGetMainList(&anchor) > 0) {
    for (OBJECT* r = anchor->next; r; r = r->next) {
      if (!(r->flags2 & 0x8000) || (r->flags2 & 0x08000000)) continue;
      DRAWLIST_NODE* n = obDrawListTakeNode();
      if (!n) break;
      n->object = r;
      n->distance = r->eyeDistSq;
      n->key = r->layer;
      obInsertUnsorted(n);
    }
  }
  return 1;
}
