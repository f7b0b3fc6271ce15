// Visual damage and the hulk against the vehicle's collision space and its physics model: hidden
// parts stop colliding, states named for a part hide their own damage models, the wreck becomes
// what collides and is drawn alone, the own vehicle's wreck sets the model's crash flag, and damage
// parts that name each other end their nesting. Also the manager's own-vehicle placement failure,
// riders, the hulk's resting place, terrain-object hits, resupply and the nearest spawn building.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fp/fpsoldier.h"
#include "pers/pers.h"
#include "trn/trn.h"
#include "veh/vehspawn.h"
#include "weap/physics.h"
#include "vehfixture.h"

namespace {

using namespace vehtest;

class Damage : public Manager {};

// The drawn geometry of a tree (visible records with vertices, not kept out of drawing, below
// groups and joints that are not kept out), by name.
void drawnObjects(const OBJECT* first, std::vector<std::string>& out) {
  for (const OBJECT* n = first; n; n = n->sibling) {
    if ((n->flags & OBJECT_SKIPDRAWING) || (n->flags2 & 0x4004000u)) continue;
    const bool record = (n->flags & OBJECT_NOTOBJECT) == 0;
    if (record && !(n->flags & OBJECT_VISIBLE)) continue;
    if (record && n->vertexCount > 0) out.push_back(n->name);
    drawnObjects(n->child, out);
  }
}

// What hides a part's geometry takes its geoms out of the vehicle's collision space.
TEST_F(Damage, AHiddenPartNoLongerCollides) {
  ASSERT_EQ(physicsInit(), 1);
  vehVehicle* v = remote(40, "Warden_Mk1");
  ASSERT_EQ(vehCreateModelInstance(v, 0), 0);
  const auto space = static_cast<dSpaceID>(v->collisionGeom);
  ASSERT_NE(space, nullptr);
  const int before = dSpaceGetNumGeoms(space);
  OBJECT* box = v->model->outside->child;
  ASSERT_NE(box->geoms, nullptr);
  char tag[] = "visdamage=turret";
  box->text = tag;
  EXPECT_EQ(vehSetVisualDamage(v, "turret", 0, 0), 0);
  EXPECT_EQ(box->geoms, nullptr);
  EXPECT_EQ(dSpaceGetNumGeoms(space), before - 1);
  box->text = nullptr;
  vehmainFreeVehicle(v);
  physicsShutdown();
}

// A state of the type whose fourth name is the damaged part hides the damage models tagged with
// the state's own name.
TEST_F(Damage, StatesNamingThePartHideTheirDamageModels) {
  vehVehicle* v = remote(41, "Warden_Mk1");
  mlObjectData* d = giveModel(v);
  vehType* t = v->type;
  int free = 0;
  while (free < VEH_MAX_STATES && t->States[free].Name[0]) ++free;
  ASSERT_LT(free, VEH_MAX_STATES);
  VEHICLE_STATE& s = t->States[free];
  std::snprintf(s.Name, sizeof s.Name, "%s", "hatchburn");
  std::snprintf(s.Name4, sizeof s.Name4, "%s", "turret");
  char burnTag[] = "visdamage=hatchburn", otherTag[] = "visdamage=hatchopen";
  OBJECT* burnt = node(d->damagePart, "hatchburnt");
  OBJECT* open = node(d->damagePart, "hatchopen");
  burnt->text = burnTag;
  open->text = otherTag;
  EXPECT_EQ(vehSetVisualDamage(v, "turret", 1, 0), 0);
  EXPECT_FALSE(burnt->flags & OBJECT_VISIBLE);
  EXPECT_NE(burnt->flags2 & 0x4044000u, 0u);
  EXPECT_TRUE(open->flags & OBJECT_VISIBLE) << "a state of another part leaves its models";
  burnt->text = open->text = nullptr;
  s = VEHICLE_STATE{};
}

// The demo tank's wreck: the rust hull is its collision object and is drawn alone, whatever the
// intact model kept outside its level of detail (its wheels), and it stays drawn when the frame
// ranks the vehicles, arriving again as a hulk.
TEST_F(Damage, TheWreckCollidesAndIsDrawnAlone) {
  ASSERT_EQ(physicsInit(), 1);
  vehVehicle* own = vehtest::own("Carrier_Lorry");
  ASSERT_NE(own, nullptr);
  giveModel(own);
  vehVehicle* v = remote(42, "Warden_Mk1");
  ASSERT_EQ(vehCreateModelInstance(v, 0), 0);
  OBJECT* hulk = v->model->hulk;
  ASSERT_NE(hulk, nullptr);
  OBJECT* hull = hulk;
  while (hull && (hull->flags & OBJECT_NOTOBJECT) != 0) hull = hull->child;
  ASSERT_NE(hull, nullptr);
  OBJECT* outside = v->model->outside;
  ASSERT_NE(outside, nullptr);
  // A damage model a damaged part showed before the end.
  OBJECT* wreckedTurret = node(v->model->damagePart, "turretwreck");
  ASSERT_TRUE(wreckedTurret->flags & OBJECT_VISIBLE);

  v->relations |= VEH_REL_HULK;  // a hulk object arriving
  gameloopTime = 5000;
  vehmainUpdate();
  EXPECT_TRUE(vehIsHulkShown(v));
  EXPECT_EQ(v->crashed, 1u);
  // Only the wreck collides.
  const auto space = static_cast<dSpaceID>(v->collisionGeom);
  EXPECT_EQ(v->model->outside, hull);
  EXPECT_NE(hull->geoms, nullptr);
  for (OBJECT* box = outside->child; box; box = box->sibling) EXPECT_EQ(box->geoms, nullptr) << box->name;
  EXPECT_EQ(dSpaceGetNumGeoms(space), 1);
  // Only the wreck is drawn, at any distance, after the frame ranked the vehicles again.
  gameloopTime = 6000;
  vehmainUpdate();
  std::vector<std::string> drawn;
  drawnObjects(v->model->root, drawn);
  EXPECT_EQ(drawn, std::vector<std::string>{hull->name});
  EXPECT_FLOAT_EQ(hull->drawMinSq, 0.0f);
  EXPECT_GT(hull->drawMaxSq, 1e8f);
  EXPECT_FALSE(wreckedTurret->flags & OBJECT_VISIBLE);
  vehmainFreeVehicle(v);
  physicsShutdown();
}

// A vehicle whose records say it is wrecked before its model is built (it arrives destroyed, or its
// model is built again after its destruction) shows its hulk alone on the new model, drawn at any
// distance: the model's set-up must not hide the hulk it has just switched to.
TEST_F(Damage, AModelBuiltForAWreckShowsItsHulk) {
  vehVehicle* v = remote(43, "Warden_Mk1");
  const int hulkState = vehtypeFindStateIndex(v->type, "hulk");
  ASSERT_GE(hulkState, 0);
  v->states[hulkState] = 1;  // as the first position record sets it
  ASSERT_EQ(vehCreateModelInstance(v, 0), 0);
  OBJECT* hull = v->model->hulk;
  while (hull && (hull->flags & OBJECT_NOTOBJECT) != 0) hull = hull->child;
  ASSERT_NE(hull, nullptr);
  EXPECT_TRUE(vehIsHulkShown(v));
  std::vector<std::string> drawn;
  drawnObjects(v->model->root, drawn);
  EXPECT_EQ(drawn, std::vector<std::string>{hull->name});
  EXPECT_GT(hull->drawMaxSq, 1e8f);
  vehmainFreeVehicle(v);
}

// The player's own vehicle destroyed in play: the crash explosion and the physics model's crash
// flag.
TEST_F(Damage, TheOwnWreckSetsTheModelsCrashFlag) {
  vehVehicle* v = own("Warden_Mk1");
  ASSERT_NE(v, nullptr);
  giveModel(v);
  ASSERT_EQ(vehSwitchToHulk(v, 0), 0);
  EXPECT_EQ(fake(v->ml)->destroyed, 1);
  EXPECT_EQ(v->states[vehtypeFindStateIndex(v->type, "crashexplosion")], 1u);
}

// Damage parts set each other off through the components that name them as their parent part.
// A chain shows every part along it; two canopies (which are never destroyed, so never leave the
// walk) naming each other end after a few levels instead of running the stack out.
TEST_F(Damage, NestedDamageEndsAtItsDepthBound) {
  vehVehicle* v = own("Warden_Mk1");
  ASSERT_NE(v, nullptr);
  giveModel(v);
  auto* model = reinterpret_cast<mlVEHICLE*>(v->ml);
  model->vehicle = v;
  std::vector<mlCOMPONENT> parts(5);
  auto name = [&](int i, const char* n, const char* own, const char* parent) {
    std::snprintf(parts[i].name, sizeof parts[i].name, "%s", n);
    std::snprintf(parts[i].visualDamage[0], sizeof parts[i].visualDamage[0], "%s", own);
    if (parent) std::snprintf(parts[i].visualDamageParent, sizeof parts[i].visualDamageParent, "%s", parent);
  };
  name(0, "wing", "wing", nullptr);
  name(1, "aileron", "aileron", "wing");
  name(2, "trim", "trim", "aileron");
  mlAIRFOIL_COMPONENT canopies[2]{};
  name(3, "canopyl", "hoodl", "hoodr");
  name(4, "canopyr", "hoodr", "hoodl");
  for (int i = 0; i < 2; ++i) {
    canopies[i].airfoilType = ML_AF_CANOPY;
    canopies[i].number = i;
    parts[3 + i].type = ML_COMP_AIRFOIL;
    parts[3 + i].typeRecord = &canopies[i];
  }
  mlCOMPONENT_LIST list{};
  list.count = uint32_t(parts.size());
  list.components = parts.data();
  model->components = &list;
  EXPECT_EQ(vehSetVisualDamage(v, "wing", 1, 0), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(parts[i].state, ML_STATE_DESTROYED) << parts[i].name;
  EXPECT_EQ(vehSetVisualDamage(v, "hoodl", 1, 0), 0);
  EXPECT_EQ(model->canopyDestroyed[0], 1);
  EXPECT_EQ(model->canopyDestroyed[1], 1);
  model->components = nullptr;
  model->vehicle = nullptr;
}

// A granted vehicle whose spawn point cannot be found is not stepped anywhere: the player is told
// and leaves the world four seconds later.
TEST_F(Damage, AVehicleWithoutItsSpawnPointIsDroppedNotStepped) {
  gRefusePlacement = true;
  gameloopTime = 2000;
  vehVehicle* v = own("Warden_Mk1");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->placementFailed, 1u);
  EXPECT_EQ(v->despawnTime, 2000);
  gameloopTime = 3000;
  vehmainUpdate();
  EXPECT_EQ(fake(v->ml)->frames, 0) << "never stepped";
  gameloopTime = 6001;
  vehmainUpdate();
  EXPECT_EQ(vehmainVehicleCount(), 0);
  gRefusePlacement = false;
}

// The own rider on a carrier's deck moves as the deck moved since the last placement (a vehicle
// driving about the deck keeps its own way there); the first placement on a mount (a new carrier,
// or another position) puts it at the mount.
TEST_F(Damage, AnOwnRiderMovesWithItsMountAndStartsAtANewOne) {
  vehVehicle* car = own("Warden_Mk1");
  ASSERT_NE(car, nullptr);
  giveModel(car);
  // Two carriers: the ship with a deck and a vehicle mount, the ferry with a deck.
  vehVehicle* ship = remote(60, "Carrier_Lorry");
  vehVehicle* ferry = remote(63, "Carrier_Lorry");
  auto mountOf = [](vehVehicle* carrier, const char* name) {
    if (!carrier->model) giveModel(carrier);
    OBJECT* mount = node(carrier->model->root, name);
    obMatrixIdentity(&mount->matrix);
    return mount;
  };
  OBJECT* shipDeck = mountOf(ship, "deck");
  OBJECT* shipMount = mountOf(ship, "vmount1");
  OBJECT* ferryDeck = mountOf(ferry, "deck");
  shipMount->matrix.e[12] = 30.0f;
  ferryDeck->matrix.e[12] = 50.0f;
  FLOAT64VECTOR o{0, 0, 0};
  trnGetWorldOrigin(&o);
  VEH_PHYS_MOTION& m = fake(car->ml)->motion;
  m.position[0] = 500;  // wherever it was before it boarded
  const struct {
    const char* what;
    int32_t carrier;
    uint32_t position;
    float shipDeckAt;  // the ship's deck point (east, m) now
    double drove;      // how far the rider drove east since the last placement
    double x;          // where it stands after the placement
  } steps[] = {
      {"the first placement: at the mount", 60, VEH_RIDER_DECK, 10.0f, 0.0, 10.0},
      {"it drove 3 m along the deck and the deck moved 2 m", 60, VEH_RIDER_DECK, 12.0f, 3.0, 15.0},
      {"on a new carrier: at its deck", 63, VEH_RIDER_DECK, 12.0f, 0.0, 50.0},
      {"back on the first: at its deck, not shifted by the way it went", 60, VEH_RIDER_DECK, 20.0f, 0.0, 20.0},
      {"another position of the same carrier: at its mount", 60, 0, 20.0f, 0.0, 30.0},
  };
  for (const auto& step : steps) {
    car->carrierId = step.carrier;
    car->riderPosition = step.position;
    shipDeck->matrix.e[12] = step.shipDeckAt;
    m.position[0] += step.drove;
    ASSERT_EQ(vehPlaceRider(car), 0) << step.what;
    EXPECT_NEAR(m.position[0], step.x + o.x, 1e-4) << step.what;
  }
}

// A remote rider is drawn at its mount, but hidden below the world when that lies outside the
// carrier's reach (a mount that went with a part of the model).
TEST_F(Damage, ARemoteRiderFarFromItsCarrierIsHidden) {
  vehVehicle* ship = remote(61, "Carrier_Lorry");
  giveModel(ship);
  ship->model->hitRadius = 8.0f;
  OBJECT* deck = node(ship->model->root, "deck");
  obMatrixIdentity(&deck->matrix);
  FLOAT64VECTOR o{0, 0, 0};
  trnGetWorldOrigin(&o);
  ship->position[0] = 5 + o.x;
  ship->position[1] = o.y;
  ship->position[2] = o.z;
  vehVehicle* car = remote(62, "Warden_Mk1");
  giveModel(car);
  car->carrierId = 61;
  car->riderPosition = VEH_RIDER_DECK;
  for (const float x : {5.0f, 40.0f}) {
    deck->matrix.e[12] = x;
    ASSERT_EQ(vehPlaceRider(car), 0);
    EXPECT_NEAR(car->position[0], x + o.x, 1e-4);
    if (x < 10)
      EXPECT_NEAR(car->position[2], o.z, 1e-4) << "on the deck";
    else
      EXPECT_EQ(car->position[2], -3000) << "35 m from a carrier 8 m across";
  }
}

// Where a hulk may stay: not on a ship, a bridge section or a strategic building.
TEST(HulkPlace, TheFirstObjectAboveOrBelowDecides) {
  trnCDTerrainObject bridge{}, building{}, house{};
  bridge.objectId = 0x5010007u;
  building.objectId = 0x4030002u;
  house.objectId = 0x1020003u;
  const struct {
    const trnCDTerrainObject* under;
    bool onShip, stays;
  } cases[] = {{nullptr, false, true}, {nullptr, true, false}, {&bridge, false, false},
               {&building, false, false}, {&house, false, true}, {&house, true, false}};
  for (const auto& c : cases)
    EXPECT_EQ(vehHulkMayStayOn(c.under, c.onShip), c.stays) << (c.under ? c.under->objectId : 0) << c.onShip;
}

// Damage to a terrain object: below its threshold nothing (repairs always count); an
// infantryman's placed charge on a bridge does what the infantry's data says.
TEST_F(Damage, TerrainObjectsTakeDamageAboveTheirThreshold) {
  vehVehicle* tank = remote(70, "Warden_Mk1");
  vehVehicle* man = remote(71, "UK_Rifleman");
  trnCDTerrainObject house{}, bridge{};
  house.objectIndex = 4;
  house.objectId = 0x1030004u;
  house.buildingValue = 50;
  house.country = 1;
  bridge.objectIndex = 5;
  bridge.objectId = 0x5010005u;
  EXPECT_EQ(vehApplyHit(49.0f, &house, tank, nullptr), 0);
  EXPECT_EQ(tank->damagedCount, 0) << "below the threshold";
  vehApplyHit(-20.0f, &house, man, nullptr);
  EXPECT_EQ(man->damagedCount, 1) << "a repair passes";
  vehApplyHit(60.0f, &house, tank, nullptr);
  ASSERT_EQ(tank->damagedCount, 1);
  EXPECT_FLOAT_EQ(tank->objectDamage[0], 60.0f);
  // A placed charge (ammunition kind 6) of an infantryman on the bridge.
  weapAmmoType charge{};
  charge.kind = 6;
  weapAmmo round{};
  round.type = &charge;
  float amount = 0;
  ASSERT_EQ(fpFPSGetBridgeRepairAmount(&amount), 1);
  vehApplyHit(300.0f, &bridge, man, &round);
  ASSERT_EQ(man->damagedCount, 2);
  EXPECT_FLOAT_EQ(man->objectDamage[1], amount);
  // The same charge of a tank's crew, or a rifle round, does its own damage.
  charge.kind = 0;
  vehApplyHit(300.0f, &bridge, man, &round);
  EXPECT_FLOAT_EQ(man->objectDamage[1], amount + 300.0f);
}

// A vehicle's resupply fills the guns that fire (its physics model's mounts), aircraft with their
// whole load; its ammunition is what the mounts hold.
TEST_F(Damage, ResupplyFillsTheMountsOfThePhysicsModel) {
  vehVehicle* v = own("Warden_Mk1");
  ASSERT_NE(v, nullptr);
  FakeModel* m = fake(v->ml);
  EXPECT_EQ(vehHasAmmunition(v), 0);
  EXPECT_EQ(vehResupplyWeapons(v), 1);
  EXPECT_FLOAT_EQ(m->resupplied, 0.0f);
  EXPECT_EQ(vehHasAmmunition(v), 1);
  EXPECT_EQ(vehResupplyWeapons(v), 0) << "full";
}

// The nearest spawn building in the plane among the 3 x 3 cells around the vehicle, its key as the
// wire lays strategic ids out; capture buildings (kind 5) and farther cells are left out.
TEST(NearestSpawn, TheNearestBuildingOfTheCellsAround) {
  const VEH_SPAWN_CANDIDATE list[] = {
      {12800 * 3 + 1700, 12800 * 5 + 900, 3, 5, 0x03030011u},   // 900 m away
      {12800 * 3 + 2000, 12800 * 5 + 100, 3, 5, 0x05030012u},   // nearer, but kind 5
      {12800 * 5 + 100, 12800 * 5 + 100, 5, 5, 0x03030013u},    // two cells off
      {12800 * 2 + 12000, 12800 * 5 + 100, 2, 5, 0x03030014u},  // next cell, 3200 m away
  };
  const sdm_lookup_id key = vehPickNearestSpawn(list, 4, 12800 * 3 + 1700, 12800 * 5 + 0);
  EXPECT_EQ(key.id, 0x11);
  EXPECT_EQ(key.cls, 3);
  EXPECT_EQ(key.type, 3);
  EXPECT_EQ(key.x, (3 << 4) | 2);
  EXPECT_EQ(key.y, (5 << 4) | 1);
  const sdm_lookup_id none = vehPickNearestSpawn(list + 2, 1, 12800 * 3 + 1700, 12800 * 5 + 0);
  EXPECT_EQ(none.id, 0);
  EXPECT_EQ(none.x, 0);
}

// Online, the scan runs every 3 s (every second at speed) and hands the key to the physics model.
TEST_F(Damage, TheNearestSpawnScanRunsOnItsClock) {
  vehVehicle* v = own("Warden_Mk1");
  ASSERT_NE(v, nullptr);
  rnOnline = 1;
  const struct {
    int time;
    double speed;
    int scanned;
  } steps[] = {{10000, 0, 1}, {11000, 0, 0}, {12999, 0, 0}, {13000, 0, 1},
               {14000, 11, 0}, {14234, 11, 1}, {15234, 11, 0}, {15468, 11, 1}};
  for (const auto& s : steps) {
    gameloopTime = s.time;
    fake(v->ml)->motion.velocity[1] = s.speed;
    EXPECT_EQ(vehNearestSpawnStep(v), s.scanned) << s.time;
  }
  rnOnline = 0;
}

}  // namespace
