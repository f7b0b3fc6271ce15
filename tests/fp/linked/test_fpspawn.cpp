// A rifleman spawned the way the vehicle manager spawns him: the demo data's vehicle types and
// weapons, a vehicle record from the pool with its physics model, the infantry block hung on it,
// the crew loadout read, the loadout slots filled; his keys reach the soldier through the input
// mapping and move his body; the release ends him.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/core/file.h"
#include "app/gameloop.h"
#include "fp/fp.h"
#include "fp/fpsoldier.h"
#include "fp/fpweapon.h"
#include "gr2/gr2anim.h"
#include "gr2/gr2model.h"
#include "imap/src/imap.h"
#include "ml/ml.h"
#include "ml/mlrecords.h"
#include "ml/mlstep.h"
#include "ob/ob.h"
#include "pers/pers.h"
#include "support/data_dir.h"
#include "trn/trn.h"
#include "../../trn/model_fixture.h"
#include "ui/input.h"
#include "veh/vehanim.h"
#include "veh/vehicle.h"
#include "veh/vehtype.h"
#include "weap/weap.h"

namespace {

weaponType* findWeapon(const char* name) {
  weaponType* type = nullptr;
  return weapFindWeaponType(&type, name) == 0 ? type : nullptr;
}

// Flat ground at height 0 everywhere.
bool flatGround(double, double, double, double* height, vehVehicle**) {
  *height = 0.0;
  return true;
}

class Rifleman : public ::testing::Test {
 protected:
  void SetUp() override {
    qxtestData = std::make_unique<qx3test::LooseDemoData>();
    ASSERT_EQ(weapLoadWeaponLists("/th_trelk/weapon/"), 1);
    weapLoadAmmoTypes();  // the rounds the weapons name
    ASSERT_EQ(weapLoadWeapons(), 0);
    ASSERT_EQ(vehLoadTypes(), 0);
    vehType* type = vehTypeGetById("UK_Rifleman");
    ASSERT_NE(type, nullptr);
    vehmainResetPool();
    ASSERT_EQ(vehmainAllocVehicle(&vehicle, 501, type->VehicleTypeNum), 0);
    vehicle->ml = new mlVEHICLE{};
    mlInitVehicle(vehicle->ml);
    gameloopTime = 50000;
    imapInit();
    // The input module registers the soldier's functions at start-up.
    for (uint32_t code : {IMAP_HOLD_FP_FORWARD, IMAP_HOLD_FP_FIRE, IMAP_HOLD_FP_RELOAD, IMAP_HOLD_FP_CROUCH,
                          IMAP_HOLD_FP_PRONE, IMAP_HOLD_FP_WEAPON_2, IMAP_HOLD_FP_WEAPON_3})
      imapRegisterFunction(code, 0);
    fpFPSSetGroundSource(flatGround);
    // The animated-model layer, as the world's loading starts it: the soldier's first-person
    // models and animations come through it.
    ASSERT_EQ(gr2AnimInit(), 1);
  }
  void TearDown() override {
    if (vehicle && vehicle->ml) {
      fpFPSReleaseBody(vehicle->ml);
      delete vehicle->ml;
      vehicle->ml = nullptr;
    }
    if (vehicle) vehmainFreeVehicle(vehicle);
    gr2AnimShutdown();
    fpFPSSetGroundSource(nullptr);
    imapShutdown();
    qxtestData.reset();
  }
  // Game frames of 20 ms: the infantry frame, the body step, and the first-person models' step of
  // the soldier's draw (his animations move on; nothing is drawn).
  void frames(mlVEHICLE* ml, int n) {
    for (int frame = 0; frame < n; ++frame) {
      gameloopTime += 20;
      ASSERT_EQ(fpFPSFrame(), 1);
      ASSERT_EQ(fpFPSUpdateBody(ml, 0.02), 1);
      ASSERT_EQ(fpFPSUpdateModels(nullptr, 0), 1);
    }
  }
  std::unique_ptr<qx3test::LooseDemoData> qxtestData;
  vehVehicle* vehicle = nullptr;
};

TEST_F(Rifleman, SpawnsReadsHisLoadoutAndIsReleased) {
  ASSERT_EQ(fpFPSCreateInfantryBlock(vehicle), 1);
  ASSERT_NE(vehicle->ml->trooper, nullptr);
  EXPECT_EQ(fpFPSLocalBlock(), vehicle->ml->trooper);
  ASSERT_NE(fpFPSLocalBody(), nullptr);
  EXPECT_EQ(fpFPSLocalBody()->vehicle, vehicle);
  EXPECT_EQ(fpFPSTrooper.active, 1);

  // The crew loadout: the rows' weapon types from the type's loadout, the counts from the file.
  const weapWeapon& rifle = vehicle->weapons[0][0];
  ASSERT_NE(rifle.type, nullptr);
  EXPECT_EQ(rifle.type, findWeapon("rifle_303"));
  EXPECT_EQ(rifle.roundsLoaded[0], 50);
  EXPECT_EQ(vehicle->weapons[1][0].roundsLoaded[0], 18);
  EXPECT_EQ(vehicle->weapons[2][0].type, findWeapon("grenade_no36"));
  EXPECT_EQ(vehicle->weapons[2][0].roundsLoaded[0], 4);

  // The visible loadout: rifle first and current, the map in slot 8, binoculars granted offline.
  EXPECT_EQ(fpFPSTrooper.slotWeapons[0], ENFIELD);
  EXPECT_EQ(fpFPSTrooper.slotWeapons[1], WEBLEY);
  EXPECT_EQ(fpFPSTrooper.slotWeapons[2], MILLS36MK1);
  EXPECT_EQ(fpFPSTrooper.slotWeapons[8], MAP);
  EXPECT_EQ(fpFPSTrooper.currentSlot, 0);
  EXPECT_EQ(fpFPSTrooper.defaultSlot, 0);
  EXPECT_EQ(fpFPSLocalTrooper.weapon, ENFIELD);
  EXPECT_EQ(fpFPSLocalTrooper.infantryKind, BRITISH_INFANTRY);
  EXPECT_EQ(fpFPSLocalTrooper.stateFlags, FPS_ST_STILL | FPS_ST_STAND);

  // The release ends the soldier and frees the block.
  EXPECT_EQ(fpFPSReleaseBody(vehicle->ml), 1);
  EXPECT_EQ(vehicle->ml->trooper, nullptr);
  EXPECT_EQ(fpFPSTrooper.active, 0);
  EXPECT_EQ(fpFPSLocalBlock(), nullptr);
  EXPECT_EQ(fpFPSLocalBody(), nullptr);
  EXPECT_EQ(fpFPSFrame(), 1);  // nothing runs without a soldier
}

TEST_F(Rifleman, ForwardKeyMovesTheBody) {
  ASSERT_EQ(fpFPSCreateInfantryBlock(vehicle), 1);
  mlVEHICLE* ml = vehicle->ml;
  const double x0 = ml->position.x, y0 = ml->position.y;
  // The forward key of the infantry control set, through the input mapping's binding.
  imapCallFunction(IMAP_HOLD_FP_FORWARD, 1);
  EXPECT_TRUE(fpFPSLocalTrooper.controlWord & FPS_CW_FORWARD);
  for (int frame = 0; frame < 50; ++frame) {
    gameloopTime += 20;
    ASSERT_EQ(fpFPSFrame(), 1);
    ASSERT_EQ(fpFPSUpdateBody(ml, 0.02), 1);
  }
  const double moved = std::hypot(ml->position.x - x0, ml->position.y - y0);
  EXPECT_GT(moved, 0.5);
  EXPECT_LT(moved, fpFPSTrooper.speeds[FPS_SPEED_TROT] * 1.0 + 0.01);
  imapCallFunction(IMAP_HOLD_FP_FORWARD, 0);
  EXPECT_FALSE(fpFPSLocalTrooper.controlWord & FPS_CW_FORWARD);
}

// In the running program the soldier moves by the physics model's step of his body, which
// takes the step's hits first.
TEST_F(Rifleman, ThePhysicsStepMovesTheBody) {
  ASSERT_EQ(fpFPSCreateInfantryBlock(vehicle), 1);
  mlVEHICLE* ml = vehicle->ml;
  const double x0 = ml->position.x, y0 = ml->position.y;
  ml->zoneHits[3] = 1;
  ml->zoneDamage[3] = 0.5f;
  ml->zoneDamageNew = 1;
  imapCallFunction(IMAP_HOLD_FP_FORWARD, 1);
  for (int frame = 0; frame < 50; ++frame) {
    gameloopTime += 20;
    ASSERT_EQ(fpFPSFrame(), 1);
    mlStepInfantryBody(ml, 20);
  }
  imapCallFunction(IMAP_HOLD_FP_FORWARD, 0);
  EXPECT_GT(std::hypot(ml->position.x - x0, ml->position.y - y0), 0.5);
  EXPECT_EQ(ml->zoneHits[3], 0);  // the hit was taken once
  EXPECT_EQ(ml->zoneDamageNew, 0);
  persResetAllPhysiology();
}

// The pool of spent cases, made by the layer's start: 32 instances of the demo's "shell" model.
TEST_F(Rifleman, CasingPoolFromTheDemoModel) {
  EXPECT_EQ(obMgrInstanceCount("shell"), 32);
  fpFreeCasings();
  EXPECT_EQ(obMgrInstanceCount("shell"), 0);
}

// The demo's machine gunner and parachutist loadouts, on a soldier type that names them.
TEST_F(Rifleman, MachineGunnerAndParachutistLoadouts) {
  ASSERT_EQ(fpFPSCreateInfantryBlock(vehicle), 1);  // reads the infantry data
  vehType gunner = *vehicle->type;
  std::snprintf(gunner.Id, sizeof gunner.Id, "UK_Bren_Gunner");
  vehType para = *vehicle->type;
  std::snprintf(para.Id, sizeof para.Id, "UK_Parachutist");
  vehVehicle body{};
  int32_t slots[10], kind = -1, resort = -1;
  uint32_t isPara = 9;
  body.type = &gunner;
  body.relations = VEH_REL_HC;
  fpFPSApplyLoadout(&body, -1, 1, slots, &kind, &resort, &isPara);
  EXPECT_EQ(slots[0], BREN);
  EXPECT_EQ(slots[8], MAP);
  EXPECT_EQ(slots[9], BINOCS);
  EXPECT_EQ(kind, BRITISH_HC);  // a high-command member's arms
  EXPECT_EQ(isPara, 0u);
  body.type = &para;
  fpFPSApplyLoadout(&body, -1, 0, slots, &kind, &resort, &isPara);
  EXPECT_EQ(slots[0], THOMPSON);
  EXPECT_EQ(slots[9], NO_WEAPON);
  EXPECT_EQ(kind, BRITISH_PARA_PACK);  // a parachutist keeps his kind, high command or not
  EXPECT_EQ(isPara, 1u);
  EXPECT_EQ(resort, 0);
}

// The rifle's sight ranges lift its sight by the ball round's drop (the demo's ammunition and the
// persona's gun-sight tables), farther ranges more; its weapon model acts on its animations'
// events.
TEST_F(Rifleman, TheRiflesSightRangesLiftItsSight) {
  ASSERT_EQ(fpFPSCreateInfantryBlock(vehicle), 1);
  ASSERT_NE(fpFPSCurrentModels.weapon, nullptr);
  EXPECT_EQ(fpFPSCurrentModels.weapon->eventCallback, &gr2AnimEventHandler);
  fpFPSWeaponData& rifle = fpFPSWeaponDataTable[ENFIELD];
  ASSERT_EQ(rifle.numConvDists, 12);
  EXPECT_EQ(rifle.sightElevation, 0.0f);  // no convergence distance: the sight's zero
  float previous = 0.0f;
  for (int range = 150; range <= 650; range += 50) {
    gameloopTime += 1000;
    fpFPSStepSightRange(1);
    EXPECT_GT(rifle.sightElevation, previous) << range << " m";
    previous = rifle.sightElevation;
  }
  EXPECT_GT(previous, 0.3f);
  EXPECT_LT(previous, 1.0f);
  gameloopTime += 1000;
  fpFPSStepSightRange(1);  // round to 100 m again
  EXPECT_LT(rifle.sightElevation, 0.1f);
}

TEST_F(Rifleman, FiresTheRifleAndReloadsIt) {
  ASSERT_EQ(fpFPSCreateInfantryBlock(vehicle), 1);
  mlVEHICLE* ml = vehicle->ml;
  // His rifle's fire point (where its muzzle flash shows): the first-person rifle's "firepoint",
  // posed as the draw poses his models, ahead of him a little below his eye, turned with him;
  // another soldier has no first-person weapon.
  ml->attitude.a2 = 0.0;
  ASSERT_EQ(fpFPSUpdateModels(nullptr, 0), 1);
  float bone[16];
  ASSERT_EQ(fpBoneFrame(fpFPSCurrentModels.weapon, "firepoint", bone), 1);
  float fire[16];
  ASSERT_EQ(fpFPSGetFirePoint(vehicle, fire), 1);
  EXPECT_NEAR(fire[12], bone[3], 1e-4);
  EXPECT_NEAR(fire[13], bone[7], 1e-4);
  EXPECT_NEAR(fire[14], bone[11], 1e-4);
  EXPECT_GT(std::hypot(fire[12], fire[13]), 0.5);
  EXPECT_GT(fire[14], 1.2);
  EXPECT_LT(fire[14], 1.7);
  ml->attitude.a2 = 3.14159265358979 / 2.0;
  float turned[16];
  ASSERT_EQ(fpFPSGetFirePoint(vehicle, turned), 1);
  EXPECT_NEAR(turned[12] * fire[12] + turned[13] * fire[13], 0.0, 0.05);  // a quarter turn
  ml->attitude.a2 = 0.0;
  vehVehicle other{};
  EXPECT_EQ(fpFPSGetFirePoint(&other, fire), 0);
  weapWeapon& rifle = vehicle->weapons[0][0];
  const int before = rifle.roundsLoaded[0];
  ASSERT_GT(fpFPSWeaponDataTable[ENFIELD].clipBullets, 0);
  auto run = [&](int n) { frames(ml, n); };
  run(5);
  // The fire key: one round of the rifle's selected ammunition leaves the body.
  imapCallFunction(IMAP_HOLD_FP_FIRE, 1);
  run(3);
  imapCallFunction(IMAP_HOLD_FP_FIRE, 0);
  run(3);
  EXPECT_EQ(rifle.roundsLoaded[0], before - 1);
  EXPECT_EQ(fpFPSWeaponDataTable[ENFIELD].clipBullets, 9);
  // The bolt is worked after the trigger is let go, while its animation plays.
  int recycling = 0;
  for (; recycling < 200 && (fpFPSLocalTrooper.stateFlags & FPS_ST_RECYCLE); ++recycling) run(1);
  EXPECT_GT(recycling, 0);
  EXPECT_FALSE(fpFPSLocalTrooper.stateFlags & FPS_ST_RECYCLE);
  run(10);
  // The reload key reloads the rifle once the shot's animations let it (the key is pressed again
  // until then, as a player would).
  auto reloading = [] {
    return (fpFPSLocalTrooper.stateFlags & FPS_ST_RELOADING) || fpFPSLocalTrooper.weaponState == RELOAD;
  };
  for (int i = 0; i < 100 && !reloading(); ++i) {
    imapCallFunction(IMAP_HOLD_FP_RELOAD, 1);
    imapCallFunction(IMAP_HOLD_FP_RELOAD, 0);
    if (!reloading()) run(1);
  }
  EXPECT_TRUE(reloading());
  run(2);
  EXPECT_EQ(fpFPSWeaponDataTable[ENFIELD].clipBullets, 10);
  // The crouch key lowers the eye.
  const float standing = fpFPSLocalTrooper.eyeHeightOffset;
  imapCallFunction(IMAP_HOLD_FP_CROUCH, 1);
  imapCallFunction(IMAP_HOLD_FP_CROUCH, 0);
  run(100);
  EXPECT_LT(fpFPSLocalTrooper.eyeHeightOffset, standing);
}


// The third weapon key takes the grenade in hand (the arms lower the pistol and raise the grenade);
// the fire key winds the throw up and its release throws one grenade.
TEST_F(Rifleman, SwitchesToTheGrenadeAndThrowsIt) {
  ASSERT_EQ(fpFPSCreateInfantryBlock(vehicle), 1);
  mlVEHICLE* ml = vehicle->ml;
  auto run = [&](int n) { frames(ml, n); };
  run(5);
  ASSERT_EQ(fpFPSTrooper.slotWeapons[2], MILLS36MK1);
  // The pistol first, then the grenade, each key pressed once.
  for (uint32_t key : {IMAP_HOLD_FP_WEAPON_2, IMAP_HOLD_FP_WEAPON_3}) {
    imapCallFunction(key, 1);
    imapCallFunction(key, 0);
    run(200);
  }
  EXPECT_EQ(fpFPSLocalTrooper.weapon, MILLS36MK1);
  EXPECT_EQ(fpFPSTrooper.currentSlot, 2);
  weapWeapon* grenades = fpFPSSlotInstance(2);
  ASSERT_NE(grenades, nullptr);
  const int before = grenades->roundsLoaded[fpFPSGetSelectedAmmoSlot()];
  ASSERT_GT(before, 0);
  // A press of the fire key winds up and lets go (the grenade has no hold-fire); it leaves the
  // hand after the throw's delay, and the next one comes to hand.
  imapCallFunction(IMAP_HOLD_FP_FIRE, 1);
  run(2);
  imapCallFunction(IMAP_HOLD_FP_FIRE, 0);
  bool waited = false;
  for (int i = 0; i < fpFPSWeaponDataTable[MILLS36MK1].grenadeDelayTime / 20 + 150; ++i) {
    waited = waited || (fpFPSLocalTrooper.stateFlags & FPS_ST_RELEASE_WAIT);
    run(1);
  }
  EXPECT_TRUE(waited);
  EXPECT_FALSE(fpFPSLocalTrooper.stateFlags & FPS_ST_RELEASE_WAIT);
  EXPECT_EQ(grenades->roundsLoaded[fpFPSGetSelectedAmmoSlot()], before - 1);
}

// Terrain objects registered straight with the collision records: a box of half-size h centred
// on (cx, cy) from the ground (altitude 0) up to 2h, with a texture name.
class RiflemanAmongObjects : public Rifleman {
 protected:
  void SetUp() override {
    Rifleman::SetUp();
    trncdInitRecords();
    // The soldier's third-person model: the probes leave a soldier without one alone.
    data.root = trntest::node(nullptr, "soldier", nullptr, OBJECT_GROUP);
  }
  void TearDown() override {
    if (vehicle) vehicle->model = nullptr;
    persEnterVehicle(nullptr, 0);
    trncdInitRecords();
    for (OBJECT* r : roots) obFreeTreeNodes(r);
    obFreeTreeNodes(data.root);
    Rifleman::TearDown();
  }
  // type: the strategic building type of the box's id word (5 a capture building); base: the
  // height of its floor over the ground (a ceiling over the soldier).
  void box(float cx, float cy, float h, const char* texture, const char* text = nullptr, uint32_t type = 1,
           float base = 0.0f) {
    block(cx - h, cy - h, cx + h, cy + h, base, base + 2.0f * h, texture, text, type);
  }
  // A block from (x0, y0) to (x1, y1), from height z0 to z1 over the ground.
  void block(float x0, float y0, float x1, float y1, float z0, float z1, const char* texture = nullptr,
             const char* text = nullptr, uint32_t type = 1) {
    OBJECT* placed = trntest::node(nullptr, "model", nullptr, OBJECT_GROUP);
    roots.push_back(placed);
    OBJECT* terrain = trntest::node(placed, "block", nullptr);
    OBJECT* lod = trntest::node(terrain, "lod", "lod1");
    OBJECT* collide = trntest::node(lod, "collision", "collideobject");
    OBJECT* faces = trntest::node(collide, "faces", text);
    if (text) faces->flags3 |= 0x8;  // a usable object
    trntest::makeBox(faces, 0.0f, 0.0f, 1.0f);
    for (int v = 0; v < faces->vertexCount; ++v) {  // render z points down
      piUNIFIED_VERTEX& c = faces->vertices[v];
      c.x = (v & 1) ? x1 : x0;
      c.y = (v & 2) ? y1 : y0;
      c.z = (v & 4) ? -z1 : -z0;
    }
    ASSERT_EQ(obRebuildFacePlanes(faces), 1);
    obComputeBounds(faces);
    faces->textureName = texture;
    trncdWriteInverseMatrices(placed);
    const int index = int(roots.size());
    uint32_t id = (3u << 16 | type << 24) | uint32_t(index);
    trncdAddCellObject(placed, 5, 5, index, &id);
    ASSERT_NE(trncdFindRecordById(5, 5, index), nullptr);
  }
  // The soldier at a place and heading, hung on his model, with the objects near him listed.
  mlVEHICLE* place(double x, double y, double z, double heading) {
    EXPECT_EQ(fpFPSCreateInfantryBlock(vehicle), 1);
    vehicle->model = &data;
    mlVEHICLE* ml = vehicle->ml;
    ml->vehicle = vehicle;  // as the physics operations create it
    ml->position = {x, y, z};
    ml->attitude.a2 = heading;
    mlUpdateCollisionCandidates(ml, 1);
    return ml;
  }
  void run(mlVEHICLE* ml, int n) { frames(ml, n); }
  mlObjectData data{};
  std::vector<OBJECT*> roots;
};

// Walking at a slant into a long wall (its face at x = 0.5): he never passes through it, and the
// part of his movement along the wall carries him on.
TEST_F(RiflemanAmongObjects, SlidesAlongAWall) {
  box(10.5f, 0.0f, 10.0f, nullptr);  // x 0.5 .. 20.5, y -10 .. 10, 20 m tall
  // Facing 45 degrees between +x and +y: forward is (sin h, -cos h).
  mlVEHICLE* ml = place(-1.0, -6.0, 0.0, 3.0 * 3.14159265358979 / 4.0);
  // Standing clear of it the cage touches nothing; walking straight at it, the movement turns.
  double along[3] = {0.0, 1.0, 0.0};
  EXPECT_EQ(mlTraceInfantryUse(ml, along, 0, 0), 0);
  EXPECT_EQ(along[1], 1.0);
  imapCallFunction(IMAP_HOLD_FP_FORWARD, 1);
  double maxX = ml->position.x;
  for (int frame = 0; frame < 100; ++frame) {
    run(ml, 1);
    maxX = std::max(maxX, ml->position.x);
  }
  imapCallFunction(IMAP_HOLD_FP_FORWARD, 0);
  run(ml, 5);
  // The cage (radius 0.5) keeps his centre off the face; without the wall he would be at x 3.2.
  EXPECT_LT(maxX, 0.1);
  EXPECT_GT(maxX, -0.3);  // he reached it
  // He went on along it: without sliding he would have stopped near y -5.5.
  EXPECT_GT(ml->position.y, -3.0);
  // A step closer, straight into the wall: the movement towards it is gone and turned away.
  ml->position.x = 0.05;
  double into[3] = {1.0, 0.0, 0.0};
  EXPECT_EQ(mlTraceInfantryUse(ml, into, 0, 0), 1);
  EXPECT_LT(into[0], 0.0);
  // Another cage number probes nothing.
  double other[3] = {1.0, 0.0, 0.0};
  EXPECT_EQ(mlTraceInfantryUse(ml, other, 4, 0), 0);
  EXPECT_EQ(other[0], 1.0);
}

// A waist-high table (1.2 m by 0.8 m, 1 m tall, the capture table's size) with a tall wall against
// its south side. Facing south (heading 0: forward is -y, right is -x), he stands pressed against
// it, his cage reaching into it, or even inside it, or walks at it: every step away from it and
// along it carries him on, a slanting walk into one side slides him along that side, and a run
// straight at its middle stops him before it, where he ran, rather than turning him off round its
// corner.
TEST_F(RiflemanAmongObjects, StepsAwayFromATableHeIsPressedAgainstAndSlidesAlongIt) {
  for (uint32_t code : {IMAP_HOLD_FP_SPRINT, IMAP_HOLD_FP_BACKWARD, IMAP_HOLD_FP_STRAFE_LEFT, IMAP_HOLD_FP_STRAFE_RIGHT})
    imapRegisterFunction(code, 0);
  block(-0.6f, -0.4f, 0.6f, 0.4f, 0.0f, 1.0f);   // the table
  block(-0.6f, -0.9f, 0.6f, -0.4f, 0.0f, 4.0f);  // the wall against its south side
  constexpr uint32_t W = IMAP_HOLD_FP_FORWARD, S = IMAP_HOLD_FP_BACKWARD, A = IMAP_HOLD_FP_STRAFE_LEFT,
                     D = IMAP_HOLD_FP_STRAFE_RIGHT, RUN = IMAP_HOLD_FP_SPRINT;
  const struct {
    const char* what;
    double x, y;                 // where he stands
    std::vector<uint32_t> keys;  // held a number of 20 ms frames
    int frames;
    double minX, maxX, minY, maxY;  // where he must be then
  } cases[] = {
      // Pressed against its east side: left (+x) and back (+y) and both take him off; forward
      // (-y) takes him along the side and the wall's.
      {"east side, left", 1.0, 0.1, {A}, 50, 2.0, 9.0, 0.0, 0.2},
      {"east side, back", 1.0, 0.1, {S}, 50, 0.9, 1.2, 1.5, 9.0},
      {"east side, back and left", 1.0, 0.1, {S, A}, 50, 1.8, 9.0, 1.0, 9.0},
      {"east side, forward", 1.0, 0.1, {W}, 50, 0.9, 1.2, -9.0, -2.0},
      {"east side at its edge, back and left", 1.1, 0.32, {S, A}, 50, 1.8, 9.0, 1.2, 9.0},
      // Pressed against its north side: back takes him off, left and right along it.
      {"north side, back", 0.2, 0.85, {S}, 50, 0.1, 0.3, 2.3, 9.0},
      {"north side, left", 0.2, 0.85, {A}, 50, 1.5, 9.0, 0.8, 1.0},
      {"north side, right", 0.2, 0.85, {D}, 50, -9.0, -1.1, 0.8, 1.0},
      // By its north-east corner: away and past it.
      {"north-east corner, back and left", 0.95, 0.75, {S, A}, 50, 1.9, 9.0, 1.6, 9.0},
      {"north-east corner, forward", 0.95, 0.75, {W}, 50, 0.9, 1.5, -9.0, -1.5},
      // Inside it (a step that went too far): he walks out at its side.
      {"inside its east edge, left", 0.5, 0.0, {A}, 50, 1.5, 9.0, -0.2, 0.2},
      {"inside it, left", 0.2, 0.1, {A}, 50, 1.2, 9.0, -0.2, 0.4},
      // Slanting into its north side (forward and right, south-west): he slides west along it.
      {"into the north side at a slant", 0.3, 1.0, {W, D}, 30, -9.0, -0.5, 0.8, 1.0},
      // Running straight at its middle from 3 m: he stops before it, in the middle.
      {"running at its middle", 0.0, 3.0, {RUN, W}, 50, -0.1, 0.1, 0.8, 1.0},
  };
  for (const auto& c : cases) {
    mlVEHICLE* ml = place(c.x, c.y, 0.0, 0.0);
    fpFPSLocalTrooper.forwardSpeed = fpFPSLocalTrooper.lateralSpeed = 0.0f;
    run(ml, 5);
    for (uint32_t key : c.keys) imapCallFunction(key, 1);
    run(ml, c.frames);
    for (uint32_t key : c.keys) imapCallFunction(key, 0);
    run(ml, 10);
    const double x = ml->position.x, y = ml->position.y;
    EXPECT_TRUE(x >= c.minX && x <= c.maxX && y >= c.minY && y <= c.maxY) << c.what << ": at " << x << ", " << y;
    fpFPSReleaseBody(ml);
  }
}

// Held against a wall (his cage touches its face), he still crouches when asked, and lies down:
// the lower body takes only room his standing body held. He rises again, to a crouch and to his
// feet: the wall is at his side, nothing is over his head.
TEST_F(RiflemanAmongObjects, CrouchesLiesDownAndRisesAgainstAWall) {
  box(10.5f, 0.0f, 10.0f, nullptr);  // the face at x = 0.5
  mlVEHICLE* ml = place(0.05, 0.0, 0.0, 0.0);
  run(ml, 5);
  double still[3] = {0.0, 0.0, 0.0};
  ASSERT_EQ(mlTraceInfantryUse(ml, still, 0, 0), 1) << "the wall does not touch him";
  ASSERT_EQ(fpFPSLocalTrooper.settledPose, uint32_t(FPS_ST_STAND));
  const struct {
    uint32_t key, pose;
    int position;
  } steps[] = {
      {IMAP_HOLD_FP_CROUCH, FPS_ST_CROUCH, FPS_POSITION_CROUCH},
      {IMAP_HOLD_FP_PRONE, FPS_ST_PRONE, FPS_POSITION_PRONE},
      {IMAP_HOLD_FP_CROUCH, FPS_ST_CROUCH, FPS_POSITION_CROUCH},
      {IMAP_HOLD_FP_CROUCH, FPS_ST_STAND, FPS_POSITION_STAND},
  };
  for (const auto& s : steps) {
    run(ml, 100);  // past the stance guard's pause
    ml->position.x = 0.05;  // held against the wall: standing still, the cage steps him off it
    double none[3] = {0.0, 0.0, 0.0};
    ASSERT_EQ(mlTraceInfantryUse(ml, none, 0, 0), 1) << "the wall does not touch him";
    ml->position.x = 0.05;
    imapCallFunction(s.key, 1);
    run(ml, 2);
    imapCallFunction(s.key, 0);
    run(ml, 5);
    EXPECT_EQ(fpFPSLocalTrooper.stateFlags & (FPS_ST_STAND | FPS_ST_CROUCH | FPS_ST_PRONE), s.pose) << s.key;
    EXPECT_EQ(fpFPSLocalTrooper.settledPose, s.pose) << s.key;
    EXPECT_EQ(fpFPSLocalTrooper.position, s.position) << s.key;
  }
}

// Under a ceiling 1.5 m over the ground he crouches, but cannot stand up again: his head would
// meet it. He stays crouched and his crouch request stays set.
TEST_F(RiflemanAmongObjects, StaysCrouchedUnderALowCeiling) {
  box(0.0f, 0.0f, 5.0f, nullptr, nullptr, 1, 1.5f);  // x, y -5 .. 5, from 1.5 m up
  mlVEHICLE* ml = place(0.0, 0.0, 0.0, 0.0);
  run(ml, 5);
  const uint32_t poses = FPS_ST_STAND | FPS_ST_CROUCH | FPS_ST_PRONE;
  for (uint32_t expected : {uint32_t(FPS_ST_CROUCH), uint32_t(FPS_ST_CROUCH)}) {
    run(ml, 100);  // past the stance guard's pause
    imapCallFunction(IMAP_HOLD_FP_CROUCH, 1);
    run(ml, 2);
    imapCallFunction(IMAP_HOLD_FP_CROUCH, 0);
    run(ml, 5);
    EXPECT_EQ(fpFPSLocalTrooper.stateFlags & poses, expected);
    EXPECT_EQ(fpFPSLocalTrooper.settledPose, expected);
    EXPECT_EQ(fpFPSLocalTrooper.position, FPS_POSITION_CROUCH);
  }
  EXPECT_TRUE(fpFPSLocalTrooper.controlWord & FPS_CW_CROUCH);
}

// Standing on deep water (the demo ground table's "water1" row): the probe under his feet tells
// the infantry code the surface, and he swims, his body sunk by the swim depth; on a dry block he
// walks again.
TEST_F(RiflemanAmongObjects, SwimsInDeepWater) {
  box(0.0f, 0.0f, 5.0f, "water1");   // water surface at 10 m over x, y -5 .. 5
  box(20.0f, 0.0f, 5.0f, "dirt1");   // dry ground at 10 m over x 15 .. 25
  fpFPSSetGroundSource(nullptr);     // the ground probes of the running program
  mlVEHICLE* ml = place(0.0, 0.0, 10.0, 0.0);
  persEnterVehicle(vehicle, 0);  // the ray casts of the running program look near the player's model
  ASSERT_EQ(persGetLocalMLModel(), ml);
  int water = -1;
  ASSERT_EQ(mlGetWaterBelow(ml, &water), 1);
  EXPECT_EQ(water, 1);
  EXPECT_EQ(fpFPSTrooper.groundSurface, 9);  // the row's surface id
  run(ml, 10);
  EXPECT_TRUE(fpFPSLocalTrooper.stateFlags & FPS_ST_SWIMMING);
  EXPECT_NEAR(ml->position.z, 10.0 - fpFPSTrooper.swimDepth, 1e-6);
  // On the dry block he stands on its top again.
  ml->position = {20.0, 0.0, 10.0};
  mlUpdateCollisionCandidates(ml, 1);
  run(ml, 60);  // lifted out of the water by his swim depth, he drops the 1.2 m back onto the block
  EXPECT_FALSE(fpFPSLocalTrooper.stateFlags & FPS_ST_SWIMMING);
  EXPECT_NEAR(ml->position.z, 10.0, 1e-6);
  ASSERT_EQ(mlGetWaterBelow(ml, &water), 1);
  EXPECT_EQ(water, 0);
  // Nothing below (past every object, no terrain): no footing, no water.
  ml->position = {500.0, 0.0, 10.0};
  EXPECT_EQ(mlGetWaterBelow(ml, &water), 0);
  EXPECT_EQ(water, 0);
}


// The demo launch as another player's vehicle in the pool, lying with its origin on a block's top
// 10 m up (the block x, y -5 .. 5): its model made as the manager makes it.
class RiflemanBesideALaunch : public RiflemanAmongObjects {
 protected:
  void SetUp() override {
    RiflemanAmongObjects::SetUp();
    box(0.0f, 0.0f, 5.0f, "dirt1");
    fpFPSSetGroundSource(nullptr);  // the ground probes of the running program
    const vehType* type = vehTypeGetById("Harbour_Launch");
    ASSERT_NE(type, nullptr);
    ASSERT_EQ(vehmainAllocVehicle(&launch, 602, type->VehicleTypeNum), 0);
    launch->side = vehicle->side;
    launch->position[2] = 10.0;
    for (int i = 0; i < 4; ++i) launch->orientation[i * 5] = 1.0f;
    ASSERT_EQ(vehCreateModelInstance(launch, 0), 0);
    ASSERT_NE(launch->model, nullptr);
  }
  void TearDown() override {
    if (launch) vehmainFreeVehicle(launch);
    vehModelDataFreeAll();
    RiflemanAmongObjects::TearDown();
  }
  vehVehicle* launch = nullptr;
};

// Set down just over the launch's deck (its top 1.64 m over the origin), he stands on the deck, a
// passenger of the launch, and where it goes he goes; he walks off its side onto the block and is
// no passenger; walking back into its hull he is stopped at its side. Over an aircraft, a soldier,
// or a record that is not the pool's there is no deck: he falls through onto the block; on a
// wreck's deck or a foe's he stands, but it carries him nowhere.
TEST_F(RiflemanBesideALaunch, StandsOnItsDeckGoesWhereItGoesAndCannotWalkThroughIt) {
  mlVEHICLE* ml = place(0.0, 0.5, 0.0, 0.0);
  persEnterVehicle(vehicle, 0);  // the ray casts of the running program look near the player's model
  const double deck = 11.64;
  ASSERT_NE(launch->model->hulk, nullptr);
  const struct {
    int category;
    bool pooled, wreck, foe;
    double height;  // where he comes to stand
    int carrier;
  } cases[] = {
      {VEH_TYPE_AIR, true, false, false, 10.0, 0},
      {VEH_TYPE_PERSON, true, false, false, 10.0, 0},
      {VEH_TYPE_SEA, false, false, false, 10.0, 0},
      {VEH_TYPE_SEA, true, true, false, deck, 0},
      {VEH_TYPE_SEA, true, false, true, deck, 0},
      {VEH_TYPE_SEA, true, false, false, deck, 602},
  };
  vehType* type = launch->type;
  const int category = type->Type;
  for (const auto& c : cases) {
    type->Type = c.category;
    if (!c.pooled) launch->relations &= ~VEH_REL_POOLED;
    if (c.wreck) launch->model->hulk->flags |= OBJECT_VISIBLE;
    launch->side = c.foe ? 3 - vehicle->side : vehicle->side;
    ml->position = {0.0, 0.5, deck + 0.1};
    mlUpdateCollisionCandidates(ml, 1);
    run(ml, 150);
    const std::string what = std::to_string(c.category) + (c.pooled ? "" : " not pooled") + (c.wreck ? " wreck" : "") +
                             (c.foe ? " foe" : "");
    EXPECT_NEAR(ml->position.z, c.height, 0.01) << what;
    EXPECT_EQ(vehicle->carrierId, c.carrier) << what;
    launch->relations |= VEH_REL_POOLED;
    launch->model->hulk->flags &= ~OBJECT_VISIBLE;
  }
  type->Type = category;
  ASSERT_EQ(vehicle->riderPosition, uint32_t(VEH_RIDER_STANDING));

  // The launch moves 3 m west and 2 m north: he goes with it, on its deck.
  const double x = ml->position.x, y = ml->position.y;
  launch->position[0] -= 3.0;
  launch->position[1] += 2.0;
  run(ml, 2);
  EXPECT_NEAR(ml->position.x, x - 3.0, 1e-3);
  EXPECT_NEAR(ml->position.y, y + 2.0, 1e-3);
  EXPECT_NEAR(ml->position.z, deck, 0.01);
  EXPECT_EQ(vehicle->carrierId, 602);

  // Facing east he walks off its side (the deck ends 1.2 m from the keel) and falls onto the
  // block, no passenger.
  auto walk = [&](double heading, int frames, int after) {
    ml->attitude.a2 = heading;
    imapCallFunction(IMAP_HOLD_FP_FORWARD, 1);
    run(ml, frames);
    imapCallFunction(IMAP_HOLD_FP_FORWARD, 0);
    run(ml, after);
  };
  // A passenger's heading is kept on his carrier: turned east, he is placed so.
  ml->attitude.a2 = 3.14159265358979 / 2.0;
  fpFPSCarrierOffset(launch, vehicle);
  walk(3.14159265358979 / 2.0, 50, 150);  // forward is +x
  EXPECT_GT(ml->position.x, launch->position[0] + 1.2);
  EXPECT_NEAR(ml->position.z, 10.0, 0.01);
  EXPECT_EQ(vehicle->carrierId, 0);
  EXPECT_EQ(vehicle->riderPosition, 0u);

  // Walking back west into its hull, he is stopped at its side: he does not pass through it.
  walk(-3.14159265358979 / 2.0, 100, 5);
  EXPECT_GT(ml->position.x, launch->position[0] + 1.3);
  EXPECT_NEAR(ml->position.z, 10.0, 0.01);
}

// Touching an object that carries a popup text makes it his use target; walking away drops it.
TEST_F(RiflemanAmongObjects, TouchingAnObjectWithAPopupTextMakesItTheUseTarget) {
  box(10.5f, 0.0f, 10.0f, nullptr, "name=crate\r\npopup=Ammunition here\r\n");
  mlVEHICLE* ml = place(0.05, 0.0, 0.0, 0.0);
  double still[3] = {0.0, 0.0, 0.0};
  EXPECT_EQ(mlTraceInfantryUse(ml, still, 0, 0), 1);
  EXPECT_EQ(fpFPSIsAtUseSpot(), 1);
  ml->position.x = -2.0;
  fpFPSCheckUseTarget();
  EXPECT_EQ(fpFPSIsAtUseSpot(), 0);
}

// The strategic data of cell (5, 5): a capture table (building 1, type 5) and a depot door
// (building 2, type 1), the objects of the first two boxes.
int tableAndDepot(int x, int y, SDM_STRAT_DATA* out) {
  if (x != 5 || y != 5) return -1;
  *out = SDM_STRAT_DATA{};
  out->numBuildings = 2;
  const char* names[2] = {"Flag table", "Depot door"};
  for (int i = 0; i < 2; ++i) {
    SDM_BUILDING& b = out->buildings[i];
    b.c.id = uint16_t(i + 1);
    b.c.stratClass = CLASS_BUILDING;
    b.c.stratType = uint8_t(i == 0 ? 5 : 1);
    std::snprintf(b.name, sizeof b.name, "%s", names[i]);
  }
  return 0;
}

// Touching a capture building begins its capture; a facility's object touched some while after
// that becomes the facility he uses, and he leaves it by walking away; his look segment meets the
// wall he faces.
TEST_F(RiflemanAmongObjects, TouchingACaptureTableOrAFacilityTakesIt) {
  StratDB::Clear();
  StratDB::SetSupercellLoader(tableAndDepot);
  box(10.5f, 0.0f, 10.0f, nullptr, nullptr, 5);  // the capture table's face at x = 0.5
  box(-10.5f, 30.0f, 10.0f, nullptr);             // the depot's face at x = -0.5 about y = 30
  mlVEHICLE* ml = place(0.05, 0.0, 0.0, 0.0);
  double still[3] = {0.0, 0.0, 0.0};
  EXPECT_EQ(mlTraceInfantryUse(ml, still, 0, 0), 1);
  EXPECT_EQ(fpFPSHasCaptureTarget(), 1);
  still[0] = still[1] = still[2] = 0.0;
  EXPECT_EQ(fpFPSGetLastUseTime(), gameloopTime);
  // At the depot within 2.5 s of that use nothing is taken; after it the depot is.
  ml->position = {-0.05, 30.0, 0.0};
  mlUpdateCollisionCandidates(ml, 1);
  gameloopTime += 2500;
  double toward[3] = {-1.0, 0.0, 0.0};
  EXPECT_EQ(mlTraceInfantryUse(ml, toward, 0, 0), 1);
  EXPECT_EQ(fpFPSGetFacilityTarget(), nullptr);
  gameloopTime += 1;
  EXPECT_EQ(mlTraceInfantryUse(ml, still, 0, 0), 1);
  ASSERT_NE(fpFPSGetFacilityTarget(), nullptr);
  EXPECT_STREQ(fpFPSGetFacilityTarget()->Name(), "Depot door");
  // His look segment: from the eye 2 m ahead along his aim; facing the wall (west) it meets it,
  // facing away it does not.
  double from[3], to[3];
  ASSERT_EQ(fpFPSGetUseSegment(from, to), 1);
  EXPECT_NEAR(to[1] - from[1], 2.0, 1e-9);
  EXPECT_NEAR(to[2], from[2], 1e-9);
  persEnterVehicle(vehicle, 0);  // the ray casts look near the player's model
  ml->attitude.a2 = -3.14159265358979 / 2.0;  // his forward (sin h, -cos h) is -x
  EXPECT_EQ(mlCheckInfantrySegment(ml), 0);
  ml->attitude.a2 = 3.14159265358979 / 2.0;
  EXPECT_EQ(mlCheckInfantrySegment(ml), -1);
  // The body update runs that test: leaning toward the wall he faces stops the lean; facing away
  // he keeps it.
  for (double heading : {3.14159265358979 / 2.0, -3.14159265358979 / 2.0}) {
    ml->attitude.a2 = heading;
    fpFPSLocalTrooper.controlWord |= FPS_CW_LEAN_LEFT;
    fpFPSLocalTrooper.auxFlags |= FPS_AUX_LEAN_LEFT;
    ASSERT_EQ(fpFPSUpdateBody(ml, 0.02), 1);
    EXPECT_EQ((fpFPSLocalTrooper.auxFlags & FPS_AUX_LEAN_LEFT) != 0, heading > 0) << heading;
  }
  // Walking more than 1 m away leaves the facility.
  ml->position.x = 1.5;
  fpFPSCheckUseTarget();
  EXPECT_EQ(fpFPSGetFacilityTarget(), nullptr);
  fpFPSCloseCapture();
  StratDB::SetSupercellLoader(nullptr);
  StratDB::Clear();
}

}  // namespace
