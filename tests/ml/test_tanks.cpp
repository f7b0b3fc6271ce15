// Tanks: contents drive mass and gauges; leaks, self-sealing, fires and their damage.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/core/localplayer.h"
#include "ml/mlcontrols.h"
#include "ml/mlpower.h"
#include "ml/mlstep.h"
#include "ml_fixture.h"

namespace {

struct Hit {
    int zone;
    double energy;
};
std::vector<Hit> gHits;
std::vector<std::string> gStatesOn;

}  // namespace

// What the vehicle manager is told (the hit recorder's and the state setter's calls reach these
// counters through the linker).
extern "C" int __wrap__Z12vehRecordHitP10vehVehicleidi(vehVehicle* vehicle, int zone, double energy, int flags)
{
    gHits.push_back({zone, energy});
    return 0;
}
extern "C" void __wrap__Z11vehSetStateP10vehVehiclePKci(vehVehicle* vehicle, const char* name, int value)
{
    if (value)
        gStatesOn.push_back(name);
}

namespace {

struct Tank : mltest::Model {
    void SetUp() override
    {
        Model::SetUp();
        gHits.clear();
        gStatesOn.clear();
        vehicle->typeIndex = 0;  // the plane: zones fuselage, engine, lwing
        vehicle->vehicle = reinterpret_cast<vehVehicle*>(this);
        comp.type = ML_COMP_ENGINE;
        comp.typeRecord = &tank;
        comp.mass = 100;
        comp.inertiaRoll = 8;
        tank.kind = ML_PART_FUELTANK;
        tank.tankNumber = 2;
    }
    void run(int steps, int stepMs = 20)
    {
        for (int i = 0; i < steps; ++i) {
            vehicle->modelClock += stepMs;
            mlTankUpdate(&comp, &tank, stepMs, vehicle);
            for (int& h : comp.hitsThisFrame)
                h = 0;
        }
    }
    mlCOMPONENT comp{};
    mlENGINEPART tank{};
};

}  // namespace

TEST_F(Tank, ContentsSetMassInertiaAndGauge)
{
    run(1);
    EXPECT_DOUBLE_EQ(tank.fullContents, 100);
    tank.contents = 25;
    run(1);
    EXPECT_DOUBLE_EQ(comp.mass, 25);
    EXPECT_DOUBLE_EQ(comp.inertiaRoll, 2);
    EXPECT_DOUBLE_EQ(mlGetTankGauge(ML_GAUGE_FUEL, 1), 0.25);

    // Without a tank number: no gauge, no leak, even when wrecked.
    mlCOMPONENT other{};
    mlENGINEPART quiet{};
    quiet.kind = ML_PART_FUELTANK;
    other.mass = 50;
    other.damageLevels[3] = 1;
    other.damage = 10;
    mlTankUpdate(&other, &quiet, 1000, vehicle);
    mlTankUpdate(&other, &quiet, 1000, vehicle);
    EXPECT_DOUBLE_EQ(quiet.contents, 50);

    // A tank without mass holds nothing and shows empty.
    mlCOMPONENT empty{};
    mlENGINEPART none{};
    none.kind = ML_PART_FUELTANK;
    none.tankNumber = 3;
    mlTankUpdate(&empty, &none, 20, vehicle);
    EXPECT_EQ(mlGetTankGauge(ML_GAUGE_FUEL, 2), 0);
}

TEST_F(Tank, SelfSealingStopsTheLeak)
{
    tank.fuelTankType = 2;  // integral with light self-sealing
    comp.damageLevels[0] = 10;
    comp.damage = comp.previousDamage = 15;  // level 1, no new damage: no fire
    comp.hitsThisFrame[0] = 1;
    run(1);
    run(1);
    EXPECT_NEAR(tank.contents, 100 - 2 * 0.01 * 0.02, 1e-12);
    EXPECT_EQ(tank.leaking, 1);
    EXPECT_EQ(tank.onFire, 0);
    run(500);  // 10 s after the hit
    EXPECT_EQ(tank.sealedLevel, 1);
    const double sealed = tank.contents;
    run(10);
    EXPECT_DOUBLE_EQ(tank.contents, sealed);
    EXPECT_EQ(tank.leaking, 0);
}

TEST_F(Tank, WreckedBagLeaksAFifthPerSecond)
{
    tank.fuelTankType = 3;
    for (int i = 0; i < 4; ++i)
        comp.damageLevels[i] = 10 * (i + 1);
    comp.damage = comp.previousDamage = 50;
    run(1);
    EXPECT_NEAR(tank.contents, 100 - 0.2 * 100 * 0.02, 1e-9);
}

TEST_F(Tank, FireDamagesTheBurnZonesOncePerSecond)
{
    tank.fuelTankType = 3;
    comp.damageLevels[0] = 10;
    comp.damageLevels[1] = 20;
    comp.damage = comp.previousDamage = 25;
    tank.onFire = 1;
    std::snprintf(tank.fuelBurnComponents[0], 64, "engine");
    std::snprintf(tank.fuelBurnComponents[1], 64, "lwing");
    std::snprintf(tank.fuelBurnComponents[2], 64, "nosuchzone");
    vehicle->firstSubStep = 1;
    run(1);
    tank.fireTimer = 0;
    run(60);  // 1.2 s: one round of fire damage
    ASSERT_EQ(gHits.size(), 2u);
    EXPECT_EQ(gHits[0].zone, 2);
    EXPECT_EQ(gHits[1].zone, 3);
    EXPECT_EQ(gHits[0].energy, 4000);
    EXPECT_NE(std::find(gStatesOn.begin(), gStatesOn.end(), "fuelfire2"), gStatesOn.end());
    EXPECT_NE(std::find(gStatesOn.begin(), gStatesOn.end(), "tankfire"), gStatesOn.end());

    // The fire goes out with the fuel.
    tank.contents = 0.001;
    run(1);
    EXPECT_EQ(tank.onFire, 0);
}

TEST_F(Tank, OilTankLeaksAndShowsIt)
{
    tank.kind = ML_PART_OILTANK;
    tank.tankNumber = 1;
    for (int i = 0; i < 4; ++i)
        comp.damageLevels[i] = 10 * (i + 1);
    comp.damage = 35;  // beyond level 3
    vehicle->firstSubStep = 1;
    run(1);
    run(1, 1000);
    EXPECT_NEAR(tank.contents, 100 - 0.02 - 1, 1e-9);
    EXPECT_NE(std::find(gStatesOn.begin(), gStatesOn.end(), "oilleak1"), gStatesOn.end());
}

// An aircraft's propeller contact point pressed into the ground (force above 1) records a hit past
// the propeller's fail level in its first zone; a light touch, or another contact point, does not.
TEST_F(Tank, APropellerContactStrikingTheGroundDestroysThePropeller)
{
    tank.kind = ML_PART_PROPELLER;
    std::strcpy(comp.visualDamage[0], "propdisc");
    comp.hitZones[0] = 2;
    comp.failDamage = 40;
    mlCOMPONENT_LIST list{1, &comp};
    mlCONTACT contacts[2]{};
    std::strcpy(contacts[0].visualDamage, "propdisc");
    std::strcpy(contacts[1].visualDamage, "tailwheel");
    contacts[1].force[2] = 500;
    mlObjectData data{};
    data.contacts = contacts;
    data.contactCount = 2;
    vehicle->components = &list;
    vehicle->objectData = &data;

    struct Case {
        float force;
        size_t hits;
    } cases[] = {{0.9f, 0}, {1.5f, 1}};
    for (const Case& c : cases) {
        gHits.clear();
        contacts[0].force[2] = c.force;
        mlCheckPropellerStrike(vehicle);
        ASSERT_EQ(gHits.size(), c.hits) << c.force;
    }
    EXPECT_EQ(gHits[0].zone, 2);
    EXPECT_DOUBLE_EQ(gHits[0].energy, 1040);
    vehicle->components = nullptr;
    vehicle->objectData = nullptr;
}

#include "lua/gamehooks.h"

// The weapon readouts of the local crew position's mount (both triggers): 95 rounds in clips of 30
// read as 5 loaded and 3 spare magazines, with the slot's belt name and the clip type; the game's
// Lua reads them back.
TEST(WeaponReadouts, RoundsCountInLoadedAndSpareMagazines)
{
    weaponType type{};
    type.NumRoundsInClip = 30;
    type.ClipType = 1;
    mlWeaponMount mount{};
    mount.trigger = 3;
    mount.crewPosition = localPlayer().crewPosition;
    mount.weapons[0].type = &type;
    mount.weapons[0].roundsLoaded[0] = 95;
    std::strcpy(mount.beltNames[0][0], "ap");
    mlCOMPONENT c{};
    c.type = ML_COMP_WEAPONMOUNT;
    c.typeRecord = &mount;
    mlVEHICLE v{};
    mlInitVehicle(&v);
    double applied[3] = {0, 0, 0}, contact[3] = {0, 0, 0};
    mlStepComponent(&c, &v, 20, 1, applied, contact);
    mlAmmoLuaFields f;
    ASSERT_TRUE(mlGetAmmoLuaFields(&v, &f));
    EXPECT_EQ(f.primaryCount, 5u);
    EXPECT_EQ(f.primaryClips, 3u);
    EXPECT_EQ(f.secondaryCount, 5);
    EXPECT_STREQ(f.primaryName, "ap");
    EXPECT_EQ(f.primaryClipType, 1);
    EXPECT_FALSE(mlGetAmmoLuaFields(nullptr, &f));
    c.typeRecord = nullptr;
}

// The soldier's body step reports his fatal hit (zone 1, 10000) while either death word is set:
// the one of this step or the one the previous step left.
TEST(InfantryBody, EitherDeathWordReportsTheFatalHit)
{
    struct {
        int killed, previous;
        size_t hits;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}};
    for (const auto& c : cases) {
        mlVEHICLE v{};
        mlInitVehicle(&v);
        v.vehicle = reinterpret_cast<vehVehicle*>(&v);  // only handed to the recorder
        v.crewKilled = c.killed;
        v.previousCrewKilled = c.previous;
        gHits.clear();
        mlStepInfantryBody(&v, 20);
        ASSERT_EQ(gHits.size(), c.hits) << c.killed << c.previous;
        if (c.hits) {
            EXPECT_EQ(gHits[0].zone, 1);
            EXPECT_EQ(gHits[0].energy, 10000);
        }
    }
}
