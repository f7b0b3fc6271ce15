// Ammunition types, weapon types and weapon instances read from their definition files.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "support/data_dir.h"
#include "weap/weap.h"

namespace {

using qx3test::DataDir;

TEST(AmmoTypes, RegistryAndKeys) {
  DataDir d;
  d.write("vehicles/ammo.txt", "# comment\nBall303\nmissing_one\n\nHE75\n");
  d.write("vehicles/ammo/Ball303",
          "# a rifle round\n"
          "BC = 0.3\n"
          "weight = 0.0113\n"
          "velocity=744\n"
          "type = Ballistic\n"
          "ricochetangle = 70\n"
          "grenaderotaterate = 2\n"
          "grenadeorient = 90\n"
          "shapedchargepenmm = 100\n"
          "nhe_weight = 0.01\n"
          "use_new_he = 1\n"
          "nhe_max_mass_mult = 0.5\n"
          "hiteffect = bullet_hit_with_a_name_longer_than_thirty_one\n"
          "modelcmx = 0.25\n"
          "unknownkey = 5\n"
          "lifetime\n");
  d.write("vehicles/ammo/HE75",
          "type = mortar\nfuzetype = VARTIME\nuse_new_he = 1\nnhe_weight = 0.01\nexplosive = 2e6\n"
          "type = nothing_known\n");
  ASSERT_EQ(weapLoadAmmoTypes(), 0);
  ASSERT_EQ(weapGetAmmoTypeCount(), 3);

  weapAmmoType* ball = nullptr;
  vehFindAmmo(&ball, "ball303");
  ASSERT_NE(ball, nullptr);
  EXPECT_EQ(ball->index, 0);
  EXPECT_FLOAT_EQ(ball->bc, 0.3f);
  EXPECT_FLOAT_EQ(ball->velocity, 744.0f);
  EXPECT_EQ(ball->kind, WEAP_AMMO_BALLISTIC);
  EXPECT_NEAR(ball->ricochetangle, 1.2217, 1e-4);
  EXPECT_NEAR(ball->grenaderotaterate, 12.566, 1e-3);
  EXPECT_NEAR(ball->grenadeorient, -1.5708, 1e-4);
  EXPECT_FLOAT_EQ(ball->shapedchargepenmm, 0.1f);
  EXPECT_FLOAT_EQ(ball->nhe_weight, 0.001f);  // reset by use_new_he after it
  EXPECT_FLOAT_EQ(ball->nhe_max_mass_mult, 1.0f);
  EXPECT_FLOAT_EQ(ball->nhe_ric_angle, 89.9999f);
  EXPECT_EQ(ball->nhe_max_pieces, 750);
  EXPECT_FLOAT_EQ(ball->penetrationconstant, 1e-11f);
  EXPECT_FLOAT_EQ(ball->lifetime, 0.0f);  // a key without value
  EXPECT_STREQ(ball->hitEffect, "bullet_hit_with_a_name_longer_t");
  EXPECT_DOUBLE_EQ(ball->modelcmx, 0.25);

  weapAmmoType* he = nullptr;
  vehFindAmmo(&he, "he75");
  ASSERT_NE(he, nullptr);
  EXPECT_EQ(he->index, 1);  // the missing file's record went to the next type
  EXPECT_EQ(he->kind, WEAP_AMMO_BALLISTIC);  // the last type line names no kind
  EXPECT_EQ(he->fuzetype, 4);
  EXPECT_FLOAT_EQ(he->nhe_weight, 0.01f);
  EXPECT_FLOAT_EQ(he->explosive, 2e6f);

  weapAmmoType* found = he;
  vehFindAmmo(&found, "missing_one");
  EXPECT_EQ(found, nullptr);
  vehFindAmmo(&found, "HE75");  // stored lower case
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(weapGetAmmoType(2)->name[0], 0);  // the zero-filled record at the end
  EXPECT_EQ(weapGetAmmoType(3), nullptr);
  EXPECT_EQ(weapGetAmmoType(0xFFFFFFFFu), nullptr);
  weapFreeAmmoTypes();
  EXPECT_EQ(weapGetAmmoType(0), nullptr);
}

TEST(AmmoTypes, MissingIndex) {
  DataDir d;
  EXPECT_EQ(weapLoadAmmoTypes(), -1);
  EXPECT_EQ(weapGetAmmoTypeCount(), 0);
  weapAmmoType* t = reinterpret_cast<weapAmmoType*>(1);
  EXPECT_EQ(vehFindAmmo(&t, "x"), 0);
  EXPECT_EQ(t, nullptr);
}

TEST(WeaponTypes, RegistryAndKeys) {
  DataDir d;
  d.write("vehicles/ammo.txt", "ball\n");
  d.write("vehicles/ammo/ball", "velocity = 800\n");
  ASSERT_EQ(weapLoadAmmoTypes(), 0);
  d.write("vehicles/weapons.txt", "Rifle\n#x\nnot_there\nMG\n");
  d.write("vehicles/weapons/Rifle",
          "firetype = SingleShot\nrateoffire = 30\ncliptype = Magazine\ncliprounds = 5\nammotype1 = ball\n"
          "ammotype2 = nothing\nreloadtime = 2.5\nmaxoversupply = 9\n");
  d.write("vehicles/weapons/MG", "firetype = AUTO\nrateoffire = 600\nghostrof = 0\ncliptype = belt\n");
  ASSERT_EQ(weapLoadWeapons(), 0);
  EXPECT_EQ(weapGetWeaponTypeCount(), 3);

  weaponType* rifle = nullptr;
  ASSERT_EQ(weapFindWeaponType(&rifle, "rifle"), 0);
  ASSERT_NE(rifle, nullptr);
  EXPECT_EQ(rifle->FireType, 1);
  EXPECT_FLOAT_EQ(rifle->RateOfFire, 2.0f);
  EXPECT_EQ(rifle->ClipType, 0);  // "Magazine" is not the exact text
  EXPECT_EQ(rifle->NumRoundsInClip, 5);
  EXPECT_FLOAT_EQ(rifle->ReloadTime, 2.5f);
  EXPECT_EQ(rifle->MaxOverSupply, 0);  // a vehicle-file key
  ASSERT_NE(rifle->AmmoTypes[0], nullptr);
  EXPECT_FLOAT_EQ(rifle->AmmoTypes[0]->velocity, 800.0f);
  EXPECT_EQ(rifle->AmmoTypes[1], nullptr);

  weaponType* mg = nullptr;
  ASSERT_EQ(weapGetWeaponType(&mg, "mg"), 0);
  EXPECT_EQ(mg->FireType, 3);
  EXPECT_EQ(mg->ClipType, 2);
  EXPECT_TRUE(std::isinf(mg->GhostRateOfFire));

  weaponType* t = nullptr;
  EXPECT_EQ(weapFindWeaponType(&t, "MG"), 0);  // case-sensitive
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(weapFindWeaponType(&t, ""), 0);  // the zero record left by the missing file
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->FireType, 0);
  EXPECT_EQ(weapFindWeaponType(nullptr, "mg"), 1);
  EXPECT_EQ(weapFindWeaponType(&t, nullptr), 1);
  EXPECT_EQ(weapGetWeaponType(nullptr, "mg"), 0);
  EXPECT_EQ(weapGetWeaponType(nullptr, "cannon"), 1);
  weapFreeWeaponTypes();
  weapFreeAmmoTypes();
}

TEST(WeaponTypes, MissingList) {
  DataDir d;
  EXPECT_EQ(weapLoadWeapons(), -1);
  EXPECT_EQ(weapGetWeaponTypeCount(), 0);
}

TEST(WeaponInstances, SetTypeAndReload) {
  weaponType type{};
  type.ReloadTime = 3.0f;
  weapWeapon w;
  EXPECT_EQ(w.type, nullptr);
  EXPECT_EQ(weapWeaponSetType(&w, nullptr), 1);
  EXPECT_EQ(weapWeaponSetType(nullptr, &type), 1);
  EXPECT_EQ(weapWeaponSetType(&w, &type), 0);
  EXPECT_EQ(w.type, &type);
  EXPECT_FALSE(weapIsReloading(&w, 100.0));  // never reloaded
  w.reloadStart = 100.0;
  EXPECT_TRUE(weapIsReloading(&w, 102.9));
  EXPECT_FALSE(weapIsReloading(&w, 103.0));
  EXPECT_FALSE(weapIsReloading(nullptr, 0.0));
}

TEST(WeaponInstances, Resupply) {
  struct Case {
    float fraction;
    int allow, maxOver, clip;
    int capacity, loaded, reserve;
    int slots, loadedAfter, reserveAfter;
  } cases[] = {
      {0.5f, 1, 0, 0, 30, 20, 0, 1, 30, 0},   // no oversupply limit
      {0.5f, 1, 1, 0, 30, 20, 0, 1, 30, 5},   // the rest into the reserve
      {0.5f, 0, 1, 0, 30, 20, 0, 1, 30, 0},   // oversupply not allowed
      {0.5f, 1, 1, 0, 30, 30, 28, 1, 30, 30},  // reserve cut to its limit
      {0.5f, 1, 1, 0, 30, 30, 30, 0, 30, 30},  // nothing fits
      {0.0f, 1, 0, 0, 30, 10, 0, 1, 11, 0},   // no clips: one round
      {0.0f, 1, 0, 5, 30, 10, 0, 1, 15, 0},   // one clip
      {-2.0f, 1, 0, 5, 30, 10, 0, 1, 15, 0},  // a negative fraction is one clip too
      {1.0f, 1, 0, 0, 30, -1, 0, 0, -1, 0},   // unlimited slot
      {1.0f, 1, 0, 0, 0, 0, 0, 0, 0, 0},      // unused slot
      // Hostile fractions: past every count they fill the slot and its oversupply, never more;
      // one that is no positive number is one clip.
      {3e10f, 1, 2, 0, 30, 20, 0, 1, 30, 60},
      {FLT_MAX, 1, 2, 0, 30, 20, 0, 1, 30, 60},
      {INFINITY, 1, 2, 0, 30, 20, 0, 1, 30, 60},
      {3e10f, 1, -5, 0, 30, 20, 0, 1, 30, 0},             // a negative oversupply: none
      {3e10f, 1, 100000, 0, 30000, 0, 0, 1, 30000, 65535},  // the reserve's field is full
      {NAN, 1, 0, 5, 30, 10, 0, 1, 15, 0},
      {-INFINITY, 1, 0, 5, 30, 10, 0, 1, 15, 0},
      {-3e10f, 1, 0, 5, 30, 10, 0, 1, 15, 0},
      {1e-30f, 1, 2, 0, 30, 10, 0, 0, 10, 0},  // a fraction of no round
  };
  for (const Case& c : cases) {
    weaponType type{};
    type.MaxOverSupply = c.maxOver;
    type.NumRoundsInClip = c.clip;
    weapWeapon w;
    w.type = &type;
    w.roundsCapacity[1] = static_cast<uint16_t>(c.capacity);
    w.roundsLoaded[1] = static_cast<int16_t>(c.loaded);
    w.roundsReserve[1] = static_cast<uint16_t>(c.reserve);
    EXPECT_EQ(weapResupplyWeapon(&w, c.fraction, c.allow), c.slots) << c.fraction << " " << c.loaded;
    EXPECT_EQ(w.roundsLoaded[1], c.loadedAfter) << c.fraction << " " << c.loaded;
    EXPECT_EQ(w.roundsReserve[1], c.reserveAfter) << c.fraction << " " << c.loaded;
  }
  weapWeapon none;
  EXPECT_EQ(weapResupplyWeapon(&none, 1.0f, 1), 0);
  EXPECT_EQ(weapResupplyWeapon(nullptr, 1.0f, 1), 0);
}

}  // namespace

namespace {

// The demo data's weapons: every listed type loads, and every ammunition name it gives is found.
TEST(WeaponTypes, DemoData) {
  qx3test::LooseDemoData demo;
  ASSERT_EQ(weapInit(), 0);
  ASSERT_GT(weapGetAmmoTypeCount(), 0);
  for (int i = 0; i < weapGetAmmoTypeCount(); ++i) {
    const weapAmmoType* a = weapGetAmmoType(static_cast<uint32_t>(i));
    EXPECT_NE(a->name[0], 0) << i;  // no listed file is missing
    if (a->kind != WEAP_AMMO_PLACED) {  // a charge is placed, not fired
      EXPECT_GT(a->velocity, 0.0f) << a->name;
    }
    EXPECT_GT(a->lifetime, 0.0f) << a->name;
  }
  ASSERT_GT(weapGetWeaponTypeCount(), 0);
  // The rounds other players must see are announced; the smoke grenade smokes, the charge is placed.
  struct Special {
    const char* name;
    int ghostroundsto, smoke, placed;
  } specials[] = {{"he_field", 1, 0, 0}, {"grenade_no36", 1, 0, 0}, {"smoke_no77", 0, 1, 0},
                  {"charge_satchel", 0, 0, 1}, {"ball_303", 0, 0, 0}};
  for (const Special& c : specials) {
    weapAmmoType* a = nullptr;
    vehFindAmmo(&a, c.name);
    ASSERT_NE(a, nullptr) << c.name;
    EXPECT_EQ(a->ghostroundsto, c.ghostroundsto) << c.name;
    EXPECT_EQ(a->issmokegrenade, c.smoke) << c.name;
    EXPECT_EQ(a->isplaced, c.placed) << c.name;
  }
  // The grenade's body: its shape model and its inertia.
  weapAmmoType* grenade = nullptr;
  vehFindAmmo(&grenade, "grenade_no36");
  EXPECT_GT(grenade->unitinertiaxx, 0.0);
  EXPECT_GT(grenade->modelcmz, 0.0);
  for (const char* name : {"gun_2pdr", "gun_37mm", "field_gun", "mg_303", "mg_792", "rifle_303", "rifle_792",
                           "smoke_no77", "satchel"}) {
    weaponType* t = nullptr;
    ASSERT_EQ(weapGetWeaponType(&t, name), 0) << name;
    EXPECT_NE(t->AmmoTypes[0], nullptr) << name;
    EXPECT_NE(t->GhostAmmoType, nullptr) << name;
    EXPECT_GT(t->RateOfFire, 0.0f) << name;
  }
  // Every round a gun loads, its own and the one other players see, shows the gun's flash: the
  // tank and field guns' large flash, the machine guns' small one.
  const struct {
    const char* weapon;
    int flash;
  } flashes[] = {{"gun_2pdr", 3}, {"gun_37mm", 3}, {"field_gun", 3}, {"mg_303", 1}, {"mg_792", 1}};
  for (const auto& c : flashes) {
    weaponType* t = nullptr;
    ASSERT_EQ(weapGetWeaponType(&t, c.weapon), 0) << c.weapon;
    for (const weapAmmoType* a : t->AmmoTypes) {
      if (a) {
        EXPECT_EQ(a->muzzleflash, c.flash) << c.weapon << ": " << a->name;
      }
    }
    EXPECT_EQ(t->GhostAmmoType->muzzleflash, c.flash) << c.weapon << ": " << t->GhostAmmoType->name;
  }
  EXPECT_GT(weapDragTable[0], 0.0f);
  EXPECT_GT(weapDragTable[1000], 0.0f);
  weapShutdown();
  EXPECT_EQ(weapGetWeaponTypeCount(), 0);
  EXPECT_EQ(weapGetAmmoTypeCount(), 0);
}

}  // namespace
