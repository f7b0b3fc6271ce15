// The weapon mounts of the demo tank and fighter in the physics step: the trigger fires the
// mount's gun from the muzzle of its model's barrel, and what keeps a mount from firing.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "memmac/mem.h"
#include "ml/ml.h"
#include "ml/mlphys.h"
#include "ml/mlrecords.h"
#include "ml/mlstep.h"
#include "ml_ground.h"
#include "ob/ob.h"
#include "support/data_dir.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "weap/weap.h"

namespace {

// A demo type's model with its 3-D model bound, resting on flat ground.
struct Armed {
    Armed(const char* id, const char* model)
    {
        type = vehTypeGetById(id);
        if (!type)
            return;
        const std::string directory = std::string("vehicles\\") + type->Directory;
        v = static_cast<mlVEHICLE*>(memAlloc(int(sizeof(mlVEHICLE))));
        mlInitVehicle(v);
        if (mlReadVehicleFile(v, type->VehFile, directory.c_str(), type->VehicleTypeNum) != 0)
            return;
        data.root = fltLoadModel(model, 1.0f, 1);
        if (!data.root)
            return;
        mlSetupVehicleModel(&data, type, 1);
        mlSetupWeaponObjects(v, &data);
        mlCOMPONENT_ITER it;
        for (mlFirstComponent(v->components, &it); it.current; mlNextComponent(&it))
            if (it.current->type == ML_COMP_WEAPONMOUNT)
                mount = static_cast<mlWeaponMount*>(it.current->typeRecord);
        mlUpdateVehicleAt(v, now);
        mlComputeMassProperties(v);
        v->position = {0, 0, v->centreOfMass[2] + 0.1};
        run(2000);  // settled, the brakes of the first steps let go
    }
    ~Armed()
    {
        if (v) {
            mlReleaseVehicle(v);
            memFree(v);
        }
        mlFreeModelTables(&data);
        if (data.root)
            obFreeTreeNodes(data.root);
    }
    void run(int ms)
    {
        for (int t = 0; t < ms; t += 20)
            mlUpdateVehicleAt(v, now += 20);
    }
    // Rounds that left while the trigger was held for the time.
    int fireFor(int ms)
    {
        const int before = weapAmmoLiveCount();
        v->primaryTrigger = v->primaryLatched = 1;
        run(ms);
        v->primaryTrigger = v->primaryLatched = 0;
        run(20);
        return weapAmmoLiveCount() - before;
    }
    vehType* type = nullptr;
    mlVEHICLE* v = nullptr;
    mlObjectData data{};
    mlWeaponMount* mount = nullptr;
    int now = 1000;
};

struct MountFire : ::testing::Test {
    void SetUp() override
    {
        obStoreInit();
        weapAmmoInit();
        ASSERT_EQ(weapLoadWeapons(), 0);
        ASSERT_EQ(vehLoadTypes(), 0);
        mlSetGroundProbe(mltest::flatGround);
    }
    void TearDown() override
    {
        mlSetGroundProbe(nullptr);
        vehFreeTypes();
        weapAmmoShutdown();
        weapFreeWeaponTypes();
    }
    qx3test::LooseDemoData demo;
};

} // namespace

// The tank's single-shot gun: one round for a press held a second, leaving from the muzzle in the
// turret, ahead of the bow, along the tank's heading at the round's muzzle speed; a round
// fewer in the mount, its station marked for the own-state message, the mount weighing its gun.
TEST_F(MountFire, TheTanksGunFiresOneRoundFromItsMuzzle)
{
    Armed tank("Warden_Mk1", "vehicles\\ground\\tank\\warden.flt");
    ASSERT_NE(tank.mount, nullptr);
    ASSERT_EQ(tank.mount->weaponCount, 1);
    ASSERT_NE(tank.mount->barrelObjects[0], nullptr) << "the turret gun's firepoint joint";
    const int rounds = tank.mount->weapons[0].roundsLoaded[0];
    tank.v->stationsFired = 0;

    EXPECT_EQ(tank.fireFor(1000), 1);
    EXPECT_EQ(tank.mount->weapons[0].roundsLoaded[0], rounds - 1);
    EXPECT_EQ(tank.v->stationsFired, 1u) << "station 1";
    weapAmmo* r = weapAmmoFirstLive();
    ASSERT_NE(r, nullptr);
    const double ground = mltest::groundHeight;
    // Fired from ahead of the body's front (3.2 m) halfway up the turret (2.4 m), along +y.
    EXPECT_GT(r->stepStart[1] - tank.v->modelPosition.y, 3.0);
    EXPECT_NEAR(r->stepStart[2] - ground, 2.4, 0.3);
    EXPECT_NEAR(r->stepStart[0] - tank.v->modelPosition.x, 0, 0.2);
    EXPECT_GT(r->velocity[1], 700);
    EXPECT_LT(std::fabs(r->velocity[2]), 40);
    mlCOMPONENT* gun = nullptr;
    mlFindComponent(&gun, tank.v->components, "maingun");
    ASSERT_NE(gun, nullptr);
    EXPECT_DOUBLE_EQ(gun->mass, tank.mount->weapons[0].type->Mass);

    // Held again within the gun's reload (3 s between rounds): nothing.
    EXPECT_EQ(tank.fireFor(500), 0);
}

// The fighter's machine gun held for a second, and what stops it or limits it.
TEST_F(MountFire, TheFightersGunFiresWhileAllowed)
{
    struct Case {
        const char* what;
        void (*set)(mlVEHICLE*, mlWeaponMount*);
        int least, most;
    } cases[] = {
        {"free", [](mlVEHICLE*, mlWeaponMount*) {}, 8, 12},
        {"another crew position's mount", [](mlVEHICLE*, mlWeaponMount* m) { m->crewPosition = 1; }, 0, 0},
        {"cooking off", [](mlVEHICLE*, mlWeaponMount* m) { m->cookingOff = 1; }, 0, 0},
        {"a secondary trigger's mount", [](mlVEHICLE*, mlWeaponMount* m) { m->trigger = 2; }, 0, 0},
        {"bomb bay closed", [](mlVEHICLE*, mlWeaponMount* m) { m->useBombBay = 1; }, 0, 0},
        {"once a press", [](mlVEHICLE*, mlWeaponMount* m) { m->pickleMount = 1; }, 1, 1},
        {"weapons jettisoned", [](mlVEHICLE* v, mlWeaponMount*) { v->jettison = 1; }, 0, 0},
        {"out of rounds", [](mlVEHICLE*, mlWeaponMount* m) { m->weapons[0].roundsLoaded[0] = 0; }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Armed fighter("Kestrel_I", "vehicles\\air\\fighter\\kestrel.flt");
        ASSERT_NE(fighter.mount, nullptr);
        ASSERT_NE(fighter.mount->barrelObjects[0], nullptr) << "the wing guns' firepoint joint";
        c.set(fighter.v, fighter.mount);
        const int n = fighter.fireFor(1000);
        EXPECT_GE(n, c.least);
        EXPECT_LE(n, c.most);
        weapAmmoFreeAll();
    }
}

// A slot that runs empty gives way to the next loaded one, which reloads first; with both belts
// named the chat says so.
TEST_F(MountFire, AnEmptySlotSwitchesToTheNextLoadedOne)
{
    Armed fighter("Kestrel_I", "vehicles\\air\\fighter\\kestrel.flt");
    ASSERT_NE(fighter.mount, nullptr);
    weapWeapon& w = fighter.mount->weapons[0];
    w.roundsLoaded[0] = 2;
    w.roundsLoaded[2] = 50;
    EXPECT_EQ(fighter.fireFor(1000), 2);
    EXPECT_EQ(w.currentSlot, 2);
    EXPECT_TRUE(weapIsReloading(&w, fighter.now / 1000.0)) << "the new belt goes in";
    EXPECT_EQ(fighter.fireFor(1000), 0) << "still reloading";
}
