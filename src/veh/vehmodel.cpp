// Vehicle model instances and their damage: building a vehicle's model from its type's shape,
// the pool of model-data records, the hulk switch, visual damage of named parts and the debris
// pieces that fly off.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <deque>
#include <vector>

#include "memmac/mem.h"
#include "gr2/gr2anim.h"
#include "ml/mlrecords.h"
#include "ob/ob.h"
#include "pers/pers.h"
#include "trn/trn.h"
#include "veh/vehanim.h"
#include "veh/vehfx.h"
#include "veh/vehicle.h"
#include "veh/vehphys.h"
#include "veh/vehpriv.h"
#include "veh/vehtype.h"

namespace {

std::deque<mlObjectData*> gFreeData;

OBJECT* findIn(OBJECT* root, const char* name) {
  OBJECT* found = nullptr;
  if (!root || obFindSubObject(&found, root, name) != 0) return nullptr;
  return found;
}

// The objects of a model tagged for a part ("visdamage=<part>"): hidden, marked and kept out of
// drawing.
int hideTagged(OBJECT* record, intptr_t) {
  obHideTree(record);
  obSetFlags2(record, 0x4044000u);
  return 0;
}

int showTagged(OBJECT* record, intptr_t) {
  obClearFlags2(record, 0x4044000u);
  obShowTree(record);
  return 0;
}

// The model of a type's shape: a registered model, else the shape's file in the type's folder or
// in the models folder, loaded now.
OBJECT* newInstance(const vehType* type) {
  if (!type->Shape[0]) return nullptr;
  if (OBJECT* root = obMgrNewInstance(type->Shape)) return root;
  char path[160];
  std::snprintf(path, sizeof path, "vehicles\\%s\\%s.flt", type->Directory, type->Shape);
  obMgrLoadModel(path, 1);
  if (OBJECT* root = obMgrNewInstance(type->Shape)) return root;
  std::snprintf(path, sizeof path, "models\\%s.flt", type->Shape);
  obMgrLoadModel(path, 1);
  return obMgrNewInstance(type->Shape);
}

// The hulk object of a model ("lodhulk").
OBJECT* hulkObject(const vehVehicle* v) { return v && v->model ? findIn(v->model->root, "lodhulk") : nullptr; }

}  // namespace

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
      OBJECT* drawn = n;
      while (drawn && (drawn->flags & OBJECT_NOTOBJECT) != 0) drawn = drawn->child;
      if (drawn) {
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
  } else {
    d = static_cast<mlObjectData*>(memAlloc(int(sizeof(mlObjectData))));
  }
  if (d) std::memset(static_cast<void*>(d), 0, sizeof *d);
  return d;
}

void vehModelDataRelease(mlObjectData* data) {
  if (data) gFreeData.push_back(data);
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
  OBJECT* root = v->type->Type == VEH_TYPE_PERSON ? gr2AnimCreateTrooperObject(v, v->type) : newInstance(v->type);
  if (!root) {
    v->rebuildModel = 0;
    return 1;
  }
  mlObjectData* data = vehModelDataAlloc();
  if (!data) {
    obMgrFreeInstance(root);
    v->rebuildModel = 0;
    return 1;
  }
  data->root = root;
  data->hitmap = findIn(root, "hitmap");
  mlSetupVehicleModel(data, v->type, own);
  v->model = data;
  // A trooper object is itself the drawn record (its draw callback draws the soldier), so it joins
  // the drawn objects; another model's root only holds its drawn parts.
  if (v->type->Type == VEH_TYPE_PERSON)
    obActivateObject(root);
  else
    obStoreObject(root);
  // The hulk stays hidden until the vehicle is wrecked.
  if (OBJECT* hulk = findIn(root, "lodhulk")) obHideTree(hulk);
  if (v->ml) mlSetupWeaponObjects(v->ml, data);
  vehCollectLods(v);
  vehanimInit(v);
  if (!own) vehSetupWeaponStations(v);
  if (rebuild) vehdecalApply(v);
  v->rebuildModel = 0;
  return 0;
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

void vehHideWeaponModel(vehVehicle* v, int station, int slot) {
  if (!v || !v->model || !v->model->root || !v->type || station < 0 || station >= VEH_MAX_MOUNTS || slot < 0 ||
      slot >= VEH_MAX_MOUNT_WEAPONS)
    return;
  const int l = v->loadout >= 0 && v->loadout < VEH_MAX_LOADOUTS ? v->loadout : 0;
  const char* name = v->type->Loadouts[l].WeaponObject[station][slot];
  if (OBJECT* o = name[0] ? findIn(v->model->root, name) : nullptr) obHideTree(o);
}

void vehModelFree(vehVehicle* v) {
  if (!v || !v->model) return;
  vehfxModelGone(v);
  v->lodCount = 0;
  mlObjectData* data = v->model;
  v->model = nullptr;
  if (v->ml && v->ml->objectData == data) v->ml->objectData = nullptr;
  if (data->root) {
    obUnlinkTree(data->root);
    obMgrFreeInstance(data->root);
  }
  vehModelDataRelease(data);
}

bool vehIsHulkShown(const vehVehicle* v) {
  OBJECT* hulk = hulkObject(v);
  return hulk && obIsObject(hulk) && (hulk->flags & OBJECT_VISIBLE);
}

int vehSwitchToHulk(vehVehicle* v, int debris) {
  OBJECT* hulk = hulkObject(v);
  if (!hulk || vehtypeFindStateIndex(v->type, "hulk") < 0) return -1;
  OBJECT* root = v->model->root;
  // Every level of detail goes; the loadout's objects with it.
  for (OBJECT* c = root->child; c; c = c->sibling) {
    if (c == hulk) continue;
    if (std::strncmp(c->name, "lod", 3) == 0 && (c->flags & OBJECT_NOTOBJECT) == OBJECT_LOD) obHideTree(c);
  }
  vehSetLodRanges(v, false);
  if (OBJECT* loadout = findIn(root, "lodloadout")) obHideTree(loadout);
  obClearFlags2(hulk, 0x40001u);
  obShowTree(hulk);
  // The hulk is drawn at any distance.
  OBJECT* drawn = hulk;
  while (drawn && (drawn->flags & OBJECT_NOTOBJECT) != 0) drawn = drawn->child;
  if (drawn) {
    drawn->drawMinSq = 0.0f;
    drawn->drawMaxSq = 1e16f;
  }
  (void)debris;
  vehSetState(v, "hulk", 1);
  if (!(v->relations & VEH_REL_HULK)) {
    vehSetState(v, "crashexplosion", 1);
    if (v->ml) persKillCrew();
  }
  if (!v->destroyedTime) v->destroyedTime = vehNow() ? vehNow() : 1;
  v->relations &= ~VEH_REL_FADING;
  return 0;
}

int vehSetVisualDamage(vehVehicle* v, const char* part, int showDamage, int debris) {
  if (!v) return -1;
  v->relations |= VEH_REL_FADING;
  if (!v->model || !v->model->root || !part) return -1;
  OBJECT* root = v->model->root;
  char tag[64];
  std::snprintf(tag, sizeof tag, "visdamage=%s", part);
  // Remote vehicles switch to the hulk only when the hulk part itself is damaged; the own vehicle's
  // components are the physics model's to judge.
  const bool toHulk = !v->ml && std::strcmp(part, "hulk") == 0;
  obForEachTaggedList(root, tag, 0, hideTagged);
  if (showDamage) {
    OBJECT* damaged = nullptr;
    if (obFindTagged(&damaged, root, tag) && damaged) showTagged(damaged, 0);
  }
  vehSetState(v, part, 1);
  if (toHulk) return vehSwitchToHulk(v, debris);
  if (v->ml) {
    std::snprintf(tag, sizeof tag, "visdamageon=%s", part);
    obForEachTaggedList(root, tag, 0, showTagged);
  }
  return 0;
}

void vehFreeDebris(vehVehicle* v) {
  if (v) v->debris = nullptr;
}

void vehUpdateDebris() {}
