// The weapon mounts of the demo tank and fighter in the physics step: the trigger fires the
// mount's gun from the muzzle of its model's barrel, and what keeps a mount from firing.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "memmac/mem.h"
#include "ml/ml.h"
#include "ml/mlbody.h"
#include "ml/mlcontrols.h"
#include "ml/mlphys.h"
#include "ml/mlrecords.h"
#include "ml/mlstep.h"
#include "ml/mlvars.h"
#include "ml_ground.h"
#include "local_model.h"
#include "ob/ob.h"
#include "pers/pers.h"
#include "support/data_dir.h"
#include "veh/veh.h"
#include "veh/vehanim.h"
#include "veh/vehicle.h"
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
        if (mltest::localModel == v)
            mltest::localModel = nullptr;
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
    // The player takes the seat of that crew position (the tank's gunner is 1).
    void seat(int position)
    {
        v->crewPosition = position;
        mltest::localModel = v;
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
    tank.seat(1);  // the gunner's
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
        {"once a press on both triggers",
         [](mlVEHICLE*, mlWeaponMount* m) {
             m->pickleMount = 1;
             m->trigger = 3;
         },
         1, 1},
        {"weapons jettisoned", [](mlVEHICLE* v, mlWeaponMount*) { v->jettison = 1; }, 0, 0},
        {"out of rounds", [](mlVEHICLE*, mlWeaponMount* m) { m->weapons[0].roundsLoaded[0] = 0; }, 0, 0},
        {"a second crewman's station", [](mlVEHICLE* v, mlWeaponMount*) { v->crewPosition = 2; }, 0, 0},
        {"the station the type gives the mount",  // last: it changes the type
         [](mlVEHICLE* v, mlWeaponMount* m) {
             v->crewPosition = m->crewPosition = 1;
             vehtypeGetByIndex(uint32_t(v->typeIndex))->MultiCrew[0] = 1;
         },
         8, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Armed fighter("Kestrel_I", "vehicles\\air\\fighter\\kestrel.flt");
        ASSERT_NE(fighter.mount, nullptr);
        ASSERT_NE(fighter.mount->barrelObjects[0], nullptr) << "the wing guns' firepoint joint";
        c.set(fighter.v, fighter.mount);
        mltest::localModel = fighter.v;
        const int n = fighter.fireFor(1000);
        mltest::localModel = nullptr;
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

// The gunner turns the turret a quarter turn: the next round leaves from the muzzle where the turn
// carried it, along the turned bore; the mount's component turned with its part about the turret
// ring; the shot starts the recoil slot the loadout gives the mount in the vehicle's fire record,
// with the time of the shot and the weapon. Then he lifts the gun: the bore rises 15 degrees.
TEST_F(MountFire, TheGunFiresFromWhereTheTurretTurnedIt)
{
    Armed tank("Warden_Mk1", "vehicles\\ground\\tank\\warden.flt");
    ASSERT_NE(tank.mount, nullptr);
    tank.seat(1);  // the gunner's
    vehVehicle record{};
    record.type = tank.type;
    tank.v->vehicle = &record;
    mlCOMPONENT* gun = nullptr;
    mlFindComponent(&gun, tank.v->components, "maingun");
    ASSERT_NE(gun, nullptr);
    EXPECT_NEAR(gun->x, 0, 1e-6);
    EXPECT_NEAR(gun->y, 1, 1e-6) << "the file's place while the turret stands ahead";

    // A round's start on the vehicle (horizontal, from the model's origin) and its velocity.
    struct Shot {
        double x, y, u[3];
    };
    auto shoot = [&](Shot* out) {
        weapAmmoFreeAll();
        if (tank.fireFor(200) != 1)
            return false;
        const weapAmmo* r = weapAmmoFirstLive();
        *out = {r->stepStart[0] - tank.v->modelPosition.x, r->stepStart[1] - tank.v->modelPosition.y,
                {r->velocity[0], r->velocity[1], r->velocity[2]}};
        return true;
    };
    Shot ahead{}, turned{}, raised{};
    ASSERT_TRUE(shoot(&ahead));
    EXPECT_NEAR(record.anim.recoilStart[0], tank.now - 220, 30) << "the tick of the shot, in game ms";
    EXPECT_FLOAT_EQ(record.anim.recoilTau[0], 0.3f);
    EXPECT_EQ(record.anim.recoilWeapon[0], 0);

    // A quarter turn of the gunner's station; its joint takes it.
    mlTURRET_STATION& s = tank.v->turrets[1];
    s.traverse = s.bounded = 0.25;
    tank.run(20);
    mlApplyControlDofs(tank.data.root);
    tank.run(3000);  // the gun reloads
    ASSERT_TRUE(shoot(&turned));
    // The muzzle swung about the ring (0, 0.5 m): as far from it, a quarter of a circle on.
    const double r0 = std::hypot(ahead.x, ahead.y - 0.5), r1 = std::hypot(turned.x, turned.y - 0.5);
    EXPECT_NEAR(r1, r0, 0.05);
    EXPECT_NEAR(std::fabs(turned.x), r0, 0.05);
    const double flat0 = std::hypot(ahead.u[0], ahead.u[1]), flat1 = std::hypot(turned.u[0], turned.u[1]);
    EXPECT_NEAR((ahead.u[0] * turned.u[0] + ahead.u[1] * turned.u[1]) / (flat0 * flat1), 0, 0.02) << "across the hull";
    EXPECT_GT(turned.x * turned.u[0], 0) << "the bore points away from the ring";
    // The component went round with its part: its place in the file (0, 1 m) a quarter turn on.
    EXPECT_NEAR(gun->x, turned.x > 0 ? 0.5 : -0.5, 0.02);
    EXPECT_NEAR(gun->y, 0.5, 0.02);

    // The full elevation of the station.
    s.elevation = 1;
    tank.run(20);
    mlApplyControlDofs(tank.data.root);
    tank.run(3000);
    ASSERT_TRUE(shoot(&raised));
    const double flat2 = std::hypot(raised.u[0], raised.u[1]);
    EXPECT_NEAR(std::atan2(raised.u[2], flat2) - std::atan2(turned.u[2], flat1), 15 * M_PI / 180, 0.01);

    // A component the file pins ("overridepos") keeps its place.
    gun->overridePosition = 1;
    gun->x = 0;
    gun->y = 1;
    tank.run(100);
    EXPECT_DOUBLE_EQ(gun->x, 0);
    EXPECT_DOUBLE_EQ(gun->y, 1);
    tank.v->vehicle = nullptr;
}

// The gunner's station weapon: the loadout's weapon model "tankgun" hangs last on the turret gun's
// "connect1" joint, named after it with the weapon counter, its barrel carried from the joint's
// frame to where the model's gun lies (0.5 m to 3.5 m ahead, on the joint's axis); it goes back to
// the model manager with the model's tables.
TEST_F(MountFire, TheTanksGunModelHangsOnItsJoint)
{
    Armed tank("Warden_Mk1", "vehicles\\ground\\tank\\warden.flt");
    OBJECT* J = tank.data.stationWeapons[0][0];
    ASSERT_NE(J, nullptr);
    EXPECT_EQ(static_cast<const OBDOF*>(J->dof)->id, ML_CV_CONNECT);
    ASSERT_NE(tank.data.stationBarrels[0][0], nullptr);
    EXPECT_EQ(static_cast<const OBDOF*>(tank.data.stationBarrels[0][0]->dof)->id, ML_CV_FIREPOINT);
    OBJECT* weapon = J->child;
    while (weapon && weapon->sibling)
        weapon = weapon->sibling;
    ASSERT_NE(weapon, nullptr);
    EXPECT_EQ(std::strncmp(weapon->name, "tankgunn", 8), 0) << weapon->name;
    OBJECT* barrel = nullptr;
    ASSERT_EQ(obFindSubObject(&barrel, weapon, "gun"), 0);
    ASSERT_NE(barrel, nullptr);
    const float* from = static_cast<const OBDOF*>(J->dof)->fromLocal.e;
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    const OBSTREAM at = obGetPositions(barrel);
    for (int i = 0; i < barrel->vertexCount; ++i) {
        const float* p = reinterpret_cast<const float*>(static_cast<const char*>(at.ptr) + i * at.stride);
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    EXPECT_NEAR(lo[1], 0.5f, 1e-4f);
    EXPECT_NEAR(hi[1], 3.5f, 1e-4f);
    EXPECT_NEAR((lo[0] + hi[0]) / 2, from[12], 1e-4f);
    EXPECT_NEAR((lo[2] + hi[2]) / 2, from[14], 1e-4f);
    const int models = obMgrInstanceCount("tankgun");
    mlFreeModelTables(&tank.data);
    EXPECT_EQ(tank.data.stationWeapons[0][0], nullptr);
    EXPECT_EQ(obMgrInstanceCount("tankgun"), models - 1) << "the weapon's instance went back";
}

// The tank's fire director at the gunner's sight lays the gun beside the turret onto the point
// its line of sight meets at the sight range: turned in toward that line and lowered to it, the
// more the nearer the point.
TEST_F(MountFire, TheTanksFireDirectorLaysItsGunOnTheSightLine)
{
    Armed tank("Warden_Mk1", "vehicles\\ground\\tank\\warden.flt");
    ASSERT_NE(tank.v, nullptr);
    EXPECT_EQ(tank.v->fireDirectors, 1);
    ASSERT_NE(tank.data.directors[0], nullptr);
    ASSERT_NE(tank.data.guns[0][0], nullptr);
    const double pi = double(3.1415927f);
    for (double range : {20.0, 200.0}) {
        SCOPED_TRACE(range);
        mlAimFireDirectorsAt(tank.v, range);
        float traverse = 0, elevation = 0;
        mlGetControlValue(&traverse, mlControlIdOf("ttraverseconverge1_"), 0);
        mlGetControlValue(&elevation, mlControlIdOf("televateconverge1_"), 0);
        // The gun stands 0.6 m right of the sight and 0.4 m above it: it turns left, points down.
        EXPECT_NEAR(traverse, -std::atan(0.6 / range) / pi, 2e-4);
        EXPECT_NEAR(elevation, -std::atan(0.4 / range) / pi, 2e-4);
    }
}

// The gun is its crew position's: the tank's from the gunner's seat (crew position 1, the seat
// with the sight), never the driver's; the towed gun's from its layer's (crew position 0).
TEST_F(MountFire, EachGunFiresFromTheSeatThatHasItsTrigger)
{
    struct Case {
        const char* what;
        const char* id;
        const char* model;
        int seat;
        int rounds;
    } cases[] = {
        {"the tank's gunner", "Warden_Mk1", "vehicles\\ground\\tank\\warden.flt", 1, 1},
        {"the tank's driver", "Warden_Mk1", "vehicles\\ground\\tank\\warden.flt", 0, 0},
        {"the German tank's gunner", "Panzerwagen_1", "vehicles\\ground\\tank\\panzerwagen.flt", 1, 1},
        {"the field gun's layer", "UK_Field_Gun", "vehicles\\ground\\gun\\fieldgun.flt", 0, 1},
        {"the German field gun's layer", "DE_Feldkanone", "vehicles\\ground\\gun\\feldkanone.flt", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Armed armed(c.id, c.model);
        ASSERT_NE(armed.mount, nullptr) << "a weapon mount";
        ASSERT_EQ(armed.mount->weaponCount, 1);
        ASSERT_NE(armed.mount->barrelObjects[0], nullptr) << "the gun's firepoint joint";
        armed.seat(c.seat);
        EXPECT_EQ(armed.fireFor(1000), c.rounds);
        weapAmmoFreeAll();
    }
}

// A tap of the fire key shorter than a frame, pressed and let go before the next physics step,
// fires the gun once; the trigger is let go after that step, so no second round follows the reload.
TEST_F(MountFire, ATapBetweenTwoStepsFiresOnce)
{
    Armed tank("Warden_Mk1", "vehicles\\ground\\tank\\warden.flt");
    ASSERT_NE(tank.mount, nullptr);
    tank.seat(1);
    const VEH_CONTROL_ACTION* trigger = nullptr;
    for (const VEH_CONTROL_ACTION* a = mlControlActions(); a->code != 0; ++a)
        if (std::strcmp(a->name, "primarytrigger") == 0)
            trigger = a;
    ASSERT_NE(trigger, nullptr);
    const int rounds = tank.mount->weapons[0].roundsLoaded[0];
    const int live = weapAmmoLiveCount();
    trigger->handler(1, trigger->code, nullptr);
    trigger->handler(0, trigger->code, nullptr);
    tank.run(20);
    mlUpdateControlsAt(tank.v, tank.now);
    EXPECT_EQ(weapAmmoLiveCount() - live, 1) << "the tap fired nothing";
    EXPECT_EQ(tank.v->primaryTrigger, 0) << "the trigger is still pulled after the step";
    tank.run(5000);
    EXPECT_EQ(tank.mount->weapons[0].roundsLoaded[0], rounds - 1);
}

// A mount that converges on its sight aims every barrel at the sight's line at the convergence
// distance, lifted by the sight's elevation for that distance: the turn from the aim to the barrels'
// matrix is that elevation in radians (the tables answer in radians already). A mount node without
// a joint gives no aim: the barrels keep theirs (never a matrix of zeros).
TEST_F(MountFire, AConvergingMountLiftsItsBarrelsByTheSightsElevation)
{
    Armed tank("Warden_Mk1", "vehicles\\ground\\tank\\warden.flt");
    ASSERT_NE(tank.mount, nullptr);
    ASSERT_NE(tank.mount->weapons[0].type, nullptr);
    OBJECT* barrel = tank.mount->barrelObjects[0];
    ASSERT_TRUE(barrel && barrel->dof);
    const weapAmmoType* ammo = tank.mount->weapons[0].type->AmmoTypes[0];
    ASSERT_NE(ammo, nullptr);
    OBJECT* sight = nullptr;
    obFindSubObject(&sight, tank.data.root, "gview2");
    ASSERT_TRUE(sight && sight->dof);
    tank.mount->usesConvergence = 2;
    tank.mount->defaultRange = 900;

    // The demo tank's mount node is no joint: no aim, and the barrel's matrix stays a rotation.
    ASSERT_EQ(tank.mount->mountObject->dof, nullptr);
    const piMATRIX before = static_cast<OBDOF*>(barrel->dof)->directMatrix;
    tank.mount->convergenceSetUp = 0;
    tank.run(20);
    ASSERT_EQ(tank.mount->convergenceSetUp, 1);
    const piMATRIX& kept = static_cast<OBDOF*>(barrel->dof)->directMatrix;
    for (int k = 0; k < 16; ++k)
        EXPECT_FLOAT_EQ(kept.e[k], before.e[k]) << "element " << k << " of the barrel's matrix, without an aim";

    // Aimed from a joint (the barrel's own): lifted by the elevation.
    tank.mount->mountObject = barrel;
    tank.mount->convergenceSetUp = 0;
    tank.run(20);
    const float distance = std::max(900.0f, persGetConvergence());
    float elevation = 0;
    ASSERT_EQ(persGunsightElevation(&elevation, ammo->name, distance), 1);
    ASSERT_GT(elevation, 0.001f) << "the shell drops enough at " << distance << " m to need a lift";
    piMATRIX aim{};
    ASSERT_EQ(persAimAtConvergence(&aim, barrel, sight, distance), 1);
    // The angle of the rotation that takes the aim to the barrels' matrix: cos = (trace(AᵀC) - 1) / 2.
    double trace = 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            trace += double(aim.e[r * 4 + c]) * double(tank.mount->convergenceMatrix[r * 4 + c]);
    const double turn = std::acos(std::min(1.0, std::max(-1.0, (trace - 1) / 2)));
    EXPECT_NEAR(turn, double(elevation), 0.1 * double(elevation))
        << "the barrels are not lifted by the sight's elevation at " << distance << " m";
    EXPECT_TRUE(static_cast<OBDOF*>(barrel->dof)->flags & OBDOF_DIRECT) << "the barrel did not take the aim";
}
