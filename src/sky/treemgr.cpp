// The tree manager: tree kinds, the shared wind and the pool of placed tree instances.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include <libxml/tree.h>

#include "app/xmlloader.h"
#include "base/fastroot.h"
#include "platform/treekit/treekit.h"
#include "sky/trees.h"

namespace {

struct treedata {
  std::string name;
  int nearDist = 250, farDist = 500;
  int index = 0;
};

std::vector<treedata> g_list;
bool g_listRead = false;
std::vector<CTree*> g_kinds;
std::unique_ptr<tagTreeInstance[]> g_pool;
tagTreeInstance g_free, g_used;  // sentinel heads
int g_live = 0;
std::multimap<OBJECT*, tagTreeInstance*> g_owners;
CSpeedWind g_wind;
bool g_enabled = true;
bool g_passes[5] = {true, true, true, true, true};
const char* const kTreeDir = "terrain\\trees\\";

void unlink(tagTreeInstance* t)
{
  t->prev->next = t->next;
  t->next->prev = t->prev;
}

void pushFront(tagTreeInstance* head, tagTreeInstance* t)
{
  t->next = head->next;
  t->prev = head;
  head->next->prev = t;
  head->next = t;
}

void buildPool()
{
  trees::ClearVisible();  // the visible lists point into the old pool
  g_pool.reset(new tagTreeInstance[trees::kPoolSize]);
  g_free.next = g_free.prev = &g_free;
  g_used.next = g_used.prev = &g_used;
  g_live = 0;
  g_owners.clear();
  // Pushed in id order, so the highest id is at the head and handed out first.
  for (uint32_t i = 0; i < trees::kPoolSize; i++) {
    g_pool[i].id = i + 1;
    pushFront(&g_free, &g_pool[i]);
  }
}

void freeKinds()
{
  for (CTree* k : g_kinds)
    delete k;
  g_kinds.clear();
}

// The leading integer of an element's text.
int elementInt(xmlNodePtr node)
{
  xmlChar* text = xmlNodeGetContent(node);
  int v = text ? std::atoi(reinterpret_cast<const char*>(text)) : 0;
  xmlFree(text);
  return v;
}

bool onTree(XMLLoader*, xmlNodePtr node, bool entering, void*)
{
  if (entering) {
    treedata d;
    xmlChar* name = xmlGetProp(node, reinterpret_cast<const xmlChar*>("name"));
    if (name)
      d.name = reinterpret_cast<const char*>(name);
    xmlFree(name);
    d.index = static_cast<int>(g_list.size());
    g_list.push_back(d);
  }
  return true;
}

bool onDistance(XMLLoader*, xmlNodePtr node, bool entering, void*)
{
  if (entering && !g_list.empty()) {
    bool isNear = xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>("near")) == 0;
    (isNear ? g_list.back().nearDist : g_list.back().farDist) = elementInt(node);
  }
  return true;
}

}  // namespace

void (*trees::onRelease)(tagTreeInstance*) = nullptr;

std::vector<CTree*>& trees::Kinds() { return g_kinds; }
int trees::LiveCount() { return g_live; }
bool trees::Enabled() { return g_enabled; }
CSpeedWind& trees::Wind() { return g_wind; }

tagTreeInstance* trees::Instance(uint32_t id)
{
  if (!g_pool || id == 0 || id > kPoolSize)
    return nullptr;
  return &g_pool[id - 1];
}

bool trees::AddKind(CTree* kind)
{
  if (static_cast<int>(g_kinds.size()) >= kMaxKinds)
    return false;
  g_kinds.push_back(kind);
  return true;
}

void trees::ResetForTest()
{
  freeKinds();
  buildPool();
}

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

double trees::HeightNudge(double x, double y, double z)
{
  double v = x * y + z;
  if (!(v >= 0) || v >= 18446744073709551615.0)
    return 0;
  uint64_t r = static_cast<uint64_t>(v) % 1301;
  return r <= 1153 ? r / 1000.0 : 0;
}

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

int treeLoadList() { return treesLoadList() ? 1 : 0; }

bool treesInit()
{
  if (!treesLoadList())
    return false;
  buildPool();
  for (const treedata& d : g_list) {
    if (static_cast<int>(g_kinds.size()) >= trees::kMaxKinds) {
      std::fprintf(stderr, "trees: more than %d kinds in trees.xml; %s ignored\n",
                   trees::kMaxKinds, d.name.c_str());
      continue;
    }
    auto kind = std::make_unique<CTree>(1, 1);
    std::string path = kTreeDir + d.name;
    if (!kind->Load(path.c_str(), 1, d.nearDist, d.farDist, 0, 0, 0))
      return false;
    g_kinds.push_back(kind.release());
  }
  CSpeedTreeRT::SetNumWindMatrices(4);
  std::string wind = std::string(kTreeDir) + "SpeedWind.ini";
  if (!g_wind.LoadDataFile(wind.c_str())) {
    std::fprintf(stderr, "trees: cannot load %s\n", wind.c_str());
    return false;
  }
  CSpeedWind::SWindAttributes attr = g_wind.Attributes();
  attr.NumMatrices = 4;
  g_wind.SetAttributes(attr);
  return true;
}

void treesShutdown()
{
  trees::ClearVisible();
  freeKinds();
  g_pool.reset();
  g_owners.clear();
  g_live = 0;
}

uint32_t treesAddInstance(OBJECT* owner, int kind, TreeCellIndex* cell, double position[3])
{
  if (g_kinds.empty() || !g_pool || g_free.next == &g_free)
    return 0;
  tagTreeInstance* t = g_free.next;
  unlink(t);
  pushFront(&g_used, t);
  t->inUse = 1;
  g_live++;
  t->kind = kind >= 0 && kind < static_cast<int>(g_kinds.size()) ? kind : 0;
  const int shifted[] = {9, 10, 11, 18, 19, 20};
  t->shiftToViewer = 0;
  for (int s : shifted)
    if (t->kind == s)
      t->shiftToViewer = 1;
  if (t->shiftToViewer)
    position[2] += trees::HeightNudge(position[0], position[1], position[2]);
  const float* box = g_kinds[t->kind]->BoundingBox();
  t->radius = mathFastSqrt(box[0] * box[0] + box[1] * box[1] + box[2] * box[2]);
  t->halfRadius = t->radius * 0.5f;
  t->owner = owner;
  for (int i = 0; i < 3; i++)
    t->position[i] = position[i];
  t->cell = cell;
  if (cell) {
    t->subCell = trees::SubCell(*cell, position[0], position[1]);
    cell->sub[t->subCell].insert(t->id);
  }
  if (owner)
    g_owners.emplace(owner, t);
  return t->id;
}

void treesReleaseInstance(uint32_t id)
{
  tagTreeInstance* t = trees::Instance(id);
  if (!t || !t->inUse)
    return;
  if (t->cell)
    t->cell->sub[t->subCell].erase(id);
  if (trees::onRelease)
    trees::onRelease(t);
  t->inUse = 0;
  t->cell = nullptr;
  t->owner = nullptr;
  unlink(t);
  pushFront(&g_free, t);
  g_live--;
}

void treesRemoveObject(OBJECT* owner)
{
  if (!g_pool || g_owners.empty())
    return;
  auto range = g_owners.equal_range(owner);
  std::vector<uint32_t> ids;
  for (auto it = range.first; it != range.second; ++it)
    ids.push_back(it->second->id);
  g_owners.erase(range.first, range.second);
  for (uint32_t id : ids)
    treesReleaseInstance(id);
}

bool treesKindHasCollision(int kind)
{
  if (kind < 0 || kind >= static_cast<int>(g_kinds.size()))
    return false;
  return g_kinds[kind]->CollisionCount() > 0;
}

void treesSetOption(int option, int value)
{
  if (option == 0) {
    g_enabled = value != 0;
  } else if (option >= 1 && option <= 5) {
    g_passes[option - 1] = value != 0;
    g_enabled = true;
  }
}
