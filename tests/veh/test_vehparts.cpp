// What other modules reach of the vehicle manager through its own functions (no stand-in between),
// leaving the world, the manager's guards (mirrors, unarmed types, kept hits), the states and turrets of the animation,
// effect slots, the model-data pool and the hulk switch.
#include <cmath>
#include <string>

#include "app/core/localplayer.h"
#include "fx/fx.h"
#include "fx/fxeffobj.h"
#include "fx/fxpart.h"
#include "fx/fxquad.h"
#include "lua/gamehooks.h"
#include "pers/pers.h"
#include "trn/trn.h"
#include "pers/persvehicle.h"
#include "veh/vehanim.h"
#include "veh/vehfx.h"
#include "weap/physics.h"
#include "veh/vehpriv.h"
#include "client/poscodec.h"
#include "client/strtservice.h"
#include "veh/vehspawn.h"
#include "vehfixture.h"

namespace {

using namespace vehtest;

class Parts : public Manager {};

TEST_F(Parts, ThePersonaReadsTheRealVehicle) {
  vehVehicle* v = own("Warden_Mk1");
  ASSERT_NE(v, nullptr);
  // The persona entered the vehicle the reply created and sees its category through the
  // manager's accessors.
  EXPECT_EQ(persGetVehicle(), v);
  EXPECT_TRUE(persVehicleCategoryIs(VEH_TYPE_GROUND));
  EXPECT_FALSE(persVehicleCategoryIs(VEH_TYPE_AIR));
  EXPECT_EQ(vehGetType(v), v->type);
  EXPECT_EQ(vehGetPhysicsModel(v), v->ml);
  EXPECT_EQ(vehIsActive(v), 1);
  v->lastShotTime = 4321;
  EXPECT_EQ(vehGetStateStamp(v, PERS_STATE_ACTIVITY), 4321);
  EXPECT_EQ(vehGetStateStamp(v, PERS_STATE_DESTROYED), 0);
  fake(v->ml)->motion.velocity[0] = 3;
  fake(v->ml)->motion.velocity[1] = 4;
  EXPECT_DOUBLE_EQ(vehGetSpeed(v), 5.0);
  EXPECT_EQ(vehGetVehicleCategory(v->id), VEH_TYPE_GROUND);
  EXPECT_EQ(vehGetVehicleCategory(12345), 0);
  // Scripts move the physics model, never a remote vehicle.
  EXPECT_TRUE(vehSetModelPosition(v, 1, 2, 3));
  EXPECT_DOUBLE_EQ(fake(v->ml)->motion.position[2], 3.0);
  EXPECT_FALSE(vehSetModelPosition(remote(9, "Falke_A"), 1, 2, 3));
  EXPECT_TRUE(vehIsLiveVehicle(v));
}

TEST_F(Parts, LoadoutWeaponsResolveAgainstTheWeaponTypes) {
  // The weapon types load before the vehicle types at start-up.
  weapLoadAmmoTypes();
  ASSERT_EQ(weapLoadWeapons(), 0);
  ASSERT_EQ(vehLoadTypes(), 0);
  const vehType* t = type("Warden_Mk1");
  ASSERT_NE(t, nullptr);
  const weaponType* gun = t->Loadouts[0].Weapons[0][0];
  ASSERT_NE(gun, nullptr);
  EXPECT_STREQ(gun->Name, "gun_2pdr");
  EXPECT_EQ(gun->ShockDust, 2u);  // the loadout file writes the shared weapon type
  ASSERT_NE(t->Loadouts[0].Weapons[1][0], nullptr);
  EXPECT_STREQ(t->Loadouts[0].Weapons[1][0]->Name, "mg_303");
  // A remote tank's stations get their weapons from the loadout in use.
  vehVehicle* v = remote(95, "Warden_Mk1");
  giveModel(v);
  vehSetupWeaponStations(v);
  EXPECT_EQ(v->weapons[0][0].type, nullptr);  // its mount object is not in the model
  weapShutdown();
}

// A weapon dropped on its last shot hides its model: the instance of the weapon model that the
// set-up hung below the station's joint ("<model>n<counter>"), not the joint's other parts; a model
// that carries the weapon itself hides its part of that name.
TEST_F(Parts, ADroppedWeaponHidesItsModelBelowTheStationJoint) {
  weapLoadAmmoTypes();
  ASSERT_EQ(weapLoadWeapons(), 0);
  ASSERT_EQ(vehLoadTypes(), 0);  // the loadouts name the weapon models of the weapons they hold
  vehVehicle* v = remote(96, "Warden_Mk1");
  int station = -1;
  for (int s = 0; s < VEH_MAX_MOUNTS && station < 0; ++s)
    if (std::string(v->type->Loadouts[0].WeaponObject[s][0]) == "tankgun") station = s;
  ASSERT_GE(station, 0);
  mlObjectData* d = giveModel(v);
  OBJECT* joint = node(d->root, "connect1", OBJECT_DOF);
  OBJECT* muzzle = node(joint, "firepoi", OBJECT_DOF);
  OBJECT* other = node(joint, "tankgunner");
  OBJECT* weapon = node(joint, "tankgunn12");
  OBJECT* barrel = node(weapon, "gun");
  d->stationWeapons[station][0] = joint;
  vehHideWeaponModel(v, station, 0);
  EXPECT_FALSE(weapon->flags & OBJECT_VISIBLE);
  EXPECT_FALSE(barrel->flags & OBJECT_VISIBLE);
  EXPECT_TRUE(muzzle->flags & OBJECT_VISIBLE);
  EXPECT_TRUE(other->flags & OBJECT_VISIBLE);
  EXPECT_TRUE(joint->flags & OBJECT_VISIBLE);

  vehVehicle* w = remote(97, "Warden_Mk1");
  mlObjectData* e = giveModel(w);
  OBJECT* part = node(e->root, "tankgun");
  vehHideWeaponModel(w, station, 0);
  EXPECT_FALSE(part->flags & OBJECT_VISIBLE);
  weapShutdown();
}

TEST_F(Parts, LeavingReturnsToTheMenusFourSecondsAfterTheFirstExit) {
  vehVehicle* v = own("Warden_Mk1");
  ASSERT_NE(v, nullptr);
  remote(50, "Falke_A");
  ASSERT_EQ(vehanimReadControlText("position 1\ncontrol gearhandle\n"), 0);
  EXPECT_EQ(vehanimIsControlAllowed("gearhandle", 0), 1);
  gameloopTime = 2000;
  vehmainDespawn(1);
  EXPECT_EQ(v->despawnTime, 2000);
  // Leaving forbids every control at once.
  EXPECT_EQ(vehanimIsControlAllowed("gearhandle", 0), 0);
  // A forced exit after the player's own does not put the return back.
  gameloopTime = 3500;
  vehmainDespawn(1);
  EXPECT_EQ(v->despawnTime, 2000);
  gameloopTime = 6000;
  vehmainUpdate();
  EXPECT_EQ(vehmainVehicleCount(), 2);
  gameloopTime = 6001;
  vehmainUpdate();
  EXPECT_EQ(vehmainVehicleCount(), 0);
  EXPECT_EQ(localPlayer().vehicle, nullptr);
}

TEST_F(Parts, AVehicleWithoutPhysicsStillLeavesTheWorld) {
  gRefuseModels = true;
  vehVehicle* v = own("Warden_Mk1");
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->ml, nullptr);
  gameloopTime = 2000;
  vehmainDespawn(1);
  gameloopTime = 6001;
  vehmainUpdate();
  EXPECT_EQ(vehmainVehicleCount(), 0);
}

TEST_F(Parts, MirrorsStayUnarmedTypesAreRefusedAndKeptHitsAreBounded) {
  // A removal never reaches a server-tracked mirror (negative id).
  vehVehicle* mirror = remote(-3, "Carrier_Lorry");
  vehRemoveVehicle(-3, 0);
  EXPECT_TRUE(vehIsLiveVehicle(mirror));
  vehRemoveVehicle(77, 0);  // unknown: nothing
  // Offline, a type without a weapon-table entry is not granted.
  vehType* t = type("UK_Field_Gun");
  ASSERT_NE(t, nullptr);
  const WEAPON_SPEC kept = t->WeaponSpec;
  t->WeaponSpec = WEAPON_SPEC{9, 5, 31, 31};
  vehcommRequestVehicle(t->VehicleTypeNum, nullptr);
  vehmainUpdate();
  EXPECT_EQ(localPlayer().vehicle, nullptr);
  t->WeaponSpec = kept;
  // The kept hits of the own vehicle stay bounded: the newest 256.
  vehVehicle* v = own("Warden_Mk1");
  ASSERT_NE(v, nullptr);
  VEHICLE_HIT hit;
  hit.value3 = uint32_t(v->id);
  hit.count = 1;
  hit.part[0] = 3;
  hit.hits[0] = 1;
  for (int i = 0; i < 300; ++i) {
    hit.value2 = uint32_t(i);
    vehProcessVehicleHit(hit);
  }
  ASSERT_EQ(vehStoredHitCount(), 256u);
  EXPECT_EQ(vehStoredHit(0)->value2, 44u);
  EXPECT_EQ(vehStoredHit(255)->value2, 299u);
}

TEST_F(Parts, TerrainDamageIsSummedPerObjectUpToSixteen) {
  vehVehicle* tank = own("Warden_Mk1");
  ASSERT_NE(tank, nullptr);
  static trnCDTerrainObject objects[18];
  for (int i = 0; i < 18; ++i) {
    objects[i] = trnCDTerrainObject{};
    objects[i].cellX = 3;
    objects[i].cellY = 4;
    objects[i].objectIndex = i + 1;
  }
  vehApplyHit(100.0f, &objects[0], nullptr, nullptr);
  vehApplyHit(50.0f, &objects[0], nullptr, nullptr);
  for (int i = 1; i < 17; ++i) vehApplyHit(1.0f, &objects[i], tank, nullptr);
  EXPECT_EQ(tank->damagedCount, 16);  // the seventeenth object is not summed
  EXPECT_FLOAT_EQ(tank->objectDamage[0], 150.0f);
  // Id 0 and class 0x702xxxx (only infantry of another side) are not damaged by a tank.
  objects[17].objectIndex = 0;
  vehApplyHit(5.0f, &objects[17], tank, nullptr);
  tank->damagedCount = 0;
  objects[17].objectIndex = 40;
  objects[17].objectId = 0x7020001u;
  vehApplyHit(5.0f, &objects[17], tank, nullptr);
  EXPECT_EQ(tank->damagedCount, 0);
  vehApplyHit(5.0f, nullptr, tank, nullptr);
}

TEST_F(Parts, OtherVehiclesAreRankedByDistanceForDetail) {
  vehVehicle* own = vehtest::own("Warden_Mk1");
  ASSERT_NE(own, nullptr);
  giveModel(own);
  std::vector<vehVehicle*> others;
  for (int i = 0; i < 6; ++i) {
    vehVehicle* v = remote(100 + i, "Warden_Mk1");
    giveModel(v);
    v->position[0] = 100.0 * (6 - i);  // the last made is the nearest
    others.push_back(v);
  }
  others[2]->crashed = 1;  // a wreck is not ranked
  vehVehicle* unmodelled = remote(120, "Warden_Mk1");
  vehRankForDetail(own);
  EXPECT_EQ(others[5]->detailLevel, 0);
  EXPECT_EQ(others[4]->detailLevel, 1);
  EXPECT_EQ(others[3]->detailLevel, 1);
  EXPECT_EQ(others[1]->detailLevel, 1);
  EXPECT_EQ(others[0]->detailLevel, 2);
  EXPECT_EQ(others[2]->detailLevel, -1);
  EXPECT_EQ(unmodelled->detailLevel, -1);
}

// A drawn LOD chain for a test model: an LOD node over a body drawn from near to far metres.
OBJECT* addLod(vehVehicle* v, float near, float far) {
  OBJECT* lod = node(v->model->root, "lod2", OBJECT_LOD);
  OBJECT* body = node(lod, "body");
  body->drawMinSq = near * near;
  body->drawMaxSq = far * far;
  vehCollectLods(v);
  return body;
}

// A chain whose first part is a joint with no piece below it (a turret's traverse over its gun's
// mount) stands for the first piece after it: its ranges switch the whole level of detail.
TEST_F(Parts, AChainOpeningWithAJointTakesTheFirstPieceAfterIt) {
  vehVehicle* v = remote(140, "Warden_Mk1");
  ASSERT_NE(v, nullptr);
  giveModel(v);
  OBJECT* lod = node(v->model->root, "lod2", OBJECT_LOD);
  node(node(lod, "ttraverse2", OBJECT_DOF), "connect1", OBJECT_DOF);
  OBJECT* body = node(lod, "body");
  body->drawMinSq = 0.0f;
  body->drawMaxSq = 120.0f * 120.0f;
  node(lod, "tread_l");
  vehCollectLods(v);
  ASSERT_EQ(v->lodCount, 1);
  EXPECT_EQ(v->lodNode[0], body);
  EXPECT_FLOAT_EQ(v->lodFarSq[0], 14400.0f);
  EXPECT_EQ(obFirstGeometry(lod), body);
  EXPECT_EQ(obFirstGeometry(lod->child), nullptr) << "a joint chain without pieces has none";
}

TEST_F(Parts, RankingHidesUnrankedChainsAndKeepsTheCarrierWhole) {
  vehVehicle* own = vehtest::own("Warden_Mk1");
  ASSERT_NE(own, nullptr);
  giveModel(own);
  vehVehicle* near = remote(130, "Warden_Mk1");
  vehVehicle* wreck = remote(131, "Warden_Mk1");
  vehVehicle* ferry = remote(132, "Harbour_Launch");
  OBJECT* bodies[3];
  int i = 0;
  for (vehVehicle* v : {near, wreck, ferry}) {
    giveModel(v);
    bodies[i++] = addLod(v, 5.0f, 800.0f);
    v->position[0] = 100.0 * i;
  }
  // The fixture's own "lod1" has nothing drawn below it: one chain each.
  EXPECT_EQ(near->lodCount, 1);
  wreck->crashed = 1;
  own->carrierId = ferry->id;
  vehRankForDetail(own);
  EXPECT_FLOAT_EQ(bodies[0]->drawMinSq, 25.0f);  // ranked: its own ranges
  EXPECT_FLOAT_EQ(bodies[0]->drawMaxSq, 640000.0f);
  EXPECT_FLOAT_EQ(bodies[1]->drawMaxSq, 0.0f);   // a wreck is not ranked: hidden
  EXPECT_EQ(ferry->detailLevel, 0);              // the carrier in full
  EXPECT_FLOAT_EQ(bodies[2]->drawMinSq, 0.0f);
  EXPECT_FLOAT_EQ(bodies[2]->drawMaxSq, 1e8f);
  own->carrierId = 0;
  wreck->crashed = 0;
  vehRankForDetail(own);
  EXPECT_FLOAT_EQ(bodies[1]->drawMaxSq, 640000.0f);
  EXPECT_FLOAT_EQ(bodies[2]->drawMaxSq, 640000.0f);
}

TEST_F(Parts, TransformsFollowOnlyWithinTheFarthestRange) {
  vehVehicle* v = remote(133, "Warden_Mk1");
  giveModel(v);
  EXPECT_FALSE(vehWithinDrawDistance(v, nullptr, 90.0f));  // no chain: never
  addLod(v, 0.0f, 1000.0f);
  FLOAT64VECTOR o{0, 0, 0};
  trnGetWorldOrigin(&o);
  const float eye[3] = {0, 0, 0};
  const struct {
    double dx, dy, up;
    float fov;
    bool within;
  } cases[] = {
      {999, 0, 0, 90, true},      {1001, 0, 0, 90, false},  // the range itself
      {0, 0, 1999, 90, true},     {0, 0, 2001, 90, false},  // height counts at half
      {1200, 0, 0, 60, true},     {1300, 0, 0, 60, false},  // a narrow view (zoomed in) sees farther
      {700, 700, 0, 90, true},    {710, 710, 0, 90, false},
  };
  for (const auto& c : cases) {
    v->position[0] = o.x + c.dx;
    v->position[1] = o.y + c.dy;
    v->position[2] = o.z + c.up;
    EXPECT_EQ(vehWithinDrawDistance(v, eye, c.fov), c.within) << c.dx << " " << c.dy << " " << c.up << " " << c.fov;
  }
}

TEST_F(Parts, NamedStatesHonourTheCrewFilter) {
  vehVehicle* v = own("Warden_Mk1");
  ASSERT_NE(v, nullptr);
  const int hatch2 = vehtypeFindStateIndex(v->type, "hatchstate2");  // crew filter 2
  ASSERT_GE(hatch2, 0);
  const struct {
    int crew;
    int stored;
  } cases[] = {{0, 1}, {2, 1}, {3, 0}};
  for (const auto& c : cases) {
    v->states[hatch2] = 0;
    fake(v->ml)->crew = c.crew;
    vehSetState(v, "hatchstate2", 1);
    EXPECT_EQ(v->states[hatch2], uint32_t(c.stored)) << c.crew;
    v->states[hatch2] = 0;
    vehSetStateByIndex(v, hatch2, 1);
    EXPECT_EQ(v->states[hatch2], uint32_t(c.stored)) << c.crew;
  }
  vehSetState(v, "no_such_state", 1);
  vehSetState(nullptr, "hatchstate2", 1);
  vehSetStateByIndex(v, 64, 1);
  vehSetStateByIndex(v, -1, 1);
}

TEST_F(Parts, TheStatePassMovesPartsAndTurrets) {
  vehVehicle* v = remote(20, "Kestrel_I");
  giveModel(v);
  const int gear = vehtypeFindStateIndex(v->type, "gear");
  ASSERT_GE(gear, 0);
  v->states[gear] = 1;
  v->drawnTime = gameloopTime;
  vehanimUpdateStates(v);
  EXPECT_FLOAT_EQ(v->anim.gear, 0.0f);
  // 2500 ms a unit of travel: after 1 s the gear is 0.4 down.
  gameloopTime += 1000;
  vehanimUpdateStates(v);
  EXPECT_NEAR(v->anim.gear, 0.4f, 1e-5f);
  EXPECT_EQ(v->prevStates[gear], 1u);
  // Turret smoothing: a full circle turns the short way; a limited one stays within [-1, 1].
  EXPECT_NEAR(vehanimSmoothWrapped(0.95f, 0.05f, 0.2f), 0.05f, 1e-5f);
  EXPECT_NEAR(vehanimSmoothWrapped(0.95f, 0.05f, 0.02f), 0.97f, 1e-5f);
  EXPECT_NEAR(vehanimSmoothWrapped(0.1f, 0.4f, 0.1f), 0.2f, 1e-5f);
  EXPECT_FLOAT_EQ(vehanimSmoothClamped(0.9f, 3.0f, 1.0f), 1.0f);
  EXPECT_FLOAT_EQ(vehanimSmoothClamped(-0.9f, -3.0f, 1.0f), -1.0f);
  // A recoil without a time constant does not recoil; one of 0.1 s peaks at 1 after 100 ms.
  v->anim.recoilStart[0] = gameloopTime;
  v->anim.recoilTau[0] = 0.0f;
  v->anim.recoilStart[1] = gameloopTime - 100;
  v->anim.recoilTau[1] = 0.1f;
  vehanimDecayRecoil(v);
  EXPECT_EQ(v->anim.recoilStart[0], 0);
  EXPECT_NEAR(v->anim.recoil[1], 1.0f, 1e-4f);
}

TEST_F(Parts, AnEngineStartMakesTheExhaustsSmokeForTwoSeconds) {
  vehVehicle* v = remote(73, "Warden_Mk1");
  giveModel(v);
  node(v->model->root, "exhaust");
  const int engine = vehtypeFindStateIndex(v->type, "enginesound1");
  ASSERT_GE(engine, 0);
  v->drawnTime = gameloopTime;
  vehanimUpdateStates(v);  // the first pass: nothing counts as a start
  EXPECT_EQ(v->anim.exhaustStart, 0);
  v->states[engine] = 1;
  vehanimUpdateStates(v);
  EXPECT_EQ(v->anim.exhaustStart, gameloopTime);
  VEH_FX_SLOT* slot = vehfxSlot(v);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->exhaustOn[0], 1);
  gameloopTime += 2001;
  vehanimUpdateStates(v);
  EXPECT_EQ(slot->exhaustOn[0], 0);
  EXPECT_EQ(v->anim.exhaustStart, 0);
  // The rolling pitch follows the first speed range (0 to 10 m/s, pitch 0.8 to 1.3).
  EXPECT_NEAR(vehsndRollPitch(v), 0.8f, 1e-5f);
  v->velocity[0] = 5;
  EXPECT_NEAR(vehsndRollPitch(v), 1.05f, 1e-5f);
}

// The own ground vehicle or ship sounds its engine from its type's sound file while its engine
// state is on: its drive train has no engine sound of its own. An own aircraft leaves it to its
// physics model's engine. (No sound system runs: a sound asked for leaves the handle at -1.)
TEST_F(Parts, TheOwnGroundVehicleOrShipSoundsItsEngineWhileItRuns) {
  vehVehicle* v = own("Warden_Mk1");
  ASSERT_NE(v, nullptr);
  giveModel(v);
  // The engine's sound stands at the exhaust joint, 3.2 m behind the middle.
  OBJECT* exhaust = node(v->model->root, "exhaust", OBJECT_DOF);
  OBDOFDEF definition{};
  definition.v[3] = -0.6f;
  definition.v[4] = -3.2f;
  definition.v[5] = 1.6f;
  OBDOF joint{};
  joint.definition = &definition;
  exhaust->dof = &joint;
  const int engine = vehtypeFindStateIndex(v->type, "enginesound1");
  ASSERT_GE(engine, 0);
  vehType* t = v->type;
  const int32_t kind = t->Type;
  const struct {
    int32_t type;
    uint32_t state;
    bool asked;
  } cases[] = {{VEH_TYPE_GROUND, 1, true}, {VEH_TYPE_SEA, 1, true}, {VEH_TYPE_GROUND, 0, false}, {VEH_TYPE_AIR, 1, false}};
  for (const auto& c : cases) {
    t->Type = c.type;
    v->anim.engineSound[0][0] = 0;
    v->states[engine] = c.state;
    // The engine's joint is found in the state pass; the sound starts in that pass or the next.
    vehanimUpdateStates(v);
    vehanimUpdateStates(v);
    EXPECT_EQ(v->anim.engineSound[0][0] == -1, c.asked) << "type " << c.type << ", state " << c.state;
  }
  t->Type = kind;
  v->states[engine] = 0;
  vehanimUpdateStates(v);
  exhaust->dof = nullptr;  // the joint is the test's, not the model's to free
}

TEST_F(Parts, AShipsStoppedEngineEndsItsSmokestacks) {
  vehVehicle* ship = remote(74, "Harbour_Launch");
  vehVehicle* tank = remote(75, "Warden_Mk1");
  VEH_FX_SLOT* shipSlot = vehfxSlot(ship);
  VEH_FX_SLOT* tankSlot = vehfxSlot(tank);
  ASSERT_NE(shipSlot, nullptr);
  ASSERT_NE(tankSlot, nullptr);
  shipSlot->stackFx[0][0] = shipSlot->stackFx[7][1] = 900001;
  shipSlot->trailFx[0] = 900002;
  tankSlot->stackFx[0][0] = 900003;
  vehStopShipEffects(ship);
  vehStopShipEffects(tank);     // not a ship: left alone
  vehStopShipEffects(nullptr);  // nothing
  EXPECT_EQ(shipSlot->stackFx[0][0], 0);
  EXPECT_EQ(shipSlot->stackFx[7][1], 0);
  EXPECT_EQ(shipSlot->trailFx[0], 900002);  // the screw trails follow the wake, not the engine
  EXPECT_EQ(tankSlot->stackFx[0][0], 900003);
  tankSlot->stackFx[0][0] = 0;
  shipSlot->trailFx[0] = 0;
}

TEST_F(Parts, AShipUnderWayLeavesAWakeEveryHalfMetre) {
  fxObjInit();
  fxQuadInit();
  vehVehicle* ship = remote(77, "Harbour_Launch");
  ASSERT_EQ(vehCreateModelInstance(ship, 0), 0);  // the demo launch with its wake and screw points
  const int wake = vehtypeFindStateIndex(ship->type, "wake1");
  ASSERT_GE(wake, 0);
  ship->drawnTime = gameloopTime;
  ship->states[wake] = 1;
  vehanimUpdateStates(ship);
  VEH_FX_SLOT* slot = vehfxSlot(ship);
  ASSERT_NE(slot, nullptr);
  const int w = slot->treadDustFx[0];
  ASSERT_GT(w, 0);
  FXOBJECT* object = fxObjGet(w);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->owner, ship);
  EXPECT_EQ(object->frame, vehfxWakeEmit);
  // Below 1 m/s nothing is emitted however far the point has gone; at 6 m/s the next emission
  // waits for half a metre of travel.
  const FLOAT64VECTOR last = object->groundPoint;
  object->groundPoint.x -= 2.0;
  ship->velocity[1] = 0.9;
  vehfxWakeEmit(object);
  EXPECT_DOUBLE_EQ(object->groundPoint.x, last.x - 2.0);
  ship->velocity[1] = 6.0;
  vehfxWakeEmit(object);
  EXPECT_DOUBLE_EQ(object->groundPoint.x, last.x);
  object->groundPoint.x -= 0.3;
  vehfxWakeEmit(object);
  EXPECT_DOUBLE_EQ(object->groundPoint.x, last.x - 0.3);
  // The state going off ends the wake and both screw trails.
  ship->states[wake] = 0;
  vehanimUpdateStates(ship);
  EXPECT_EQ(slot->treadDustFx[0], 0);
  EXPECT_EQ(object->active, 0);
  EXPECT_EQ(slot->trailFx[0], -1);
  EXPECT_EQ(slot->trailFx[1], -1);
  fxQuadKillAll();
  fxObjKillAll();
}

TEST_F(Parts, ControlSurfacesAreInferredFromTheMotionBySpeed) {
  vehVehicle* v = remote(74, "Kestrel_I");
  giveModel(v);
  const struct {
    double speed;
    float aileron;
  } cases[] = {{9.0, 0.2025f}, {10.0, 1.0f}, {0.0, 0.001f}};
  for (const auto& c : cases) {
    v->velocity[1] = c.speed;  // level, heading north: all of it forward
    v->angularRate[0] = 1.4137167;
    v->drawnTime = gameloopTime;  // no time passed: no smoothing
    vehanimUpdateMotion(v);
    EXPECT_NEAR(v->anim.aileron, c.aileron, 1e-4f) << c.speed;
    EXPECT_EQ(v->anim.motionFrame, 1);
  }
  // Turned east and sinking, with a body forward speed below 0.001 m/s, elevator and rudder stay
  // neutral.
  v->attitude[2] = 1.5707963;
  v->velocity[0] = 0;
  v->velocity[1] = -5;
  v->velocity[2] = 2;
  vehanimUpdateMotion(v);
  EXPECT_FLOAT_EQ(v->anim.elevator, 0.0f);
  EXPECT_FLOAT_EQ(v->anim.rudder, 0.0f);
}

TEST_F(Parts, AHulkShowsItsHulkAndMeetsRoundsWithAMillion) {
  vehVehicle* v = remote(21, "Warden_Mk1");
  EXPECT_EQ(vehSwitchToHulk(v, 0), -1);  // no model
  giveModel(v);
  EXPECT_FALSE(vehIsHulkShown(v));
  // Damaging a named part sets its state; only "hulk" switches a remote vehicle.
  EXPECT_EQ(vehSetVisualDamage(v, "turret", 1, 0), 0);
  EXPECT_EQ(v->states[vehtypeFindStateIndex(v->type, "turret")], 1u);
  EXPECT_FALSE(vehIsHulkShown(v));
  OBJECT* body = addLod(v, 5.0f, 800.0f);
  // A level of detail the model's set-up found below a plain group (not an LOD record of the root).
  OBJECT* outside = node(node(v->model->root, "extern"), "lod1");
  v->model->lods[0] = outside;
  OBJECT* wreck = nullptr;
  obFindSubObject(&wreck, v->model->root, "lodhulk");
  ASSERT_NE(wreck, nullptr);
  EXPECT_EQ(vehSetVisualDamage(v, "hulk", 1, 0), 0);
  EXPECT_TRUE(vehIsHulkShown(v));
  EXPECT_FALSE(outside->flags & OBJECT_VISIBLE) << "the intact body stays drawn beside its hulk";
  // The chains are no longer drawn; the hulk is, at any distance.
  EXPECT_FLOAT_EQ(body->drawMaxSq, 0.0f);
  EXPECT_FLOAT_EQ(wreck->drawMinSq, 0.0f);
  EXPECT_FLOAT_EQ(wreck->drawMaxSq, 1e16f);
  EXPECT_EQ(v->states[vehtypeFindStateIndex(v->type, "hulk")], 1u);
  EXPECT_EQ(v->states[vehtypeFindStateIndex(v->type, "crashexplosion")], 1u);
  EXPECT_NE(vehGetStateStamp(v, 133), 0);
  double armour = 0;
  vehGetZoneValue(&armour, v, 1);
  EXPECT_DOUBLE_EQ(armour, 1e6);
  // A hulk object (relation bit 13) turns without the crash explosion.
  vehVehicle* h = remote(22, "Warden_Mk1");
  giveModel(h);
  h->relations |= VEH_REL_HULK;
  EXPECT_EQ(vehSwitchToHulk(h, 0), 0);
  EXPECT_EQ(h->states[vehtypeFindStateIndex(h->type, "crashexplosion")], 0u);
  // The gun type has no "hulk" state: it never switches.
  vehVehicle* g = remote(23, "UK_Field_Gun");
  giveModel(g);
  EXPECT_EQ(vehSwitchToHulk(g, 0), -1);
  // The hulk is the one the model's set-up found in its damage part: a "lodhulk" elsewhere in the
  // tree is no wreck.
  vehVehicle* s = remote(24, "Warden_Mk1");
  mlObjectData* d = giveModel(s);
  d->hulk = nullptr;
  node(d->root, "lodhulk");
  EXPECT_EQ(vehSwitchToHulk(s, 0), -1);
  EXPECT_FALSE(vehIsHulkShown(s));
}

// The intact geometry of a damaged part goes and its damage model, found in the damage part
// although the intact geometry (drawn first) carries the same tag, shows.
TEST_F(Parts, DamageHidesThePartAndShowsItsDamageModel) {
  vehVehicle* v = remote(32, "Warden_Mk1");
  mlObjectData* d = giveModel(v);
  char tag[] = "visdamage=turret";
  // The intact part comes first in the tree.
  OBJECT* outside = node(nullptr, "extern");
  outside->sibling = d->root->child;
  d->root->child = outside;
  OBJECT* intact = node(outside, "turret");
  intact->text = tag;
  OBJECT* damaged = node(d->damagePart, "turretwreck");
  damaged->text = tag;
  obHideTree(damaged);
  EXPECT_EQ(vehSetVisualDamage(v, "turret", 1, 0), 0);
  EXPECT_FALSE(intact->flags & OBJECT_VISIBLE);
  EXPECT_TRUE(damaged->flags & OBJECT_VISIBLE);
  intact->text = damaged->text = nullptr;  // not the model's to free
}

// Visual damage with debris throws the debris tree's pieces tagged for the part (also "_<n>"), as
// bodies of at least 100 kg that fly off and move their objects; they end after 30 s. Without a
// physics world the piece is only shown.
TEST_F(Parts, DamagedPartsThrowDebrisThatFallsForThirtySeconds) {
  ASSERT_EQ(physicsInit(), 1);
  vehVehicle* v = remote(31, "Warden_Mk1");
  mlObjectData* d = giveModel(v);
  d->damagePart = node(d->root, "visdamage");
  d->crap = node(d->damagePart, "crap");
  char tagged[] = "visdamage=turret";
  char numbered[] = "x\r\nvisdamage=turret_2";
  char other[] = "visdamage=turretring";
  OBJECT* pieces[3] = {node(d->crap, "piece1"), node(d->crap, "piece2"), node(d->crap, "piece3")};
  pieces[0]->text = tagged;
  pieces[1]->text = numbered;
  pieces[2]->text = other;
  obHideTree(d->crap);
  v->position[0] = 100;
  v->position[2] = 50;
  gameloopTime = 10000;
  EXPECT_EQ(vehSetVisualDamage(v, "turret", 0, 1), 0);
  int count = 0;
  for (VEH_DEBRIS* p = v->debris; p; p = p->next) {
    ++count;
    ASSERT_NE(p->body, nullptr);
    EXPECT_GE(p->body->GetMass(), 100.0);
    EXPECT_TRUE(p->object->flags & OBJECT_VISIBLE);
    double vel[3];
    p->body->GetLinearVel(vel);
    EXPECT_LT(vel[0], 0) << "flung toward the world origin";
  }
  EXPECT_EQ(count, 2);
  EXPECT_FALSE(pieces[2]->flags & OBJECT_VISIBLE);
  const piMATRIX thrown = v->debris->object->matrix;
  for (int32_t t = 10000; t <= 10500; t += 20) physicsStep(t);
  gameloopTime = 10500;
  vehUpdateDebris();
  const piMATRIX& later = v->debris->object->matrix;
  EXPECT_GT(std::fabs(later.e[12] - thrown.e[12]) + std::fabs(later.e[14] - thrown.e[14]), 0.1f)
      << "the piece follows its body";
  gameloopTime = 40001;
  vehUpdateDebris();
  EXPECT_EQ(v->debris, nullptr);
  EXPECT_FALSE(pieces[0]->flags & OBJECT_VISIBLE);
  physicsShutdown();
  // No physics world: shown in place, no body.
  EXPECT_EQ(vehThrowDebris(v, "turret", 0), 2);
  EXPECT_EQ(v->debris->body, nullptr);
  vehFreeDebris(v);
  for (OBJECT* p : pieces) p->text = nullptr;
}

// A demo tank's model collides in the physics world: its outer hit-map boxes and the deck its
// riders stand on are geoms of its own space, which follow the model and go with it.
TEST_F(Parts, AVehicleModelCollidesInThePhysicsWorldUntilItGoes) {
  ASSERT_EQ(physicsInit(), 1);
  vehVehicle* v = remote(32, "Warden_Mk1");
  ASSERT_EQ(vehCreateModelInstance(v, 0), 0);
  ASSERT_NE(v->collisionGeom, nullptr);
  const auto space = static_cast<dSpaceID>(v->collisionGeom);
  EXPECT_EQ(dSpaceGetNumGeoms(space), v->type->ZoneCount + 1) << "one mesh per zone box, and the deck";
  EXPECT_EQ(dGeomGetCategoryBits(reinterpret_cast<dGeomID>(space)), 2u);
  // Moved 50 m east, the boxes follow once the hit geometry is placed.
  OBJECT* box = v->model->outside->child;
  ASSERT_NE(box->geoms, nullptr);
  const dGeomID geom = static_cast<physicsColliderGeom*>(box->geoms)->geoms[0].geom;
  const double before = dGeomGetPosition(geom)[0];
  box->matrix.e[12] += 50;
  vehPlaceCollisionGeoms(v);
  EXPECT_NEAR(dGeomGetPosition(geom)[0] - before, 50, 1e-6);
  vehModelFree(v);
  EXPECT_EQ(v->collisionGeom, nullptr);
  physicsShutdown();
}

// The gunner's own turret sounds while he turns it: after a key step any change counts, else
// changes under 0.0001 are still; the driver's seat has no turret noise.
TEST_F(Parts, TheGunnersOwnTurretSoundsWhileHeTurnsIt) {
  vehVehicle* v = own("Warden_Mk1");
  ASSERT_NE(v, nullptr);
  VEH_FX_SLOT* slot = vehfxSlot(v);
  ASSERT_NE(slot, nullptr);
  FakeModel* m = fake(v->ml);
  const struct {
    int crew;
    double change;
    int keyStep;
    bool sounds;
  } cases[] = {{1, 0.01, 0, true}, {1, 0.00005, 0, false}, {1, 0.00005, 1, true}, {0, 0.01, 0, false}};
  // (The test runs without a sound system: a sound asked for leaves the handle at -1, one not
  // asked for leaves it at 0.)
  for (const auto& c : cases) {
    m->crew = c.crew;
    m->turret[0] = c.change;
    m->turretKeyStep = c.keyStep;
    slot->turretSound[1][0] = 0;
    vehanimUpdateStates(v);
    EXPECT_EQ(slot->turretSound[1][0] == -1, c.sounds) << c.crew << " " << c.change << " " << c.keyStep;
  }
}

// A remote turret laid on a moving target turns in steps: it reaches each update's aim in a frame
// or two and waits for the next. Its traverse noise is one sound through the whole turn (no stop
// and new start at each update), and stops once the turret has stood still for longer than the
// gap between updates. (No sound system runs: a start leaves the handle at -1, so the sound the
// test lets play gets a handle of its own; a new start would show -1, a stop 0.)
TEST_F(Parts, ARemoteTurretTurningInStepsKeepsItsNoise) {
  vehVehicle* v = remote(34, "Warden_Mk1");
  ASSERT_EQ(vehCreateModelInstance(v, 0), 0);
  VEH_FX_SLOT* slot = vehfxSlot(v);
  ASSERT_NE(slot, nullptr);
  int32_t& noise = slot->turretSound[1][0];
  constexpr int32_t kPlaying = 77, kFrame = 50, kUpdate = 200;
  v->updateInterval = kUpdate;
  vehanimUpdateStates(v);
  v->traverseTarget[1] = 0.25f;
  v->traverse[1] = 0.25f - 1.0f / 255.0f;
  vehanimUpdateStates(v);
  ASSERT_EQ(noise, -1) << "the turning turret asks for its noise";
  noise = kPlaying;
  for (int32_t t = kFrame; t <= 3000; t += kFrame) {
    gameloopTime += kFrame;
    if (t % kUpdate == 0) v->traverseTarget[1] += 1.0f / 255.0f;
    vehanimUpdateStates(v);
    ASSERT_EQ(noise, kPlaying) << "turning in steps, at " << t << " ms: target " << v->traverseTarget[1]
                               << ", turret " << v->traverse[1];
  }
  int32_t stopped = 0;
  for (int32_t t = kFrame; t <= 2000 && !stopped; t += kFrame) {
    gameloopTime += kFrame;
    vehanimUpdateStates(v);
    if (noise == 0) stopped = t;
  }
  EXPECT_GE(stopped, 2 * kUpdate) << "a pause of an update or two keeps the noise";
  EXPECT_LE(stopped, 1000) << "a turret that stands still falls silent within a second";
}

// A tank driven by others turns each wheel by the distance over its circumference and runs its
// treads' texture back by the fraction of the track's travel; its bounds follow the drawn parts,
// its gun (the weapon model its loadout names, so with the weapon types loaded) among them.
TEST_F(Parts, WheelsTurnAndTreadsRunWithTheDistanceDriven) {
  weapLoadAmmoTypes();
  ASSERT_EQ(weapLoadWeapons(), 0);
  ASSERT_EQ(vehLoadTypes(), 0);
  vehVehicle* v = remote(33, "Warden_Mk1");
  ASSERT_EQ(vehCreateModelInstance(v, 0), 0);
  ASSERT_EQ(v->model->trackMoverCount, 2);
  OBJECT* tread = v->model->trackMovers[0].node;
  ASSERT_GT(tread->vertexCount, 0);
  const float r = v->model->jointRadius[2];
  ASSERT_GT(r, 0.0f);
  v->velocity[1] = 2.3;  // heading north, level: all of it forward
  v->drawnTime = gameloopTime - 1000;
  vehanimUpdateMotion(v);
  const double turns = 2.3 / (double(r) * 2 * M_PI);
  EXPECT_NEAR(v->anim.wheelPhase[2], turns - std::floor(turns), 1e-5);
  EXPECT_FLOAT_EQ(v->anim.wheelPhase[31], 0.0f) << "no wheel of that instance";
  const OBSTREAM base = obGetBaseTexCoords(tread);
  const OBSTREAM edit = obGetEditableTexCoords(tread);
  for (int k = 0; k < tread->vertexCount; k += 7) {
    const float b = reinterpret_cast<const float*>(static_cast<const char*>(base.ptr) + 40 * k)[1];
    const float e = reinterpret_cast<const float*>(static_cast<const char*>(edit.ptr) + 40 * k)[1];
    EXPECT_NEAR(e, b - 0.3f, 1e-5f) << "vertex " << k;
  }
  // The bounds of the drawn geometry follow the placed model: from the hull's back (3.2 m behind
  // the origin) to the gun's muzzle (3.5 m ahead), wider than the hull with its treads.
  vehPlaceModel(v);
  const float* box = v->model->box;
  EXPECT_NEAR(box[4] - box[1], 6.7f, 1e-3f);
  EXPECT_GT(box[3] - box[0], 3.0f);
  // The record goes back to the pool with fresh weapons (set before it is freed: a freed record is
  // not written): their types go now.
  for (auto& station : v->weapons)
    for (weapWeapon& w : station) w = weapWeapon();
  vehmainFreeVehicle(v);
  weapShutdown();
}

// Another player's tank comes with its heading clockwise from north: its model and its hit geometry
// face that way, and its treads run forward when it drives the way it faces.
TEST_F(Parts, OthersVehiclesFaceTheirSentHeading) {
  ASSERT_EQ(vehLoadTypes(), 0);
  vehVehicle* v = remote(34, "Warden_Mk1");
  ASSERT_EQ(vehCreateModelInstance(v, 0), 0);
  struct Case {
    double heading, east, north;
  } cases[] = {{0.0, 0.0, 1.0}, {M_PI / 2, 1.0, 0.0}, {M_PI, 0.0, -1.0}, {-M_PI / 2, -1.0, 0.0}};
  double northLength = 0;
  for (const Case& c : cases) {
    v->targetAttitude[2] = c.heading;
    vehDeadReckon(v);
    vehPlaceModel(v);
    // The drawn model and the frame its hit geometry is posed in.
    for (const float* forward : {&v->model->root->matrix.e[4], &v->orientation[4]}) {
      EXPECT_NEAR(forward[0], c.east, 1e-5) << c.heading;
      EXPECT_NEAR(forward[1], c.north, 1e-5) << c.heading;
    }
    // The bounds of the drawn geometry turn with it: its length (over 6 m from the hull's back to
    // the muzzle) lies along the way it faces, the same at every heading.
    const float* box = v->model->box;
    const double length = std::fabs(c.east) * (box[3] - box[0]) + std::fabs(c.north) * (box[4] - box[1]);
    if (c.heading == 0.0) northLength = length;
    EXPECT_GT(length, 6.0) << c.heading;
    EXPECT_NEAR(length, northLength, 1e-3) << c.heading;
    v->velocity[0] = 2.0 * c.east;
    v->velocity[1] = 2.0 * c.north;
    v->anim.trackPhase[0] = 0.5f;
    v->drawnTime = gameloopTime - 100;
    vehanimUpdateMotion(v);
    EXPECT_NEAR(v->anim.trackPhase[0], 0.7f, 1e-4f) << c.heading;
  }
  vehmainFreeVehicle(v);
}

TEST_F(Parts, EffectSlotsAreTakenOverOldestFirst) {
  std::vector<vehVehicle*> made;
  for (int id = 1; vehfxBusyCount() < VEH_FX_SLOTS; ++id) made.push_back(remote(1000 + id, "Warden_Mk1"));
  vehVehicle* oldest = made.front();
  const uint32_t slot = oldest->effectSet;
  ASSERT_NE(slot, 0u);
  // Every slot busy: a further vehicle takes the oldest one, whose owner then holds none.
  static vehVehicle outsider;
  outsider.type = type("Warden_Mk1");
  EXPECT_EQ(vehfxAlloc(&outsider), 1);
  EXPECT_EQ(outsider.effectSet, slot);
  EXPECT_EQ(oldest->effectSet, 0u);
  EXPECT_EQ(vehfxSlot(oldest), nullptr);
  // Freeing the old owner leaves the new owner's slot alone; freeing the new one gives it back.
  vehmainFreeVehicle(oldest);
  ASSERT_NE(vehfxSlot(&outsider), nullptr);
  EXPECT_EQ(vehfxSlot(&outsider)->owner, &outsider);
  vehfxFree(&outsider);
  EXPECT_EQ(vehfxBusyCount(), VEH_FX_SLOTS - 1);
}

TEST_F(Parts, ModelRecordsAreReusedLastReturnedFirst) {
  vehModelDataFreeAll();
  mlObjectData* a = vehModelDataAlloc();
  mlObjectData* b = vehModelDataAlloc();
  a->root = reinterpret_cast<OBJECT*>(0x10);
  vehModelDataRelease(a);
  vehModelDataRelease(b);
  EXPECT_EQ(vehModelDataPooled(), 2u);
  EXPECT_EQ(vehModelDataAlloc(), b);
  mlObjectData* again = vehModelDataAlloc();
  EXPECT_EQ(again, a);
  EXPECT_EQ(again->root, nullptr);  // zeroed
  vehModelDataRelease(a);
  vehModelDataRelease(b);
}

TEST_F(Parts, DespawnStatusByTheNearbyFacilities) {
  vehVehicle* tank = remote(30, "Warden_Mk1");
  vehVehicle* plane = remote(31, "Kestrel_I");
  tank->side = plane->side = 1;
  const struct {
    const vehVehicle* v;
    VEH_DESPAWN_FACILITY f;
    bool landed;
    int status;
  } cases[] = {
      {tank, {7, 1, 400.0 * 400.0}, true, 1},    // an army base serves a tank within 500 m
      {tank, {7, 1, 600.0 * 600.0}, true, 4},    // a friendly one too far away to serve
      {tank, {8, 1, 900.0 * 900.0}, true, 4},    // an airfield is near but serves no tank
      {plane, {8, 1, 900.0 * 900.0}, true, 1},   // ... an aircraft that landed
      {plane, {8, 1, 900.0 * 900.0}, false, 4},  // ... not one still flying
      {tank, {7, 2, 100.0 * 100.0}, true, 3},    // the nearest is the enemy's
      {tank, {5, 1, 100.0 * 100.0}, true, 3},    // not a despawn facility
  };
  for (const auto& c : cases) {
    int match = -2;
    EXPECT_EQ(vehDespawnStatusAt(c.v, &c.f, 1, c.landed, &match), c.status) << c.f.subKind << " " << c.f.distanceSq;
  }
  EXPECT_EQ(vehDespawnStatusAt(nullptr, nullptr, 0, true, nullptr), 2);
}

TEST_F(Parts, FacilityContactPicksTheNearestStandingEnemyBuilding) {
  // Report kinds by the building's sub-kind: airfield buildings only for aircraft.
  const struct {
    int subKind, category, kind;
  } kinds[] = {{1, VEH_TYPE_GROUND, 4}, {2, VEH_TYPE_GROUND, 0}, {2, VEH_TYPE_AIR, 2}, {3, VEH_TYPE_AIR, 8},
               {3, VEH_TYPE_SEA, 0},    {5, VEH_TYPE_GROUND, 9}, {4, VEH_TYPE_AIR, 0}, {0, VEH_TYPE_GROUND, 0}};
  for (const auto& k : kinds) EXPECT_EQ(vehFacilityReportKind(k.subKind, k.category), k.kind) << k.subKind;

  const double range = 400.0 * 400.0;
  const struct {
    VEH_CONTACT_CANDIDATE c;
    bool pickedAlone;  // picked when it is the only candidate (own side 1, a tank)
  } cases[] = {
      {{1, 2, 4, false, 300.0 * 300.0}, true},
      {{1, 1, 1, false, 100.0 * 100.0}, false},   // own side
      {{1, 2, 4, true, 100.0 * 100.0}, false},    // destroyed
      {{2, 2, 4, false, 100.0 * 100.0}, false},   // an airfield building: not for a tank
      {{1, 2, 0, false, 100.0 * 100.0}, false},   // no country
      {{1, 2, 10, false, 100.0 * 100.0}, false},  // a country beyond 9
      {{5, 2, 4, false, 400.0 * 400.0}, true},    // at the range itself
      {{5, 2, 4, false, 401.0 * 401.0}, false},   // beyond it
  };
  std::vector<VEH_CONTACT_CANDIDATE> all;
  for (const auto& c : cases) {
    EXPECT_EQ(vehPickContact(&c.c, 1, 1, VEH_TYPE_GROUND, range), c.pickedAlone ? 0 : -1) << c.c.subKind << " " << c.c.distanceSq;
    all.push_back(c.c);
  }
  // Among them the nearest that passes: the first (300 m), not the nearer ones that fail.
  EXPECT_EQ(vehPickContact(all.data(), int(all.size()), 1, VEH_TYPE_GROUND, range), 0);
  // A longer weapon range reaches farther.
  EXPECT_EQ(vehPickContact(&cases[7].c, 1, 1, VEH_TYPE_GROUND, 500.0 * 500.0), 0);
  EXPECT_EQ(vehPickContact(nullptr, 3, 1, VEH_TYPE_GROUND, range), -1);

  // Offline, or without a physics model, the step scans nothing and sends nothing.
  static int sent = 0;
  sent = 0;
  vehSetContactSender([](STRT_VEHICLE_REPORT&) { ++sent; });
  vehVehicle* tank = own("Warden_Mk1");
  ASSERT_NE(tank, nullptr);
  rnOnline = 0;
  EXPECT_EQ(vehFacilityContactStep(tank), 0);
  EXPECT_EQ(vehFacilityContactStep(nullptr), 0);
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(vehNearestEnemyFacility().id, 0);
  vehSetContactSender(nullptr);
}

// Edge cases that a literal reading gets wrong: each case is the sound behaviour.
TEST_F(Parts, EdgeCasesBehaveSoundly) {
  // The clock hour of a bearing just left of the heading is 11, not 12.
  EXPECT_EQ(vehClockHour(0, 0, 0.1, 0, 100), 11);
  EXPECT_EQ(vehClockHour(0, 0, 0.0, 100, 0), 3);
  EXPECT_EQ(vehClockHour(0, 0, 0.0, 0, 100), 12);
  // The empty name finds no vehicle, though unnamed vehicles carry it.
  remote(90, "Warden_Mk1");
  EXPECT_EQ(vehmainFindVehicleByChatHandle(0), nullptr);
  // A first update with id 0 is no repeat.
  vehVehicle* v = remote(91, "Warden_Mk1");
  VEHICLE_UPDATE_HEADER u{};
  u.handle = 91;
  u.flags = VUPD_MOTION;
  u.timeStamp = 0;
  u.absolute[0] = u.relative[0] = 12300;
  u.absolute[2] = u.relative[2] = 200000;
  vehProcessPositionUpdate(u);
  EXPECT_DOUBLE_EQ(v->target[0], 123.0);
  // A propeller that turns more than once a frame keeps its fraction.
  vehVehicle* plane = remote(92, "Kestrel_I");
  giveModel(plane);
  plane->states[vehtypeFindStateIndex(plane->type, "prop")] = 1;
  plane->drawnTime = gameloopTime;
  vehanimUpdateStates(plane);
  gameloopTime += 1000;
  vehanimUpdateStates(plane);  // 2400 rpm: 40 turns in the second
  plane->anim.propPhase[0] = 0.25f;
  gameloopTime += 1010;        // 40.4 turns more
  vehanimUpdateStates(plane);
  EXPECT_NEAR(plane->anim.propPhase[0], 0.65f, 1e-3f);
}

TEST_F(Parts, RidersSitOnTheirCarriersMounts) {
  vehVehicle* ferry = remote(80, "Carrier_Lorry");
  giveModel(ferry);
  OBJECT* deck = node(ferry->model->root, "deck");
  // Its seat joint for a soldier's first position.
  OBJECT* seat = node(ferry->model->root, "fpsseat");
  ferry->model->seats[0] = seat;
  ferry->model->seatCount = 1;
  for (int i = 0; i < 4; ++i) deck->matrix.e[i * 5] = seat->matrix.e[i * 5] = 1.0f;
  deck->matrix.e[12] = 10.0f;
  seat->matrix.e[12] = 20.0f;
  vehVehicle* car = remote(81, "Warden_Mk1");
  vehVehicle* man = remote(82, "UK_Rifleman");
  giveModel(car);
  giveModel(man);
  car->carrierId = man->carrierId = 80;
  const struct {
    vehVehicle* rider;
    uint32_t position;
    double carrierSpeed;
    int result;
    double x;
  } cases[] = {
      {car, VEH_RIDER_DECK, 6.0, -5, 0.0},   // a deck place while the carrier moves at 6 m/s
      {car, VEH_RIDER_DECK, 4.0, 0, 10.0},   // ... at 4 m/s it is placed on the deck
      {car, 40, 0.0, -4, 0.0},               // positions 16-127 hold no vehicle
      {car, 3, 0.0, -4, 0.0},                // a mount the model lacks
      {man, 0, 0.0, 0, 20.0},                // a soldier on seat 1
      {man, 1, 0.0, -4, 0.0},                // a seat the model lacks
      {man, 200, 0.0, -99, 0.0},             // a soldier at a place that is no seat
  };
  for (const auto& c : cases) {
    c.rider->position[0] = 0;
    c.rider->riderPosition = c.position;
    ferry->velocity[0] = c.carrierSpeed;
    EXPECT_EQ(vehPlaceRider(c.rider), c.result) << c.position << " " << c.carrierSpeed;
    if (c.result == 0) {
      EXPECT_NEAR(c.rider->position[0], c.x, 1e-6) << c.position;
    }
  }
  // A vehicle on the deck is drawn facing as the deck does, here east.
  const float east[3] = {0.0f, 0.0f, float(-M_PI / 2)};
  mathEulerToPiMatrix(deck->matrix.e, 0, east);
  deck->matrix.e[12] = 10.0f;
  car->riderPosition = VEH_RIDER_DECK;
  ferry->velocity[0] = 0;
  ASSERT_EQ(vehPlaceRider(car), 0);
  vehPlaceModel(car);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(car->model->root->matrix.e[4 + i], deck->matrix.e[4 + i], 1e-5) << i;
}

// Another player's soldier standing on a deck (rider position 255) is drawn at his place on it,
// frame after frame, after the carrier has moved; not at his own record's place, which lags.
TEST_F(Parts, AnotherPlayersSoldierStandingOnADeckGoesWhereTheDeckGoes) {
  vehVehicle* launch = remote(80, "Carrier_Lorry");
  giveModel(launch);
  launch->target[0] = 100.0;
  launch->target[1] = 200.0;
  launch->velocity[0] = 3.0;  // east at 3 m/s
  vehVehicle* man = remote(82, "UK_Rifleman");
  giveModel(man);
  man->carrierId = 80;
  man->riderPosition = VEH_RIDER_STANDING;
  const double offset[3] = {2.0, 1.0, -1.5};
  for (int i = 0; i < 3; ++i) man->riderPrevOffset[i] = man->riderNextOffset[i] = offset[i];
  man->riderPrevTime = man->riderNextTime = gameloopTime;
  vehmainUpdate();
  const double start = launch->position[0];
  for (int frame = 0; frame < 4; ++frame) {
    gameloopTime += 100;
    vehmainUpdate();
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(man->position[i] - launch->position[i], offset[i], 1e-6) << "frame " << frame << ", axis " << i;
  }
  EXPECT_NEAR(launch->position[0] - start, 1.2, 1e-6);
}

TEST_F(Parts, ASoldiersModelIsHisTrooperObjectAndADyingOneLeavesACorpse) {
  // Two remote riflemen whose models the manager frame builds.
  vehVehicle* well = remote(80, "UK_Rifleman");
  vehVehicle* dying = remote(81, "UK_Rifleman");
  well->rebuildModel = dying->rebuildModel = 1;
  vehmainUpdate();
  for (vehVehicle* v : {well, dying}) {
    ASSERT_NE(v->model, nullptr);
    EXPECT_STREQ(v->model->root->name, "trooperObject");
    EXPECT_NE(v->model->root->flags2 & 0x400u, 0u);
    ASSERT_NE(gr2AnimGetModel(v->model->root), nullptr);
    EXPECT_EQ(gr2AnimGetModel(v->model->root)->owner, v);
  }
  gr2AnimModel* alive = gr2AnimGetModel(well->model->root);
  gr2AnimGetModel(dying->model->root)->death = 1;
  const int corpses = gr2AnimCorpseCount();
  // A soldier who is not dying gives his models back; a dying one stays as a corpse.
  vehmainFreeVehicle(well);
  EXPECT_EQ(alive->inUse, 0);
  EXPECT_EQ(gr2AnimCorpseCount(), corpses);
  vehmainFreeVehicle(dying);
  EXPECT_EQ(gr2AnimCorpseCount(), corpses + 1);
}

TEST_F(Parts, DebrisBurstsGiveTheirPiecesBack) {
  fxObjInit();
  vehVehicle* v = remote(70, "Warden_Mk1");
  giveModel(v);
  OBJECT* list[32];
  for (OBJECT*& piece : list) piece = node(nullptr, "debris2");
  vehfxUseDebrisPieces(list, 32);
  OBJECT* at = v->model->root;
  // Every piece comes back when its effect object ends, whether it flew or could not start.
  for (int i = 0; i < 4; ++i) vehfxDebrisBurst(v, at, 0.75f);
  fxObjKillAll();
  EXPECT_EQ(vehfxFreeDebrisPieces(), 32u);
  EXPECT_EQ(vehfxDebrisBurst(v, nullptr, 1.0f), 0);
  vehfxUseDebrisPieces(list, 0);
  EXPECT_EQ(vehfxDebrisBurst(v, at, 1.0f), 0);  // no piece left
  vehfxUseDebrisPieces(nullptr, 0);
}

TEST_F(Parts, ACrashIsHandledOnceAndKeepsTheVehicleWrecked) {
  vehVehicle* v = remote(71, "Warden_Mk1");
  giveModel(v);
  v->anim.crashExplosion = 1;
  v->anim.engineSound[0][0] = 5;
  vehCrashStep(v);
  EXPECT_EQ(v->anim.crashHandled, 1);
  EXPECT_EQ(v->crashed, 1u);
  EXPECT_EQ(v->anim.engineSound[0][0], -1);
  v->anim.engineSound[0][0] = 7;
  vehCrashStep(v);
  EXPECT_EQ(v->anim.engineSound[0][0], 7);  // handled once
  // A visual-damage state whose linked states loop back on themselves ends its walk.
  VEHICLE_STATE e{};
  e.Kind = VEH_STATE_VISDAMAGE;
  std::snprintf(e.Name, sizeof e.Name, "%s", "hatchstate1");
  std::snprintf(e.Name4, sizeof e.Name4, "%s", "hatchstate1");
  e.Param1 = 40;  // beyond 15: no burst
  vehVehicle* w = remote(72, "Warden_Mk1");
  giveModel(w);
  vehanimApplyVisDamageState(w, e, 1, 0);
  EXPECT_EQ(w->states[vehtypeFindStateIndex(w->type, "hatchstate1")], 1u);
}

}  // namespace
