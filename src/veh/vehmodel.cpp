// Vehicle model instances and their damage: building a vehicle's model from its type's shape,
// the pool of model-data records, the hulk switch, visual damage of named parts and the debris
// pieces that fly off.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "memmac/mem.h"
#include "base/poison.h"
#include "gr2/gr2anim.h"
#include "ob/ob.h"
#include "trn/trn.h"
#include "weap/physics.h"
#include "veh/vehanim.h"
#include "veh/vehfx.h"
#include "veh/vehicle.h"
#include "veh/vehphys.h"
#include "veh/vehpriv.h"
#include "veh/vehtype.h"
#include "veh/vehmodeldata.h"
#include "ml/ml.h"
#include "ml/mlrecords.h"
#include "veh/crewservice.h"

namespace {

std::deque<mlObjectData*> gFreeData;

OBJECT* findIn(OBJECT* root, const char* name) {
  OBJECT* found = nullptr;
  if (!root || obFindSubObject(&found, root, name) != 0) return nullptr;
  return found;
}

// Appends the names of the drawn objects of a tree (the node and everything below it) to a list,
// so that the own vehicle's log says what a damage hides; parts an earlier damage hid are left out.
void listDrawn(const OBJECT* node, std::string& list, bool siblings = false) {
  for (; node; node = siblings ? node->sibling : nullptr) {
    if (!(node->flags2 & 0x04000000u)) {
      if ((node->flags & OBJECT_NOTOBJECT) == 0) list += std::string(list.empty() ? "" : ", ") + node->name;
      listDrawn(node->child, list, true);
    }
    if (!siblings) break;
  }
}

// The objects of a model tagged for a part ("visdamage=<part>"): hidden, marked and kept out of
// drawing. A list (the value, when given) gets the names of the drawn objects hidden.
int hideTagged(OBJECT* record, intptr_t list) {
  if (list) listDrawn(record, *reinterpret_cast<std::string*>(list));
  obHideTree(record);
  obSetFlags2(record, 0x4044000u);
  return 0;
}

void logHidden(const vehVehicle* v, const char* what, const std::string& list) {
  std::printf("[vehmodel] vehicle %d: %s hides %s\n", int(v->id), what, list.empty() ? "nothing" : list.c_str());
  std::fflush(stdout);
}

int showTagged(OBJECT* record, intptr_t) {
  obClearFlags2(record, 0x4044000u);
  obShowTree(record);
  return 0;
}

// The model of a type's shape, registered when it is not yet; null for a type without a shape.
const char* loadShape(const vehType* type) { return type->Shape[0] ? vehRegisterTypeModel(type, type->Shape) : nullptr; }

// The hulk object of a model: the "lodhulk" that the model's set-up found in its damage part.
OBJECT* hulkObject(const vehVehicle* v) { return v && v->model ? v->model->hulk : nullptr; }

// True when the vehicle's "hulk" state is set: it is wrecked.
bool hulkStateSet(const vehVehicle* v) {
  const int i = vehtypeFindStateIndex(v->type, "hulk");
  return i >= 0 && i < VEH_MAX_STATES && v->states[i] != 0;
}

// True when a node or anything below it carries geometry.
bool holdsGeometry(const OBJECT* n) {
  if (n->vertexCount > 0) return true;
  for (const OBJECT* c = n->child; c; c = c->sibling)
    if (holdsGeometry(c)) return true;
  return false;
}

// Hides the damage part's damage models, kept out of drawing, but for the parts that hold the wreck
// or the loose pieces (which may be flying), which are searched further down.
void hideDamageModels(const mlObjectData* d, const OBJECT* hulk) {
  auto holds = [](const OBJECT* part, const OBJECT* target) { return target && mlSubtreeContains(part, target); };
  auto walk = [&](auto&& self, OBJECT* first) -> void {
    for (OBJECT* c = first; c; c = c->sibling) {
      if (c == hulk || c == d->crap) continue;
      if (holds(c->child, hulk) || holds(c->child, d->crap)) {
        self(self, c->child);
        continue;
      }
      hideTagged(c, 0);
    }
  };
  if (d && d->damagePart) walk(walk, d->damagePart->child);
}

// Nesting of visual damage: a part's damage shows the parts of the components it takes with it,
// which may in turn name others. A component file can make two parts name each other.
int gDamageDepth = 0;
constexpr int kMaxDamageDepth = 8;

}  // namespace

const char* vehRegisterTypeModel(const vehType* type, const char* name) {
  if (!type || !name || !name[0]) return nullptr;
  if (obMgrInstanceCount(name) >= 0) return name;
  char path[160];
  std::snprintf(path, sizeof path, "vehicles\\%s\\%s.flt", type->Directory, name);
  obMgrLoadModel(path, 1);
  if (obMgrInstanceCount(name) >= 0) return name;
  std::snprintf(path, sizeof path, "models\\%s.flt", name);
  obMgrLoadModel(path, 1);
  return name;
}

void vehCollectLods(vehVehicle* v) {
  if (!v) return;
  v->lodCount = 0;
  if (!v->model || !v->model->root) return;
  // Preorder over the tree; a chain's own subtree is not searched for further chains.
  std::vector<OBJECT*> stack{v->model->root};
  while (!stack.empty() && v->lodCount < 8) {
    OBJECT* n = stack.back();
    stack.pop_back();
    if ((n->flags & OBJECT_NOTOBJECT) == OBJECT_LOD) {
      if (OBJECT* drawn = obFirstGeometry(n)) {
        const int k = v->lodCount++;
        v->lodNode[k] = drawn;
        v->lodNearSq[k] = drawn->drawMinSq;
        v->lodFarSq[k] = drawn->drawMaxSq;
      }
    } else if (n->child) {
      // Children in their order: pushed last first.
      std::vector<OBJECT*> kids;
      for (OBJECT* c = n->child; c; c = c->sibling) kids.push_back(c);
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
    }
  }
}

void vehSetLodRanges(vehVehicle* v, bool shown) {
  for (int k = 0; v && k < v->lodCount && k < 8; ++k) {
    v->lodNode[k]->drawMinSq = shown ? v->lodNearSq[k] : 0.0f;
    v->lodNode[k]->drawMaxSq = shown ? v->lodFarSq[k] : 0.0f;
  }
}

bool vehWithinDrawDistance(const vehVehicle* v, const float eye[3], float fieldOfView) {
  if (!v || v->lodCount <= 0) return false;
  float farthest = 0;
  for (int k = 0; k < v->lodCount && k < 8; ++k) farthest = std::max(farthest, v->lodFarSq[k]);
  FLOAT64VECTOR o{0, 0, 0};
  trnGetWorldOrigin(&o);
  const double dx = v->position[0] - o.x - (eye ? eye[0] : 0), dy = v->position[1] - o.y - (eye ? eye[1] : 0),
               dz = o.z - v->position[2] - (eye ? eye[2] : 0);
  return double(farthest) > (dx * dx + dy * dy + dz * dz / 4.0) * double(fieldOfView) / 90.0;
}

mlObjectData* vehModelDataAlloc() {
  mlObjectData* d = nullptr;
  if (!gFreeData.empty()) {
    d = gFreeData.back();
    gFreeData.pop_back();
    baseUnpoisonRecord(d);
  } else {
    d = static_cast<mlObjectData*>(memAlloc(int(sizeof(mlObjectData))));
  }
  if (d) std::memset(static_cast<void*>(d), 0, sizeof *d);
  return d;
}

void vehModelDataRelease(mlObjectData* data) {
  if (!data) return;
  gFreeData.push_back(data);
  basePoisonRecord(data);
}

void vehModelDataFreeAll() {
  for (mlObjectData* d : gFreeData) memFree(d);
  gFreeData.clear();
}

size_t vehModelDataPooled() { return gFreeData.size(); }

int vehCreateModelInstance(vehVehicle* v, int own) {
  if (!v || !v->type) return 1;
  const bool rebuild = v->rebuildModel != 0;
  vehModelFree(v);
  // A soldier's world object is the animated layer's trooper object; other types instance their
  // shape's model.
  const char* shape = v->type->Type == VEH_TYPE_PERSON ? v->type->Id : loadShape(v->type);
  if (!shape || mlCreateVehicleModel(&v->model, shape, v->type->ZoneCount, v, 0, nullptr, own) != 0) {
    v->rebuildModel = 0;
    return 1;
  }
  OBJECT* root = v->model->root;
  // A trooper object is itself the drawn record (its draw callback draws the soldier), so it joins
  // the drawn objects; another model's root only holds its drawn parts.
  if (v->type->Type == VEH_TYPE_PERSON)
    obActivateObject(root);
  else
    obStoreObject(root);
  // The hulk stays hidden until the vehicle is wrecked. A vehicle that is wrecked already (one that
  // arrives destroyed, or whose model is built again after its destruction) switched to its hulk
  // while the model's set-up applied its states: hiding the hulk now would leave nothing drawn, so
  // a remote vehicle's switch is made again on the finished model instead.
  OBJECT* hulk = hulkObject(v);
  const bool wrecked = hulk && hulkStateSet(v);
  if (hulk && !wrecked) obHideTree(hulk);
  // So do the pieces that fly off with visual damage.
  if (v->model->crap) obHideTree(v->model->crap);
  if (v->ml) mlSetupWeaponObjects(v->ml, v->model);
  vehSetCrewPartsPosed(v, v->ml != nullptr);
  vehCollectLods(v);
  if (!own) vehSetupWeaponStations(v);
  vehAddCollisionGeoms(v);
  if (wrecked && !v->ml) vehSwitchToHulk(v, 0);
  if (rebuild) vehdecalApply(v);
  v->rebuildModel = 0;
  return 0;
}

void vehSetCrewPartsPosed(vehVehicle* v, bool posed) {
  if (!v || !v->model || !v->model->root) return;
  OBJECT* cockpit = nullptr;
  obFindSubObject(&cockpit, v->model->root, "vcpit");
  if (!cockpit || cockpit == v->model->root) return;
  if (posed)
    cockpit->flags2 &= ~0x40000u;
  else
    cockpit->flags2 |= 0x40000u;
}

int vehRebuildSoldierModel(vehVehicle* v, int keep) {
  if (!v) return 1;
  if (!keep && vehCreateModelInstance(v, v->ml != nullptr) != 0) return 1;
  vehSetupWeaponStations(v);
  return 0;
}

void vehSetupWeaponStations(vehVehicle* v) {
  if (!v || !v->type) return;
  const int l = v->loadout >= 0 && v->loadout < VEH_MAX_LOADOUTS ? v->loadout : 0;
  const VEHICLE_LOADOUT& loadout = v->type->Loadouts[l];
  OBJECT* root = v->model ? v->model->root : nullptr;
  for (int i = 0; i < VEH_MAX_MOUNTS; ++i) {
    OBJECT* mount = loadout.MountObject[i][0] ? findIn(root, loadout.MountObject[i]) : nullptr;
    if (mount) {
      for (int j = 0; j < VEH_MAX_MOUNT_WEAPONS; ++j) {
        if (!loadout.Weapons[i][j]) continue;
        weapWeaponSetType(&v->weapons[i][j], loadout.Weapons[i][j]);
        OBJECT* pair = nullptr;
        OBJECT* shot = nullptr;
        if (obFindDofPair(&pair, mount, 132, j) == 0 && pair && obFindDof(&shot, pair, 133) == 0 && shot)
          shot->flags &= ~uint32_t(OBJECT_SKIPDRAWING);
        v->weapons[i][j].roundsLoaded[0] = -1;
      }
    } else if (v->type->Type == VEH_TYPE_PERSON && loadout.Weapons[i][0]) {
      weapWeaponSetType(&v->weapons[i][0], loadout.Weapons[i][0]);
      v->weapons[i][0].roundsLoaded[0] = -1;
    }
  }
}

namespace {

// True when a node is an instance of the weapon model `path` that the model's set-up hung below a
// station joint: named "<path>n<counter>" (cut to the length of a name).
bool isWeaponInstance(const OBJECT* n, const char* path) {
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "%.40sn", path);
  const size_t len = std::min(std::strlen(prefix), sizeof n->name - 1);
  if (std::strncmp(n->name, prefix, len) != 0) return false;
  const char* rest = n->name + len;
  if (len == std::strlen(prefix) && !*rest) return false;  // no counter
  for (; *rest; ++rest)
    if (!std::isdigit(static_cast<unsigned char>(*rest))) return false;
  return true;
}

}  // namespace

void vehHideWeaponModel(vehVehicle* v, int station, int slot) {
  if (!v || !v->model || !v->model->root || !v->type || station < 0 || station >= VEH_MAX_MOUNTS || slot < 0 ||
      slot >= VEH_MAX_MOUNT_WEAPONS)
    return;
  const int l = v->loadout >= 0 && v->loadout < VEH_MAX_LOADOUTS ? v->loadout : 0;
  const char* name = v->type->Loadouts[l].WeaponObject[station][slot];
  if (!name[0]) return;
  // The weapon model's instance below the station's joint; a model that carries the weapon itself
  // has it as a part of that name.
  bool hidden = false;
  if (OBJECT* joint = v->model->stationWeapons[station][slot])
    for (OBJECT* c = joint->child; c; c = c->sibling)
      if (isWeaponInstance(c, name)) {
        obHideTree(c);
        hidden = true;
      }
  if (OBJECT* o = hidden ? nullptr : findIn(v->model->root, name)) obHideTree(o);
}

void vehModelFree(vehVehicle* v) {
  if (!v || !v->model) return;
  vehFreeCollisionGeoms(v);
  vehfxModelGone(v);
  v->lodCount = 0;
  v->posedRoot = nullptr;  // a model made later may take the same root record
  if (v->ml) mlForgetModel(v->ml, v->model);
  mlReleaseVehicleModel(&v->model);
}

namespace {

// Calls fn for every record of a tree (LOD chains and children) that carries collision geoms.
template <class F> void withGeoms(OBJECT* n, bool siblings, F&& fn) {
  for (; n; n = siblings ? n->sibling : nullptr) {
    for (OBJECT* r = n; r; r = r->lodNext)
      if (r->geoms) fn(r);
    withGeoms(n->child, true, fn);
  }
}

}  // namespace

void vehAddCollisionGeoms(vehVehicle* v) {
  if (!v || !v->model || !physicsGetSpace()) return;
  auto space = static_cast<dSpaceID>(v->collisionGeom);
  if (!space) {
    space = dSimpleSpaceCreate(physicsGetSpace());
    dSpaceSetCleanup(space, 0);  // the geoms go with their records
    dGeomSetCategoryBits(reinterpret_cast<dGeomID>(space), 2);
    v->collisionGeom = space;
  }
  for (OBJECT* tree : {v->model->outside, v->model->walk})
    if (tree) physicsAddObjectGeoms(tree, space, 2, 0xFFFFFFFFu, 0, 1, 0);
}

void vehPlaceCollisionGeoms(vehVehicle* v) {
  if (!v || !v->model || !v->collisionGeom) return;
  for (OBJECT* tree : {v->model->outside, v->model->walk})
    withGeoms(tree, false, [](OBJECT* r) { static_cast<physicsColliderGeom*>(r->geoms)->SetTransform(&r->matrix); });
}

void vehFreeCollisionGeoms(vehVehicle* v) {
  if (!v || !v->collisionGeom) return;
  if (v->model)
    for (OBJECT* tree : {v->model->outside, v->model->walk})
      if (tree) physicsRemoveObjectGeoms(tree);
  dSpaceDestroy(static_cast<dSpaceID>(v->collisionGeom));
  v->collisionGeom = nullptr;
}

void vehComputeModelBounds(mlObjectData* data, OBJECT* tree) {
  if (!data) return;
  bool first = true;
  auto visit = [&](auto&& self, OBJECT* n) -> void {
    for (; n; n = n->sibling) {
      const bool drawn = (n->flags & OBJECT_VISIBLE) && !(n->flags & OBJECT_SKIPDRAWING) && !(n->flags2 & 0x4000u) &&
                         (n->flags & OBJECT_NOTOBJECT) == 0;
      if (drawn) {
        // Its box through its matrix (row vectors): the middle moves with the matrix and each
        // axis reaches as far as the turned half extents add up on it, which is where the
        // farthest of the eight turned corners lies, without turning the eight one by one.
        const piMATRIX& m = n->matrix;
        float middle[3], half[3];
        for (int i = 0; i < 3; ++i) {
          middle[i] = n->centre[i] + (n->box[i] + n->box[3 + i]) * 0.5f;
          half[i] = (n->box[3 + i] - n->box[i]) * 0.5f;
        }
        for (int j = 0; j < 3; ++j) {
          const float w = middle[0] * m.m[0][j] + middle[1] * m.m[1][j] + middle[2] * m.m[2][j] + m.m[3][j];
          const float reach = std::fabs(half[0] * m.m[0][j]) + std::fabs(half[1] * m.m[1][j]) +
                              std::fabs(half[2] * m.m[2][j]);
          if (first || w - reach < data->box[j]) data->box[j] = w - reach;
          if (first || w + reach > data->box[3 + j]) data->box[3 + j] = w + reach;
        }
        first = false;
      }
      self(self, n->child);
    }
  };
  visit(visit, tree);
}

bool vehIsHulkShown(const vehVehicle* v) {
  OBJECT* hulk = hulkObject(v);
  return hulk && obIsObject(hulk) && (hulk->flags & OBJECT_VISIBLE);
}

int vehSwitchToHulk(vehVehicle* v, int debris) {
  OBJECT* hulk = hulkObject(v);
  if (!hulk || vehtypeFindStateIndex(v->type, "hulk") < 0) return -1;
  OBJECT* root = v->model->root;
  // Every level of detail goes; the loadout's objects with it. The own vehicle logs what goes.
  std::string hidden;
  const bool own = v->ml != nullptr && (v->relations & VEH_REL_HULK) == 0;
  auto hide = [&](OBJECT* tree) {
    if (own) listDrawn(tree, hidden);
    obHideTree(tree);
  };
  for (OBJECT* c = root->child; c; c = c->sibling) {
    if (c == hulk) continue;
    if (std::strncmp(c->name, "lod", 3) == 0 && (c->flags & OBJECT_NOTOBJECT) == OBJECT_LOD) hide(c);
  }
  vehSetLodRanges(v, false);
  // The levels of detail the model's set-up found wherever they stand ("lod1" ... "lod8").
  for (OBJECT* lod : v->model->lods)
    if (lod && lod != root && lod != hulk) hide(lod);
  if (OBJECT* loadout = findIn(root, "lodloadout")) hide(loadout);
  // Drawn parts of the intact vehicle that stand outside its levels of detail (wheels on their
  // struts) go too; the damage part with the wreck and the hit parts stay as they are, and the
  // cockpit keeps its joints (the crew's eyes) but not its drawn parts (panels, instruments).
  auto hideDrawn = [&](auto&& self, OBJECT* first) -> void {
    for (OBJECT* n = first; n; n = n->sibling) {
      if ((n->flags & OBJECT_NOTOBJECT) == 0 && n->vertexCount > 0)
        hide(n);
      else
        self(self, n->child);
    }
  };
  for (OBJECT* c = root->child; c; c = c->sibling) {
    if (std::strcmp(c->name, "vcpit") == 0) {
      hideDrawn(hideDrawn, c->child);
      continue;
    }
    if (c == v->model->damagePart || c == v->model->hitmap || c == v->model->hitbox || c == hulk ||
        mlSubtreeContains(c->child, hulk))
      continue;
    if (holdsGeometry(c)) hide(c);
  }
  if (own) logHidden(v, "the hulk", hidden);
  obClearFlags2(hulk, 0x40001u);
  obShowTree(hulk);
  // The hulk is drawn at any distance.
  OBJECT* drawn = hulk;
  while (drawn && (drawn->flags & OBJECT_NOTOBJECT) != 0) drawn = drawn->child;
  if (drawn) {
    drawn->drawMinSq = 0.0f;
    drawn->drawMaxSq = 1e16f;
    // The wreck is what collides now: the intact trees' geoms leave the vehicle's space first.
    if (auto space = static_cast<dSpaceID>(v->collisionGeom)) {
      for (OBJECT* tree : {v->model->outside, v->model->walk})
        if (tree) physicsRemoveObjectGeoms(tree);
      physicsAddObjectGeoms(drawn, space, 2, 0xFFFFFFFFu, 0, 1, 0);
    }
    v->model->outside = drawn;
    v->model->walk = nullptr;
  }
  // The own vehicle's damageable components are all destroyed: their intact parts go, their
  // damage shows and (with debris) their pieces fly.
  if (v->ml) {
    struct Wreck {
      vehVehicle* v;
      OBJECT* root;
      int debris;
    } wreck{v, root, debris};
    mlDestroyDamageableComponents(
        v->ml,
        [](void* context, const char* part) {
          const Wreck& w = *static_cast<const Wreck*>(context);
          char tag[64];
          std::snprintf(tag, sizeof tag, "visdamage=%.40s", part);
          obForEachTaggedList(w.root, tag, 0, hideTagged);
          OBJECT* damaged = nullptr;
          if (w.v->model->damagePart && obFindTagged(&damaged, w.v->model->damagePart, tag) && damaged)
            showTagged(damaged, 0);
          if (w.debris) vehThrowDebris(w.v, part, 1);
          vehSetState(w.v, part, 1);
        },
        &wreck);
  }
  vehSetState(v, "hulk", 1);
  if (v->ml) v->model->rebuildContacts = 1;
  // The damage models go with the intact vehicle; the wreck and the flying pieces stay.
  hideDamageModels(v->model, hulk);
  if (!(v->relations & VEH_REL_HULK)) {
    vehSetState(v, "crashexplosion", 1);
    if (v->ml) {
      vehPhysics().markDestroyed(v->ml);
      crewService().killCrew();
    }
  }
  if (!v->destroyedTime) {
    v->destroyedTime = vehNow() ? vehNow() : 1;
    std::printf("[vehSwitchToHulk] vehicle %d shows its hulk\n", int(v->id));
    std::fflush(stdout);
  }
  v->relations &= ~VEH_REL_FADING;
  return 0;
}

int vehSetVisualDamage(vehVehicle* v, const char* part, int showDamage, int debris) {
  if (!v) return -1;
  if (gDamageDepth >= kMaxDamageDepth) {
    std::printf("[vehSetVisualDamage] vehicle %d: \"%s\" is nested %d deep; not shown\n", int(v->id),
                part ? part : "", gDamageDepth);
    std::fflush(stdout);
    return 0;
  }
  struct Nesting {
    Nesting() { ++gDamageDepth; }
    ~Nesting() { --gDamageDepth; }
  } nesting;
  v->relations |= VEH_REL_FADING;
  if (!v->model || !v->model->root || !part) return -1;
  OBJECT* root = v->model->root;
  char tag[64];
  std::snprintf(tag, sizeof tag, "visdamage=%s", part);
  // Remote vehicles switch to the hulk only when the hulk part itself is damaged; the own vehicle's
  // components are the physics model's to judge.
  bool toHulk = !v->ml && std::strcmp(part, "hulk") == 0;
  // The own vehicle's components that name the part are destroyed (or brought into service).
  if (v->ml && mlShowVisualDamage(v->ml, part)) toHulk = true;
  std::string hidden;
  obForEachTaggedList(root, tag, v->ml ? reinterpret_cast<intptr_t>(&hidden) : 0, hideTagged);
  if (v->ml) logHidden(v, part, hidden);
  // What is hidden no longer collides: the collision trees are given to the space again, which
  // takes the hidden parts' geoms out.
  if (v->collisionGeom) vehAddCollisionGeoms(v);
  // The damage model is looked for in the damage part: the intact geometry carries the same tag.
  OBJECT* models = v->model->damagePart ? v->model->damagePart : root;
  if (showDamage) {
    OBJECT* damaged = nullptr;
    if (obFindTagged(&damaged, models, tag) && damaged) showTagged(damaged, 0);
  }
  if (debris) vehThrowDebris(v, part, toHulk);
  // States that name the part as their fourth name hide the damage models of their own name.
  if (v->type && v->model->damagePart)
    for (const VEHICLE_STATE& state : v->type->States) {
      if (!state.Name[0]) break;
      if (std::strncmp(state.Name4, part, sizeof state.Name4) != 0) continue;
      char stateTag[64];
      std::snprintf(stateTag, sizeof stateTag, "visdamage=%.31s", state.Name);
      obForEachTaggedList(v->model->damagePart->child, stateTag, 0, hideTagged);
    }
  vehSetState(v, part, 1);
  if (toHulk) return vehSwitchToHulk(v, debris);
  if (v->ml) {
    std::snprintf(tag, sizeof tag, "visdamageon=%s", part);
    obForEachTaggedList(root, tag, 0, showTagged);
    // The physics model builds its contact table again: damage shows and hides contact points.
    v->model->rebuildContacts = 1;
  }
  return 0;
}

namespace {

// True when a line of the node's text is the tag, or the tag followed by "_<n>" (n stored).
bool debrisTag(const OBJECT* n, const char* tag, int* number) {
  if (!n->text) return false;
  const size_t len = std::strlen(tag);
  for (const char* line = n->text; *line;) {
    while (*line == '\r' || *line == '\n' || *line == ' ') ++line;
    if (std::strncmp(line, tag, len) == 0) {
      const char* rest = line + len;
      if (*rest == '\0' || *rest == '\r' || *rest == '\n' || *rest == ' ') {
        *number = 0;
        return true;
      }
      if (*rest == '_' && std::isdigit(static_cast<unsigned char>(rest[1]))) {
        *number = std::atoi(rest + 1);
        return true;
      }
    }
    while (*line && *line != '\r' && *line != '\n') ++line;
  }
  return false;
}

double uniform() { return double(std::rand()) / (double(RAND_MAX) + 1.0); }

void unitOr(double v[3], double fallbackZ) {
  const double l2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  if (l2 < 0.001) {
    v[0] = v[1] = 0;
    v[2] = fallbackZ;
    return;
  }
  const double l = std::sqrt(l2);
  for (int i = 0; i < 3; ++i) v[i] /= l;
}

const VEHICLE_MASS& massOf(const vehType* type, const char* name) {
  static VEHICLE_MASS fallback = [] {
    VEHICLE_MASS m{};
    m.Mass = 1;
    m.Volume = 1;
    for (int i = 0; i < 3; ++i) m.UnitInertia[i][i] = 1;
    return m;
  }();
  for (int i = 0; i < VEH_MAX_MASSES && type->Masses[i].Name[0]; ++i)
    if (std::strcmp(type->Masses[i].Name, name) == 0) return type->Masses[i];
  return fallback;
}

// One piece of the debris tree thrown off as a physics body: placed with the vehicle, its mass
// from the type's entry named by the part's state (at least 100 kg), flung away from the world
// origin at the state's speed (an explosion at 0.7 of the vehicle's speed when faster), turning.
void throwPiece(vehVehicle* v, OBJECT* piece, const char* part, int number, bool explode) {
  obClearFlags2(piece, 0x44000u);
  obShowTree(piece);
  double drawn[3];
  vehDrawnAttitudeOf(v, drawn);
  mlPlaceObject(piece, v->position, drawn);
  const int state = vehtypeFindStateIndex(v->type, part);
  if (state < 0) return;
  const VEHICLE_STATE& entry = v->type->States[state];
  char name[64];
  if (number != 0)
    std::snprintf(name, sizeof name, "%.50s_%d", entry.Name3, number);
  else
    std::snprintf(name, sizeof name, "%s", entry.Name3);
  const VEHICLE_MASS& mass = massOf(v->type, name);
  auto* d = new VEH_DEBRIS{};
  d->object = piece;
  d->start = vehNow();
  d->next = v->debris;
  v->debris = d;
  if (!physicsGetWorld()) return;  // no physics world: the piece shows where it broke off
  OBJECT* plain = piece;
  while (plain && (plain->flags & OBJECT_NOTOBJECT) != 0) plain = plain->child;
  d->body = new physicsBody();
  const double centre[3] = {mass.ModelCm[0], mass.ModelCm[1], mass.ModelCm[2]};
  const double m = std::max(100.0, mass.Mass);
  d->body->SetMass(m, centre, mass.UnitInertia[0][0] * m, mass.UnitInertia[1][1] * m, mass.UnitInertia[2][2] * m,
                   mass.UnitInertia[0][1] * m, mass.UnitInertia[0][2] * m, mass.UnitInertia[1][2] * m, plain);
  d->body->SetWorldPosition(WorldPosition_m{v->position[0], v->position[1], v->position[2]});
  d->body->SetAttitude(drawn);
  if (plain) d->body->SetGeomsFromObject(plain);
  double base[3] = {v->velocity[0], v->velocity[1], v->velocity[2]};
  if (v->ml) {
    VEH_PHYS_MOTION motion{};
    vehPhysics().getMotion(v->ml, &motion);
    std::memcpy(base, motion.velocity, sizeof base);
  }
  double s = 0;
  if (explode) {
    s = 0.7 * std::sqrt(base[0] * base[0] + base[1] * base[1] + base[2] * base[2]);
    base[0] = base[1] = base[2] = 0;
  }
  const double S = std::max({entry.Number, s, 1.0});
  double D[3] = {-v->position[0], -v->position[1], -v->position[2]};
  unitOr(D, 1);
  double R[3] = {uniform() * 2 - 1, uniform() * 2 - 1, uniform() * 2 - 1};
  unitOr(R, 1);
  const double RxD[3] = {R[1] * D[2] - R[2] * D[1], R[2] * D[0] - R[0] * D[2], R[0] * D[1] - R[1] * D[0]};
  const double X = uniform() * S * 0.5;
  double V[3], velocity[3];
  for (int i = 0; i < 3; ++i) {
    V[i] = S * D[i] + X * RxD[i];
    velocity[i] = base[i] + V[i];
  }
  d->body->SetLinearVel(velocity);
  double axis[3] = {D[1] * V[2] - D[2] * V[1], D[2] * V[0] - D[0] * V[2], D[0] * V[1] - D[1] * V[0]};
  unitOr(axis, 1);
  const double spin = uniform() * 2 * 3.14;
  const double w[3] = {axis[0] * spin, axis[1] * spin, axis[2] * spin};
  d->body->SetAngularVel(w);
}

void endPiece(VEH_DEBRIS* d) {
  if (d->object) obHideTree(d->object);
  delete d->body;
  delete d;
}

}  // namespace

int vehThrowDebris(vehVehicle* v, const char* part, int explode) {
  if (!v || !v->model || !v->type || !part) return 0;
  OBJECT* tree = v->model->crap ? v->model->crap : v->model->damagePart;
  if (!tree) return 0;
  char tag[64];
  std::snprintf(tag, sizeof tag, "visdamage=%.40s", part);
  int thrown = 0;
  std::vector<OBJECT*> stack{tree};
  while (!stack.empty()) {
    OBJECT* n = stack.back();
    stack.pop_back();
    int number = 0;
    if (debrisTag(n, tag, &number)) {
      throwPiece(v, n, part, number, explode != 0);
      ++thrown;
      continue;
    }
    for (OBJECT* c = n->child; c; c = c->sibling) stack.push_back(c);
  }
  if (thrown > 0) {
    std::printf("[vehThrowDebris] vehicle %d: %d pieces of its %s fly off\n", int(v->id), thrown, part);
    std::fflush(stdout);
  }
  return thrown;
}

void vehFreeDebris(vehVehicle* v) {
  if (!v) return;
  while (VEH_DEBRIS* d = v->debris) {
    v->debris = d->next;
    endPiece(d);
  }
}

void vehUpdateDebris() {
  vehVehicle* first = nullptr;
  vehmainGetFirstVehicle(&first);
  const int32_t now = vehNow();
  for (vehVehicle* v = first; v; v = v->next) {
    for (VEH_DEBRIS** link = &v->debris; *link;) {
      VEH_DEBRIS* d = *link;
      if (now - d->start >= 30001) {
        *link = d->next;
        endPiece(d);
        continue;
      }
      if (d->body && d->object) {
        double at[3], attitude[3];
        d->body->GetWorldPosition(at);
        d->body->GetAttitude(attitude);
        mlPlaceObject(d->object, at, attitude);
      }
      link = &d->next;
    }
  }
}
