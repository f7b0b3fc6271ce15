// The model manager: models registered by base name, loaded on first use from the compiled model
// file (rebuilt from the OpenFlight source when it is missing or older), and instantiated as
// OBJECT trees that share the model's vertex data.
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/core/cfg.h"
#include "app/core/file.h"
#include "app/core/options.h"
#include "memmac/mem.h"
#include "ob/obinternal.h"

namespace {

// The model map and the models replaced by a later registration of their name (kept for their
// instances) live to the end of the process: neither is ever destroyed.
std::map<std::string, PoolModel*>& models = *new std::map<std::string, PoolModel*>;
std::vector<PoolModel*>& replaced = *new std::vector<PoolModel*>;
// Counted by buildingRule across its whole recursion; buildFromFlt sets it to zero before the walk
// and tests it afterwards.
int collidableLods = 0;

std::string withExtension(const std::string& path, const char* extension)
{
  size_t dot = path.find_last_of('.');
  size_t sep = path.find_last_of("\\/");
  // A dot before the last separator belongs to a directory: "set.a/house" becomes
  // "set.a/house.mdl" and is not cut at "set".
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return path + extension;
  return path.substr(0, dot) + extension;
}

// Collision marking of a subtree: geometry gets OBJECT_COLLISION and its face planes.
void markCollision(OBJECT* node)
{
  for (OBJECT* s = node; s; s = s->sibling) {
    // Skips the whole node, so its children and its further levels of detail stay unmarked too.
    if (obTextHas(s->text, "speedtree")) continue;
    if (obIsGeometry(s)) {
      s->flags |= OBJECT_COLLISION;
      obBuildFacePlanes(s);
    }
    if (s->child) markCollision(s->child);
    // The nested call follows lodNext as well, so later levels can be visited more than once.
    // Marking must therefore stay repeatable: the flag is OR-ed in, and obBuildFacePlanes
    // allocates only arrays that are absent.
    for (OBJECT* l = s->lodNext; l; l = l->lodNext)
      if (!obTextHas(l->text, "speedtree")) markCollision(l);
  }
}

// The words may stand anywhere in the name, so "lefthitbox" counts as a match.
bool collisionPart(const OBJECT* r)
{
  char name[33];
  obCopyName(name, sizeof name, r->name);
  for (const char* w : {"hitmap", "hitbox", "visdama", "shadow", "linecollider", "gsite"})
    if (strstr(name, w)) return true;
  return obTextHas(r->text, "reflectorsight");
}

void vehicleRule(OBJECT* node)
{
  for (OBJECT* s = node; s; s = s->sibling) {
    if (collisionPart(s)) {
      // With children, only the level below the part is marked. Without them marking starts at the
      // part itself and so takes in its following siblings.
      markCollision(s->child ? s->child : s);
      // The marking step ran along the sibling chain it started on; the walk still goes on.
      continue;
    }
    if (s->child) vehicleRule(s->child);
    // Further levels are searched through their children only; the name and text of the level
    // record itself are not tested here.
    for (OBJECT* l = s->lodNext; l; l = l->lodNext)
      if (l->child) vehicleRule(l->child);
  }
}

// The collide object below a level of detail: a line beginning with "collideobject".
OBJECT* findCollide(OBJECT* first)
{
  for (OBJECT* s = first; s; s = s->sibling) {
    // Children are searched before the node's own text, so the deepest match on a branch wins. A
    // null child ends the recursion, as the loop then has nothing to visit.
    if (OBJECT* f = findCollide(s->child)) return f;
    if (obMatchTextLine(nullptr, s->text, "collideobject")) return s;
  }
  return nullptr;
}

void buildingRule(OBJECT* node)
{
  for (OBJECT* s = node; s; s = s->sibling) {
    // The walk stops at a level-of-detail node whether or not a collide object is found, so a LOD
    // nested under another is not counted separately.
    if ((s->flags & OBJECT_NOTOBJECT) == OBJECT_LOD) {
      OBJECT* collide = obTextHas(s->text, "collideobject") ? s : findCollide(s->child);
      if (collide) {
        // Only the children of the collide object are marked, not the object itself. One whose
        // text has "damagecollideobject" is still marked but stays out of the count that
        // buildFromFlt checks.
        if (collide->child) markCollision(collide->child);
        if (!obTextHas(collide->text, "damagecollideobject")) collidableLods++;
      }
      continue;
    }
    if (obTextHas(s->text, "speedtree")) continue;
    if (s->child) buildingRule(s->child);
    for (OBJECT* l = s->lodNext; l; l = l->lodNext)
      if (l->child) buildingRule(l->child);
  }
}

void collectMaterials(OBJECT* node, std::vector<MATERIAL>& list)
{
  for (OBJECT* s = node; s; s = s->sibling) {
    for (OBJECT* l = s; l; l = l->lodNext) {
      if (!obIsGeometry(l) || !l->materialName || !l->materialName[0]) continue;
      MATERIAL* table = nullptr;
      int count = piGetMaterials(&table);
      // The first table entry in use with the right name is taken. Duplicates are detected by
      // comparing the whole structure, so one material used by many records enters the list once.
      for (int i = 0; i < count; i++)
        if (table[i].refCount && strcmp(table[i].name, l->materialName) == 0) {
          bool present = false;
          for (const MATERIAL& m : list)
            if (memcmp(&m, &table[i], sizeof m) == 0) present = true;
          if (!present) list.push_back(table[i]);
          break;
        }
      if (l != s && l->child) collectMaterials(l->child, list);
    }
    if (s->child) collectMaterials(s->child, list);
  }
}

// Covers the "terrain" directories from ag to fac in the table of obMgrKindOfPath; grass, spwn and
// to (7 to 9), vehicles (10) and clouds (11) fall outside.
bool terrainKind(int kind) { return kind >= 1 && kind <= 6; }

bool separatesBuffers(const OBJECT* r)
{
  if (r->text && strcmp(r->text, "speedtree") == 0) return true;
  for (const char* w : {"lefttread", "righttread", "canopy", "bombbaydoor", "enginefast", "engineslow",
                        "trackmove", "seperate"})
    if (obTextHas(r->text, w)) return true;
  char name[33];
  obCopyName(name, sizeof name, r->name);
  // These names must match in full, so "fx" separates a node but "fx1" does not.
  for (const char* w : {"fx", "lodc", "vcpit", "lodloadout"})
    if (strcmp(name, w) == 0) return true;
  return false;
}

// Gives each geometry record that has vertices a new range, and packs the triangles of eligible
// terrain geometry into the model's shared buffers. Eligibility is passed down: once a node
// separates its buffers, everything under its child link is left unpacked, though it still gets
// ranges.
void staticBuffers(PoolModel* model, OBJECT* node, bool eligible)
{
  for (OBJECT* s = node; s; s = s->sibling) {
    for (OBJECT* l = s; l; l = l->lodNext) {
      if (obIsGeometry(l) && l->vertexCount && l->vertices) {
        auto* range = new ogl::StaticRange(ogl::VF_POSITION | ogl::VF_NORMAL | ogl::VF_TEXCOORD);
        delete static_cast<ogl::StaticRange*>(l->staticRange);
        l->staticRange = range;
        // Text on a record normally rules out packing; the exception is text with "matfx" and
        // without "base".
        bool fill = eligible && terrainKind(model->kind) &&
                    (!l->text || (obTextHas(l->text, "matfx") && !obTextHas(l->text, "base")));
        if (fill && l->indices && l->faceCount) {
          l->flags2 |= 0x1;
          std::vector<ogl::RawVertex> raw(l->vertexCount);
          for (int i = 0; i < l->vertexCount; i++) {
            const piUNIFIED_VERTEX& v = l->vertices[i];
            raw[size_t(i)] = {{v.x, v.y, v.z}, {v.nx, v.ny, v.nz}, {v.u, v.v}, {0, 0, 0, 0}};
          }
          bool added = false;
          // Existing buffers are tried in order and the first that accepts the triangles ends the
          // search. The buffer's index is handed over along with the range.
          for (size_t b = 0; b < model->buffers.size() && !added; b++)
            added = model->buffers[b]->AddTriangles(raw.data(), l->indices, 3 * l->faceCount, range, int(b));
          if (!added) {
            // If no buffer took the triangles, a new one is appended; with two buffers present it
            // gets index 2.
            model->buffers.push_back(new ogl::StaticBuffer);
            added = model->buffers.back()->AddTriangles(raw.data(), l->indices, 3 * l->faceCount, range,
                                                        int(model->buffers.size() - 1));
          }
          // The bit was set before packing was tried, so it has to be cleared when even the new
          // buffer refuses.
          if (!added) l->flags2 &= ~0x1u;
        }
      }
      if (l != s && l->child) staticBuffers(model, l->child, eligible);
    }
    if (s->child) staticBuffers(model, s->child, eligible && !separatesBuffers(s));
  }
}

void freeBuffers(PoolModel* model)
{
  for (ogl::StaticBuffer* b : model->buffers) delete b;
  model->buffers.clear();
}

// Decides whether the ".mdl" is stale. A file that cannot be opened, or whose third 16-bit word is
// not 1285, is rebuilt without looking at times. Otherwise the ".flt" must be strictly newer:
// times 100 and 200 give a rebuild, equal times do not.
bool needsRebuild(const std::string& mdl)
{
  if (fileGetSourceMode() == FILE_SOURCE_ARCHIVE) return false;
  int h = fileOpen(mdl.c_str());
  if (h < 0) return true;
  int16_t words[3] = {0, 0, 0};
  fileReadShorts(h, words, 3);
  fileClose(h);
  if (uint16_t(words[2]) != 1285) return true;
  int mdlTime = 0, fltTime = 0;
  // Without a source time there is nothing to compare with, so the existing ".mdl" is kept.
  if (!fileGetModTime(&fltTime, withExtension(mdl, ".flt").c_str())) return false;
  fileGetModTime(&mdlTime, mdl.c_str());
  return mdlTime < fltTime;
}

// Turns the ".flt" into the ".mdl"; false (with a log line) when the source is refused, the
// collision rule fails or the cache file cannot be written.
bool buildFromFlt(PoolModel* model)
{
  std::string flt = model->directory + model->name + ".flt";
  OBJECT* root = fltLoadModel(flt.c_str(), 1.0f, 1);
  if (!root) {
    OBLOG("models: %s could not be converted\n", flt.c_str());
    return false;
  }
  bool ok = true;
  if (model->kind == 10) vehicleRule(root);
  else if (model->kind == 2) {
    collidableLods = 0;
    buildingRule(root);
    // Exactly one collidable level is required of a building; models with "flagtable1" in their
    // name are exempt.
    if (collidableLods != 1 && model->name.find("flagtable1") == std::string::npos) {
      OBLOG("%s.flt: insufficient or too many collidable LODs found!\n", model->name.c_str());
      ok = false;
    }
    collidableLods = 0;
  } else if (terrainKind(model->kind)) {
    markCollision(root);
  }
  std::vector<MATERIAL> materials;
  if (ok) {
    collectMaterials(root, materials);
    staticBuffers(model, root, true);
    ok = obMgrWriteMdl(model, root, materials);
  }
  // The tree and the buffers serve only to write the file, so both go on success and on failure.
  // The buffer list is then empty when loadModelData reads the model back.
  obFreeTreeNodes(root);
  freeBuffers(model);
  return ok;
}

// Success or failure shows only in the model's root: callers test it for null. A failed build
// returns before reading, so an outdated ".mdl" is not used in its place.
void loadModelData(PoolModel* model)
{
  std::string mdl = model->directory + model->name + ".mdl";
  if (fileGetSourceMode() == FILE_SOURCE_LOOSE && needsRebuild(mdl) && !buildFromFlt(model)) return;
  if (!obMgrReadMdl(model, mdl.c_str())) {
    // A failed read may leave part of the tree behind; it is released and the root cleared, so
    // that the model counts as not loaded.
    obMgrFreeNodes(model->root);
    model->root = nullptr;
    freeBuffers(model);
  }
}

OBJECT* copyNode(ModelNode* n, ModelInstance* instance, int layers);

// Builds one record from one node without its links. Vertices, indices, tangents and face arrays
// are pointers into the node's vectors, so these must neither be resized nor freed while an
// instance uses them.
OBJECT* copyOne(ModelNode* n, ModelInstance* instance)
{
  OBJECT* o = obAllocObject();
  o->instance = instance;
  memcpy(o->name, n->name, sizeof o->name);
  o->flags = n->flags;
  o->flags2 = n->flags2 | OBJECT_POOL;
  o->flags3 = n->flags3;
  // Taken before OBJECT_USERDRAW can be added to the flags, and used again at the end to choose
  // between activating and storing the record.
  bool geometry = o->flags < OBJECT_DOF;
  if (geometry && n->geometry) {
    const ModelGeometry& g = *n->geometry;
    if (o->flags2 & 0x10000000) o->flags |= OBJECT_USERDRAW;
    o->modelTag = g.modelTag;
    o->layer = g.layer;
    o->alphaRef = g.alphaRef;
    memcpy(o->lodCentre, g.lodCentre, sizeof o->lodCentre);
    memcpy(o->centre, g.centre, sizeof o->centre);
    o->cornerMinSq = g.cornerMinSq;
    o->cornerMaxSq = g.cornerMaxSq;
    o->drawMinSq = g.drawMinSq;
    o->drawMaxSq = g.drawMaxSq;
    memcpy(o->lodBox, g.lodBox, sizeof o->lodBox);
    memcpy(o->box, g.box, sizeof o->box);
    o->materialName = g.materialName;
    o->textureName = g.textureName;
    // Values below -1 are folded into -1, so -5 becomes -1 while 7 stays 7. The texture test below
    // then has a single "none" value to exclude.
    o->materialId = n->material < -1 ? -1 : n->material;
    o->texture = n->texture < -1 ? -1 : n->texture;
    // Each copied record takes its own reference to the texture.
    if (o->texture >= 0) piAddRefTexture(o->texture);
    if (!n->vertices.empty()) {
      // The count is narrowed to 16 bits, so a node may hold at most 65535 vertices.
      o->vertexCount = uint16_t(n->vertices.size());
      o->vertices = n->vertices.data();
      o->userDrawData = n->tangents.empty() ? nullptr : n->tangents.data();
      // Normal-mapped geometry is drawn by the object shaders when the setting asks for it; a
      // record that names its own shader (the relief map's) keeps that one.
      if ((o->flags2 & 0x8) && !(o->flags2 & 0x10000000) && cfgGetBoolDefault("app.normalmaps", false)) {
        o->flags |= OBJECT_USERDRAW;
        o->drawFn = obDrawNormalMapped;
      }
    }
    if (!n->indices.empty()) {
      // Three indices make a face: 36 indices give 12 faces.
      o->faceCount = uint16_t(n->indices.size() / 3);
      o->indices = n->indices.data();
      // Both pointers start on the model's array, so a write through either one changes data that
      // other instances share.
      o->faceNormals = o->faceNormalsOwn = n->faceNormals.empty() ? nullptr : n->faceNormals.data();
      o->faceData = o->faceDataOwn = n->faceData.empty() ? nullptr : n->faceData.data();
    }
    if (n->staticRange && !n->vertices.empty()) {
      // The range is copied per record because the formats set on it depend on this record's
      // texture. One layer asks for TEXCOORD1, two or more ask for TEXCOORD2 as well.
      auto* range = new ogl::StaticRange(*n->staticRange);
      int layers = obCountTextureLayers(o->texture);
      if (layers >= 1) range->SetFormat(ogl::VF_TEXCOORD1);
      if (layers > 1) range->SetFormat(ogl::VF_TEXCOORD2);
      o->staticRange = range;
    }
  }
  if ((o->flags & OBJECT_NOTOBJECT) == OBJECT_DOF && n->dofState) {
    // Each instance gets its own state block, so moving a part in one leaves the others alone.
    auto* dof = static_cast<OBDOF*>(memAlloc(int(sizeof(OBDOF))));
    *dof = *n->dofState;
    dof->definition = n->dofDefinition;
    o->dof = dof;
  }
  o->text = n->text;
  if (geometry) obActivateObject(o);
  else obStoreObject(o);
  obCountObject(1);
  return o;
}

// Copies a sibling chain with its levels of detail and children, in the same order. Siblings and
// levels are handled by loops, so depth grows only with child nesting; children below the limit of
// 4096 are left out.
OBJECT* copyNode(ModelNode* n, ModelInstance* instance, int depth)
{
  OBJECT* first = nullptr;
  OBJECT* previous = nullptr;
  for (ModelNode* s = n; s; s = s->sibling) {
    OBJECT* o = copyOne(s, instance);
    if (s->child && depth < 4096) o->child = copyNode(s->child, instance, depth + 1);
    OBJECT* last = o;
    for (ModelNode* l = s->lodNext; l; l = l->lodNext) {
      last->lodNext = copyOne(l, instance);
      last = last->lodNext;
      if (l->child && depth < 4096) last->child = copyNode(l->child, instance, depth + 1);
    }
    if (previous) previous->sibling = o;
    else first = o;
    previous = o;
  }
  return first;
}

}  // namespace

// The first entry found in the path wins, so a path containing "cloud" is kind 11 even under a
// terrain directory. The match is case-sensitive and needs backslashes: "terrain\bld\house.flt" is
// 2, "terrain/bld/house.flt" is 0, as is a null path.
int obMgrKindOfPath(const char* path)
{
  static const struct {
    const char* text;
    int kind;
  } kKinds[] = {{"cloud", 11}, {"terrain\\ag\\", 1}, {"terrain\\bld\\", 2}, {"terrain\\brdg\\", 3},
                {"terrain\\cap\\", 4}, {"terrain\\cp\\", 5}, {"terrain\\fac\\", 6}, {"terrain\\grass\\", 7},
                {"terrain\\spwn\\", 8}, {"terrain\\to\\", 9}, {"vehicles\\", 10}};
  for (const auto& k : kKinds)
    if (path && strstr(path, k.text)) return k.kind;
  return 0;
}

// Registers a model under its base name, either loaded at once or left for obMgrNewInstance to
// load. The return value is 0 on every path, so a caller cannot tell the outcome from it.
int obMgrLoadModel(const char* path, int loadNow)
{
  if (!path) return 0;
  std::string p = path;
  std::string probe = fileGetSourceMode() == FILE_SOURCE_ARCHIVE ? withExtension(p, ".mdl") : p;
  // Opened only to see whether the file exists; the data is read later by loadModelData.
  int h = fileOpen(probe.c_str());
  if (h < 0) return 0;
  fileClose(h);
  auto* model = new PoolModel;
  model->kind = obMgrKindOfPath(path);
  // "vehicles\tank\m1.flt" splits into directory "vehicles\tank\" and name "m1". The directory
  // keeps its backslash because file paths are formed by plain joining.
  size_t slash = p.find_last_of('\\');
  model->directory = slash == std::string::npos ? "" : p.substr(0, slash + 1);
  std::string file = slash == std::string::npos ? p : p.substr(slash + 1);
  size_t dot = file.find_last_of('.');
  model->name = dot == std::string::npos ? file : file.substr(0, dot);
  if (!optNowor && loadNow) {
    loadModelData(model);
    // The map has not been touched yet, so a failed load leaves an earlier model of the same name
    // in place.
    if (!model->root) {
      delete model;
      return 0;
    }
    // The replaced model stays alive: instances of it may still point at its data.
    auto it = models.find(model->name);
    if (it != models.end()) replaced.push_back(it->second);
    models[model->name] = model;
  } else if (!models.count(model->name)) {
    models[model->name] = model;
  } else {
    delete model;
  }
  return 0;
}

// Looks the model up by the part after the last separator. An extension is not removed, so
// "vehicles\m1" finds "m1" but "m1.flt" does not.
OBJECT* obMgrNewInstance(const char* name)
{
  if (!name) return nullptr;
  std::string key = name;
  size_t cut = key.find_last_of('\\');
  if (cut == std::string::npos) cut = key.find_last_of('/');
  if (cut != std::string::npos) key = key.substr(cut + 1);
  auto it = models.find(key);
  if (it == models.end()) return nullptr;
  PoolModel* model = it->second;
  // A deferred model is loaded here on first use. After a failure the root is still null, so the
  // next request tries again.
  if (!model->root) loadModelData(model);
  if (!model->root) return nullptr;
  auto* instance = new ModelInstance;
  instance->model = model;
  OBJECT* root = copyNode(model->root, instance, 0);
  // The model keeps track of its instances so that obMgrReset can clear their link back to it.
  model->instances.insert(instance);
  return root;
}

int obMgrGetModelKind(const ModelInstance* instance)
{
  return instance && instance->model ? instance->model->kind : 0;
}

// The returned text belongs to the model and is valid only until obMgrReset deletes it. A detached
// instance gives an empty string.
const char* obMgrGetModelName(const ModelInstance* instance)
{
  return instance && instance->model ? instance->model->name.c_str() : "";
}

bool obMgrIsTerrainModel(const ModelInstance* instance) { return terrainKind(obMgrGetModelKind(instance)); }

// Returns -1 for an unknown name and 0 for a model without instances. The name is used as given,
// with no directory removed, and instances of a replaced model are not included.
int obMgrInstanceCount(const char* name)
{
  auto it = name ? models.find(name) : models.end();
  return it == models.end() ? -1 : int(it->second->instances.size());
}

void obMgrReset()
{
  // Gathering both lists in a set makes sure that each model is deleted once.
  std::set<PoolModel*> distinct(replaced.begin(), replaced.end());
  replaced.clear();
  for (auto& entry : models) distinct.insert(entry.second);
  for (PoolModel* model : distinct) {
    // Instances outlive their model here; with the link cleared, the kind and name queries return
    // 0 and an empty string instead of reading deleted memory.
    for (ModelInstance* instance : model->instances) instance->model = nullptr;
    obMgrFreeNodes(model->root);
    freeBuffers(model);
    delete model;
  }
  models.clear();
}
