// The tree manager: tree kinds, the shared wind and the pool of placed tree instances.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <memory>
#include <string>

#include <libxml/tree.h>

#include <GL/glew.h>

#include "app/core/mathutil.h"
#include "base/poison.h"
#include "app/core/xmlloader.h"
#include "base/fastroot.h"
#include "ob/ob.h"
#include "ogl/dds.h"
#include "ogl/pi.h"
#include "ogl/shader.h"
#include "ogl/vertexbuffer.h"
#include "platform/treekit/treekit.h"
#include "sky/trees.h"
#include "trn/trn.h"

// The switch of the tree program (off unless a setting turns it on before start-up; start-up
// turns it off when the program cannot be used).
int treeShaderEnabled = 0;

namespace {

// One tree entry of trees.xml. The distances given here stand when the entry has no near or far
// element of its own.
struct treedata {
  std::string name;
  int nearDist = 250, farDist = 500;
  int index = 0;
};

std::vector<treedata> g_list;
bool g_listRead = false;
std::vector<CTree*> g_kinds;
// The instance pool: zeroed memory whose records are set up when first used, so the pool's size
// costs nothing until trees are planted. Records [0, g_fresh) have never been handed out; they are
// handed out from the highest id down, after the records on the free list.
struct FreePool {
  // The records come from calloc, so they go back through free and no destructor runs on them.
  void operator()(tagTreeInstance* p) const { std::free(p); }
};
std::unique_ptr<tagTreeInstance[], FreePool> g_treePool;
uint32_t g_fresh = 0;
// Both lists are circular through their head: a list is empty when the head's next is the head
// itself, so linking and unlinking need no null checks.
tagTreeInstance g_treeFree, g_used;  // sentinel heads
int g_live = 0;
// One owner can hold many trees, as a forest does. Trees planted without an owner get no entry
// here.
std::multimap<OBJECT*, tagTreeInstance*> g_owners;
CSpeedWind g_wind;
bool g_treesEnabled = true;
bool g_passes[5] = {true, true, true, true, true};
const char* const kTreeDir = "terrain\\trees\\";
int g_composite = -1;
CQX3Shader g_program;      // "tree_v.cg"
bool g_committed = false;  // the kinds' vertex buffers were packed into the shared storage
std::map<std::pair<int, int>, std::unique_ptr<TreeCellIndex>> g_cells;
// Object flags the manager reads and clears.
constexpr uint32_t kTreeOwner = 0x08000000u;   // flags2
constexpr uint32_t kTransform = 0x40000000u;   // flags2
constexpr uint32_t kForest = 0x4u;             // flags3
constexpr float kProbe = 10000.0f;

// Leaves the record's own links as they were, so the caller must push it onto a list before
// anything walks from it.
void unlink(tagTreeInstance* t)
{
  t->prev->next = t->next;
  t->next->prev = t->prev;
}

void pushFront(tagTreeInstance* head, tagTreeInstance* t)
{
  t->next = head->next;
  t->prev = head;
  // The old first record has to be reached through head->next before the next line overwrites it.
  head->next->prev = t;
  head->next = t;
}

// Drops the old pool and starts with no tree planted. Kinds and cell indexes are left alone.
void buildPool()
{
  trees::ClearVisible();  // the visible lists point into the old pool
  g_treePool.reset(static_cast<tagTreeInstance*>(std::calloc(trees::kPoolSize, sizeof(tagTreeInstance))));
  // When the allocation fails there are no fresh records, and treesAddInstance answers 0 instead
  // of planting.
  g_fresh = g_treePool ? trees::kPoolSize : 0;
  g_treeFree.next = g_treeFree.prev = &g_treeFree;
  g_used.next = g_used.prev = &g_used;
  g_live = 0;
  g_owners.clear();
}

// The record of an id, set up on its first use (a zeroed record has id 0).
tagTreeInstance* record(uint32_t id)
{
  // Ids start at 1, so 0 can mean "no tree": id 1 is the record at index 0. The caller checks the
  // range.
  tagTreeInstance* t = &g_treePool[id - 1];
  if (t->id == 0) {
    new (t) tagTreeInstance();
    t->id = id;
  }
  return t;
}

// The list owns its kinds. Instances refer to them by position in this list, so their kind numbers
// mean nothing once it is emptied.
void freeKinds()
{
  for (CTree* k : g_kinds)
    delete k;
  g_kinds.clear();
}

// The leading integer of an element's text.
int elementInt(xmlNodePtr node)
{
  // libxml hands out a copy that must be freed here. Text without leading digits gives 0, and so
  // does missing text.
  xmlChar* text = xmlNodeGetContent(node);
  int v = text ? std::atoi(reinterpret_cast<const char*>(text)) : 0;
  xmlFree(text);
  return v;
}

// Adds one entry when the element opens and does nothing when it closes. A missing name attribute
// leaves the name empty.
bool onTree(XMLLoader*, xmlNodePtr node, bool entering, void*)
{
  if (entering) {
    treedata d;
    xmlChar* name = xmlGetProp(node, reinterpret_cast<const xmlChar*>("name"));
    if (name)
      d.name = reinterpret_cast<const char*>(name);
    xmlFree(name);
    // Taken before the push, so the first entry gets 0.
    d.index = static_cast<int>(g_list.size());
    g_list.push_back(d);
  }
  return true;
}

bool onDistance(XMLLoader*, xmlNodePtr node, bool entering, void*)
{
  // A distance belongs to the tree element opened last, so one that comes before the first tree is
  // ignored.
  if (entering && !g_list.empty()) {
    bool isNear = xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>("near")) == 0;
    (isNear ? g_list.back().nearDist : g_list.back().farDist) = elementInt(node);
  }
  return true;
}

}  // namespace

void (*trees::onRelease)(tagTreeInstance*) = nullptr;

const bool* trees::Passes() { return g_passes; }

// Settles whether the tree program is used and returns that. Without the vertex program extension,
// or when loading fails, the switch is turned off, so later callers of Program get null.
bool trees::LoadProgram()
{
  g_program.Release();
  if (treeShaderEnabled && GLEW_ARB_vertex_program) {
    g_program.Load("tree_v.cg", CQX3Shader::VERTEX);
    if (!g_program.IsLoaded()) {
      std::fprintf(stderr, "trees: the tree program tree_v.cg does not load; trees are drawn "
                           "without it\n");
      treeShaderEnabled = 0;
    }
  } else {
    treeShaderEnabled = 0;
  }
  return treeShaderEnabled != 0;
}

CQX3Shader* trees::Program() { return treeShaderEnabled && g_program.IsLoaded() ? &g_program : nullptr; }
int trees::CompositeTexture() { return g_composite; }

// Finds the index of a cell and, when asked, makes a missing one. Each index is a separate heap
// object owned by the map, so the raw pointers kept in instances stay good as more cells are
// added, until treesShutdown clears the map.
TreeCellIndex* trees::CellIndex(int cellX, int cellY, bool create)
{
  auto it = g_cells.find({cellX, cellY});
  if (it != g_cells.end())
    return it->second.get();
  if (!create)
    return nullptr;
  auto index = std::make_unique<TreeCellIndex>();
  index->cellX = cellX;
  index->cellY = cellY;
  return g_cells.emplace(std::make_pair(cellX, cellY), std::move(index)).first->second.get();
}

TreeCellIndex* treesCellIndex(int cellX, int cellY) { return trees::CellIndex(cellX, cellY, true); }

std::vector<CTree*>& trees::Kinds() { return g_kinds; }
int trees::LiveCount() { return g_live; }
bool trees::Enabled() { return g_treesEnabled; }
CSpeedWind& trees::Wind() { return g_wind; }

// Gives the record for ids 1 to kPoolSize, whether or not a tree is planted in it, so callers must
// look at inUse themselves.
tagTreeInstance* trees::Instance(uint32_t id)
{
  if (!g_treePool || id == 0 || id > kPoolSize)
    return nullptr;
  return record(id);
}

// Takes ownership of the kind only when it returns true; on false the caller still has to free it.
bool trees::AddKind(CTree* kind)
{
  if (static_cast<int>(g_kinds.size()) >= kMaxKinds)
    return false;
  g_kinds.push_back(kind);
  return true;
}

// Walks the used list and sorts each live tree by its owner: none, a forest, or some other object.
// The three counts are zero when there is no pool.
void trees::CountOwners(int* placeholders, int* forests, int* alone)
{
  *placeholders = *forests = *alone = 0;
  if (!g_treePool)
    return;
  for (const tagTreeInstance* t = g_used.next; t != &g_used; t = t->next) {
    if (!t->owner)
      ++*alone;
    else if (t->owner->flags3 & kForest)
      ++*forests;
    else
      ++*placeholders;
  }
}

void trees::ResetForTest()
{
  freeKinds();
  buildPool();
}

// Packs the column into the high four bits and the row into the low four: column 3, row 5 gives
// 53. Both are held to 0 to 15, so a point outside the cell still lands in a border square and the
// result fits a byte.
uint8_t trees::SubCell(const TreeCellIndex& cell, double x, double y)
{
  auto part = [](double offset) {
    double v = std::trunc(offset / kSubCellSize);
    if (!(v >= 0))
      return 0;  // below the cell (or not a number): the first column or row
    return v > 15 ? 15 : static_cast<int>(v);
  };
  int column = part(x - cell.cellX * static_cast<double>(kCellSize));
  int row = part(y - cell.cellY * static_cast<double>(kCellSize));
  return static_cast<uint8_t>(column * 16 + row);
}

// Derives a small lift from the position alone, so the same spot gets the same lift each time.
// Negative sums, NaN and values too large for the 64-bit cast give 0.
double trees::HeightNudge(double x, double y, double z)
{
  double v = x * y + z;
  if (!(v >= 0) || v >= 18446744073709551615.0)
    return 0;
  // The remainder runs from 0 to 1300 and the lift from 0 to 1.153. With x 100, y 20 and z 5 the
  // sum is 2005, the remainder 704 and the lift 0.704; a remainder of 1200 gives 0.
  uint64_t r = static_cast<uint64_t>(v) % 1301;
  return r <= 1153 ? r / 1000.0 : 0;
}

// Returns true on the call that reads the list and false afterwards; treesInit goes on only after
// a true.
bool treesLoadList()
{
  if (g_listRead)
    return false;
  g_listRead = true;
  g_list.clear();
  std::string path = std::string(kTreeDir) + "trees.xml";
  XMLLoader loader(path.c_str(), nullptr, 5);
  loader.AddHandler("tree", onTree);
  loader.AddHandler("near", onDistance);
  loader.AddHandler("far", onDistance);
  loader.Load(nullptr);
  return true;
}


// Builds everything trees need, in a fixed order: the wind method must be known before a kind is
// constructed, and the wind data must be loaded before its angles are handed to the kinds. It
// returns false at the first step that fails, leaving what was already built in place.
bool treesInit()
{
  if (!treesLoadList())
    return false;
  buildPool();
  // 3. The tree program when it is asked for and loads; its wind is applied by the program.
  const int windMethod = trees::LoadProgram() ? 0 : 1;
  // 4. The composite leaf texture, the medium one or else the small one.
  for (const char* name : {"CompositeMap_medium.dds", "CompositeMap_small.dds"}) {
    std::string path = std::string(kTreeDir) + name;
    g_composite = ddsLoadTexture(path.c_str(), GL_TEXTURE_2D, 8);
    if (g_composite >= 0 && piIsTextureValid(g_composite, 0))
      break;
    // A rejected texture must not stay selected, or the check after the loop would take it for a
    // good one.
    g_composite = -1;
  }
  if (g_composite < 0) {
    std::fprintf(stderr, "trees: no composite leaf texture in %s\n", kTreeDir);
    return false;
  }
  // 5. The kinds.
  for (const treedata& d : g_list) {
    if (static_cast<int>(g_kinds.size()) >= trees::kMaxKinds) {
      std::fprintf(stderr, "trees: more than %d kinds in trees.xml; %s ignored\n",
                   trees::kMaxKinds, d.name.c_str());
      continue;
    }
    auto kind = std::make_unique<CTree>(1, windMethod);
    std::string path = kTreeDir + d.name;
    // One kind that does not load ends start-up, while kinds beyond the limit are merely skipped
    // with a message.
    if (!kind->Load(path.c_str(), 1, d.nearDist, d.farDist, 0, 0, 0))
      return false;
    g_kinds.push_back(kind.release());
  }
  // The same count of four is written into the wind's attributes below; the two must agree.
  CSpeedTreeRT::SetNumWindMatrices(4);
  std::string wind = std::string(kTreeDir) + "SpeedWind.ini";
  if (!g_wind.LoadDataFile(wind.c_str())) {
    std::fprintf(stderr, "trees: cannot load %s\n", wind.c_str());
    return false;
  }
  CSpeedWind::SWindAttributes attr = g_wind.Attributes();
  attr.NumMatrices = 4;
  g_wind.SetAttributes(attr);
  // 8-10. The kinds' wind strength, the shared vertex storage and the far-billboard reserve.
  for (CTree* k : g_kinds)
    k->Kit()->SetWindStrength(0.2f, g_wind.RockAngles(), g_wind.RustleAngles(), g_wind.NumLeafAngles());
  // Kinds that are instances of another are passed over here.
  for (CTree* k : g_kinds)
    if (!k->IsInstance())
      k->Kit()->DeleteTransientData();
  CVertexBuffer::Commit();
  g_committed = true;
  trees::ReserveFarBillboards(32768);
  trees::SetRecullNeeded();
  return true;
}

// Tries to add three variants of a kind, each with a seed from 1 to 32. A clone that cannot be
// made is skipped, while a full kind list ends the loop.
void treesAddClonedKinds(CTree* source)
{
  if (!source)
    return;
  bool added = false;
  for (int i = 0; i < 3; i++) {
    const uint32_t seed = static_cast<uint32_t>(std::rand() % 32 + 1);
    std::unique_ptr<CTree> clone = CTree::Clone(*source, 0, 0, 0, seed);
    if (!clone)
      continue;
    clone->Kit()->SetWindStrength(0.2f, g_wind.RockAngles(), g_wind.RustleAngles(),
                                  g_wind.NumLeafAngles());
    if (!trees::AddKind(clone.get())) {
      std::fprintf(stderr, "trees: no room for a cloned kind beyond %d kinds\n", trees::kMaxKinds);
      break;
    }
    // The list owns the clone from here on. Releasing it before AddKind accepted it would leak a
    // refused clone.
    clone.release();
    added = true;
  }
  // Once the storage is packed, a buffer made later has no place in it: every kind builds its
  // buffers again and the storage is packed anew.
  if (added && g_committed) {
    for (CTree* k : g_kinds)
      k->RebuildBuffers();
    CVertexBuffer::Commit();
  }
}

// The visible lists are cleared first because they point into the pool, and the pool goes before
// the cell indexes its records point to.
void treesShutdown()
{
  trees::ClearVisible();
  freeKinds();
  g_treePool.reset();
  g_owners.clear();
  g_cells.clear();
  g_live = 0;
  g_committed = false;
  g_program.Release();
  if (g_composite >= 0 && piIsTextureValid(g_composite, 0))
    piReleaseTexture(g_composite);
  g_composite = -1;
}

// Plants one tree and returns its id, or 0 when there are no kinds, no pool or no record left. The
// position is absolute, and its height may be raised in the caller's own array.
uint32_t treesAddInstance(OBJECT* owner, int kind, TreeCellIndex* cell, double position[3])
{
  if (g_kinds.empty() || !g_treePool || (g_treeFree.next == &g_treeFree && g_fresh == 0))
    return 0;
  tagTreeInstance* t;
  if (g_treeFree.next != &g_treeFree) {
    t = g_treeFree.next;
    // A freed record is poisoned, so it has to be opened again before its fields are touched.
    baseUnpoisonRecord(t);
    unlink(t);
  } else {
    t = record(g_fresh--);
  }
  pushFront(&g_used, t);
  t->inUse = 1;
  g_live++;
  // A kind out of range falls back to kind 0 rather than failing.
  t->kind = kind >= 0 && kind < static_cast<int>(g_kinds.size()) ? kind : 0;
  const int shifted[] = {9, 10, 11, 18, 19, 20};
  t->shiftToViewer = 0;
  for (int s : shifted)
    if (t->kind == s)
      t->shiftToViewer = 1;
  if (t->shiftToViewer)
    position[2] += trees::HeightNudge(position[0], position[1], position[2]);
  const float* box = g_kinds[t->kind]->BoundingBox();
  // The radius is the distance from the origin to the box's first corner: a corner at -3, -4, 0
  // gives about 5, and a half radius of about 2.5.
  t->radius = mathFastSqrt(box[0] * box[0] + box[1] * box[1] + box[2] * box[2]);
  t->halfRadius = t->radius * 0.5f;
  t->owner = owner;
  // An object standing for a single tree takes on that tree's bounds and carries its id in
  // animBuffer. A forest holds many trees, so its box is left for treesPlaceOnObject to work out.
  if (owner && !(owner->flags3 & kForest)) {
    std::copy(box, box + 6, owner->box);
    owner->cornerMaxSq = t->radius * t->radius;
    owner->animBuffer = reinterpret_cast<void*>(static_cast<uintptr_t>(t->id));
  }
  for (int i = 0; i < 3; i++)
    t->position[i] = position[i];
  t->cell = cell;
  if (cell) {
    t->subCell = trees::SubCell(*cell, position[0], position[1]);
    // The chosen square is kept in the record so that release can find the id again without
    // recomputing it.
    cell->sub[t->subCell].push_back(t->id);
  }
  if (owner)
    g_owners.emplace(owner, t);
  return t->id;
}

// Returns a tree's record to the free list. An unknown id or a tree already released is ignored,
// so a second call does no harm to the lists or the live count.
void treesReleaseInstance(uint32_t id)
{
  tagTreeInstance* t = trees::Instance(id);
  if (!t || !t->inUse)
    return;
  if (t->cell) {
    std::vector<uint32_t>& ids = t->cell->sub[t->subCell];
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
  }
  // The hook runs while the record still has its owner, cell and in-use mark, so it can read them.
  if (trees::onRelease)
    trees::onRelease(t);
  t->inUse = 0;
  t->cell = nullptr;
  t->owner = nullptr;
  unlink(t);
  pushFront(&g_treeFree, t);
  // The fields named here are the ones still read on a free record: the links by the list code,
  // the id by record and inUse by the checks on an id.
  basePoisonRecord(t, &tagTreeInstance::next, &tagTreeInstance::prev, &tagTreeInstance::id,
                   &tagTreeInstance::inUse);
  g_live--;
}

// Releases all trees of an object and clears its tree flags.
void treesRemoveObject(OBJECT* owner)
{
  if (!g_treePool || g_owners.empty())
    return;
  auto range = g_owners.equal_range(owner);
  // The ids are copied out first because erasing the range invalidates its iterators, and
  // treesReleaseInstance does not touch the owner map.
  std::vector<uint32_t> ids;
  for (auto it = range.first; it != range.second; ++it)
    ids.push_back(it->second->id);
  g_owners.erase(range.first, range.second);
  for (uint32_t id : ids)
    treesReleaseInstance(id);
  if (owner) {
    owner->flags2 &= ~kTreeOwner;
    owner->flags3 &= ~kForest;
  }
}

// Tests the segment against the collision shapes of one tree and stops at the first shape hit in
// list order, which need not be the nearest. A tree without an owner is not tested, and hit is
// written only when the result is true.
bool treesTestInstanceSegment(uint32_t id, const float start[3], const float end[3], float hit[3],
                              float* t)
{
  tagTreeInstance* tree = trees::Instance(id);
  if (!g_treesEnabled || !tree || !tree->inUse || !tree->owner || tree->kind < 0 ||
      tree->kind >= static_cast<int>(g_kinds.size()))
    return false;
  const CTree* kind = g_kinds[tree->kind];
  // The tree in render coordinates against the world origin of now: the position a cull left
  // behind is stale once the origin has moved since, or for a tree no cull has visited.
  const FLOAT64VECTOR* origin = trnGetWorldOriginPtr();
  // Subtracting in double before narrowing keeps the fraction: 100000.25 against an origin of
  // 100000 gives exactly 0.25.
  const float at[3] = {static_cast<float>(tree->position[0] - origin->x),
                       static_cast<float>(tree->position[1] - origin->y),
                       static_cast<float>(tree->position[2] - origin->z)};
  for (int i = 0; i < kind->CollisionCount(); i++) {
    int type;
    float position[3], dims[3];
    kind->CollisionObject(i, &type, position, dims);
    float centre[3] = {position[0] + at[0], position[1] + at[1], position[2] + at[2]};
    float point[3];
    // A result of 0 means a hit. Each shape is tested as a cylinder from its first two dimensions,
    // whatever its type.
    if (mathSegmentHitsCylinder(start, end, centre, dims[0], dims[1], 1, t, point) == 0) {
      // The segment, the shapes and the hit are all in render coordinates already.
      std::copy(point, point + 3, hit);
      return true;
    }
  }
  return false;
}

// Tries the owner's trees in the order they were planted. The counter goes up once per missed
// tree, so starting from 0 it ends as the place of the tree that was hit: 2 for the third.
bool treesTestObjectSegment(OBJECT* owner, const float start[3], const float end[3], float hit[3],
                            float* t, int* counter)
{
  if (!g_treesEnabled || !owner)
    return false;
  auto range = g_owners.equal_range(owner);
  for (auto it = range.first; it != range.second; ++it) {
    if (treesTestInstanceSegment(it->second->id, start, end, hit, t))
      return true;
    if (counter)
      (*counter)++;
  }
  return false;
}

namespace {
// The ground under a render-space point in a window cell: the render z of the hit.
bool groundInCell(TRN_CELL* cell, float x, float y, float* z)
{
  if (!cell)
    return false;
  SEGMENT_QUERY q{};
  q.start[0] = q.end[0] = x;
  q.start[1] = q.end[1] = y;
  q.start[2] = -kProbe;
  q.end[2] = kProbe;
  // The hit height is relative to the object that was hit, so that object's own height is added:
  // 12 on an object at 30 gives 42.
  if (!trncdCheckTerrainDownInCell(&q, cell) || !q.hit)
    return false;
  *z = q.hitPoint[2] + q.hit->matrix.m[3][2];
  return true;
}

// Treats the point as a row vector, with the translation in the matrix's fourth row.
void transformPoint(const piMATRIX& m, const float in[3], float out[3])
{
  for (int j = 0; j < 3; j++)
    out[j] = in[0] * m.m[0][j] + in[1] * m.m[1][j] + in[2] * m.m[2][j] + m.m[3][j];
}
}  // namespace

// Plants a tree at each vertex of the forest object that has ground under it, then widens the
// object's bounds to cover them. kinds[0] is the count and the kinds follow, numbered from 1. The
// object must already carry the forest flag, or treesAddInstance would overwrite its box with each
// tree.
void treesPlaceOnObject(OBJECT* forest, const int32_t* kinds, int listLength)
{
  if (!forest || !kinds || kinds[0] <= 0 || listLength <= 0)
    return;
  // The count never reaches past the kinds the list holds.
  const int n = std::min(kinds[0], listLength);
  TRN_CELL* cell = trnGetSlot(forest->cellSlot);
  TreeCellIndex* index = cell && cell->cellX != TRN_NO_CELL ? trees::CellIndex(cell->cellX, cell->cellY, true)
                                                            : nullptr;
  // Without this flag the matrix is used for its translation alone, which spares the full
  // multiplication.
  const bool full = (forest->flags2 & kTransform) != 0;
  const piMATRIX& m = forest->matrix;
  float lo[3], hi[3], wmin[3], wmax[3];
  for (int i = 0; i < 3; i++) {
    lo[i] = forest->centre[i] + forest->box[i];
    hi[i] = forest->centre[i] + forest->box[i + 3];
  }
  transformPoint(m, lo, wmin);
  transformPoint(m, hi, wmax);
  // The object's own height follows the ground under its centre.
  float centre[3];
  if (full)
    transformPoint(m, forest->centre, centre);
  else
    for (int i = 0; i < 3; i++)
      centre[i] = forest->centre[i] + m.m[3][i];
  float z;
  // This changes the matrix that m refers to. wmin and wmax were taken before it, but just their x
  // and y are used later, and those do not change.
  if (groundInCell(cell, centre[0], centre[1], &z))
    forest->matrix.m[3][2] = z + 0.5f;
  FLOAT64VECTOR origin{};
  trnGetWorldOrigin(&origin);
  OBSTREAM positions = obGetBasePositions(forest);
  // Starting at opposite ends of the probe range lets the first ground height replace both.
  float lowest = kProbe, highest = -kProbe;
  float under[2] = {0, 0}, over[2] = {0, 0}, minZ = 0;
  bool full2 = positions.ptr && positions.stride >= static_cast<int>(3 * sizeof(float));
  for (int v = 0; full2 && v < forest->vertexCount; v++) {
    const float* local = reinterpret_cast<const float*>(static_cast<const uint8_t*>(positions.ptr) +
                                                        static_cast<size_t>(v) * positions.stride);
    float w[3];
    if (full)
      transformPoint(forest->matrix, local, w);
    else
      for (int i = 0; i < 3; i++)
        w[i] = local[i] + forest->matrix.m[3][i];
    float ground;
    if (!groundInCell(cell, w[0], w[1], &ground))
      continue;
    // The limit keeps the casts and the product below within 64 bits: 2e9 times 2e9 is 4e18, under
    // the maximum of about 9.2e18.
    if (!std::isfinite(local[0]) || !std::isfinite(local[1]) || std::fabs(local[0]) > 2e9f ||
        std::fabs(local[1]) > 2e9f)
      continue;
    // Seeding from the whole parts of the vertex makes the choice repeatable: (3.7, 2.2) and (3.1,
    // 2.9) both give 6 and so the same kind.
    int64_t product = static_cast<int64_t>(std::trunc(local[0])) * static_cast<int64_t>(std::trunc(local[1]));
    uint32_t seed = static_cast<uint32_t>(product) * 1232037537u;
    int r = mathLcgNext(&seed);
    // The draw may be negative, and so may its remainder: -7 with three kinds gives -1, which
    // becomes 1.
    int k = std::abs(r % n);
    // List entry 5 means kind 4. An entry of 0 becomes -1, which treesAddInstance turns into kind
    // 0.
    int kind = static_cast<int16_t>(kinds[k + 1] & 0xFFFF) - 1;
    double p[3] = {w[0] + origin.x, w[1] + origin.y, ground + 0.5};
    lowest = std::min(lowest, ground);
    highest = std::max(highest, ground);
    uint32_t id = treesAddInstance(forest, kind, index, p);
    // An id of 0 means nothing could be planted, so trying the remaining vertices would be
    // pointless.
    if (!id)
      break;
    const tagTreeInstance* t = trees::Instance(id);
    // Records how far a tree sticks out past the object's corners: a trunk at 10 with radius 4
    // against a corner at 8 gives -2. Trees inside leave the value at 0.
    under[0] = std::min(under[0], w[0] - t->radius - wmin[0]);
    under[1] = std::min(under[1], w[1] - t->radius - wmin[1]);
    over[0] = std::max(over[0], w[0] + t->radius - wmax[0]);
    over[1] = std::max(over[1], w[1] + t->radius - wmax[1]);
    minZ = std::min(minZ, g_kinds[t->kind]->BoundingBox()[2]);
  }
  if (minZ != 0) {
    // The height range covers the deepest tree box plus the spread of the ground: -20 with ground
    // from 5 to 12 gives -27 here and 27 for the top.
    forest->box[2] = minZ + (lowest - highest);
    forest->box[5] = -minZ - (lowest - highest);
  }
  forest->box[0] -= 2;
  forest->box[1] -= 2;
  forest->box[3] += 2;
  forest->box[4] += 2;
  auto sq = [](float v) { return v * v; };
  // The overhang is added to the box already grown by 2: a side of 50 becomes 52, and with an
  // overhang of 4 it counts as 56 squared.
  forest->cornerMaxSq = sq(forest->box[3] + over[0]) + sq(forest->box[4] + over[1]) + sq(forest->box[5]);
  forest->cornerMinSq = sq(forest->box[0] + under[0]) + sq(forest->box[1] + under[1]) + sq(forest->box[2]);
  obUnlinkTree(forest);
  trees::SetRecullNeeded();
}

bool treesKindHasCollision(int kind)
{
  if (kind < 0 || kind >= static_cast<int>(g_kinds.size()))
    return false;
  return g_kinds[kind]->CollisionCount() > 0;
}

// Option 0 switches trees as a whole, and options 1 to 5 switch single passes; others are ignored.
void treesSetOption(int option, int value)
{
  if (option == 0) {
    g_treesEnabled = value != 0;
  } else if (option >= 1 && option <= 5) {
    // Option 3 sets the third pass. Setting a pass also turns trees back on, even when the value
    // is 0.
    g_passes[option - 1] = value != 0;
    g_treesEnabled = true;
  }
}

// With a forest, its trees are searched and id is ignored; without one, the single tree of that id
// is tested and piece is left untouched.
bool treesTestSegment(OBJECT* forest, uint32_t id, const float start[3], const float end[3], float hit[3],
                      float* t, int* piece)
{
  return forest ? treesTestObjectSegment(forest, start, end, hit, t, piece)
                : treesTestInstanceSegment(id, start, end, hit, t);
}
