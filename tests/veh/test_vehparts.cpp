// What other modules reach of the vehicle manager through its own functions (no stand-in between),
// leaving the world, the mended faults of the manager, the states and turrets of the animation,
// effect slots, the model-data pool and the hulk switch.
#include <string>

#include "fx/fx.h"
#include "lua/gamehooks.h"
#include "pers/pers.h"
#include "pers/persvehicle.h"
#include "veh/vehfx.h"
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
  EXPECT_EQ(vehOwnVehicle(), nullptr);
}

TEST_F(Parts, MendedFaultsOfTheManager) {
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
  EXPECT_EQ(vehOwnVehicle(), nullptr);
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

TEST_F(Parts, NamedStatesHonourTheCrewFilter) {
  vehVehicle* v = own("Warden_Mk1");
  ASSERT_NE(v, nullptr);
  const int hatch2 = vehtypeFindStateIndex(v->type, "hatch2");  // crew filter 2
  ASSERT_GE(hatch2, 0);
  const struct {
    int crew;
    int stored;
  } cases[] = {{0, 1}, {2, 1}, {3, 0}};
  for (const auto& c : cases) {
    v->states[hatch2] = 0;
    fake(v->ml)->crew = c.crew;
    vehSetState(v, "hatch2", 1);
    EXPECT_EQ(v->states[hatch2], uint32_t(c.stored)) << c.crew;
    v->states[hatch2] = 0;
    vehSetStateByIndex(v, hatch2, 1);
    EXPECT_EQ(v->states[hatch2], uint32_t(c.stored)) << c.crew;
  }
  vehSetState(v, "no_such_state", 1);
  vehSetState(nullptr, "hatch2", 1);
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

TEST_F(Parts, AHulkShowsItsHulkAndMeetsRoundsWithAMillion) {
  vehVehicle* v = remote(21, "Warden_Mk1");
  EXPECT_EQ(vehSwitchToHulk(v, 0), -1);  // no model
  giveModel(v);
  EXPECT_FALSE(vehIsHulkShown(v));
  // Damaging a named part sets its state; only "hulk" switches a remote vehicle.
  EXPECT_EQ(vehSetVisualDamage(v, "turret", 1, 0), 0);
  EXPECT_EQ(v->states[vehtypeFindStateIndex(v->type, "turret")], 1u);
  EXPECT_FALSE(vehIsHulkShown(v));
  EXPECT_EQ(vehSetVisualDamage(v, "hulk", 1, 0), 0);
  EXPECT_TRUE(vehIsHulkShown(v));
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

}  // namespace
