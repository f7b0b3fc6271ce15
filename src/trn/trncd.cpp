// Terrain collision: one record per collidable terrain object that the cells place (buildings,
// bridges, walls), filed by object and by {cell x, cell y, index}; the segment and ray queries
// against them; and the buildings' damage states with their flags, variants and effects.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <map>
#include <unordered_map>
#include <vector>

#include "app/core/frameclock.h"
#include "base/poison.h"
#include "app/core/localplayer.h"
#include "app/core/sys.h"
#include "base/fastroot.h"
#include "trn/trninfantry.h"
#include "ogl/frustum.h"
#include "ogl/ldpix.h"
#include "ogl/pi.h"
#include "trn/trn.h"
#include "trn/worldservice.h"
#include "trn/trnint.h"

namespace {

constexpr uint32_t kTreePlaceholder = 0x08000000;  // flags2
constexpr uint32_t kSpawnBuilding = 0x20;          // flags3
constexpr uint32_t kForestObject = 0x4;            // flags3: trees placed over the object
constexpr uint32_t kEffectCarrier = 0x00080000;    // flags2 of a damage variant
constexpr uint32_t kEffectNode = 0x00004000;       // flags2 of a smoke node
constexpr uint32_t kSirenVariant = 0x20000000;     // flags2

trnCDTerrainObject gPool[TRNCD_POOL];
trnCDTerrainObject* gActive = nullptr;
trnCDTerrainObject* gFree = nullptr;
int gActiveCount = 0;
bool gReady = false;
std::map<OBJECT*, trnCDTerrainObject*> gByObject;
std::map<tagTERRAINID, trnCDTerrainObject*> gById, gSpawnById;
int gNullTexture = -1;
OBJECT* gFlagTable = nullptr;
int gFlagTextures[32];
int gTreeMode = 0, gTreeBoxTest = 0;

// Pending damage messages: a first-in, first-out queue over a fixed pool.
struct PendingDamage {
  int32_t cellX, cellY, objectIndex, country, damage;
};
std::vector<PendingDamage> gPending;

// A BUILDING_AUTOGUNNER object: class 3, type 4.
bool isAutogunner(const trnCDTerrainObject* r)
{
  return ((r->objectId >> 16) & 0xff) == CLASS_BUILDING && (r->objectId >> 24) == 4;
}

bool plain(const OBJECT* o) { return (o->flags & OBJECT_NOTOBJECT) == 0; }
bool isLod(const OBJECT* o) { return (o->flags & OBJECT_NOTOBJECT) == OBJECT_LOD; }
float dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void transformPoint(const piMATRIX& m, const float p[3], float out[3])
{
  for (int j = 0; j < 3; ++j)
    out[j] = p[0] * m.m[0][j] + p[1] * m.m[1][j] + p[2] * m.m[2][j] + m.m[3][j];
}

// The active records filed by the grid cells (x and y, render coordinates) that their boxes reach,
// so that a drop or a short segment tests only the records near it. Built when first asked after
// the list, a box or the origin changed; a record is filed by its place in the active list, and a
// query tests what it finds in that order, as a walk of the whole list would.
struct RecordGrid {
  static constexpr float kCellSize = 64.0f;
  static constexpr int64_t kWideSpan = 16;  // cells a side beyond which a record is always tested
  static constexpr int64_t kQuerySpan = 4;  // cells a side beyond which a query walks the list
  bool stale = true;
  std::vector<trnCDTerrainObject*> records;  // by place in the active list
  std::unordered_map<uint64_t, std::vector<uint32_t>> cells;
  std::vector<uint32_t> wide;                // records filed in no cell: tested by every query
  std::vector<uint32_t> found;

  static int64_t cellOf(float v) { return int64_t(std::floor(v / kCellSize)); }
  static uint64_t key(int64_t x, int64_t y) { return (uint64_t(uint32_t(x)) << 32) | uint32_t(y); }
  // The cells of a span on one axis, or false when it has no finite extent.
  static bool span(float lo, float hi, int64_t* first, int64_t* last)
  {
    if (!std::isfinite(lo) || !std::isfinite(hi) || std::fabs(lo) > 1e15f || std::fabs(hi) > 1e15f)
      return false;
    *first = cellOf(lo);
    *last = cellOf(hi);
    return true;
  }
  void build();
  // The records a segment may meet, in active-list order; false when the segment reaches too far
  // for the grid to help.
  bool near(const float* start, const float* end);
};
RecordGrid gGrid;

void unlink(trnCDTerrainObject* r)
{
  gGrid.stale = true;
  if (r->prev)
    *r->prev = r->next;
  if (r->next)
    r->next->prev = r->prev;
  r->next = nullptr;
  r->prev = nullptr;
}

void pushFront(trnCDTerrainObject** head, trnCDTerrainObject* r)
{
  gGrid.stale = true;
  r->next = *head;
  r->prev = head;
  if (*head)
    (*head)->prev = &r->next;
  *head = r;
}

int damageLevelOf(const OBJECT* o)
{
  const char* at = o->text ? strstr(o->text, "damagelevel") : nullptr;
  return at ? atoi(at + 11) : 0;
}

// Every plain node of a child list with its subtree and LOD chains.
template <typename Fn>
void forPlainNodes(OBJECT* first, Fn fn)
{
  for (OBJECT* n = first; n; n = n->sibling) {
    if (plain(n))
      for (OBJECT* l = n; l; l = l->lodNext)
        fn(l);
    forPlainNodes(n->child, fn);
  }
}

// Moves a joint and every node below it that is not plain (plain nodes move with their record).
void shiftJoints(OBJECT* node, const float* d)
{
  if (!plain(node))
    for (int k = 0; k < 3; ++k)
      node->matrix.m[3][k] += d[k];
  for (OBJECT* c = node->child; c; c = c->sibling)
    shiftJoints(c, d);
}

void computeBounds(trnCDTerrainObject* r)
{
  bool any = false;
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  if (r->collideObject && r->collideObject->child) {
    forPlainNodes(r->collideObject->child, [&](OBJECT* n) {
      for (int c = 0; c < 8; ++c) {
        float p[3] = {n->centre[0] + n->box[(c & 1) ? 3 : 0], n->centre[1] + n->box[(c & 2) ? 4 : 1],
                      n->centre[2] + n->box[(c & 4) ? 5 : 2]},
              w[3];
        transformPoint(n->matrix, p, w);
        for (int k = 0; k < 3; ++k) {
          lo[k] = any ? std::fmin(lo[k], w[k]) : w[k];
          hi[k] = any ? std::fmax(hi[k], w[k]) : w[k];
        }
        any = true;
      }
    });
  }
  float d2 = 0;
  gGrid.stale = true;
  for (int k = 0; k < 3; ++k) {
    r->boundsMin[k] = lo[k];
    r->boundsMax[k] = hi[k];
    r->midpoint[k] = r->loadMidpoint[k] = (lo[k] + hi[k]) / 2;
    d2 += (hi[k] - r->midpoint[k]) * (hi[k] - r->midpoint[k]);
  }
  r->radius = std::sqrt(d2);
}

void collectVariants(trnCDTerrainObject* r, OBJECT* first, int* count)
{
  for (OBJECT* n = first; n && *count < 16; n = n->sibling) {
    if (isLod(n)) {
      r->damageLevels[*count] = damageLevelOf(n);
      r->damageObjects[(*count)++] = n;
    } else {
      collectVariants(r, n->child, count);
    }
  }
}

OBJECT* deepestFirstChild(OBJECT* v)
{
  OBJECT* l = v;
  while (l->child)
    l = l->child;
  return l;
}

trnCDTerrainObject* addRecord(OBJECT* placed, OBJECT* c, int cellX, int cellY, int index, uint32_t* idWord, int value)
{
  trnCDTerrainObject* r = gFree;
  if (!r)
    return nullptr;
  baseUnpoisonRecord(r);
  unlink(r);
  memset(static_cast<void*>(r), 0, sizeof *r);
  pushFront(&gActive, r);
  ++gActiveCount;
  r->object = c;
  r->placedObject = placed;
  c->child->userWord = reinterpret_cast<intptr_t>(r);
  r->active = 1;
  r->cellX = cellX;
  r->cellY = cellY;
  r->objectIndex = index;
  r->buildingValue = value;
  r->objectId = idWord ? *idWord : 0;

  OBJECT* collide = nullptr;
  OBJECT* damaged = nullptr;
  trncdFindCollideObject(&collide, c->child);
  for (OBJECT* n = c->child; n && !damaged; n = n->sibling) {
    // The same depth-first search for the damage tag.
    std::vector<OBJECT*> stack{n};
    while (!stack.empty() && !damaged) {
      OBJECT* o = stack.back();
      stack.pop_back();
      if (o->text && obFindTextLine(nullptr, o->text, "damagecollideobject"))
        damaged = o;
      for (OBJECT* k = o->child; k; k = k->sibling)
        stack.push_back(k);
    }
  }
  r->collideObject = collide ? collide : c;
  r->damageCollideObject = damaged ? damaged : r->collideObject;
  computeBounds(r);

  int variants = 0;
  if (isLod(c)) {
    r->damageObjects[0] = c;
    r->damageLevels[0] = damageLevelOf(c);
  } else {
    collectVariants(r, c->child, &variants);
  }
  for (int i = 0; i < 16 && r->damageObjects[i]; ++i) {
    OBJECT* v = r->damageObjects[i];
    OBJECT* l = deepestFirstChild(v);
    if (!plain(l))
      continue;
    if (l->flags2 & kSirenVariant)
      v->flags2 |= kSirenVariant;
    r->nearRanges[i] = l->drawMinSq;
    r->farRanges[i] = l->drawMaxSq;
    if (v->flags2 & kEffectCarrier) {
      if (!r->effectObjects)
        r->effectObjects = new std::vector<OBJECT*>;
      r->effectObjects->clear();
      for (OBJECT* e = l; e; e = e->sibling) {
        r->effectObjects->push_back(e);
        e->flags2 |= kEffectNode;
      }
    }
  }
  r->damageState = 0;
  trncdSetFlagTexture(c, 9, 0);
  r->country = 9;
  r->stateApplied = 0;
  // The gun of an emplacement takes its type and side from the record's country: made once that
  // is set.
  if (isAutogunner(r))
    worldService().placeGun(r, true);
  tagTERRAINID key{cellX, cellY, index};
  if (c->flags3 & kSpawnBuilding) {
    trncdSetUpSpawnBuilding(r, c);
    gSpawnById[key] = r;
  } else {
    gById[key] = r;
  }
  // Reports that came before the object loaded.
  for (size_t i = 0; i < gPending.size();) {
    const PendingDamage p = gPending[i];
    if (p.cellX == cellX && p.cellY == cellY && p.objectIndex == index) {
      gPending.erase(gPending.begin() + long(i));
      trnSetBuildingDamage(p.cellX, p.cellY, p.objectIndex, p.country, p.damage);
    } else {
      ++i;
    }
  }
  gByObject[c] = r;
  return r;
}

// The BUILDING row's value of a placed object's model: its name cut at its last two '_'.
int buildingValueOf(const OBJECT* placed)
{
  char name[33];
  snprintf(name, sizeof name, "%s", placed->name);
  for (int cut = 0; cut < 2; ++cut) {
    char* u = strrchr(name, '_');
    if (!u)
      return 0;
    *u = 0;
  }
  return trnBuildingValue(name);
}

}  // namespace

namespace {

// The smoke effect running on each effect node of a building.
std::map<OBJECT*, int> gSmoke;

// An effect node's centre in world coordinates (z up).
FLOAT64VECTOR worldCentre(const OBJECT* e)
{
  float r[3];
  transformPoint(e->matrix, e->centre, r);
  FLOAT64VECTOR o{};
  trnGetWorldOrigin(&o);
  return FLOAT64VECTOR{r[0] + o.x, r[1] + o.y, -(r[2] + o.z)};
}

void stopSmoke(OBJECT* e)
{
  auto it = gSmoke.find(e);
  if (it == gSmoke.end())
    return;
  worldService().killEffect(it->second);
  gSmoke.erase(it);
}

void startSmoke(OBJECT* e, const char* effect)
{
  FLOAT64VECTOR at = worldCentre(e);
  piVECTOR down{0, 0, -1};
  const WORLD_SERVICE& hooks = worldService();
  int id = hooks.spawnEffect(effect, &at, e, &down, -1);
  if (id > 0)
    gSmoke[e] = id;
}

// Smoke over a damaged building's effect nodes (raw damage 2..4), except nodes named "i...".
void damageSmoke(trnCDTerrainObject* r, int d)
{
  if (!r->effectObjects)
    return;
  for (OBJECT* e : *r->effectObjects) {
    stopSmoke(e);
    if (d >= 2 && d <= 4 && e->name[0] != 'i')
      startSmoke(e, "buildingdamagesmoke");
  }
}

// A working factory's chimney smoke: on the first effect node not named "d...", the effect its
// "smokeeffect" line names, else the small factory smoke.
void factorySmoke(trnCDTerrainObject* r, int d)
{
  if (d > 0 || !r->effectObjects)
    return;
  for (OBJECT* e : *r->effectObjects) {
    if (e->name[0] == 'd')
      continue;
    stopSmoke(e);
    const char* named = e->text ? strstr(e->text, "smokeeffect") : nullptr;
    char effect[64] = "smallfactorysmoke";
    if (named && strlen(named) > 12) {
      snprintf(effect, sizeof effect, "%s", named + 12);
      effect[strcspn(effect, "\r\n")] = 0;
    }
    startSmoke(e, effect);
    if (gSmoke.find(e) == gSmoke.end() && strcmp(effect, "smallfactorysmoke") != 0)
      startSmoke(e, "smallfactorysmoke");
    return;
  }
}

// The node of a damage variant that carries its siren: the first plain node down its first children.
OBJECT* sirenNode(OBJECT* variant)
{
  OBJECT* n = variant;
  while (n && !plain(n))
    n = n->child;
  return n;
}

void stopSiren(OBJECT* n)
{
  if (!n || n->soundSlot <= 0)
    return;
  int slot = n->soundSlot;
  n->soundSlot = 0;
  sceneService().stopSound(slot);
}

// Is the record's town (its first control-point ancestor) under air attack?
bool townUnderAttack(trnCDTerrainObject* r)
{
  StratDB::StratObject* so = trnCDTerrainObject::StratObj(r);
  if (!so)
    return false;
  // The parent chain comes from data: a bounded walk keeps a cycle from holding the frame.
  StratDB::StratObject* p = so->ParentStratObject();
  for (int steps = 0; p && steps < 64; ++steps, p = p->ParentStratObject())
    if (p->stratClass == CLASS_CP)
      return (p->stratFlags & 0x02000000u) != 0;
  return false;
}

// The air-raid siren of a shown variant in a town under attack, within its draw distance.
void sirenCheck(trnCDTerrainObject* r, OBJECT* variant)
{
  OBJECT* n = sirenNode(variant);
  if (!n)
    return;
  if ((n->flags & OBJECT_SKIPDRAWING) || !townUnderAttack(r)) {
    stopSiren(n);
    return;
  }
  if (n->soundSlot > 0)
    return;
  // The draw distance from its square, roughly (a draw distance below 1 keeps its reach below 1).
  const float reach = mathFastSqrt(n->drawMaxSq);
  float c[3];
  transformPoint(n->matrix, n->centre, c);
  float depth = dot(c, frustum.zAxis) + frustum.zAxis[3];
  if (depth > reach)
    return;
  auto ended = [](void* data) { static_cast<OBJECT*>(data)->soundSlot = 0; };
  int slot = sceneService().startObjectSound(
      obObjectSound(n, "sounds\\airraidsiren.wav", 2, 100.0f, reach, gameloopTime, ended, n));
  if (slot > 0)
    n->soundSlot = slot;
}

// The explosion of a building that was just damaged, with its sound.
void explode(const trnCDTerrainObject* r)
{
  FLOAT64VECTOR o{};
  trnGetWorldOrigin(&o);
  FLOAT64VECTOR at{r->midpoint[0] + o.x, r->midpoint[1] + o.y, -(r->midpoint[2] + o.z)};
  piVECTOR down{0, 0, -1};
  const WORLD_SERVICE& hooks = worldService();
  hooks.spawnEffect("genericbuildingexplosion", &at, nullptr, &down, 0);
  hooks.playSoundAt("sounds\\destroy.wav", 1, 25.0f, 3218.0f, at);
}

}  // namespace

// ---- records ----------------------------------------------------------------------------------------

void trncdInitRecords()
{
  for (trnCDTerrainObject* r = gActive; r;) {
    trnCDTerrainObject* next = r->next;
    delete r->effectObjects;
    r = next;
  }
  baseUnpoisonRecords(gPool, TRNCD_POOL);
  memset(static_cast<void*>(gPool), 0, sizeof gPool);
  gActive = gFree = nullptr;
  for (int i = TRNCD_POOL - 1; i >= 0; --i)
    pushFront(&gFree, &gPool[i]);
  gActiveCount = 0;
  gByObject.clear();
  gById.clear();
  gSpawnById.clear();
  gPending.clear();
  gPending.reserve(64);
  gSmoke.clear();
  gTreeMode = gTreeBoxTest = 0;
  trnSetObjectAddedCallback([](OBJECT* o, int x, int y, int id, uint32_t* word) {
    return trncdAddCellObject(o, x, y, id, word);
  });
  trnSetObjectRemovedCallback([](OBJECT* o, int, int, int, uint32_t*) { return trncdRemoveCellObject(o); });
  gReady = true;
}

int trncdInit()
{
  trncdInitRecords();
  memset(gFlagTextures, 0, sizeof gFlagTextures);
  // The flag table and the null texture are data: without them buildings show no country flags
  // and holes are not recognised, which is logged rather than ending the program.
  // A second start-up replaces the flag table instance of the first.
  if (gFlagTable)
    obDeleteDeferred(gFlagTable);
  gFlagTable = obMgrNewInstance("flagtable1");
  OBJECT* flags = gFlagTable ? obFindInTree(gFlagTable, "flagtable1") : nullptr;
  if (!flags && gFlagTable && strcmp(gFlagTable->name, "flagtable1") == 0)
    flags = gFlagTable;
  if (!gFlagTable)
    fprintf(stderr, "trncd: Unable to load terrain object flag file\n");
  else if (!flags)
    fprintf(stderr, "trncd: Unable to find terrain flag file by name\n");
  if (gFlagTable) {
    forPlainNodes(gFlagTable, [](OBJECT* n) {
      if (strncmp(n->name, "flag", 4) == 0 && n->name[4] >= '0' && n->name[4] <= 'O' && n->name[5] == 0 &&
          n->texture > 0)
        gFlagTextures[n->name[4] - '0'] = n->texture;
    });
    obSetFlagsBelow(gFlagTable, OBJECT_SKIPDRAWING);
  }
  gNullTexture = ldpixLoadTexture("terrain\\null1.bmp", 0, 0);
  if (gNullTexture < 0 || !piIsTextureValid(gNullTexture, 0)) {
    fprintf(stderr, "trncd: Unable to load up the null terrain texture map! (terrain\\null1.bmp)\n");
    gNullTexture = -1;
  }
  trncdReadSpawnNames("terrain/xml/spawn.xml");
  return 0;
}

int trncdShutdown()
{
  if (gNullTexture >= 0)
    piReleaseTexture(gNullTexture);
  gNullTexture = -1;
  if (gFlagTable)
    obDeleteDeferred(gFlagTable);
  gFlagTable = nullptr;
  while (gActive)
    trncdFreeTerrainObject(gActive);
  gPending.clear();
  trncdForgetSpawnNames();
  return 0;
}

int trncdGetNullTexture() { return gNullTexture; }
int trncdActiveCount() { return gActiveCount; }

int trnCDTerrainObject::GetList(trnCDTerrainObject** out)
{
  if (out)
    *out = gActive;
  return 0;
}

StratDB::StratObject* trnCDTerrainObject::StratObj(trnCDTerrainObject* r)
{
  if (!r)
    return nullptr;
  sdm_lookup_id id{};
  id.x = int16_t(r->cellX * 16);
  id.y = int16_t(r->cellY * 16);
  id.id = uint16_t(r->objectId & 0xffff);
  id.cls = uint8_t(r->objectId >> 16);
  id.type = uint8_t(r->objectId >> 24);
  return FindStratObject(&id);
}

const char* trnCDTerrainObject::ObjName(trnCDTerrainObject* r)
{
  if (!r || !r->placedObject || !r->placedObject->instance)
    return "";
  return obMgrGetModelName(r->placedObject->instance);
}

int trncdFindCollideObject(OBJECT** out, OBJECT* first)
{
  for (OBJECT* n = first; n; n = n->sibling) {
    if (n->text && obFindTextLine(nullptr, n->text, "collideobject") &&
        !obFindTextLine(nullptr, n->text, "damagecollideobject")) {
      if (out)
        *out = n;
      return 0;
    }
    OBJECT* below = nullptr;
    trncdFindCollideObject(&below, n->child);
    if (below) {
      if (out)
        *out = below;
      return 0;
    }
  }
  return 0;
}

int trncdAddCellObject(OBJECT* placed, int cellX, int cellY, int index, uint32_t* idWord)
{
  if (!placed)
    return 0;
  if (!gReady)
    trncdInitRecords();
  int value = buildingValueOf(placed);
  for (OBJECT* c = placed->child; c; c = c->sibling) {
    if (!c->child || gByObject.count(c))
      continue;
    addRecord(placed, c, cellX, cellY, index, idWord, value);
  }
  return 0;
}

int trncdRemoveCellObject(OBJECT* placed)
{
  if (!placed)
    return 0;
  for (OBJECT* c = placed->child; c; c = c->sibling) {
    auto it = gByObject.find(c);
    if (it != gByObject.end())
      trncdFreeTerrainObject(it->second);
  }
  return 0;
}

int trncdFreeTerrainObject(trnCDTerrainObject* r)
{
  if (!r || !r->active)
    return 0;
  const WORLD_SERVICE& hooks = worldService();
  if (r->autogun)
    hooks.placeGun(r, false);
  r->autogun = nullptr;
  hooks.objectChanged(r);
  // A siren still sounding on one of the object's variants would call back into a freed node.
  for (int i = 0; i < 16 && r->damageObjects[i]; ++i)
    stopSiren(sirenNode(r->damageObjects[i]));
  r->physicsGeom = nullptr;
  if (r->effectObjects)
    for (OBJECT* e : *r->effectObjects)
      stopSmoke(e);
  delete r->effectObjects;
  r->effectObjects = nullptr;
  unlink(r);
  pushFront(&gFree, r);
  gByObject.erase(r->object);
  r->object = nullptr;
  r->active = 0;
  tagTERRAINID key{r->cellX, r->cellY, r->objectIndex};
  gById.erase(key);
  gSpawnById.erase(key);
  trncdFreeSpawnData(r);
  basePoisonRecord(r, &trnCDTerrainObject::next, &trnCDTerrainObject::prev, &trnCDTerrainObject::active);
  --gActiveCount;
  return 0;
}

trnCDTerrainObject* trncdFindRecord(OBJECT* object)
{
  auto it = gByObject.find(object);
  return it == gByObject.end() ? nullptr : it->second;
}

trnCDTerrainObject* trncdFindSpawnRecord(int cellX, int cellY, int index)
{
  auto it = gSpawnById.find(tagTERRAINID{cellX, cellY, index});
  return it == gSpawnById.end() ? nullptr : it->second;
}

void trncdRenewSpawnBuildings()
{
  for (auto& entry : gSpawnById)
    trncdSetUpSpawnBuilding(entry.second, entry.second->object);
}

trnCDTerrainObject* trncdFindRecordById(int cellX, int cellY, int index)
{
  tagTERRAINID key{cellX, cellY, index};
  auto it = gById.find(key);
  if (it != gById.end())
    return it->second;
  it = gSpawnById.find(key);
  return it == gSpawnById.end() ? nullptr : it->second;
}

bool trncdInvertMatrix(const piMATRIX& m, piMATRIX* out)
{
  const float* a = m.e;
  float inv[16];
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  if (det == 0 || !std::isfinite(det))
    return false;
  for (int i = 0; i < 16; ++i)
    out->e[i] = inv[i] / det;
  return true;
}

void trncdWriteInverseMatrices(OBJECT* root)
{
  if (!root)
    return;
  std::vector<OBJECT*> stack{root};
  while (!stack.empty()) {
    OBJECT* n = stack.back();
    stack.pop_back();
    for (OBJECT* l = n; l; l = l->lodNext) {
      piMATRIX inv;
      if (trncdInvertMatrix(l->matrix, &inv))
        l->parentMatrix = inv;
    }
    for (OBJECT* c = n->child; c; c = c->sibling)
      stack.push_back(c);
  }
}

void trncdShiftOrigin(const float* d)
{
  if (!d)
    return;
  worldService().shiftFixedCamera(d[0], d[1], d[2]);
  gGrid.stale = true;
  for (trnCDTerrainObject* r = gActive; r; r = r->next) {
    if (!r->object)
      continue;
    for (int k = 0; k < 3; ++k)
      r->midpoint[k] += d[k];
    forPlainNodes(r->object->child, [&](OBJECT* n) {
      for (int k = 0; k < 3; ++k)
        n->matrix.m[3][k] += d[k];
      piMATRIX inv;
      if (trncdInvertMatrix(n->matrix, &inv))
        n->parentMatrix = inv;
    });
    // A spawn building's points are joints, and a vehicle takes its place from the joint or what
    // hangs below it: their matrices follow the origin as well.
    for (OBJECT* point : r->spawnPoints)
      if (point)
        shiftJoints(point, d);
  }
}

// ---- segment and ray queries ----------------------------------------------------------------------

int trncdSetTreeCollisionMode(int value)
{
  gTreeMode = value;
  return value;
}

void trncdSetTreeBoxTest(int value) { gTreeBoxTest = value; }

namespace {

// Does the segment's extent overlap a box on all three axes (touching counts)?
bool segmentMeetsBox(const float* s, const float* e, const float* lo, const float* hi)
{
  for (int k = 0; k < 3; ++k)
    if (std::fmax(s[k], e[k]) < lo[k] || std::fmin(s[k], e[k]) > hi[k])
      return false;
  return true;
}

// A node's box test with the segment in its frame (minus its centre).
bool nodeBoxTest(const OBJECT* m, const float* s, const float* e, float* ls, float* le)
{
  float a[3], b[3];
  transformPoint(m->parentMatrix, s, a);
  transformPoint(m->parentMatrix, e, b);
  for (int k = 0; k < 3; ++k) {
    ls[k] = a[k] - m->centre[k];
    le[k] = b[k] - m->centre[k];
  }
  float lo[3] = {m->box[0], m->box[1], m->box[2]}, hi[3] = {m->box[3], m->box[4], m->box[5]};
  // The triangle test takes the segment in the node's own coordinates (the centre added back).
  bool meets = segmentMeetsBox(ls, le, lo, hi);
  for (int k = 0; k < 3; ++k) {
    ls[k] = a[k];
    le[k] = b[k];
  }
  return meets;
}

const piUNIFIED_VERTEX* positions(const OBJECT* o) { return o->verticesOwn ? o->verticesOwn : o->vertices; }
const float* faceNormalsOf(const OBJECT* o) { return o->faceNormalsOwn ? o->faceNormalsOwn : o->faceNormals; }
const float* faceDataOf(const OBJECT* o) { return o->faceDataOwn ? o->faceDataOwn : o->faceData; }

// The box testRecord meets a segment with: the loaded box moved as the record's midpoint moved.
void movedBox(const trnCDTerrainObject* r, float lo[3], float hi[3])
{
  for (int k = 0; k < 3; ++k) {
    float moved = r->midpoint[k] - r->loadMidpoint[k];
    lo[k] = r->boundsMin[k] + moved;
    hi[k] = r->boundsMax[k] + moved;
  }
}

void testRecord(COLLISION_HIT** cursor, int* freeCount, trnCDTerrainObject* r, const float* start, const float* end,
                int twoSided, void* owner)
{
  if (!r || !r->active || r->damageState == 255)
    return;
  float lo[3], hi[3];
  movedBox(r, lo, hi);
  if (!segmentMeetsBox(start, end, lo, hi))
    return;
  OBJECT* tree = r->damageState == 0 ? r->collideObject : r->damageCollideObject;
  trncdSegmentHitsObjectTree(cursor, freeCount, tree, owner ? owner : r->object, r, start, end, twoSided);
}

void RecordGrid::build()
{
  records.clear();
  cells.clear();
  wide.clear();
  for (trnCDTerrainObject* r = gActive; r; r = r->next) {
    const uint32_t rank = uint32_t(records.size());
    records.push_back(r);
    float lo[3], hi[3];
    movedBox(r, lo, hi);
    int64_t x0, x1, y0, y1;
    if (!span(lo[0], hi[0], &x0, &x1) || !span(lo[1], hi[1], &y0, &y1) || x1 - x0 >= kWideSpan ||
        y1 - y0 >= kWideSpan) {
      wide.push_back(rank);
      continue;
    }
    for (int64_t x = x0; x <= x1; ++x)
      for (int64_t y = y0; y <= y1; ++y)
        cells[key(x, y)].push_back(rank);
  }
  stale = false;
}

bool RecordGrid::near(const float* start, const float* end)
{
  int64_t x0, x1, y0, y1;
  if (!span(std::fmin(start[0], end[0]), std::fmax(start[0], end[0]), &x0, &x1) ||
      !span(std::fmin(start[1], end[1]), std::fmax(start[1], end[1]), &y0, &y1) || x1 - x0 >= kQuerySpan ||
      y1 - y0 >= kQuerySpan)
    return false;
  if (stale)
    build();
  found.assign(wide.begin(), wide.end());
  for (int64_t x = x0; x <= x1; ++x)
    for (int64_t y = y0; y <= y1; ++y) {
      auto it = cells.find(key(x, y));
      if (it != cells.end())
        found.insert(found.end(), it->second.begin(), it->second.end());
    }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return true;
}

// The weight of a hit at H on triangle idx of n: 1.0, or the alpha of the texel there (over 255) when
// n's texture has an alpha channel. The texture coordinates follow the hit across the triangle:
// along edge A-B, and across it towards C measured from the foot of C on that edge.
float texelWeight(const OBJECT* n, const uint16_t* idx, const float* e1, const float* H)
{
  if (n->texture <= 0 || !piTextureHasAlpha(n->texture))
    return 1.0f;
  const piUNIFIED_VERTEX* v = positions(n);
  const piUNIFIED_VERTEX &A = v[idx[0]], &B = v[idx[1]], &C = v[idx[2]];
  float ab[3] = {B.x - A.x, B.y - A.y, B.z - A.z}, ac[3] = {C.x - A.x, C.y - A.y, C.z - A.z};
  float ah[3] = {H[0] - A.x, H[1] - A.y, H[2] - A.z};
  float L = std::sqrt(dot(ab, ab));
  float h = -dot(ac, e1);
  // A triangle without extent has no texel to read: it counts as opaque.
  if (!(L > 1e-6f) || !(std::fabs(h) > 1e-6f))
    return 1.0f;
  float d[3] = {ab[0] / L, ab[1] / L, ab[2] / L};
  float p2 = dot(ac, ac) - h * h;
  float p = p2 < 1e-6f ? 0.0f : std::sqrt(p2);
  float a = dot(ah, d) / L;
  float b = -dot(ah, e1) / h;
  float fu = A.u + (p / L) * (B.u - A.u), fv = A.v + (p / L) * (B.v - A.v);
  float u = A.u + a * (B.u - A.u) + b * (C.u - fu);
  float w = A.v + a * (B.v - A.v) + b * (C.v - fv);
  int alpha = 255;
  if (!std::isfinite(u) || !std::isfinite(w) || !piGetTextureAlpha(&alpha, n->texture, 0, u, w))
    return 1.0f;
  return float(alpha) / 255.0f;
}

// The local vehicle model's candidate (2560) or nearest (192) list and its length; null without a
// model.
trnCDTerrainObject** localCandidates(bool nearest, int* length)
{
  *length = 0;
  return sceneService().playerObjects(nearest, length);
}

// Hits written between a start and the cursor, kept within the array's length.
int written(const COLLISION_HIT* from, const COLLISION_HIT* cursor, int room)
{
  long n = long(cursor - from);
  return n < 0 ? 0 : (n > room ? room : int(n));
}

}  // namespace

int trncdSegmentHitsObjectTriangles(COLLISION_HIT** cursor, int* freeCount, OBJECT* n, void* owner,
                                    trnCDTerrainObject* record, const float* s, const float* e, int twoSided)
{
  if (!cursor || !*cursor || !freeCount || !n || !s || !e)
    return 0;
  const float* normals = faceNormalsOf(n);
  const float* edges = faceDataOf(n);
  const piUNIFIED_VERTEX* v = positions(n);
  if (*freeCount <= 4 || !normals || !edges || !v || !n->indices)
    return 0;
  for (int f = 0; f < n->faceCount; ++f) {
    const uint16_t* idx = &n->indices[f * 3];
    if (idx[0] >= n->vertexCount || idx[1] >= n->vertexCount || idx[2] >= n->vertexCount)
      continue;
    const float* nn = &normals[f * 3];
    float A[3] = {v[idx[0]].x, v[idx[0]].y, v[idx[0]].z};
    float B[3] = {v[idx[1]].x, v[idx[1]].y, v[idx[1]].z};
    float C[3] = {v[idx[2]].x, v[idx[2]].y, v[idx[2]].z};
    float sa[3] = {s[0] - A[0], s[1] - A[1], s[2] - A[2]}, ea[3] = {e[0] - A[0], e[1] - A[1], e[2] - A[2]};
    float m = dot(sa, nn);
    if (m < 0 && !twoSided)
      continue;
    float w = dot(ea, nn);
    if (!((m > 0.001f && w < 0) || (w > 0 && m < -0.001f)))
      continue;
    float t = -m / (w - m);
    float H[3] = {s[0] + (e[0] - s[0]) * t, s[1] + (e[1] - s[1]) * t, s[2] + (e[2] - s[2]) * t};
    const float* corner[3] = {A, B, C};
    bool inside = true;
    for (int k = 0; k < 3 && inside; ++k) {
      float d[3] = {H[0] - corner[k][0], H[1] - corner[k][1], H[2] - corner[k][2]};
      inside = dot(d, &edges[f * 9 + k * 3]) <= 0.001f;
    }
    if (!inside)
      continue;
    COLLISION_HIT* h = (*cursor)++;
    --*freeCount;
    h->hit = n;
    h->owner = owner;
    h->record = record;
    h->face = f;
    memcpy(h->hitPoint, H, sizeof H);
    memcpy(h->start, s, sizeof h->start);
    memcpy(h->end, e, sizeof h->end);
    h->distance = t;
    h->weight = texelWeight(n, idx, &edges[f * 9], H);
    if (*freeCount <= 4)
      break;
  }
  return 0;
}

int trncdSegmentHitsTree(COLLISION_HIT** cursor, int* freeCount, OBJECT* m, void* owner, trnCDTerrainObject* record,
                         const float* start, const float* end)
{
  if (!cursor || !*cursor || !freeCount || !m || !start || !end || *freeCount <= 4)
    return 0;
  float hit[3], t = 0;
  int piece = 0;
  bool found = false;
  if (m->flags3 & kForestObject) {
    found = worldService().treeSegment(m, 0, start, end, hit, &t, &piece);
  } else if (const uint32_t id = uint32_t(reinterpret_cast<uintptr_t>(m->animBuffer))) {
    found = worldService().treeSegment(nullptr, id, start, end, hit, &t, &piece);
    piece = 0;
  }
  if (!found)
    return 0;
  COLLISION_HIT* h = (*cursor)++;
  --*freeCount;
  memset(static_cast<void*>(h), 0, sizeof *h);
  h->hit = m;
  h->owner = owner;
  h->record = record;
  h->face = piece;
  h->distance = t;
  h->weight = 1.0f;
  for (int k = 0; k < 3; ++k) {
    const float at = m->matrix.m[3][k] + m->centre[k];
    h->hitPoint[k] = hit[k] - at;
    h->start[k] = start[k] - at;
    h->end[k] = end[k] - at;
  }
  // The hit's own normal faces the shooter (in the placeholder's frame): the shared face arrays
  // of the model are left alone.
  float d[3] = {start[0] - hit[0], start[1] - hit[1], start[2] - hit[2]};
  const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (len > 0) {
    const piMATRIX& inv = m->parentMatrix;
    for (int j = 0; j < 3; ++j)
      h->normal[j] = (d[0] * inv.m[0][j] + d[1] * inv.m[1][j] + d[2] * inv.m[2][j]) / len;
  }
  return 1;
}

int trncdSegmentHitsObjectTree(COLLISION_HIT** cursor, int* freeCount, OBJECT* node, void* owner,
                               trnCDTerrainObject* record, const float* start, const float* end, int twoSided)
{
  if (!node)
    return 0;
  std::vector<OBJECT*> stack{node};
  while (!stack.empty()) {
    OBJECT* n = stack.back();
    stack.pop_back();
    // Below every node, tested or not (children pushed in reverse keep the sibling order).
    std::vector<OBJECT*> kids;
    for (OBJECT* c = n->child; c; c = c->sibling)
      kids.push_back(c);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
      stack.push_back(*it);
    if (!plain(n) || !(n->flags & OBJECT_VISIBLE))
      continue;
    for (OBJECT* m = n; m; m = m->lodNext) {
      bool tree = (m->flags2 & kTreePlaceholder) != 0;
      // Trees are the tree module's: the placeholder asks it for the hit.
      if (tree && !gTreeMode && !gTreeBoxTest) {
        trncdSegmentHitsTree(cursor, freeCount, m, owner, record, start, end);
        continue;
      }
      float ls[3], le[3];
      if (!nodeBoxTest(m, start, end, ls, le))
        continue;
      if (!tree)
        trncdSegmentHitsObjectTriangles(cursor, freeCount, m, owner, record, ls, le, twoSided);
      else if (!gTreeMode)
        trncdSegmentHitsTree(cursor, freeCount, m, owner, record, start, end);
    }
  }
  return 0;
}

int trncdTestSegmentObjects(COLLISION_HIT** cursor, int* freeCount, trnCDTerrainObject** candidates, int length,
                            const float* start, const float* end, int twoSided)
{
  if (!cursor || !freeCount || !candidates || !start || !end)
    return 1;
  for (int i = 0; i < length && candidates[i]; ++i)
    testRecord(cursor, freeCount, candidates[i], start, end, twoSided, nullptr);
  return 0;
}

int trncdTestSegmentAllObjects(COLLISION_HIT** cursor, int* freeCount, const float* start, const float* end,
                               int twoSided)
{
  if (!cursor || !freeCount || !start || !end)
    return 1;
  // A record the grid does not file near the segment has a box the segment cannot meet.
  if (gGrid.near(start, end)) {
    // The records themselves: a test may ask the grid again.
    std::vector<trnCDTerrainObject*> found(gGrid.found.size());
    for (size_t i = 0; i < found.size(); ++i)
      found[i] = gGrid.records[gGrid.found[i]];
    for (trnCDTerrainObject* r : found)
      testRecord(cursor, freeCount, r, start, end, twoSided, nullptr);
    return 0;
  }
  for (trnCDTerrainObject* r = gActive; r; r = r->next)
    testRecord(cursor, freeCount, r, start, end, twoSided, nullptr);
  return 0;
}

int trncdTestSegmentRecords(COLLISION_HIT** cursor, int* freeCount, OBJECT** objects, trnCDTerrainObject** records,
                            int length, const float* start, const float* end, int twoSided)
{
  if (!cursor || !freeCount || !objects || !records || !start || !end)
    return 0;
  for (int i = 0; i < length && objects[i] && records[i]; ++i) {
    OBJECT* o = objects[i];
    trnCDTerrainObject* r = records[i];
    if (!(o->flags & OBJECT_VISIBLE) || !r->active || r->damageState == 255)
      continue;
    if ((o->flags2 & kTreePlaceholder) && !gTreeMode) {
      trncdSegmentHitsTree(cursor, freeCount, o, r->placedObject, r, start, end);
      continue;
    }
    float ls[3], le[3];
    if (nodeBoxTest(o, start, end, ls, le))
      trncdSegmentHitsObjectTriangles(cursor, freeCount, o, r->placedObject, r, ls, le, twoSided);
  }
  return 0;
}

int trncdIntersectObjectList(const float* start, const float* end, float* point, OBJECT** object, int* triangle,
                             OBJECT** objects, const int* triangles, int length)
{
  if (!start || !end || !objects || !triangles)
    return 0;
  for (int i = 0; i < length; ++i) {
    OBJECT* o = objects[i];
    int f = triangles[i];
    if (!o || (o->flags & OBJECT_SKIPDRAWING) || f < 0 || f >= o->faceCount || !faceNormalsOf(o) || !faceDataOf(o))
      continue;
    float s[3], e[3];
    transformPoint(o->parentMatrix, start, s);
    transformPoint(o->parentMatrix, end, e);
    const piUNIFIED_VERTEX* v = positions(o);
    const uint16_t* idx = &o->indices[f * 3];
    if (!v || idx[0] >= o->vertexCount || idx[1] >= o->vertexCount || idx[2] >= o->vertexCount)
      continue;
    const float* nn = &faceNormalsOf(o)[f * 3];
    float A[3] = {v[idx[0]].x, v[idx[0]].y, v[idx[0]].z};
    float sa[3] = {s[0] - A[0], s[1] - A[1], s[2] - A[2]}, ea[3] = {e[0] - A[0], e[1] - A[1], e[2] - A[2]};
    float m = dot(sa, nn), w = dot(ea, nn);
    if (m < 0.001f || w >= 0)
      continue;
    float t = -m / (w - m);
    float H[3] = {s[0] + (e[0] - s[0]) * t, s[1] + (e[1] - s[1]) * t, s[2] + (e[2] - s[2]) * t};
    bool inside = true;
    for (int k = 0; k < 3 && inside; ++k) {
      const piUNIFIED_VERTEX& c = v[idx[k]];
      float d[3] = {H[0] - c.x, H[1] - c.y, H[2] - c.z};
      inside = dot(d, &faceDataOf(o)[f * 9 + k * 3]) <= 0.001f;
    }
    if (!inside)
      continue;
    if (point)
      memcpy(point, H, sizeof H);
    if (object)
      *object = o;
    if (triangle)
      *triangle = f;
    return 1;
  }
  return 0;
}

void trncdSortHits(COLLISION_HIT* hits, int count)
{
  for (int i = 0; i < count; ++i) {
    int best = -1;
    for (int j = i; j < count; ++j)
      if (hits[j].distance < 1e8f && (best < 0 || hits[j].distance < hits[best].distance))
        best = j;
    if (best > i)
      std::swap(hits[i], hits[best]);
  }
}

int trncdTestSegmentNearby(SEGMENT_QUERY* query, COLLISION_HIT* hits, int* count)
{
  int nearestLength = 0;
  trnCDTerrainObject** nearest = localCandidates(true, &nearestLength);
  if (!query || !hits || !nearest)
    return 0;
  memset(static_cast<void*>(hits), 0, 32 * sizeof *hits);
  COLLISION_HIT* cursor = hits;
  int freeCount = 32;
  trncdTestSegmentObjects(&cursor, &freeCount, nearest, nearestLength, query->start, query->end, 0);
  int n = written(hits, cursor, 32);
  trncdSortHits(hits, n);
  if (count)
    *count = n;
  return n > 0 ? 1 : 0;
}

uint64_t trncdIntersectSegment(const float* start, float* end)
{
  if (!start || !end)
    return 0;
  constexpr uint64_t kHit = (uint64_t(1) << 32) | 1u;
  // The ground, and the nearby terrain objects of the player's vehicle model's candidates: the
  // nearer surface ends the segment. (An object hit beyond the ground, such as a foundation under
  // it, must not pull the vehicle's ground probes through the ground.)
  float ground[3] = {end[0], end[1], end[2]};
  const bool onGround = trncdSegmentTerrain(start, ground) != 0;
  int candidateLength = 0;
  if (trnCDTerrainObject** candidates = localCandidates(false, &candidateLength)) {
    COLLISION_HIT hits[32];
    memset(static_cast<void*>(hits), 0, sizeof hits);
    COLLISION_HIT* cursor = hits;
    int freeCount = 32;
    trncdTestSegmentObjects(&cursor, &freeCount, candidates, candidateLength, start, end, 0);
    int n = written(hits, cursor, 32);
    if (n >= 1 && n <= 31) {
      trncdSortHits(hits, n);
      for (int i = 0; i < n; ++i) {
        if (!(hits[i].weight > 0.5f))
          continue;
        float p[3];
        transformPoint(hits[i].hit->matrix, hits[i].hitPoint, p);
        const float dp[3] = {p[0] - start[0], p[1] - start[1], p[2] - start[2]};
        const float dg[3] = {ground[0] - start[0], ground[1] - start[1], ground[2] - start[2]};
        if (onGround && dot(dg, dg) < dot(dp, dp))
          break;
        memcpy(end, p, sizeof p);
        return kHit;
      }
    }
  }
  if (!onGround)
    return 0;
  memcpy(end, ground, sizeof ground);
  return kHit;
}

namespace {
int gInfantryMode = 0;
}

void trncdSetInfantryMode(int on)
{
  gInfantryMode = on ? 1 : 0;
}

int trncdInfantryMode()
{
  return gInfantryMode;
}

int trncdRayCast(float* point, const float* end, float* localPoint, OBJECT** object, int* triangle, void** vehicle,
                 trnCDTerrainObject** record, int mode, int skipVehicles, int acceptProximity)
{
  if (!point || !end)
    return 0;
  COLLISION_HIT hits[32];
  memset(static_cast<void*>(hits), 0, sizeof hits);
  for (COLLISION_HIT& h : hits)
    h.distance = 1e19f;
  int used = 0;
  FLOAT64VECTOR o{};
  trnGetWorldOrigin(&o);
  const double origin[3] = {o.x, o.y, -o.z};
  const WORLD_SERVICE& hooks = worldService();
  const bool haveModel = localPlayer().model != nullptr;
  if (!skipVehicles && haveModel) {
    COLLISION_HIT* cursor = hits;
    int freeCount = 32;
    const double ms = double(gameloopTime);
    hooks.segmentHitVehicles(&cursor, &freeCount, point, end, ms * 0.001, ms, 1, 0, origin, 0, 0);
    used = written(hits, cursor, 32);
    for (int i = 0; i < used; ++i)
      hits[i].hitFlags |= TRNCD_HIT_VEHICLE;
  }
  OBJECT* ground = nullptr;
  int face = 0;
  float hp[3];
  if (used < 32 && trncdSegmentTerrainHit(point, end, hp, &ground, &face)) {
    COLLISION_HIT& h = hits[used++];
    h.hit = ground;
    h.owner = ground;
    h.face = face;
    memcpy(h.hitPoint, hp, sizeof hp);
    h.distance = 1.0f;
    h.weight = 1.0f;
  }
  int candidateLength = 0;
  trnCDTerrainObject** candidates = mode == 1 ? nullptr : localCandidates(false, &candidateLength);
  if (used < 32 && (mode == 1 || candidates)) {
    COLLISION_HIT* cursor = &hits[used];
    int freeCount = 32 - used;
    if (mode == 1)
      trncdTestSegmentAllObjects(&cursor, &freeCount, point, end, 0);
    else
      trncdTestSegmentObjects(&cursor, &freeCount, candidates, candidateLength, point, end, 0);
    int wrote = written(&hits[used], cursor, 32 - used);
    for (int i = 0; i < wrote; ++i)
      hits[used + i].hitFlags |= TRNCD_HIT_OBJECT;
    used += wrote;
  }
  if (used == 0)
    return 0;
  trncdSortHits(hits, used);
  for (int i = 0; i < used; ++i) {
    const COLLISION_HIT& h = hits[i];
    if (!h.hit || !(h.weight > 0.5f) || ((h.hitFlags & TRNCD_HIT_PROXIMITY) && !acceptProximity))
      continue;
    float p[3];
    transformPoint(h.hit->matrix, h.hitPoint, p);
    if (!(h.hit->flags & OBJECT_USEMATRIX) && h.hit->vertexCount && !(h.hitFlags & TRNCD_HIT_OBJECT)) {
      // Ground pieces keep their translation only.
      for (int k = 0; k < 3; ++k)
        p[k] = h.hitPoint[k] + h.hit->matrix.m[3][k];
    }
    memcpy(point, p, sizeof p);
    if (localPoint)
      memcpy(localPoint, h.hitPoint, sizeof h.hitPoint);
    if (object)
      *object = h.hit;
    if (triangle)
      *triangle = h.face;
    if (vehicle)
      *vehicle = (h.hitFlags & TRNCD_HIT_VEHICLE) ? h.owner : nullptr;
    if (record)
      *record = (h.hitFlags & TRNCD_HIT_OBJECT) ? h.record : nullptr;
    return 1;
  }
  return 0;
}

// ---- building damage ------------------------------------------------------------------------------

int trncdDamageState(int d)
{
  if (d == 0)
    return 0;
  if (d == 255 || (d & 15) == 15)
    return 255;
  return 1;
}

int trncdPendingCount() { return int(gPending.size()); }

int trncdSetFlagTexture(OBJECT* tree, int f, int)
{
  if (!tree || f < 0 || f >= 32 || gFlagTextures[f] == 0)
    return 0;
  auto swap = [f](OBJECT* n) {
    if (!plain(n) || n->texture <= 0 || n->texture == gFlagTextures[f])
      return;
    for (int k = 0; k < 32; ++k)
      if (gFlagTextures[k] && n->texture == gFlagTextures[k]) {
        piAddRefTexture(gFlagTextures[f]);
        piReleaseTexture(n->texture);
        n->texture = gFlagTextures[f];
        return;
      }
  };
  for (OBJECT* l = tree; l; l = l->lodNext)
    swap(l);
  forPlainNodes(tree->child, swap);
  return 0;
}

void trnSetBuildingDamage(int x, int y, int index, int a, int d)
{
  bool matched = false;
  for (trnCDTerrainObject* r = gActive; r; r = r->next) {
    if (r->cellX != x || r->cellY != y || r->objectIndex != index)
      continue;
    matched = true;
    int flag = -1;
    int damage = d;
    if (((r->objectId >> 16) & 0xff) == CLASS_CP && (r->objectId >> 24) == 5) {
      if (a == 2)
        damage = 1;
      else if (a == 1)
        damage = 0;
      flag = 8;
    } else if (a >= 0) {
      flag = a;
    }
    if (flag >= 0) {
      r->firstCountry = (r->country < 1 || r->country > 9) ? 1 : 0;
      r->country = flag;
      trncdSetFlagTexture(r->object, flag, 0);
    }
    if (damage >= 0) {
      int state = trncdDamageState(damage);
      r->damageState = state;
      if (r->stateApplied == 0) {
        r->stateApplied = (r->country >= 1 && r->country <= 9) ? 1 : 0;
        r->shownDamageState = state;
        r->damageTime = gameloopTime - 120010;
      } else if (state != 0 && r->damageTime == 0) {
        r->damageTime = gameloopTime;
      } else if (state == 0) {
        r->damageTime = 0;
      }
      int raw = state == 255 ? 255 : damage;
      damageSmoke(r, raw);
      factorySmoke(r, raw);
    }
    // The gun is made again for the new state (a damaged gun is marked so).
    if (r->autogun || isAutogunner(r))
      worldService().placeGun(r, true);
  }
  if (!matched && !trnWindowComplete() && int(gPending.size()) < TRNCD_PENDING)
    gPending.push_back({x, y, index, a, d});
}

int trncdFlushPendingDamage()
{
  if (!trnWindowComplete())
    return 0;
  std::vector<PendingDamage> queue;
  queue.swap(gPending);
  for (const PendingDamage& p : queue)
    trnSetBuildingDamage(p.cellX, p.cellY, p.objectIndex, p.country, p.damage);
  // What still found no object is dropped now that the window is complete.
  gPending.clear();
  return 0;
}

int trncdDestroyBuilding(int force)
{
  if (!force && gameloopPeriodTicks[GAMELOOP_PERIOD_500] == 0)
    return 0;
  for (trnCDTerrainObject* r = gActive; r; r = r->next) {
    for (int i = 0; i < 16 && r->damageObjects[i]; ++i) {
      OBJECT* v = r->damageObjects[i];
      int state = r->damageState;
      if (state == 1 && gameloopPeriodTicks[GAMELOOP_PERIOD_1000] != 0 && (r->objectId >> 24) != 5 &&
          r->firstCountry == 0 && r->shownDamageState == 0) {
        r->shownDamageState = state;
        explode(r);
      }
      OBJECT* l = deepestFirstChild(v);
      if (r->damageLevels[i] == state) {
        l->drawMinSq = r->nearRanges[i];
        l->drawMaxSq = r->farRanges[i];
      } else {
        l->drawMinSq = l->drawMaxSq = 0;
      }
      obUpdateRangeVisibility(v, r->midpoint, r->radius, nullptr);
      if (v->flags2 & kSirenVariant)
        sirenCheck(r, v);
    }
  }
  return 0;
}
