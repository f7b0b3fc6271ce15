// The vehicle manager over the demo vehicle types, a controlled game clock and a physics model
// of the tests' own: a record of plain values the tests set and read.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "app/core/localplayer.h"
#include "app/gameloop.h"
#include "gr2/gr2anim.h"
#include "rn/rn.h"
#include "support/data_dir.h"
#include "ml/mlrecords.h"
#include "ob/ob.h"
#include "veh/vehanim.h"
#include "veh/vehicle.h"
#include "veh/vehphys.h"
#include "veh/vehpriv.h"
#include "veh/vehtype.h"
#include "weap/weap.h"

namespace vehtest {

struct FakeModel {
  // The record's first bytes stand for a zeroed physics model: code that reads a model field
  // directly reads zeros instead of the fake's own values.
  alignas(mlVEHICLE) unsigned char asModel[sizeof(mlVEHICLE)] = {};
  vehVehicle* owner = nullptr;
  int crew = 0;
  VEH_PHYS_MOTION motion{};
  int crashes = 0;
  int sends = 0;
  int frames = 0;
  int placed = 0;
  uint32_t fired = 0;
  double aims[4][16][2] = {};
  double zoneEnergy[128] = {};
  int zoneHits[128] = {};
  bool hitPending = false;
  double turret[2] = {};  // the local crew position's traverse and elevation change this step
  int turretKeyStep = 0;
  int destroyed = 0;      // the crash flag the hulk switch sets
  float resupplied = -1;  // the fraction of the last resupply of the mounts
  int mountRounds = 0;    // rounds in the mounts' weapons: what a resupply gives and the query finds
  uint32_t nearestSpawn[2] = {};
};

inline FakeModel* fake(mlVEHICLE* m) { return reinterpret_cast<FakeModel*>(m); }
inline const FakeModel* fake(const mlVEHICLE* m) { return reinterpret_cast<const FakeModel*>(m); }

inline int gCreated = 0;
inline int gReleased = 0;
inline bool gRefuseModels = false;
inline bool gRefusePlacement = false;  // the spawn point cannot be found

inline const VEH_PHYSICS_OPS kFakeOps = {
    .create = [](vehVehicle* v) -> mlVEHICLE* {
      if (gRefuseModels) return nullptr;
      ++gCreated;
      auto* m = new FakeModel;
      m->owner = v;
      return reinterpret_cast<mlVEHICLE*>(m);
    },
    .release = [](mlVEHICLE* m) {
      ++gReleased;
      delete fake(m);
    },
    .crewPosition = [](const mlVEHICLE* m) { return fake(m)->crew; },
    .setCrewPosition = [](mlVEHICLE* m, int crew) { fake(m)->crew = crew; },
    .frame = [](mlVEHICLE* m) { ++fake(m)->frames; },
    .placeAtSpawn = [](mlVEHICLE* m) {
      ++fake(m)->placed;
      return gRefusePlacement ? 1 : 0;
    },
    .getMotion = [](const mlVEHICLE* m, VEH_PHYS_MOTION* out) { *out = fake(m)->motion; },
    .setMotion = [](mlVEHICLE* m, const VEH_PHYS_MOTION& motion) { fake(m)->motion = motion; },
    .takeCrash = [](mlVEHICLE* m) {
      const int c = fake(m)->crashes;
      fake(m)->crashes = 0;
      return c;
    },
    .countSend = [](mlVEHICLE* m) { return fake(m)->sends++; },
    .takeStationsFired = [](mlVEHICLE* m) {
      const uint32_t f = fake(m)->fired;
      fake(m)->fired = 0;
      return f;
    },
    .aim = [](const mlVEHICLE* m, int set, int index, double* a, double* b) {
      *a = fake(m)->aims[set][index][0];
      *b = fake(m)->aims[set][index][1];
    },
    .zoneDamage = [](mlVEHICLE* m, int zone, double energy, int hits) {
      FakeModel* f = fake(m);
      if (f->hitPending) {
        f->zoneEnergy[zone] += energy;
        f->zoneHits[zone] += hits;
      } else {
        f->zoneEnergy[zone] = energy;
        f->zoneHits[zone] = hits;
      }
    },
    .markHit = [](mlVEHICLE* m) { fake(m)->hitPending = true; },
    .turretMotion = [](const mlVEHICLE* m, int position, double* traverse, double* elevation, int* keyStep) {
      *traverse = position == fake(m)->crew ? fake(m)->turret[0] : 0;
      *elevation = position == fake(m)->crew ? fake(m)->turret[1] : 0;
      *keyStep = fake(m)->turretKeyStep;
    },
    .markDestroyed = [](mlVEHICLE* m) { fake(m)->destroyed = 1; },
    .resupplyMounts = [](mlVEHICLE* m, float fraction) {
      fake(m)->resupplied = fraction;
      const int took = fake(m)->mountRounds < 10 ? 1 : 0;
      fake(m)->mountRounds = 10;
      return took;
    },
    .mountsHaveAmmunition = [](const mlVEHICLE* m) { return fake(m)->mountRounds > 0 ? 1 : 0; },
    .setNearestSpawn = [](mlVEHICLE* m, const uint32_t key[2]) {
      fake(m)->nearestSpawn[0] = key[0];
      fake(m)->nearestSpawn[1] = key[1];
    },
};

// The manager started over the demo types, offline, at game time 1000 with the fake physics,
// for the holder's life.
class ManagerEnv {
 public:
  ManagerEnv() {
    gCreated = gReleased = 0;
    gRefuseModels = false;
    gRefusePlacement = false;
    gameloopTime = 1000;
    rnOnline = 0;
    EXPECT_EQ(weapLoadWeaponLists("/th_trelk/weapon/"), 1);
    EXPECT_EQ(vehmainInit(), 0);
    vehSetPhysicsOps(&kFakeOps);
  }
  ~ManagerEnv() {
    vehmainShutdown();
    gr2AnimShutdown();  // started by the first soldier's model
    vehSetPhysicsOps(nullptr);
    gameloopTime = savedTime_;
    rnOnline = savedOnline_;
  }
  ManagerEnv(const ManagerEnv&) = delete;
  ManagerEnv& operator=(const ManagerEnv&) = delete;

 private:
  qx3test::LooseDemoData demo_;
  int savedTime_ = gameloopTime;
  int savedOnline_ = rnOnline;
};

// The index of a demo type by its id.
inline int typeIndex(const char* id) {
  const vehType* t = vehTypeGetById(id);
  return t ? t->VehicleTypeNum : -1;
}
inline vehType* type(const char* id) { return vehTypeGetById(id); }
// A remote vehicle of a demo type, allocated directly.
inline vehVehicle* remote(int32_t id, const char* typeId) {
  vehVehicle* v = nullptr;
  EXPECT_EQ(vehmainAllocVehicle(&v, id, typeIndex(typeId)), 0) << typeId;
  return v;
}
// The player's own vehicle of a demo type through the offline request.
inline vehVehicle* own(const char* typeId) {
  vehcommRequestVehicle(typeIndex(typeId), nullptr);
  vehmainUpdate();
  return localPlayer().vehicle;
}

// A small object tree in place of a vehicle's model: the root with a level of detail, the damage
// part with the hulk (hidden), the loadout, a deploy object 2 m ahead and a hit map with one box
// per damage zone.
inline OBJECT* node(OBJECT* parent, const char* name, uint32_t kind = 0) {
  OBJECT* o = obNewObject();
  std::snprintf(o->name, sizeof o->name, "%s", name);
  o->flags = (o->flags & ~uint32_t(OBJECT_NOTOBJECT)) | kind | OBJECT_VISIBLE;
  if (parent) obAppendChild(parent, o);
  return o;
}
inline mlObjectData* giveModel(vehVehicle* v) {
  vehModelFree(v);  // the model the demo data gave the vehicle, if any
  OBJECT* root = node(nullptr, v->type->Shape[0] ? v->type->Shape : "model");
  node(root, "lod1", OBJECT_LOD);
  OBJECT* damage = node(root, "visdamage");
  OBJECT* hulk = node(damage, "lodhulk");
  obHideTree(hulk);
  node(root, "lodloadout");
  node(root, "deploy")->centre[1] = 2.0f;
  OBJECT* hitmap = node(root, "hitmap");
  for (int z = 0; z < v->type->ZoneCount && z < VEH_MAX_ZONES; ++z) node(hitmap, v->type->ZoneNames[z]);
  mlObjectData* data = vehModelDataAlloc();
  data->root = root;
  data->hitmap = hitmap;
  data->damagePart = damage;
  data->hulk = hulk;
  v->model = data;
  if (v->ml) reinterpret_cast<FakeModel*>(v->ml)->owner = v;
  return data;
}

class Manager : public ::testing::Test {
 protected:
  ManagerEnv env_;
};

}  // namespace vehtest
