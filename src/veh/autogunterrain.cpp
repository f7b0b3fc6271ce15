// The automatic guns' side of the terrain: the terrain code creates a gun with its emplacement,
// disables it while the building is destroyed and destroys it with the object. A file of its own,
// so that the terrain's tests can count the calls.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "fx/fx.h"
#include "ob/ob.h"
#include "rn/rn.h"
#include "trn/trn.h"
#include "veh/autogun.h"
#include "weap/weap.h"

namespace {

// The node of a gun model whose note text names it the collision object, or null.
OBJECT* findCollider(OBJECT* node) {
  for (; node; node = node->sibling) {
    if (node->text && std::strstr(node->text, "collideobject")) return node;
    if (OBJECT* found = findCollider(node->child)) return found;
  }
  return nullptr;
}

// The node below `node` (its sibling chain included) whose child chain holds `record`, or null.
OBJECT* parentIn(OBJECT* node, const OBJECT* record, int depth = 0) {
  if (depth > 64) return nullptr;  // a malformed tree that loops
  for (; node; node = node->sibling) {
    for (OBJECT* c = node->child; c; c = c->sibling)
      if (c == record) return node;
    if (OBJECT* found = parentIn(node->child, record, depth + 1)) return found;
  }
  return nullptr;
}

}  // namespace

double autogunParentShift(const OBJECT* parent) {
  // How far the ground placement moved the parent's first vertex down (its own copy against the
  // loaded one); a parent without vertices (a group, a level node) stays where it was loaded.
  if (!parent || !parent->vertexCount || !parent->vertices || !parent->verticesOwn) return 0.0;
  return double(parent->verticesOwn[0].z) - double(parent->vertices[0].z);
}

void autogunMountMatrix(const OBJECT* locate, const OBJECT* parent, const FLOAT64VECTOR* origin, const float moved[3],
                        float mount[16], double position[3]) {
  // The joint's frame (where the mount sits in the building and which way it faces) carried by
  // the placed node's matrix into the drawn world.
  piMATRIX frame;
  obMatrixIdentity(&frame);
  if (locate->dof) frame = static_cast<const OBDOF*>(locate->dof)->fromLocal;
  piMATRIX m;
  obMatrixMultiply(&m, &frame, &locate->matrix);
  // The building's matrices stay as they were when it was placed; the world origin may have
  // moved since.
  if (moved)
    for (int k = 0; k < 3; ++k) m.e[12 + k] += moved[k];
  std::memcpy(mount, m.e, sizeof(float) * 16);
  // Drawn heights run down: the world height is the origin's less the drawn one, and the mount
  // goes down with its building where the placement sank the building's vertices.
  position[0] = (origin ? origin->x : 0) + m.e[12];
  position[1] = (origin ? origin->y : 0) + m.e[13];
  position[2] = (origin ? origin->z : 0) - m.e[14] - autogunParentShift(parent);
}

int autogunTypeOfRecord(const trnCDTerrainObject* record) {
  // The placement's gun-type byte: the terrain records do not carry it, so the first type with an
  // entry for the country serves.
  const int country = record->country >= 1 && record->country < AUTOGUN_COUNTRIES ? record->country : 4;
  for (int t = 1; t < AUTOGUN_TYPES; ++t)
    if (autogunGetType(t)->entries[country].present) return t;
  return 0;
}

int autogunCreate(trnCDTerrainObject* record) {
  if (!record || !record->object) return 0;
  OBJECT* tree = record->object;
  obApplyDofText(tree, autogunControlNames(), 182, 32);
  OBJECT* locate = nullptr;
  obFindDof(&locate, tree, AI_LOCATE);
  if (!locate) return 0;
  const int country = rnOnline ? record->country : 4;
  const int t = autogunTypeOfRecord(record);
  if (t <= 0 || country < 1 || country >= AUTOGUN_COUNTRIES || !autogunGetType(t)->entries[country].present) {
    std::printf("[autogunCreate] object %d of cell %d, %d: no gun for country %d in the gun file\n",
                record->objectIndex, record->cellX, record->cellY, country);
    return 0;
  }
  const AUTOGUN_ENTRY& e = autogunGetType(t)->entries[country];
  weaponType* weapon = nullptr;
  weapFindWeaponType(&weapon, e.weapon);
  if (!weapon) {
    std::printf("[autogunCreate] object %d of cell %d, %d: no weapon type %s\n", record->objectIndex, record->cellX,
                record->cellY, e.weapon);
    return 0;
  }
  auto* g = new AUTOGUN{};
  g->weapon = new weapWeapon;
  weapWeaponSetType(g->weapon, weapon);
  autogunLoadAmmoList(g->weapon, e.ammoList);
  g->weapon->roundsLoaded[0] = weapon->NumRoundsInClip ? int16_t(2 * weapon->NumRoundsInClip) : int16_t(-1);
  g->type = autogunGetType(t);
  g->country = country;
  g->terrainObject = record;
  g->model = obMgrNewInstance(e.model);
  if (!g->model) {
    std::printf("[autogunCreate] object %d of cell %d, %d: no gun model %s\n", record->objectIndex, record->cellX,
                record->cellY, e.model);
    delete g->weapon;
    delete g;
    return 0;
  }
  std::snprintf(g->model->name, sizeof g->model->name, "%s%d", e.model, 0);
  obApplyDofText(g->model, autogunControlNames(), 182, 32);
  obFindDof(&g->fireDof, g->model, AI_FIRE);
  obFindDof(&g->viewDof, g->model, AI_VIEW);
  // The mount: where the gun sits and which way it faces, and the arc of its DOF name.
  float moved[3];
  for (int k = 0; k < 3; ++k) moved[k] = record->midpoint[k] - record->loadMidpoint[k];
  autogunMountMatrix(locate, parentIn(tree, locate), trnGetWorldOriginPtr(), moved, g->mount, g->position);
  const float* m = g->mount;
  float arc = 180, maxEl = 90, minEl = -10;
  const char* newline = locate->text ? std::strchr(locate->text, '\n') : nullptr;
  if (newline)
    std::sscanf(newline + 1, "%f,%f,%f", &arc, &maxEl, &minEl);
  g->halfArc = float(arc * 0.0174533);
  g->maxElevation = float(maxEl * 0.0174533);
  g->minElevation = float(minEl * 0.0174533);
  const double centre = std::atan2(double(m[4]), double(m[5]));
  g->leftLimit = float(centre - g->halfArc);
  g->rightLimit = float(centre + g->halfArc);
  g->centre = float(centre);
  if (g->leftLimit < -std::numbers::pi) g->leftLimit += float(2 * std::numbers::pi);
  if (g->rightLimit > std::numbers::pi) g->rightLimit -= float(2 * std::numbers::pi);
  g->heading = g->centre;
  // The gun looks out from its sight joint's pivot.
  if (g->viewDof && g->viewDof->dof) {
    const piMATRIX& pivot = static_cast<const OBDOF*>(g->viewDof->dof)->fromLocal;
    g->viewOffset[0] = pivot.e[12];
    g->viewOffset[1] = pivot.e[13];
    g->viewOffset[2] = -pivot.e[14];
  }
  // Hits on the gun reach the emplacement: the collider's first child keeps the terrain record in
  // its data word, as the terrain's own collision trees do (its child link stays a tree link).
  g->collider = findCollider(g->model);
  if (!g->collider) g->collider = g->model;
  if (g->collider->child) g->collider->child->userWord = reinterpret_cast<intptr_t>(record);
  obStoreObject(g->model);
  obHideTree(g->model);
  autogunLink(g);
  record->autogun = g;
  std::printf("[autogunCreate] %s with %s on object %d of cell %d, %d; %d ammunition types\n", e.model, e.weapon,
              record->objectIndex, record->cellX, record->cellY, int(g->weapon->beltLength[0]));
  return 1;
}

int autogunDestroy(void** gun) {
  if (!gun || !*gun) return 0;
  AUTOGUN* g = static_cast<AUTOGUN*>(*gun);
  if (g->fireSound > 0) fxSoundSetMaxPlayTime(g->fireSound, 1);
  if (g->terrainObject && g->terrainObject->autogun == g) g->terrainObject->autogun = nullptr;
  if (g->model) {
    obUnlinkTree(g->model);
    obMgrFreeInstance(g->model);
  }
  autogunUnlink(g);
  delete g->weapon;
  delete g;
  *gun = nullptr;
  return 1;
}

int autogunSetDisabled(void* gun, int, int state) {
  if (!gun) return 0;
  static_cast<AUTOGUN*>(gun)->disabled = state != 0;
  return 1;
}
