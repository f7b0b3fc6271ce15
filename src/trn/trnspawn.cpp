// Spawn objects: "terrain/xml/spawn.xml" names the spawn buildings and, per spawn-point joint, the
// weapons and vehicles that may enter the world there. A registered spawn building keeps its
// spawn points (joints 141/N) and which of them accept each weapon identity; the vehicle model
// asks for the point of a building and identity.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/core/file.h"
#include "app/core/frameclock.h"
#include "client/weaponrecord.h"
#include "ob/ob.h"
#include "trn/trn.h"
#include "trn/worldservice.h"
#include "trn/trnint.h"

namespace {

// Model names are at most 32 characters in the strategic database; longer ones name nothing.
constexpr size_t kNameMax = 32;

bool named(const xmlNode* n, const char* name) {
  return n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST name) == 0;
}

std::set<std::string>& spawnNames() {
  static std::set<std::string> names;
  return names;
}

// Building name -> (spawn-point name -> the spawn keys it accepts).
using DofTable = std::map<std::string, std::vector<uint32_t>>;
std::map<std::string, DofTable>& spawnTable() {
  static std::map<std::string, DofTable> table;
  return table;
}

// The DOF name table that numbers the spawn-point joints (the vehicle model's).
TRNDOFNAMES gDofNames = {nullptr, 0, 0};

std::string textOf(const xmlNode* n) {
  xmlChar* t = xmlNodeGetContent(n);
  std::string s = t ? reinterpret_cast<const char*>(t) : "";
  xmlFree(t);
  const size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The keys of one "dof" element, in document order.
std::vector<uint32_t> dofKeys(const xmlNode* dof) {
  std::vector<uint32_t> keys;
  for (const xmlNode* e = dof->children; e; e = e->next) {
    if (e->type != XML_ELEMENT_NODE) continue;
    const std::string t = textOf(e);
    const WORLD_SERVICE& hooks = worldService();
    if (named(e, "class")) {
      WEAPON_SPEC list[256];
      const int n = std::clamp(hooks.spawnWeapons(t.c_str(), true, list, 256), 0, 256);
      for (int i = 0; i < n; ++i)
        if (list[i].wClass) keys.push_back(trnSpawnKey(list[i]));
    } else if (named(e, "weapon")) {
      WEAPON_SPEC w{};
      if (hooks.spawnWeapons(t.c_str(), false, &w, 1) == 1 && w.wType) keys.push_back(trnSpawnKey(w));
    }
  }
  return keys;
}

// The first line of a description text (to its first CR), or the whole text.
std::string firstLine(const char* text) {
  if (!text) return std::string();
  const char* cr = std::strchr(text, '\r');
  return cr ? std::string(text, size_t(cr - text)) : std::string(text);
}

// A non-negative remainder of the game time: the same choice at t and t + n.
size_t byTime(size_t n) { return n ? size_t(uint32_t(gameloopGetTime()) % uint32_t(n)) : 0; }

// A spawn is rare: each choice of a point is logged with the point's name.
void noteChoice(int cellX, int cellY, int objectIndex, const OBJECT* point, const char* how) {
  std::printf("[trnGetSpawnObject] x=%d y=%d id=%d: spawn point \"%s\" chosen %s\n", cellX, cellY, objectIndex,
              firstLine(point->text).c_str(), how);
  std::fflush(stdout);
}

}  // namespace

int trncdReadSpawnNames(const char* path) {
  spawnNames().clear();
  spawnTable().clear();
  if (!path) return 0;
  fileRegisterXmlInput();
  xmlDoc* doc = xmlReadFile(path, nullptr, XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR |
                                               XML_PARSE_NOWARNING);
  if (doc) {
    xmlNode* root = xmlDocGetRootElement(doc);
    if (root && named(root, "SPAWNER")) {
      for (xmlNode* b = root->children; b; b = b->next) {
        if (!named(b, "building")) continue;
        xmlChar* name = xmlGetProp(b, BAD_CAST "name");
        if (!name) continue;
        const size_t length = std::strlen(reinterpret_cast<const char*>(name));
        if (length > 0 && length <= kNameMax) {
          const std::string building = reinterpret_cast<const char*>(name);
          spawnNames().insert(building);
          DofTable dofs;
          for (xmlNode* d = b->children; d; d = d->next) {
            if (!named(d, "dof")) continue;
            xmlChar* dofName = xmlGetProp(d, BAD_CAST "name");
            if (!dofName) continue;
            dofs[reinterpret_cast<const char*>(dofName)] = dofKeys(d);
            xmlFree(dofName);
          }
          spawnTable()[building] = std::move(dofs);
        } else {
          std::fprintf(stderr, "trncd: spawn building name of %zu characters in %s skipped\n", length, path);
        }
        xmlFree(name);
      }
    } else {
      std::fprintf(stderr, "trncd: %s has no SPAWNER root; no spawn buildings\n", path);
    }
    xmlFreeDoc(doc);
  }
  fileReleaseXmlInput();
  return int(spawnNames().size());
}

void trncdForgetSpawnNames() {
  spawnNames().clear();
  spawnTable().clear();
}

int trncdIsFlagObjectName(const char* name) {
  return name && *name && spawnNames().count(name) ? 1 : 0;
}

uint32_t trnSpawnKey(const WEAPON_SPEC& s) {
  return uint32_t(s.wCountry) << 24 | uint32_t(s.wCategory) << 16 | uint32_t(s.wClass) << 8 | s.wType;
}

void SpawnData::addSpawnObject(uint32_t key, OBJECT* point) { spawnObjects[key].push_back(point); }

OBJECT* SpawnData::findSpawnObject(const WEAPON_SPEC& spec) const {
  // A class-wide key (country, category and type 0) rules over the identity's own.
  for (uint32_t key : {uint32_t(spec.wClass) << 8, trnSpawnKey(spec)}) {
    auto it = spawnObjects.find(key);
    if (it != spawnObjects.end() && !it->second.empty()) return it->second[byTime(it->second.size())];
  }
  return nullptr;
}

void trnSetDofNameTable(const void* names, int count, int stride) {
  gDofNames = {names, count, stride};
  // The terrain may load before the vehicle model builds its names.
  if (names) trncdRenewSpawnBuildings();
}

void trncdSetUpSpawnBuilding(trnCDTerrainObject* r, OBJECT* building) {
  if (!r || !building) return;
  delete r->spawnData;
  r->spawnData = nullptr;
  if (r->placedObject && !spawnNames().empty()) {
    // The placed object's name without its cell coordinates ("model_x_y").
    std::string name = r->placedObject->name;
    for (int cut = 0; cut < 2; ++cut) {
      const size_t at = name.rfind('_');
      if (at != std::string::npos) name.resize(at);
    }
    if (spawnNames().count(name)) {
      r->spawnData = new SpawnData;
      r->spawnData->building = name;
    }
  }
  if (gDofNames.names) obApplyDofText(building, gDofNames.names, gDofNames.count, gDofNames.stride);
  obClearFlags(building, OBJECT_VISIBLE);
  r->spawnCount = 0;
  const DofTable* dofs = nullptr;
  if (r->spawnData) {
    auto it = spawnTable().find(r->spawnData->building);
    if (it != spawnTable().end()) dofs = &it->second;
  }
  for (int n = 0; n < 16; ++n) {
    OBJECT* joint = nullptr;
    obFindDofPair(&joint, building, 141, n);
    r->spawnPoints[n] = joint;
    if (!joint) continue;
    ++r->spawnCount;
    if (!dofs) continue;
    auto keys = dofs->find(firstLine(joint->text));
    if (keys == dofs->end()) continue;
    for (uint32_t key : keys->second) r->spawnData->addSpawnObject(key, joint);
  }
}

void trncdFreeSpawnData(trnCDTerrainObject* r) {
  if (!r) return;
  delete r->spawnData;
  r->spawnData = nullptr;
}

int trnGetSpawnObject(OBJECT** out, int cellX, int cellY, int objectIndex, int, const WEAPON_SPEC* spec) {
  if (!out) return 0;
  *out = nullptr;
  if (objectIndex == 0) return 0;
  trnCDTerrainObject* r = trncdFindSpawnRecord(cellX, cellY, objectIndex);
  if (!r) {
    std::fprintf(stderr, "[trnGetSpawnObject] x=%d y=%d id=%d **FAILED**: no such spawn building\n", cellX, cellY,
                 objectIndex);
    return 0;
  }
  if (r->spawnData && spec) {
    if (OBJECT* point = r->spawnData->findSpawnObject(*spec)) {
      *out = point;
      noteChoice(cellX, cellY, objectIndex, point, "for its identity");
      return 0;
    }
  }
  // By game time among the spawn points the building has.
  OBJECT* points[16];
  size_t found = 0;
  for (OBJECT* p : r->spawnPoints)
    if (p) points[found++] = p;
  if (found == 0) {
    std::fprintf(stderr, "[trnGetSpawnObject] spawn entries = 0 x=%d y=%d id=%d **FAILED**\n", cellX, cellY,
                 objectIndex);
    return 0;
  }
  *out = points[byTime(found)];
  noteChoice(cellX, cellY, objectIndex, *out, "by time");
  return 0;
}
