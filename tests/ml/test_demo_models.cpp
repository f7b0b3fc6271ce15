// Every demo vehicle type's physics files load, and the loaded models are sound: components
// with mass, resolved engines and wing sections, and the summary's total mass matching the parts.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "local_model.h"
#include "app/core/cfg.h"
#include "memmac/mem.h"
#include "ml/ml.h"
#include "ml/mlbody.h"
#include "ml/mlrecords.h"
#include "support/data_dir.h"
#include "veh/veh.h"
#include "veh/vehicle.h"
#include "veh/vehtype.h"

TEST(DemoModels, EveryTypeLoadsItsPhysicsFiles)
{
    qx3test::LooseDemoData demo;
    ASSERT_EQ(vehLoadTypes(), 0);
    ASSERT_GT(vehtypeGetCount(), 0);
    for (int i = 0; i < vehtypeGetCount(); ++i) {
        vehType* type = vehtypeGetByIndex(uint32_t(i));
        SCOPED_TRACE(type->Id);
        ASSERT_TRUE(type->VehFile[0]);
        const std::string directory = std::string("vehicles\\") + type->Directory;

        // The manager's start-up reads the summary of "<folder>\<vehicle file's base>.cmp".
        std::string base = type->VehFile;
        base = base.substr(0, base.find('.'));
        const std::string summaryPath = "vehicles\\" + std::string(type->Directory) + "\\" + base + ".cmp";
        mlCOMPONENT_LIST* summary = nullptr;
        ASSERT_EQ(mlReadComponentSummary(&summary, summaryPath.c_str(), ".", i, type), 0);
        int zones = 0;
        for (uint32_t c = 0; c < summary->count; ++c)
            zones += summary->components[c].hitZones[0] > 0;
        EXPECT_GT(zones, 0) << "hit zones resolve against the type";
        mlFreeComponentList(summary);
        memFree(summary);

        auto* vehicle = static_cast<mlVEHICLE*>(memAlloc(int(sizeof(mlVEHICLE))));
        mlInitVehicle(vehicle);
        ASSERT_EQ(mlReadVehicleFile(vehicle, type->VehFile, directory.c_str(), i), 0);
        ASSERT_NE(vehicle->components, nullptr);
        ASSERT_EQ(mlComputeMassProperties(vehicle), 0);
        EXPECT_NEAR(vehicle->mass, type->TotalMass, 0.5) << "the summary's total mass is the parts' sum";
        EXPECT_GT(vehicle->inertia[0], 0);
        EXPECT_GT(vehicle->inertia[1], 0);
        EXPECT_GT(vehicle->inertia[2], 0);
        mlCOMPONENT_ITER it;
        for (mlFirstComponent(vehicle->components, &it); it.current; mlNextComponent(&it)) {
            const mlCOMPONENT& c = *it.current;
            if (c.type == ML_COMP_AIRFOIL) {
                auto* a = static_cast<mlAIRFOIL_COMPONENT*>(c.typeRecord);
                EXPECT_NE(a->definition, nullptr) << c.name;
            } else if (c.type == ML_COMP_ENGINE) {
                auto* e = static_cast<mlENGINEPART*>(c.typeRecord);
                if (e->kind == ML_PART_ENGINE || e->kind == ML_PART_TORQUEGENERATOR) {
                    EXPECT_NE(e->engineDef, nullptr) << c.name;
                }
                // Each stage of the power plant finds the next, and a transmission its wheels.
                if (e->kind == ML_PART_ENGINE || (e->kind >= ML_PART_TORQUEGENERATOR && e->kind <= ML_PART_GEARBOX)) {
                    EXPECT_NE(e->propeller, nullptr) << c.name;
                }
                if (e->kind == ML_PART_TRANSMISSION) {
                    EXPECT_NE(e->driveWheels[0], nullptr) << c.name;
                    EXPECT_NE(e->driveWheels[1], nullptr) << c.name;
                }
            }
        }
        mlReleaseVehicle(vehicle);
        memFree(vehicle);
    }
}

#include "ml/mlphys.h"
#include "ml/mlcontrols.h"
#include "ob/ob.h"
#include "veh/vehanim.h"
#include "ml/mlstep.h"
#include "ml_ground.h"

namespace {

// A demo vehicle type's model on flat ground at game time 1000.
struct DemoVehicle {
    explicit DemoVehicle(const char* id)
    {
        type = vehTypeGetById(id);
        if (!type)
            return;
        const std::string directory = std::string("vehicles\\") + type->Directory;
        model = static_cast<mlVEHICLE*>(memAlloc(int(sizeof(mlVEHICLE))));
        mlInitVehicle(model);
        loaded = mlReadVehicleFile(model, type->VehFile, directory.c_str(), type->VehicleTypeNum) == 0;
        // Its 3-D model gives the gear their wheel objects, as the program's set-up does.
        char path[160];
        std::snprintf(path, sizeof path, "vehicles\\%s\\%s.flt", type->Directory, type->Shape);
        if ((shape.root = fltLoadModel(path, 1.0f, 1)) != nullptr) {
            mlSetupVehicleModel(&shape, type, 1);
            mlSetupWeaponObjects(model, &shape);
        }
        mlUpdateVehicleAt(model, now);
        mlComputeMassProperties(model);
    }
    ~DemoVehicle()
    {
        mlFreeModelTables(&shape);
        mlReleaseVehicle(model);
        memFree(model);
    }
    void run(int ms)
    {
        for (int t = 0; t < ms; t += 20)
            mlUpdateVehicleAt(model, now += 20);
    }
    // The game's frame: the control update, then the model's steps.
    void runWithControls(int ms)
    {
        for (int t = 0; t < ms; t += 20) {
            mlUpdateControlsAt(model, now);
            mlUpdateVehicleAt(model, now += 20);
        }
    }
    // The engine-type part of that name.
    mlENGINEPART* part(const char* name) const
    {
        mlCOMPONENT_ITER it;
        for (mlFirstComponent(model->components, &it); it.current; mlNextComponent(&it))
            if (it.current->type == ML_COMP_ENGINE && std::strcmp(it.current->name, name) == 0)
                return static_cast<mlENGINEPART*>(it.current->typeRecord);
        return nullptr;
    }
    // The engine already running, its propeller turning at the governor's cruise rpm, and the
    // throttle lever (0..1) held where it is set.
    void runEngine(double throttle)
    {
        mlENGINEPART* engine = part("engine");
        mlENGINEPART* propeller = part("propeller");
        if (!engine || !propeller || !engine->engineDef)
            return;
        engine->running = 1;
        propeller->rpm = engine->engineDef->econRpm;
        // The blades at the angle the governor holds at this speed: a little above the inflow.
        const double blade = propeller->propDiameter * 0.7937 / 2 * 2 * 3.14159265358979323846 / 60 *
                             propeller->rpm * engine->engineDef->propGearRatio;
        propeller->bladeAngle = std::atan2(model->velocity[1], blade) * 180 / 3.14159265358979323846 + 4;
        input("throttle", int(throttle * 2000 - 1000));
        model->throttle = throttle;
    }
    // In level flight at 110 m/s and 1000 m, gear up, stick free, the engine at cruise throttle.
    void atCruise()
    {
        mlResetControlInputs();
        model->position = {0, 0, 1000};
        model->velocity[1] = 110;
        model->gearCommand = model->previousGearCommand = model->gearExtension = 0;
        model->automaticMode = 1;
        runEngine(0.4);
    }
    // A control's input as its key handler takes it (value -1000..1000).
    static void input(const char* action, int value)
    {
        for (const VEH_CONTROL_ACTION* a = mlControlActions(); a->code; ++a)
            if (std::strcmp(a->name, action) == 0)
                a->handler(value, a->code, nullptr);
    }
    // The lowest point of the running gear above the ground.
    double gearClearance() const
    {
        double lowest = 1e9;
        mlCOMPONENT_ITER it;
        for (mlFirstComponent(model->components, &it); it.current; mlNextComponent(&it))
            if (it.current->type == ML_COMP_GEAR)
                lowest = std::min(lowest, it.current->z);
        return model->modelPosition.z + lowest - mltest::groundHeight;
    }
    vehType* type = nullptr;
    mlVEHICLE* model = nullptr;
    mlObjectData shape{};
    bool loaded = false;
    int now = 1000;
};

// The demo data's types over flat ground.
struct DemoWorld : ::testing::Test {
    void SetUp() override
    {
        // The models draw their buffeting and engine roughness from the C library's generator:
        // each case starts it where a fresh process does, so no case depends on the ones before.
        std::srand(1);
        obStoreInit();
        ASSERT_EQ(vehLoadTypes(), 0);
        mlSetGroundProbe(mltest::flatGround);
    }
    void TearDown() override
    {
        mlSetGroundProbe(nullptr);
        mltest::groundRow = nullptr;
    }
    qx3test::LooseDemoData demo;
};

}  // namespace

// The tank and the lorry settle on their running gear and drive off under full throttle in first
// gear: 30 m at least in 15 s along their heading, the lorry further than the tank.
TEST_F(DemoWorld, GroundVehiclesSettleAndDrive)
{
    double distances[2] = {0, 0};
    const char* ids[2] = {"Warden_Mk1", "Carrier_Lorry"};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(ids[k]);
        DemoVehicle d(ids[k]);
        ASSERT_TRUE(d.loaded);
        mlVEHICLE& v = *d.model;
        v.position = {0, 0, v.centreOfMass[2] + 0.2};
        v.automaticMode = 1;
        d.run(3000);
        EXPECT_GE(d.gearClearance(), -0.5);
        EXPECT_LE(d.gearClearance(), 0.5);
        EXPECT_NEAR(v.attitude.a0, 0, 0.035);
        EXPECT_NEAR(v.attitude.a1, 0, 0.035);
        const WorldPosition_m start = v.position;
        v.throttle = 1;
        v.gearRequest = 1;  // first gear
        d.run(20);
        v.gearRequest = 0;
        d.run(15000);
        distances[k] = v.position.y - start.y;
        EXPECT_GE(distances[k], 30);
        EXPECT_LT(std::fabs(v.position.x - start.x), 0.05 * distances[k]) << "straight ahead";
        EXPECT_GE(d.gearClearance(), -0.5);
        EXPECT_LE(d.gearClearance(), 0.5);
        std::printf("[ %s drove %.1f m in 15 s ]\n", ids[k], distances[k]);
    }
    EXPECT_GT(distances[1], distances[0]);
}

// The tank set down facing each way settles upright on its tracks, near the ground, and then
// stands still; facing east it drives off along its heading. (Compass headings: clockwise from
// north, where the yaw counts anticlockwise.)
TEST_F(DemoWorld, TheTankSettlesAndDrivesWhicheverWayItFaces)
{
    constexpr double kDegree = 3.14159265358979323846 / 180;
    for (const double heading : {0.0, 45.0, 90.0, 180.0, 270.0}) {
        SCOPED_TRACE(heading);
        DemoVehicle d("Warden_Mk1");
        ASSERT_TRUE(d.loaded);
        mlVEHICLE& v = *d.model;
        const double yaw = std::remainder(-heading, 360.0) * kDegree;
        v.position = {0, 0, v.centreOfMass[2] + 0.2};
        v.attitude.a2 = std::clamp(yaw, -3.1415926, 3.1415926);
        v.automaticMode = 1;
        d.run(3000);
        EXPECT_NEAR(v.attitude.a0, 0, 0.035) << "upright";
        EXPECT_NEAR(v.attitude.a1, 0, 0.035) << "upright";
        EXPECT_NEAR(d.gearClearance(), 0, 0.5);
        const WorldPosition_m settled = v.position;
        const double settledYaw = v.attitude.a2;
        d.run(10000);
        const double moved = std::hypot(v.position.x - settled.x, v.position.y - settled.y, v.position.z - settled.z);
        std::printf("[ heading %3.0f: roll %.3f pitch %.3f, clearance %.2f m, moved %.3f m in 10 s ]\n", heading,
                    v.attitude.a0, v.attitude.a1, d.gearClearance(), moved);
        EXPECT_LT(moved, 0.1) << "stands still";
        EXPECT_NEAR(std::remainder(v.attitude.a2 - settledYaw, 2 * 3.14159265358979323846), 0, 0.01);
        EXPECT_NEAR(v.attitude.a0, 0, 0.035);
        EXPECT_NEAR(v.attitude.a1, 0, 0.035);
        if (heading != 90)
            continue;
        v.throttle = 1;
        v.gearRequest = 1;  // first gear
        d.run(20);
        v.gearRequest = 0;
        d.run(15000);
        const double east = v.position.x - settled.x, north = v.position.y - settled.y;
        std::printf("[ heading 90: drove %.1f m east, %.1f m north in 15 s ]\n", east, north);
        EXPECT_GE(east, 30) << "along its heading";
        EXPECT_LT(std::fabs(north), 0.05 * east) << "straight ahead";
        EXPECT_NEAR(d.gearClearance(), 0, 0.5);
    }
}

// The gas revved in neutral, then let go: first gear chosen with one press while the throttle falls stays
// in while the engine comes down to idle, and the gas then drives the tank off.
TEST_F(DemoWorld, FirstGearChosenAfterRevvingInNeutralStaysIn)
{
    DemoVehicle d("Warden_Mk1");
    ASSERT_TRUE(d.loaded);
    mlVEHICLE& v = *d.model;
    v.position = {0, 0, v.centreOfMass[2] + 0.2};
    v.automaticMode = 1;
    d.run(3000);
    v.throttle = 1;
    d.run(1500);
    // The gas let go: the throttle falls at its response rate, and the gear is asked for on the way.
    v.throttle = 0.6;
    v.gearRequest = 1;
    d.run(20);
    v.gearRequest = 0;
    for (; v.throttle > 0; v.throttle = std::max(0.0, v.throttle - 0.05))
        d.run(40);
    d.run(2000);
    EXPECT_EQ(mlGetDriveGauges().gear, 1) << "the gear chosen stays in";
    const WorldPosition_m start = v.position;
    v.throttle = 1;
    d.run(5000);
    EXPECT_GT(std::hypot(v.position.x - start.x, v.position.y - start.y), 3) << "the gas drives it off";
}

// The model drawn at the exported attitude turns as the body does (the drawing frame's vertical
// axis down), whichever way it rolls, pitches and faces; a drawn turn gives that attitude back.
TEST_F(DemoWorld, TheDrawnModelTurnsAsTheBody)
{
    DemoVehicle d("Warden_Mk1");
    ASSERT_NE(d.shape.root, nullptr);
    const double at[3] = {0, 0, 0};
    for (const AttitudeVector a : {AttitudeVector{0.3, 0, 0}, AttitudeVector{0, 0.3, 0}, AttitudeVector{0, 0, 0.8},
                                   AttitudeVector{0.2, -0.1, 2.5}, AttitudeVector{-0.1, 0.25, -1.6}}) {
        SCOPED_TRACE(testing::Message() << a.a0 << " " << a.a1 << " " << a.a2);
        float body[16];
        mlBodyMatrixOf(a, body);
        const AttitudeVector exported = mlExportedAttitude(a);
        const double turn[3] = {exported.a0, exported.a1, exported.a2};
        mlPlaceObject(d.shape.root, at, turn);
        const float* drawn = d.shape.root->matrix.e;
        const float flip[3] = {1, 1, -1};
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                EXPECT_NEAR(drawn[4 * c + r], flip[r] * body[4 * c + r] * flip[c], 1e-5) << "column " << c << " row " << r;
        const AttitudeVector back = mlAttitudeOfDrawing(drawn);
        EXPECT_NEAR(back.a0, a.a0, 1e-5);
        EXPECT_NEAR(back.a1, a.a1, 1e-5);
        EXPECT_NEAR(back.a2, a.a2, 1e-5);
    }
}

// The fighter at 80 m/s with its elevator held two degrees up (two thirds of its short pitch-up
// travel) settles into a steady climb: the pitch rate dies away and the wings stay near level.
TEST_F(DemoWorld, TheFighterTrimsInPitch)
{
    DemoVehicle d("Kestrel_I");
    ASSERT_TRUE(d.loaded);
    mlVEHICLE& v = *d.model;
    v.position = {0, 0, 1000};
    v.velocity[1] = 80;
    v.gearCommand = v.previousGearCommand = v.gearExtension = 0;
    v.elevatorControl = 2.0 / 3;
    mlExportPose(&v);
    d.run(3000);
    for (int k = 0; k < 4; ++k) {
        d.run(500);
        EXPECT_LT(std::fabs(v.angularVelocity[1]), 0.05) << "pitch rate at " << 3500 + 500 * k << " ms";
    }
    EXPECT_LT(std::fabs(v.attitude.a0), 0.3) << "bank";
    EXPECT_GT(v.position.z, 1000) << "climbing";
    EXPECT_EQ(v.stopped, 0);
}

// The fighter released at cruise, 110 m/s at 1000 m, with the stick free through the control update:
// trimmed by its tailplane's setting it holds its pitch within 2 degrees and its height within 10 m
// for 5 s, and, its fin and tailplane lifting nothing at no angle of attack, it keeps its wings level.
TEST_F(DemoWorld, TheFighterHoldsItsPitchAtCruise)
{
    DemoVehicle d("Kestrel_I");
    ASSERT_TRUE(d.loaded);
    mlVEHICLE& v = *d.model;
    constexpr double degree = 3.14159265358979323846 / 180;
    d.atCruise();
    mlExportPose(&v);
    d.runWithControls(500);
    const double pitch = v.attitude.a1;
    for (int k = 0; k < 10; ++k) {
        d.runWithControls(500);
        SCOPED_TRACE(std::to_string(1000 + 500 * k) + " ms");
        EXPECT_NEAR(v.attitude.a1, pitch, 2 * degree);
        EXPECT_NEAR(v.position.z, 1000, 10);
        EXPECT_LT(std::fabs(v.attitude.a0), degree) << "bank";
        EXPECT_NEAR(v.gLoad, 1, 0.05) << "the crew feel one g in level flight";
    }
    EXPECT_NEAR(v.elevatorControl, 0, 1e-9) << "stick free";
    EXPECT_EQ(v.stopped, 0);
}

// The fighter let go at cruise in a 17-degree bank, stick free: its wings, rising towards their
// tips, lift the leading wing in the sideslip that follows, so the bank shrinks, steadily, instead
// of growing into a spiral.
TEST_F(DemoWorld, TheFighterLevelsItsWingsFromABank)
{
    DemoVehicle d("Kestrel_I");
    ASSERT_TRUE(d.loaded);
    mlVEHICLE& v = *d.model;
    d.atCruise();
    v.attitude.a0 = 0.3;
    mlExportPose(&v);
    double bank = v.attitude.a0;
    for (int k = 0; k < 4; ++k) {
        d.runWithControls(2000);
        SCOPED_TRACE(2000 * (k + 1));
        EXPECT_LT(v.attitude.a0, bank) << "the bank shrinks";
        EXPECT_GT(v.attitude.a0, 0) << "without rolling through level";
        bank = v.attitude.a0;
    }
    EXPECT_EQ(v.stopped, 0);
}

// The fighter at cruise rolls with its stick: the two ailerons move opposite ways, so a
// sideways stick banks it toward the stick's side within half a second, either way.
TEST_F(DemoWorld, TheFighterRollsWithItsAilerons)
{
    for (const int stick : {1000, -1000}) {
        SCOPED_TRACE(stick);
        DemoVehicle d("Kestrel_I");
        ASSERT_TRUE(d.loaded);
        mlVEHICLE& v = *d.model;
        d.atCruise();
        d.input("aileron", stick);
        mlExportPose(&v);
        d.runWithControls(500);
        // The bank angle counts the other way from the stick: a positive stick, a negative bank.
        EXPECT_LT(v.attitude.a0 * stick, -0.1 * 1000) << "bank " << v.attitude.a0;
    }
}

// The launch floats on its four floats on water (for a ship the water counts as firm ground of
// factor 1) and rides level.
TEST_F(DemoWorld, TheLaunchFloats)
{
    DemoVehicle d("Harbour_Launch");
    ASSERT_TRUE(d.loaded);
    mlVEHICLE& v = *d.model;
    v.position = {0, 0, v.centreOfMass[2] + 0.3};
    d.run(5000);
    EXPECT_GE(d.gearClearance(), -0.5);
    EXPECT_LE(d.gearClearance(), 0.5);
    EXPECT_NEAR(v.attitude.a0, 0, 0.035);
    EXPECT_NEAR(v.attitude.a1, 0, 0.035);
    EXPECT_LT(std::fabs(v.velocity[2]), 0.05);
    EXPECT_EQ(v.stopped, 0);
}

// The launch under full throttle in first gear, through its engine, clutch and gearbox to the
// stern floats: it stays in gear with its engine between idle and its safe limit, and runs
// straight ahead, 30 m at least in 15 s.
TEST_F(DemoWorld, TheLaunchRunsUnderThrottle)
{
    DemoVehicle d("Harbour_Launch");
    ASSERT_TRUE(d.loaded);
    mlVEHICLE& v = *d.model;
    v.position = {0, 0, v.centreOfMass[2] + 0.3};
    v.automaticMode = 1;
    d.run(3000);
    const mlENGINEPART *clutch = nullptr, *gearbox = nullptr;
    mlCOMPONENT_ITER it;
    for (mlFirstComponent(v.components, &it); it.current; mlNextComponent(&it)) {
        if (it.current->type != ML_COMP_ENGINE)
            continue;
        const auto* e = static_cast<const mlENGINEPART*>(it.current->typeRecord);
        if (e->kind == ML_PART_CLUTCH)
            clutch = e;
        else if (e->kind == ML_PART_GEARBOX)
            gearbox = e;
    }
    ASSERT_NE(clutch, nullptr);
    ASSERT_NE(gearbox, nullptr);
    ASSERT_NE(clutch->engineDef, nullptr);
    const mlENGINE_DEF& engine = *clutch->engineDef;

    const WorldPosition_m start = v.position;
    v.throttle = 1;
    v.gearRequest = 1;
    d.run(20);
    v.gearRequest = 0;
    double lowest = 1e9, highest = -1e9;
    for (int t = 20; t < 15000; t += 20) {
        d.run(20);
        lowest = std::min(lowest, clutch->rpm);
        highest = std::max(highest, clutch->rpm);
        if (t > 600) {
            ASSERT_EQ(gearbox->effectiveGear, 1) << "in gear at " << t << " ms";
        }
    }
    EXPECT_GE(lowest, 0.5 * engine.idleRpm) << "never below the gearbox's stall mark";
    EXPECT_LE(highest, 1.2 * engine.maxSafeRpm) << "never past its overspeed mark";
    const double run = v.position.y - start.y;
    std::printf("[ Harbour_Launch ran %.1f m in 15 s, engine %.0f..%.0f rpm ]\n", run, lowest, highest);
    EXPECT_GE(run, 30);
    EXPECT_LT(std::fabs(v.position.x - start.x), 0.05 * run) << "straight ahead";
    EXPECT_GE(d.gearClearance(), -0.5) << "still afloat";
    EXPECT_LE(d.gearClearance(), 0.5);
}

#include "ob/ob.h"

// Every demo vehicle model reads with the model reader and carries the parts that the model
// set-up, the hit code and the views look up, with a contact and a strut joint per gear number.
TEST(DemoModels, VehicleModelsCarryTheirNamedParts)
{
    qx3test::LooseDemoData demo;
    obStoreInit();
    struct {
        const char* path;
        int gears;
        bool turret, fighter;
    } cases[] = {
        {"vehicles\\ground\\tank\\warden.flt", 12, true, false},
        {"vehicles\\ground\\truck\\lastwagen.flt", 4, false, false},
        {"vehicles\\ground\\gun\\fieldgun.flt", 3, true, false},
        {"vehicles\\air\\fighter\\falke.flt", 3, false, true},
        {"vehicles\\sea\\boat\\launch.flt", 4, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        OBJECT* root = fltLoadModel(c.path, 1.0f, 1);
        ASSERT_NE(root, nullptr);
        auto has = [&](const char* name) {
            OBJECT* found = nullptr;
            obFindSubObject(&found, root, name);
            return found != nullptr;
        };
        for (const char* part : {"extern", "lod1", "lodhulk", "hitmap", "outside", "hitbox", "linecollider", "vcpit",
                                 "posit1", "posit2", "gview2"})
            EXPECT_TRUE(has(part)) << part;
        // The set-up numbers the damage zones the type names on the hit map's outer skin; a name
        // the model lacks is skipped.
        OBJECT* outside = nullptr;
        obFindSubObject(&outside, root, "outside");
        ASSERT_NE(outside, nullptr);
        vehType zones{};
        std::vector<OBJECT*> boxes;
        std::strcpy(zones.ZoneNames[0], "nosuchzone");
        for (OBJECT* z = outside->child; z && boxes.size() < 8; z = z->sibling) {
            boxes.push_back(z);
            std::strncpy(zones.ZoneNames[boxes.size()], z->name, 31);
        }
        ASSERT_FALSE(boxes.empty());
        zones.ZoneCount = int32_t(boxes.size()) + 1;
        mlObjectData data{};
        data.root = root;
        mlSetupVehicleModel(&data, &zones, 0);
        mlFreeModelTables(&data);
        EXPECT_EQ(data.outside, outside);
        EXPECT_GT(data.hitRadius, 1.0f);
        for (size_t i = 0; i < boxes.size(); ++i)
            EXPECT_EQ(boxes[i]->cellSlot, i + 2) << boxes[i]->name;
        EXPECT_EQ(has("turret_gun"), c.turret);
        // The set-up finds the wreck in the damage part, and a tank's turret piece among its loose
        // pieces.
        OBJECT* wreck = nullptr;
        obFindSubObject(&wreck, root, "lodhulk");
        ASSERT_NE(wreck, nullptr);
        EXPECT_EQ(data.hulk, wreck);
        ASSERT_NE(data.damagePart, nullptr);
        OBJECT* piece = nullptr;
        const bool tank = std::strstr(c.path, "tank") != nullptr;
        EXPECT_EQ(data.crap && obFindTagged(&piece, data.crap, "visdamage=turret") && piece, tank);
        // The outside view shows the exterior part whole: a hidden wreck stays hidden.
        obHideTree(wreck);
        mlShowExterior(root);
        EXPECT_FALSE(wreck->flags & OBJECT_VISIBLE);
        // A wreck that shows keeps the intact body hidden when the outside view comes.
        OBJECT* body = nullptr;
        obFindSubObject(&body, root, "lod1");
        ASSERT_NE(body, nullptr);
        obShowTree(wreck);
        obHideTree(body);
        mlShowExterior(root);
        EXPECT_FALSE(body->flags & OBJECT_VISIBLE);
        EXPECT_TRUE(wreck->flags & OBJECT_VISIBLE);
        obHideTree(wreck);
        mlShowExterior(root);
        EXPECT_TRUE(body->flags & OBJECT_VISIBLE);
        for (const char* part : {"gearup", "geardn", "flapup", "flapdn", "enginefast1", "engineslow1", "propa1"})
            EXPECT_EQ(has(part), c.fighter) << part;
        // The first crew position's view draws nothing of the vehicle within 10 cm of his eye (the
        // head moves a few centimetres with the ride): the exterior goes, and the hit parts, which
        // stand for the hull and the turret, are never drawn (flags2 0x4000), though they stay
        // visible to the hit tests and the physics world.
        mlSelectCrewPositionView(root, 1);
        OBJECT *seat = nullptr, *eye = nullptr;
        obFindSubObject(&seat, root, "posit1");
        ASSERT_NE(seat, nullptr);
        obFindSubObject(&eye, seat, "eye1");
        ASSERT_TRUE(eye && eye->dof);
        const float* at = static_cast<OBDOF*>(eye->dof)->fromLocal.m[3];
        std::vector<std::pair<OBJECT*, bool>> nodes{{root, false}};  // a node, and whether it is a hit part
        int hitParts = 0;
        while (!nodes.empty()) {
            auto [n, hit] = nodes.back();
            nodes.pop_back();
            hit = hit || !std::strcmp(n->name, "hitmap") || !std::strcmp(n->name, "hitbox");
            for (OBJECT* k = n->child; k; k = k->sibling)
                nodes.push_back({k, hit});
            if (n->flags & OBJECT_NOTOBJECT)
                continue;
            if (hit) {
                ++hitParts;
                EXPECT_TRUE((n->flags & OBJECT_VISIBLE) && (n->flags2 & 0x4000)) << n->name;
            }
            if (!(n->flags & OBJECT_VISIBLE) || (n->flags & OBJECT_SKIPDRAWING) || (n->flags2 & 0x4000))
                continue;
            bool around = true;
            for (int k = 0; k < 3; ++k)
                around = around && at[k] > n->centre[k] + n->box[k] - 0.1f && at[k] < n->centre[k] + n->box[k + 3] + 0.1f;
            EXPECT_FALSE(around) << n->name << " is drawn around the eye at " << at[0] << " " << at[1] << " " << at[2];
        }
        EXPECT_GT(hitParts, 1);
        // The joints carry their control and instance in their description line.
        int contacts = 0, struts = 0;
        std::vector<OBJECT*> stack{root};
        while (!stack.empty()) {
            OBJECT* n = stack.back();
            stack.pop_back();
            for (OBJECT* k = n->child; k; k = k->sibling)
                stack.push_back(k);
            if (n->text && !std::strncmp(n->text, "wcontact", 8))
                ++contacts;
            if (n->text && !std::strncmp(n->text, "wstrut", 6))
                ++struts;
        }
        EXPECT_EQ(contacts, c.gears);
        EXPECT_EQ(struts, c.gears);
        obFreeTreeNodes(root);
    }
}

#include "ml/mlvars.h"

namespace {

// Whether the tree from `first` on (with siblings) holds a node named `name`.
bool holds(const OBJECT* first, const char* name)
{
    for (const OBJECT* n = first; n; n = n->sibling)
        if (!std::strcmp(n->name, name) || holds(n->child, name))
            return true;
    return false;
}

// Whether a joint of the control `control` (its description's first line) holds a node named
// `name` somewhere below it.
bool jointHolds(const OBJECT* first, const std::string& control, const char* name)
{
    for (const OBJECT* n = first; n; n = n->sibling) {
        if (n->text && std::string(n->text).rfind(control + "\n", 0) == 0 && holds(n->child, name))
            return true;
        if (jointHolds(n->child, control, name))
            return true;
    }
    return false;
}

}  // namespace

// The crew position that lays a turret's gun hangs from a joint of the turret's own traverse
// control: the gunner looks where the turret points, however it turns. The driver stays with the
// hull.
TEST(DemoModels, TheGunnersEyeTurnsWithTheTurret)
{
    qx3test::LooseDemoData demo;
    obStoreInit();
    const struct {
        const char* path;
        const char* traverse;
        const char* layer;  // the gun's layer's position
        const char* other;  // the other position
    } cases[] = {
        {"vehicles\\ground\\tank\\warden.flt", "ttraverse2", "posit2", "posit1"},
        {"vehicles\\ground\\tank\\panzerwagen.flt", "ttraverse2", "posit2", "posit1"},
        {"vehicles\\ground\\gun\\fieldgun.flt", "ttraversestops1", "posit1", "posit2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        OBJECT* root = fltLoadModel(c.path, 1.0f, 1);
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(jointHolds(root, c.traverse, "turret_gun")) << "the gun is not on the turret";
        EXPECT_TRUE(jointHolds(root, c.traverse, c.layer)) << c.layer << " stays with the hull";
        EXPECT_FALSE(jointHolds(root, c.traverse, c.other)) << c.other << " turns with the turret";
        obFreeTreeNodes(root);
    }
}

// The joints of a demo model, named against the control table, follow the control variables
// (each strut its own wheel's element), and the model is placed in the drawing frame.
TEST(DemoModels, JointsFollowTheControlVariables)
{
    qx3test::LooseDemoData demo;
    obStoreInit();
    OBJECT* root = fltLoadModel("vehicles\\ground\\truck\\lorry.flt", 1.0f, 1);
    ASSERT_NE(root, nullptr);
    obApplyDofText(root, mlControlNames(), ML_CONTROL_COUNT, 32);
    for (int wheel = 0; wheel < 4; ++wheel)
        mlSetControlValue(ML_CV_WSTRUT, wheel, 0.25f * float(wheel));
    EXPECT_EQ(mlApplyControlDofs(root), 0);
    // The struts stand at the top of the tree, a steered wheel's under its steer joint.
    int struts = 0;
    std::vector<OBJECT*> nodes = {root->child};
    while (!nodes.empty()) {
        OBJECT* first = nodes.back();
        nodes.pop_back();
        for (OBJECT* n = first; n; n = n->sibling) {
            if (n->child)
                nodes.push_back(n->child);
            if (!n->dof || !n->text || std::strncmp(n->text, "wstrut", 6) != 0)
                continue;
            const auto* dof = static_cast<const OBDOF*>(n->dof);
            EXPECT_EQ(dof->id, ML_CV_WSTRUT) << n->text;
            const int wheel = std::atoi(n->text + 6) - 1;
            EXPECT_EQ(dof->instance, wheel) << n->text;
            EXPECT_FLOAT_EQ(dof->value, 0.25f * float(wheel)) << n->text;
            ++struts;
        }
    }
    EXPECT_EQ(struts, 4);

    // Placed in the world: the drawing frame has the vertical axis down.
    const double at[3] = {10, 20, 5};
    EXPECT_EQ(mlPlaceObject(root, at, nullptr), 0);
    EXPECT_FLOAT_EQ(root->matrix.e[12], 10);
    EXPECT_FLOAT_EQ(root->matrix.e[13], 20);
    EXPECT_FLOAT_EQ(root->matrix.e[14], -5);
    // Its velocity goes to the deepest node down the first children, where the effects read it.
    const double velocity[3] = {1.5, -2, 0.25};
    EXPECT_EQ(mlSetObjectVelocity(root, velocity), 0);
    OBJECT* deepest = root;
    while (deepest->child)
        deepest = deepest->child;
    ASSERT_NE(deepest, root);
    EXPECT_FLOAT_EQ(deepest->velocity[0], 1.5f);
    EXPECT_FLOAT_EQ(deepest->velocity[1], -2.0f);
    EXPECT_FLOAT_EQ(deepest->velocity[2], 0.25f);
    EXPECT_FLOAT_EQ(root->velocity[0], 0.0f) << "only there";
    obFreeTreeNodes(root);
}

#include "ml/mlcontrols.h"
#include "veh/vehanim.h"
#include "imap/src/imap.h"
#include "pers/pers.h"

// The key handlers act on the player's vehicle model, the one a test seats him in.
namespace mltest {
LocalModel localModel;
}  // namespace mltest
using mltest::localModel;

namespace {

// The controls of the tank as its crew's keys move them: the handler every key reaches, with the
// tank's own control file deciding what the driver may use.
struct TankKeys : DemoWorld {
    void SetUp() override
    {
        DemoWorld::SetUp();
        tank = std::make_unique<DemoVehicle>("Warden_Mk1");
        ASSERT_TRUE(tank->loaded);
        localModel = tank->model;
        vehanimSetControlActions(mlControlActions());
        ASSERT_EQ(vehanimLoadControlFile(tank->type), 0);
        mlResetControlInputs();
        mlVEHICLE& v = *tank->model;
        v.position = {0, 0, v.centreOfMass[2] + 0.2};
        v.automaticMode = 1;
        drive(3000);
    }
    void TearDown() override
    {
        localModel = nullptr;
        tank.reset();
        DemoWorld::TearDown();
    }
    static void key(uint32_t code, int value) { vehanimControlHandler(value, code, nullptr); }
    void drive(int ms) { tank->runWithControls(ms); }
    double speed() const
    {
        const double* u = tank->model->velocity;
        return std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    }
    std::unique_ptr<DemoVehicle> tank;
};

enum : uint32_t {
    kGas = 3076,
    kLeftBrake = 3081,
    kRightBrake = 3082,
    kBothBrakes = 3083,
    kShiftUp = 15,
    kLeftTrack = 3078,
    kRightTrack = 3079,
    kSteering = 3084
};

}  // namespace

// Gas and a shift into first drive the tank off; the gas key's release and the brake stop it.
TEST_F(TankKeys, GasDrivesAndTheBrakeStops)
{
    mlVEHICLE& v = *tank->model;
    const WorldPosition_m start = v.position;
    key(kShiftUp, 1);
    key(kGas, 1000);
    drive(15000);
    EXPECT_DOUBLE_EQ(v.throttle, 1);
    EXPECT_GE(v.position.y - start.y, 30) << "forward along its heading";
    EXPECT_LT(std::fabs(v.position.x - start.x), 0.05 * (v.position.y - start.y)) << "straight ahead";

    key(kGas, -1000);
    key(kBothBrakes, 1000);
    EXPECT_DOUBLE_EQ(v.bothBrakes, 1);
    drive(5000);
    EXPECT_DOUBLE_EQ(v.throttle, 0);
    EXPECT_LT(speed(), 0.3);
    const WorldPosition_m stopped = v.position;
    drive(2000);
    EXPECT_LT(std::fabs(v.position.y - stopped.y), 0.2) << "held by the brake";
}

// A track clutch takes the drive off one track: the running tank turns toward that side (heading
// north, the right clutch takes it east), and the other clutch turns it back the other way.
TEST_F(TankKeys, TrackClutchesSteer)
{
    mlVEHICLE& v = *tank->model;
    key(kShiftUp, 1);
    key(kGas, 1000);
    drive(5000);
    const double straight = v.attitude.a2;
    const WorldPosition_m start = v.position;
    key(kRightTrack, 1000);
    drive(6000);
    const double right = v.attitude.a2 - straight;
    const double east = v.position.x - start.x;
    key(kRightTrack, -1000);
    key(kLeftTrack, 1000);
    drive(6000);
    const double left = v.attitude.a2 - straight - right;
    std::printf("[ yaw right %.3f (%.1f m east), then left %.3f ]\n", right, east, left);
    EXPECT_GT(std::fabs(right), 0.05);
    EXPECT_GT(east, 1) << "the right clutch turns it to the right, off its line to the east";
    EXPECT_LT(right * left, 0) << "the other clutch turns it the other way";
}

namespace {
// The vehicle settled on flat ground with its own control file, then run in first gear with the
// gas at `gas` (0..1000) for `ms`: under way, its model the one the keys reach.
void underWay(DemoVehicle& d, int gas, int ms)
{
    ASSERT_TRUE(d.loaded);
    mlVEHICLE& v = *d.model;
    localModel = &v;
    ASSERT_EQ(vehanimLoadControlFile(d.type), 0);
    mlResetControlInputs();
    v.position = {0, 0, v.centreOfMass[2] + 0.2};
    v.automaticMode = 1;
    d.runWithControls(3000);
    TankKeys::key(kShiftUp, 1);
    TankKeys::key(kGas, gas);
    d.runWithControls(ms);
}
}  // namespace

// A side's brake turns a running vehicle toward that side: heading north, the left brake takes
// the lorry, the tank and the launch west and turns them anticlockwise, the right brake east and
// clockwise.
// The parts' sides agree with the model's (x to the right) and with the brake keys.
TEST_F(DemoWorld, EachSidesBrakeTurnsTowardItsSide)
{
    struct Case {
        const char* id;
        uint32_t brake;
        int east;  // +1 the turn goes east, -1 west
    } cases[] = {
        {"Carrier_Lorry", kLeftBrake, -1},
        {"Carrier_Lorry", kRightBrake, 1},
        {"Warden_Mk1", kLeftBrake, -1},
        {"Warden_Mk1", kRightBrake, 1},
        {"Harbour_Launch", kLeftBrake, -1},
        {"Harbour_Launch", kRightBrake, 1},
    };
    vehanimSetControlActions(mlControlActions());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + (c.brake == kLeftBrake ? " left brake" : " right brake"));
        DemoVehicle d(c.id);
        ASSERT_NO_FATAL_FAILURE(underWay(d, 1000, 5000));
        mlVEHICLE& v = *d.model;
        const WorldPosition_m start = v.position;
        const double heading = v.attitude.a2;
        TankKeys::key(c.brake, 1000);
        d.runWithControls(5000);
        const double east = v.position.x - start.x, turn = v.attitude.a2 - heading;
        std::printf("[ %s: %.2f m east, yaw %.3f ]\n", c.id, east, turn);
        EXPECT_GT(c.east * east, 0.2);
        EXPECT_LT(c.east * turn, -0.01) << "yaw counts anticlockwise";
        EXPECT_GT(v.position.y - start.y, 8) << "still running ahead";
        localModel = nullptr;
    }
}

// The launch turns as a boat does: under way in first gear at half throttle, its coxswain holds
// the left brake (A) until the bow has come round 90 degrees, which takes a few seconds of game
// time (a turn of at least 10 degrees a second), not minutes; the other brake turns it back. On
// the test's firm plane and on the water as the ground-surface table gives it to a ship (the
// floats' grip and friction 0.2, the factor 1 that means water to a ship).
TEST_F(DemoWorld, TheLaunchComesRoundInAFewSecondsAtHalfThrottle)
{
    vehanimSetControlActions(mlControlActions());
    for (const char* surface : {"firm", "water1"})
        for (const char* id : {"Harbour_Launch", "Hafenboot_1"}) {
            SCOPED_TRACE(std::string(id) + " on " + surface);
            mltest::groundRow = std::string(surface) == "firm" ? nullptr : surface;
            DemoVehicle d(id);
            ASSERT_NO_FATAL_FAILURE(underWay(d, 0, 8000));  // the lever's middle: half throttle
            mlVEHICLE& v = *d.model;
            for (const auto& [brake, sense] : {std::pair{kLeftBrake, 1}, std::pair{kRightBrake, -1}}) {
                const double heading = v.attitude.a2;
                TankKeys::key(brake, 1000);
                int held = 0;
                double turned = 0;
                while (held < 30000 && std::fabs(turned) < M_PI / 2) {
                    d.runWithControls(100);
                    held += 100;
                    turned = std::remainder(v.attitude.a2 - heading, 2 * M_PI);
                }
                TankKeys::key(brake, -1000);  // let go: the brake's lever at its end
                const double rate = turned * 180 / M_PI / (held / 1000.0);
                std::printf("[ %s on %s: %.0f deg in %.1f s of the brake, %.1f deg/s ]\n", id, surface,
                            turned * 180 / M_PI, held / 1000.0, rate);
                EXPECT_GT(sense * rate, 10) << (brake == kLeftBrake ? "left" : "right") << " brake";
                EXPECT_LT(sense * rate, 60) << "a boat, not a top";
            }
            localModel = nullptr;
        }
    mltest::groundRow = nullptr;
}

// The launch as its coxswain turns it on the pond, as the README tells it: first gear, half
// throttle for 8 s (two presses of W), then one stern brake held for 10 s. The braked float drags
// the stern round and slows the boat, and the floats' grip on the water holds the turn less the
// slower it runs: it comes round ever faster, from about 5 degrees a second in the first second to
// 15 to 20 in the tenth, some 130 degrees in all.
TEST_F(DemoWorld, TheLaunchComesRoundEverFasterAsItsBrakeSlowsIt)
{
    vehanimSetControlActions(mlControlActions());
    mltest::groundRow = "water1";
    DemoVehicle d("Harbour_Launch");
    ASSERT_NO_FATAL_FAILURE(underWay(d, 0, 8000));
    mlVEHICLE& v = *d.model;
    const auto speed = [&] { return std::hypot(v.velocity[0], v.velocity[1]); };
    const double cruising = speed();
    std::printf("[ launch: %.1f m/s after 8 s at half throttle ]\n", cruising);
    TankKeys::key(kLeftBrake, 1000);
    double heading = v.attitude.a2, total = 0;
    std::vector<double> rates;
    for (int s = 1; s <= 10; ++s) {
        d.runWithControls(1000);
        rates.push_back(std::remainder(v.attitude.a2 - heading, 2 * M_PI) * 180 / M_PI);
        heading = v.attitude.a2;
        total += rates.back();
        std::printf("[ second %2d of the brake: %5.1f deg/s at %.1f m/s ]\n", s, rates.back(), speed());
    }
    TankKeys::key(kLeftBrake, -1000);
    std::printf("[ launch: %.0f deg in 10 s ]\n", total);
    EXPECT_NEAR(cruising, 4.6, 0.5) << "half throttle";
    EXPECT_NEAR(rates.front(), 5, 2) << "the first second";
    EXPECT_NEAR(rates.back(), 17.5, 3) << "the tenth second";
    EXPECT_TRUE(std::is_sorted(rates.begin(), rates.end())) << "ever faster";
    EXPECT_NEAR(total, 130, 25);
    EXPECT_LT(speed(), cruising / 2) << "the brake slows it";
    localModel = nullptr;
    mltest::groundRow = nullptr;
}


// Keys the crew position may not use move nothing; a key without the control file's permission
// leaves the tank's values alone.
TEST_F(TankKeys, KeysOutsideTheControlSetDoNothing)
{
    mlVEHICLE& v = *tank->model;
    ASSERT_EQ(vehanimReadControlText("position 1\ncontrol clutch\n"), 0);
    key(kBothBrakes, 1000);
    EXPECT_DOUBLE_EQ(v.bothBrakes, 0);
    key(3077, 1000);  // clutch
    EXPECT_DOUBLE_EQ(v.clutch, 1);
}

// The fighter's stick through the keys: at twice the aileron's maximum speed at sea level a full
// deflection reaches only a quarter; the throttle follows its lever at the vehicle file's rate.
TEST_F(DemoWorld, TheFighterStickAndThrottleRespond)
{
    DemoVehicle d("Kestrel_I");
    ASSERT_TRUE(d.loaded);
    mlVEHICLE& v = *d.model;
    ASSERT_GT(v.aileron.maxSpeed, 0);
    localModel = &v;
    vehanimSetControlActions(mlControlActions());
    ASSERT_EQ(vehanimReadControlText("position 1\ncontrol aileron\ncontrol throttle\n"), 0);
    mlResetControlInputs();
    v.position = {0, 0, 0};
    v.velocity[1] = 2 * v.aileron.maxSpeed;
    v.aileron.compressSpeed = 0;  // that speed is past the wing's compressibility Mach number
    TankKeys::key(3072, 1000);  // aileron
    TankKeys::key(3075, 1000);  // throttle
    int now = 5000;
    for (int k = 0; k < 500; ++k)
        mlUpdateControlsAt(&v, now += 20);
    EXPECT_NEAR(v.aileronDeflection, 0.25, 1e-6);
    EXPECT_DOUBLE_EQ(v.throttle, 1);
    TankKeys::key(3075, -1000);
    mlUpdateControlsAt(&v, now += 100);
    const double T = v.throttleResponseTime;
    EXPECT_NEAR(v.throttle, T > 0 ? std::max(0.0, 1 - 0.1 / T) : 0, 1e-9);
    // Without a maximum speed the airflow does not weaken the surface: full deflection.
    v.aileron.maxSpeed = 0;
    for (int k = 0; k < 100; ++k)
        mlUpdateControlsAt(&v, now += 20);
    EXPECT_NEAR(v.aileronDeflection, 1, 1e-9);
    localModel = nullptr;
}

// The fighter's gear and flap keys command their positions; the actuator step moves the gear at
// the vehicle file's 0.25 per second and the flaps at 0.5 positions per second, landing exactly on
// the command. Above the lowering limit a raised gear stays up.
TEST_F(DemoWorld, TheFighterGearAndFlapsFollowTheirKeys)
{
    DemoVehicle d("Kestrel_I");
    ASSERT_TRUE(d.loaded);
    mlVEHICLE& v = *d.model;
    localModel = &v;
    vehanimSetControlActions(mlControlActions());
    ASSERT_EQ(vehanimLoadControlFile(d.type), 0);
    v.gearCommand = v.gearExtension = 1;
    v.velocity[0] = v.velocity[1] = v.velocity[2] = 0;

    TankKeys::key(1, 1);  // gearhandle
    EXPECT_DOUBLE_EQ(v.gearCommand, 0);
    mlUpdateActuators(&v, 2000);
    EXPECT_DOUBLE_EQ(v.gearExtension, 0.5);
    mlUpdateActuators(&v, 4000);
    EXPECT_DOUBLE_EQ(v.gearExtension, 0);

    TankKeys::key(3080, 1000);  // flapcontrol, full down
    EXPECT_DOUBLE_EQ(v.flapCommand, 3);
    mlUpdateActuators(&v, 1000);
    EXPECT_DOUBLE_EQ(v.flapSetting, 0.5);
    mlUpdateActuators(&v, 10000);
    EXPECT_DOUBLE_EQ(v.flapSetting, 3);
    TankKeys::key(3080, 0);  // half way: the selection is 1.5 positions
    EXPECT_DOUBLE_EQ(v.flapCommand, 1.5);

    v.deployLimits.gearOpen = 80;
    v.velocity[1] = 100;
    TankKeys::key(1, 1);
    EXPECT_DOUBLE_EQ(v.gearCommand, 0) << "too fast to lower the gear";
    v.velocity[1] = 50;
    TankKeys::key(1, 1);
    EXPECT_DOUBLE_EQ(v.gearCommand, 1);

    // The autopilot key acts on its release: an engaged autopilot lets go.
    v.autopilot = 1;
    mlActionAutopilot(1, 22, nullptr);
    EXPECT_EQ(v.autopilot, 1);
    mlActionAutopilot(0, 22, nullptr);
    EXPECT_EQ(v.autopilot, 0);
    localModel = nullptr;
}

// The fighter at rest on its wheels as the spawn placement leaves it, its engine started through
// the start request, full throttle and the stick held back to keep the tail wheel down: the
// propeller pulls it straight down the field, wings level, the governor winding the blades coarser
// to hold the rpm setting, and within 30 s it is fast enough to leave the ground.
// The fighter dropped onto the field with its gear down and tail wheel locked, the keys bound to
// it, left 3 s to settle.
static void onTheField(DemoVehicle& d)
{
    mlVEHICLE& v = *d.model;
    localModel = &v;
    vehanimSetControlActions(mlControlActions());
    vehanimLoadControlFile(d.type);
    mlResetControlInputs();
    v.position = {0, 0, v.centreOfMass[2] + 2};
    v.gearCommand = v.previousGearCommand = v.gearExtension = 1;
    v.tailWheelLock = 1;
    v.automaticMode = 1;
    v.elevatorTrim = v.takeOffTrim;
    mlExportPose(&v);
    d.runWithControls(3000);
}

TEST_F(DemoWorld, TheFighterRunsUpAndLeavesTheGround)
{
    DemoVehicle d("Kestrel_I");
    ASSERT_TRUE(d.loaded);
    mlVEHICLE& v = *d.model;
    onTheField(d);
    EXPECT_GE(d.gearClearance(), -0.3) << "on its wheels";
    EXPECT_LE(d.gearClearance(), 0.3) << "on its wheels";
    mlENGINEPART* engine = d.part("engine");
    mlENGINEPART* propeller = d.part("propeller");
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(propeller, nullptr);
    ASSERT_NE(propeller->engineDef, nullptr);

    // The engine catches at a random moment while the starter turns it.
    v.engineStartRequest = 1;
    for (int t = 0; t < 10000 && !engine->running; t += 500)
        d.runWithControls(500);
    v.engineStartRequest = 0;
    EXPECT_EQ(engine->running, 1) << "the starter turned it over";
    TankKeys::key(3075, 1000);   // full throttle
    TankKeys::key(3073, -1000);  // stick back
    int airborne = -1;
    double speed = 0, worstBank = 0;
    for (int t = 0; t < 30000 && airborne < 0; t += 100) {
        d.runWithControls(100);
        const double* u = v.velocity;
        speed = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        if (d.gearClearance() < 0.1)
            worstBank = std::max(worstBank, std::fabs(v.attitude.a0));
        if (d.gearClearance() > 0.5)
            airborne = t + 100;
        // The blades, stalled at fine pitch on the standing start, load the engine until it has
        // wound up and the aircraft rolls.
        if (t == 12000) {
            EXPECT_GT(propeller->rpm, 0.9 * propeller->rpmSetting) << "the engine holds its rpm";
            EXPECT_GT(speed, 10) << "the propeller pulls";
        }
    }
    std::printf("[ fighter: off the ground after %d ms at %.1f m/s, blades at %.1f degrees ]\n", airborne, speed,
                propeller->bladeAngle);
    EXPECT_GT(airborne, 0) << "leaves the ground";
    EXPECT_GT(speed, 30);
    // Its tail held down only by the short pitch-up travel and the light take-off trim, the engine's
    // torque swings it a little to the right on the run.
    EXPECT_LT(std::fabs(v.position.x), 0.2 * v.position.y) << "near straight down the field";
    EXPECT_LT(worstBank, 0.1) << "wings near level on the ground";
    EXPECT_GT(propeller->bladeAngle, propeller->propMinAngle + 1) << "the governor coarsens the blades";
    // The stick still held back, it climbs away: 50 m above the field within 10 s.
    const double liftOff = v.position.z;
    for (int t = 0; t < 10000 && v.position.z < liftOff + 50; t += 100)
        d.runWithControls(100);
    EXPECT_GE(v.position.z, liftOff + 50) << "climbs";
    EXPECT_EQ(v.stopped, 0);
    localModel = nullptr;
}

// The pilot's own fighter: its engine gains follow the engine's sound state as the model sets it,
// silent (0) before the starter catches it, 1 once it runs.
TEST_F(DemoWorld, TheOwnFightersEngineGainsFollowItsRunningEngine)
{
    DemoVehicle d("Kestrel_I");
    ASSERT_TRUE(d.loaded);
    mlVEHICLE& v = *d.model;
    vehVehicle* own = nullptr;
    ASSERT_EQ(vehmainAllocVehicle(&own, 7300, d.type->VehicleTypeNum), 0);
    own->ml = &v;
    v.vehicle = own;
    own->engineGain[0] = own->engineGain[1] = 0.5f;
    onTheField(d);
    mlENGINEPART* engine = d.part("engine");
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->running, 0);
    EXPECT_EQ(own->engineGain[0], 0.0f) << "stopped";
    EXPECT_EQ(own->engineGain[1], 0.0f) << "stopped";
    v.engineStartRequest = 1;
    for (int t = 0; t < 10000 && !engine->running; t += 500)
        d.runWithControls(500);
    v.engineStartRequest = 0;
    d.runWithControls(100);
    ASSERT_EQ(engine->running, 1);
    EXPECT_EQ(own->engineGain[0], 1.0f) << "running";
    EXPECT_EQ(own->engineGain[1], 1.0f) << "running";
    localModel = nullptr;
    own->ml = nullptr;
    v.vehicle = nullptr;
    vehmainFreeVehicle(own);
}

// The tank's gunner station (a full-circle turret of 18 s a turn): rates within the dead band of
// 0.1 leave it, a full rate turns it 1/18 turn a second, it wraps past half a turn, and a mouse
// target stops it exactly on the target.
TEST_F(DemoWorld, TurretStationsTurnWrapAndStopOnTheirTarget)
{
    DemoVehicle d("Warden_Mk1");
    ASSERT_TRUE(d.loaded);
    mlVEHICLE& v = *d.model;
    ASSERT_EQ(d.type->TurretType[1], 1);
    mlUpdateActuators(&v, 20);  // the stations take their neutral positions
    mlTURRET_STATION& s = v.turrets[1];
    EXPECT_DOUBLE_EQ(s.traverse, 0);

    s.traverseRate = 0.1;
    mlUpdateActuators(&v, 1000);
    EXPECT_DOUBLE_EQ(s.traverse, 0);
    s.traverseRate = 1;
    mlUpdateActuators(&v, 1000);
    EXPECT_NEAR(s.traverse, 1.0 / 18, 1e-12);
    float shown = 0;
    mlGetControlValue(&shown, 55, 1);  // ttraverse of the station
    EXPECT_FLOAT_EQ(shown, float(1.0 / 18));

    s.traverse = 0.49;
    mlUpdateActuators(&v, 360);  // 0.02 of a turn
    EXPECT_NEAR(s.traverse, -0.49, 1e-12);

    s.traverse = 0;
    s.mouseTraverse = 1;
    s.traverseTarget = 0.01;
    mlUpdateActuators(&v, 1000);
    EXPECT_DOUBLE_EQ(s.traverse, 0.01);
    EXPECT_DOUBLE_EQ(s.traverseRate, 0);

    s.elevationRate = -1;
    mlUpdateActuators(&v, 10000);  // 5 s for the full travel: clamped at -1
    EXPECT_DOUBLE_EQ(s.elevation, -1);
}

// The gunner lays the turret with the mouse toward a target; while the mouse look is on and the
// turret's axis shares the look's control, the mouse turns the view: the turret lets go of the mouse
// and stops where it is (it does not run on at the full rate the mouse last gave it). An axis on
// another control keeps steering the turret.
TEST_F(DemoWorld, TheTurretLetsGoOfTheMouseWhileItLooksAround)
{
    DemoVehicle d("Warden_Mk1");
    ASSERT_TRUE(d.loaded);
    localModel = d.model;
    mlVEHICLE& v = *d.model;
    mlUpdateActuators(&v, 20);
    const int p = std::clamp(localPlayer().crewPosition, 0, ML_CREW_POSITIONS - 1);
    mlTURRET_STATION& s = v.turrets[p];
    auto mouse = [](const char* action, int delta) {
        const imapHandlerInfo info{2, delta, 0};
        for (const VEH_CONTROL_ACTION* a = mlControlActions(); a->code; ++a)
            if (std::strcmp(a->name, action) == 0)
                a->handler(delta, a->code, &info);
    };
    mlSetTurretOnMouseLook(1, 0);
    mlSetMouseLook(0);
    mouse("turretraverse", 800);
    EXPECT_EQ(s.mouseTraverse, 1);
    EXPECT_NE(s.traverseRate, 0);
    mlSetMouseLook(1);
    mouse("turretraverse", 800);
    EXPECT_EQ(s.mouseTraverse, 0);
    EXPECT_EQ(s.traverseRate, 0);
    const double traverse = s.traverse;
    mlUpdateActuators(&v, 2000);
    EXPECT_DOUBLE_EQ(s.traverse, traverse) << "the turret stands while the player looks around";
    // The elevation is on a control of its own: the mouse still lays it.
    mouse("turretelevate", -800);
    EXPECT_EQ(s.mouseElevation, 1);
    EXPECT_NE(s.elevationRate, 0);
    mlSetMouseLook(0);
    mlSetTurretOnMouseLook(0, 0);
    localModel = nullptr;
}

// The gunner lays the gun with the mouse as a hand moves it: a sweep of 750 pixels across the desk
// (25 moves of 30 pixels, 0.1 s apart, each the delta of twice its pixels the input layer gives)
// turns the tank's all-round turret tens of degrees and the towed gun's limited mount a good part
// of its arc, right clockwise (positive) and left back; pushed up or down it lays the elevation
// the same way. A one-pixel nudge stays a fine correction. Once the hand stops the station stands
// on the mouse's target: it does not run on.
TEST_F(DemoWorld, TheMouseLaysTheTurretAsTheHandMovesIt)
{
    struct Case {
        const char* type;
        int position;
        const char* action;
        int delta;          // per move, as the binding hands it to the station
        double least, most;  // the station's signed move over the sweep: traverse in turns
                             // (all-round) or of the -1..1 range (limited, and elevation)
        double nudge;        // the most one pixel (delta 2) may move it
    } cases[] = {
        {"Warden_Mk1", 1, "turretraverse", 60, 30.0 / 360, 0.5, 0.5 / 360},
        {"Warden_Mk1", 1, "turretraverse", -60, -0.5, -30.0 / 360, 0.5 / 360},
        {"Warden_Mk1", 1, "turretelevate", -60, 0.5, 2, 0.01},
        {"Warden_Mk1", 1, "turretelevate", 60, -2, -0.5, 0.01},
        {"UK_Field_Gun", 0, "turretraverse", 60, 0.5, 2, 0.01},
        {"UK_Field_Gun", 0, "turretraverse", -60, -2, -0.5, 0.01},
    };
    auto mouse = [](const char* action, int delta) {
        const imapHandlerInfo info{3, delta, 0};
        for (const VEH_CONTROL_ACTION* a = mlControlActions(); a->code; ++a)
            if (std::strcmp(a->name, action) == 0)
                a->handler(delta, a->code, &info);
    };
    mlSetMouseLook(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.action + " " + std::to_string(c.delta));
        DemoVehicle d(c.type);
        ASSERT_TRUE(d.loaded);
        mlVEHICLE& v = *d.model;
        v.crewPosition = c.position;
        localModel = d.model;
        mlUpdateActuators(&v, 20);
        mlTURRET_STATION& s = v.turrets[c.position];
        const bool traverse = std::strcmp(c.action, "turretraverse") == 0;
        const bool allRound = traverse && d.type->TurretType[c.position] == 1;
        auto station = [&] { return traverse ? (allRound ? s.traverse : s.bounded) : s.elevation; };
        auto moved = [&](double from) {
            double m = station() - from;
            if (allRound)
                m = std::remainder(m, 1.0);
            return m;
        };
        double from = station();
        mouse(c.action, c.delta > 0 ? 2 : -2);
        mlUpdateActuators(&v, 1000);
        EXPECT_LE(std::fabs(moved(from)), c.nudge) << "one pixel is a fine correction";
        EXPECT_GT(std::fabs(moved(from)), 0) << "one pixel moves it";

        from = station();
        for (int k = 0; k < 25; ++k) {
            mouse(c.action, c.delta);
            for (int t = 0; t < 100; t += 20)
                mlUpdateActuators(&v, 20);
        }
        mlUpdateActuators(&v, 10000);  // it reaches the mouse's target
        const double laid = moved(from);
        std::printf("[ %s %s: the sweep moved the station %+.4f ]\n", c.type, c.action, laid);
        EXPECT_GE(laid, c.least);
        EXPECT_LE(laid, c.most);
        const double stood = station();
        mlUpdateActuators(&v, 5000);
        EXPECT_DOUBLE_EQ(station(), stood) << "the hand stopped, the station stands";
        v.crewPosition = 0;
        localModel = nullptr;
    }
}

// Look views: held directions combine, a released one falls back, an unknown combination gives
// the forward view; mouse look turns the head to 90 degrees and the body beyond, the body's pitch
// held within 45 degrees less its yaw.
TEST(LookViews, HeldDirectionsAndMouseLookTurnHeadAndBody)
{
    constexpr double deg = 3.14159265358979323846 / 180;
    mlResetViewState();
    mlSetMouseLook(0);
    double head[3], body[3];
    struct Case {
        uint32_t code;
        int value;
        double headPitch, headYaw, bodyPitch, bodyYaw;
    } cases[] = {
        {1792, 1, 0, 0, 0, 0},         // forward
        {1794, 1, 45, 0, 0, 0},        // forward and up: forward up
        {1794, 0, 0, 0, 0, 0},         // up released: forward
        {1792, 0, 0, 0, 0, 0},         // nothing held: forward
        {1793, 1, 0, -90, 0, -45},     // back
        {1794, 1, 45, -90, 0, -45},    // back and up: code 1817
        {1793, 0, 45, 0, 45, 0},       // up alone
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mlLookViewAction(c.value, c.code, nullptr), 1);
        mlGetViewTurn(head, body);
        EXPECT_NEAR(head[1], c.headPitch * deg, 1e-12) << c.code << " " << c.value;
        EXPECT_NEAR(head[2], c.headYaw * deg, 1e-12) << c.code << " " << c.value;
        EXPECT_NEAR(body[1], c.bodyPitch * deg, 1e-12) << c.code << " " << c.value;
        EXPECT_NEAR(body[2], c.bodyYaw * deg, 1e-12) << c.code << " " << c.value;
    }
    EXPECT_EQ(mlLookViewAction(1, 1818, nullptr), 1);
    mlLookViewAction(0, 1794, nullptr);

    mlToggleMouseLook(1, 1819, nullptr);
    ASSERT_EQ(mlGetMouseLook(), 1);
    imapHandlerInfo absolute{};
    mlMouseLookAction(600, 1820, &absolute);  // 108 degrees of yaw
    mlMouseLookAction(900, 1821, &absolute);  // 81 degrees of pitch
    mlGetViewTurn(head, body);
    EXPECT_NEAR(head[2], 90 * deg, 1e-9);
    EXPECT_NEAR(body[2], 18 * deg, 1e-9);
    EXPECT_NEAR(head[1], 45 * deg, 1e-9);
    EXPECT_NEAR(body[1], 27 * deg, 1e-9) << "cut to 45 less the body's yaw";
    mlMouseLookAction(1000, 1821, &absolute);
    mlGetViewTurn(head, body);
    EXPECT_NEAR(head[1] + body[1], 72 * deg, 1e-6) << "pitch clamped at 90 degrees, the body at its allowance";
    mlToggleMouseLook(1, 1819, nullptr);
    EXPECT_EQ(mlGetMouseLook(), 0);
    mlResetViewState();
}

// A steady acceleration settles the head's horizontal offset at about a / K (K = 245 for a crew
// member in full control), within the 4 cm limit, and tilts it in proportion.
TEST(LookViews, SteadyAccelerationGivesASteadyHeadOffset)
{
    mlVEHICLE v{};
    mlInitVehicle(&v);
    mlResetViewState();
    v.acceleration[0] = 2;
    const double head[3] = {0, 0, 1};
    double offset[3] = {}, tilt[3] = {};
    for (int t = 0; t <= 5000; t += 100) {
        v.modelClock = t;
        mlHeadMotion(offset, tilt, &v, head, nullptr);
    }
    const double S = 0.7 * localPlayer().crew.controlAbility + 0.3;
    // The millisecond steps' own damping term leaves it 1 % above a / K.
    EXPECT_NEAR(offset[0], std::min(0.04, 2 / ((0.9 * S + 0.1) * 245)), 1e-4);
    EXPECT_NEAR(offset[1], 0, 1e-9);
    EXPECT_NEAR(tilt[0], offset[0] * 0.26179938577115536 / 0.04, 1e-12);
    EXPECT_EQ(mlHeadMotion(offset, tilt, nullptr, head, nullptr), 0);
}

// The set-up of a demo model instance: the tank's extents come from its first level of detail
// (its road wheels, which it holds, reach down to the origin; the turret's top stands 2.8 m above
// it), the hit radius from
// the hit map's farthest corner plus 1 m, the joints take their control ids, the damage part holds
// the wreck and, among the loose pieces, the piece a destroyed turret throws; the fighter's fast
// engine group is listed by its tag and, on the own vehicle, leaves the normal draw.
TEST(DemoModels, TheSetUpIndexesTheModelsParts)
{
    qx3test::LooseDemoData demo;
    obStoreInit();
    ASSERT_EQ(vehLoadTypes(), 0);
    OBJECT* tank = fltLoadModel("vehicles\\ground\\tank\\warden.flt", 1.0f, 1);
    ASSERT_NE(tank, nullptr);
    mlObjectData d{};
    d.root = tank;
    EXPECT_EQ(mlSetupVehicleModel(&d, vehTypeGetById("Warden_Mk1"), 0), 0);
    EXPECT_NEAR(d.lowerExtent, 0.0, 1e-4);
    EXPECT_NEAR(d.upperExtent, 2.8, 1e-4);
    EXPECT_NEAR(d.hitRadius, std::sqrt(1.5 * 1.5 + 3.2 * 3.2 + 2.0 * 2.0) + 1, 1e-3);
    ASSERT_NE(d.hitbox, nullptr);
    ASSERT_NE(d.contactPart, nullptr);
    EXPECT_NE(d.lods[0], nullptr);
    ASSERT_NE(d.damagePart, nullptr);
    ASSERT_NE(d.crap, nullptr) << "the piece a destroyed turret throws";
    EXPECT_TRUE(d.crap->flags2 & 0x40000u) << "the loose pieces stay out of the matrix update";
    ASSERT_NE(d.hulk, nullptr);
    EXPECT_TRUE(d.hulk->flags2 & 0x40000u);
    OBJECT* strut = nullptr;
    EXPECT_EQ(obFindDofPair(&strut, tank, ML_CV_WSTRUT, 2), 0);
    EXPECT_NE(strut, nullptr) << "the third gear's strut joint";
    for (int k = 0; k < ML_GROUP_KINDS; ++k)
        EXPECT_EQ(d.groupCounts[k], 0);
    // The wheels' radii by joint instance, the two treads' texture movers, a contact record per
    // gear, and the damage zones numbered from 1 on the hit map's outer boxes.
    EXPECT_FLOAT_EQ(d.jointRadius[2], 0.35f);
    EXPECT_FLOAT_EQ(d.jointRadius[12], 0.0f);
    ASSERT_EQ(d.trackMoverCount, 2);
    EXPECT_EQ(d.trackMovers[1].track, 2);
    EXPECT_FLOAT_EQ(d.trackMovers[1].scroll, 1.0f);
    EXPECT_STREQ(d.trackMovers[0].node->name, "tread_l");
    ASSERT_EQ(d.contactCount, 12);
    // Each contact probes from its joint along the joint's own down axis: straight down from the
    // first gear's ground point on the tank as built; along a tilted joint's axis, straight down
    // again for a frame without that axis.
    EXPECT_NEAR(d.contacts[0].origin[0], -1.3, 1e-4);
    EXPECT_NEAR(d.contacts[0].origin[1], 2.6, 1e-4);
    EXPECT_NEAR(d.contacts[0].origin[2], 0.0, 1e-4);
    for (int i = 0; i < d.contactCount; ++i) {
        EXPECT_NEAR(d.contacts[i].down[2], -1.0, 1e-5) << i;
        EXPECT_DOUBLE_EQ(d.contacts[i].length, 1.0) << i;
    }
    struct Tilt {
        float axis[3];   // the joint's third axis (its up), drawing frame (vertical axis down)
        double down[3];  // the probe, body frame (height up)
    } tilts[] = {{{0, -0.6f, -0.8f}, {0, 0.6, -0.8}}, {{0, 0, 0}, {0, 0, -1}}};
    for (const Tilt& t : tilts) {
        auto* dof = static_cast<OBDOF*>(d.contacts[0].node->dof);
        for (int k = 0; k < 3; ++k)
            dof->fromLocal.e[8 + k] = t.axis[k];
        ASSERT_EQ(mlRebuildContactTable(&d), 0);
        ASSERT_EQ(d.contactCount, 12);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(d.contacts[0].down[k], t.down[k], 1e-6) << k;
    }
    // The turret and its gun stand in the drawn level of detail, under the turret's joint, which
    // carries the turret's damage tag: the gun goes with the turret and with the hulk switch.
    OBJECT* turret = nullptr;
    ASSERT_TRUE(obFindTagged(&turret, d.lods[0]->child, "visdamage=turret"));
    ASSERT_NE(turret, nullptr);
    EXPECT_EQ(turret->flags & OBJECT_NOTOBJECT, uint32_t(OBJECT_DOF));
    OBJECT* gun = nullptr;
    EXPECT_EQ(obFindSubObject(&gun, turret->child, "turret_gun"), 0);
    EXPECT_NE(gun, nullptr);
    ASSERT_NE(d.outside, nullptr);
    const vehType* warden = vehTypeGetById("Warden_Mk1");
    for (int z = 1; z <= warden->ZoneCount; ++z) {
        OBJECT* box = nullptr;
        ASSERT_EQ(obFindSubObject(&box, d.outside, warden->ZoneNames[z - 1]), 0) << warden->ZoneNames[z - 1];
        EXPECT_EQ(box->cellSlot, z) << warden->ZoneNames[z - 1];
    }
    EXPECT_TRUE(d.outside->flags2 & 0x40000u) << "the matrix update stops at the hit-map parts";
    mlFreeModelTables(&d);
    obFreeTreeNodes(tank);

    OBJECT* fighter = fltLoadModel("vehicles\\air\\fighter\\kestrel.flt", 1.0f, 1);
    ASSERT_NE(fighter, nullptr);
    mlObjectData f{};
    f.root = fighter;
    mlSetupVehicleModel(&f, vehTypeGetById("Kestrel_I"), 1);
    ASSERT_EQ(f.engineFastCounts[0], 1);
    EXPECT_STREQ(f.engineFast[0][0]->name, "engf1");
    EXPECT_EQ(f.engineFastCounts[1], 0);
    mlVEHICLE v{};
    mlInitVehicle(&v);
    mlSetupWeaponObjects(&v, &f);
    EXPECT_EQ(v.objectData, &f);
    EXPECT_TRUE(f.engineFast[0][0]->child->flags2 & 0x4000) << "drawn after the sorted pass instead";
    mlFreeModelTables(&f);
    obFreeTreeNodes(fighter);
    vehFreeTypes();
}

// The launch's hoist and deck as the set-up finds them: the hook below the loadout part, the two
// probes of the hoist collider, the hoist box in the hit map, the two stowage points and the deck;
// the lorry has none of them. The riders' seats: four on the lorry's bed, two on the launch's deck.
TEST(DemoModels, TheLaunchHasAHoistAndStowage)
{
    qx3test::LooseDemoData demo;
    obStoreInit();
    ASSERT_EQ(vehLoadTypes(), 0);
    const struct {
        const char *file, *type;
        bool hoist;
        unsigned stowage, seats;
    } cases[] = {{"vehicles\\ground\\truck\\lorry.flt", "Carrier_Lorry", false, 0, 4},
                 {"vehicles\\sea\\boat\\launch.flt", "Harbour_Launch", true, 2, 2}};
    for (const auto& c : cases) {
        OBJECT* root = fltLoadModel(c.file, 1.0f, 1);
        ASSERT_NE(root, nullptr) << c.file;
        mlObjectData d{};
        d.root = root;
        EXPECT_EQ(mlSetupVehicleModel(&d, vehTypeGetById(c.type), 0), 0);
        EXPECT_EQ(d.hoistHook != nullptr, c.hoist) << c.type;
        EXPECT_EQ(d.hoistBox != nullptr, c.hoist) << c.type;
        EXPECT_EQ(d.hoistProbeCount, c.hoist ? 2 : 0) << c.type;
        EXPECT_EQ(d.stowageCount, c.stowage) << c.type;
        EXPECT_EQ(d.seatCount, c.seats) << c.type;
        OBJECT* deck = nullptr;
        EXPECT_EQ(obFindSubObject(&deck, root, "deck") == 0 && deck, c.stowage > 0) << c.type;
        mlFreeModelTables(&d);
        obFreeTreeNodes(root);
    }
    // The coxswain winches on station 3.
    EXPECT_EQ(vehTypeGetById("Harbour_Launch")->HoistTurret[0], 3);

    // The hoist's probes start at their joints' pivots, the jib's tip and 0.5 m below it, 6.5 m
    // behind the origin: in metres with the height up at any world scale (the model keeps its
    // joints scaled, with the vertical axis down).
    for (float scale : {1.0f, 2.0f}) {
        engConfig.worldScale = scale;
        OBJECT* root = fltLoadModel("vehicles\\sea\\boat\\launch.flt", 1.0f, 1);
        ASSERT_NE(root, nullptr);
        mlObjectData d{};
        d.root = root;
        mlSetupVehicleModel(&d, vehTypeGetById("Harbour_Launch"), 0);
        ASSERT_EQ(d.hoistProbeCount, 2);
        const double expected[2][3] = {{0, -6.5, 2.8}, {0, -6.5, 2.3}};
        for (int p = 0; p < 2; ++p)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(d.hoistProbes[p].origin[k], expected[p][k], 1e-4) << "scale " << scale << " probe " << p;
        mlFreeModelTables(&d);
        obFreeTreeNodes(root);
    }
    engConfig.worldScale = 1.0f;
    vehFreeTypes();
}

// The instruments from the vehicle's state: climb and height above the ground, the gear lights up,
// moving and down, the gear handle's 2 a second, the brake gauges taking the larger of a side and
// both.
TEST_F(DemoWorld, InstrumentsFollowTheVehiclesState)
{
    mlVEHICLE v{};
    mlInitVehicle(&v);
    v.position = {0, 0, 100};
    v.velocity[2] = -5;  // the model counts the vertical down: a climb of 5 m/s
    v.leftBrake = 0.3;
    v.bothBrakes = 0.6;
    v.gearCommand = 1;
    auto value = [](const char* name) {
        float out = 0;
        mlGetControlValue(&out, mlControlIdOf(name), 0);
        return double(out);
    };
    struct Case {
        double extension;
        int up, moving, down;
    } cases[] = {{0, 1, 0, 0}, {0.5, 0, 1, 0}, {1, 0, 0, 1}};
    int now = 1000;
    for (const Case& c : cases) {
        v.gearExtension = c.extension;
        ASSERT_EQ(mlUpdateInstruments(&v, nullptr, now += 250), 0);
        EXPECT_EQ(value("gearlup"), c.up) << c.extension;
        EXPECT_EQ(value("gearcmov"), c.moving) << c.extension;
        EXPECT_EQ(value("gearrdown"), c.down) << c.extension;
    }
    EXPECT_DOUBLE_EQ(value("gearhandle"), 1.0) << "2 a second over two updates of 0.25 s";
    EXPECT_FLOAT_EQ(float(value("vsim")), 5);
    EXPECT_FLOAT_EQ(float(value("vsift")), float(5 * 3.281 * 60));
    EXPECT_FLOAT_EQ(float(value("aglmeters")), 100);
    EXPECT_FLOAT_EQ(float(value("brakel")), 0.6f);
    EXPECT_FLOAT_EQ(float(value("braker")), 0.6f);
    EXPECT_EQ(mlUpdateInstruments(nullptr, nullptr, now), 1);
}

// The fighter's propeller in the instruments: the blade phase turns with the rpm, and the blade
// and disc parts are drawn solid at rest, part see-through while slow and nearly clear at speed
// or solid again when the propeller is gone.
TEST_F(DemoWorld, PropellerSpinAndBlur)
{
    obStoreInit();
    DemoVehicle d("Kestrel_I");
    ASSERT_TRUE(d.loaded);
    OBJECT* root = fltLoadModel("vehicles\\air\\fighter\\kestrel.flt", 1.0f, 1);
    ASSERT_NE(root, nullptr);
    OBJECT* blades = nullptr;
    ASSERT_EQ(obFindSubObject(&blades, root, "propa1"), 0);
    ASSERT_NE(blades, nullptr);
    mlENGINEPART* propeller = d.part("propeller");
    ASSERT_NE(propeller, nullptr);
    mlCOMPONENT* part = nullptr;
    mlFindComponent(&part, d.model->components, "propeller");
    ASSERT_NE(part, nullptr);
    struct Case {
        double rpm;
        int failed;
        intptr_t alpha;
    } cases[] = {{0, 0, 255}, {150, 0, 133}, {-150, 0, 133}, {2000, 0, 10}, {2000, 1, 255}};
    int now = 1000;
    mlUpdateInstruments(d.model, root, now);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rpm);
        propeller->rpm = c.rpm;
        part->failed = c.failed;
        ASSERT_EQ(mlUpdateInstruments(d.model, root, now += 100), 0);
        EXPECT_EQ(blades->userWord, c.alpha);
        EXPECT_TRUE(blades->flags & OBJECT_USERDRAW);
    }
    // 600 rpm for 50 ms: half a turn of the blades, the blur five times as fast.
    propeller->rpm = 600;
    part->failed = 0;
    const double before = d.model->propPhase[0];
    mlUpdateInstruments(d.model, root, now += 50);
    float spin = 0;
    mlGetControlValue(&spin, mlControlIdOf("propspin"), 0);
    EXPECT_NEAR(spin, std::fmod(before + 0.5, 1.0), 1e-5);
    obFreeTreeNodes(root);
}

// The fighter flown off the field by a steady hand: full throttle and the stick back until the
// wheels leave, then the stick holding the wings level against the engine's torque (the ailerons
// keep their grip at the climb's angles of attack) and the nose 8 degrees up. It climbs to 300 m
// within 150 s and holds that attitude for 10 s there: wings within 10 degrees of level, the nose
// within 5 degrees of the pilot's, no stall.
TEST_F(DemoWorld, TheFighterTakesOffAndClimbsTo300Metres)
{
    DemoVehicle d("Kestrel_I");
    ASSERT_TRUE(d.loaded);
    mlVEHICLE& v = *d.model;
    onTheField(d);
    v.engineStartRequest = 1;
    d.runWithControls(5000);
    v.engineStartRequest = 0;
    TankKeys::key(3075, 1000);  // full throttle
    constexpr double degree = 3.14159265358979323846 / 180, nose = 8 * degree;
    const double ground = v.modelPosition.z;
    bool airborne = false;
    int reached = -1, worstStall = 0;
    double worstBank = 0, worstPitch = 0;
    for (int t = 0; t < 150000; t += 100) {
        TankKeys::key(3072, int(std::clamp(2 * (v.attitude.a0 + 0.5 * v.angularVelocity[0]), -1.0, 1.0) * 1000));
        const double up = 10 * 0.5 * (v.attitude.a1 - nose + 0.5 * v.angularVelocity[1]);
        TankKeys::key(3073, airborne ? int(std::clamp(up, -1.0, 1.0) * 1000) : -1000);
        d.runWithControls(100);
        airborne = airborne || d.gearClearance() > 0.5;
        if (reached < 0 && v.modelPosition.z - ground > 300)
            reached = t;
        if (reached >= 0) {
            worstBank = std::max(worstBank, std::fabs(v.attitude.a0));
            worstPitch = std::max(worstPitch, std::fabs(v.attitude.a1 - nose));
            worstStall += v.stallLevel > 0.5;
            if (t > reached + 10000)
                break;
        }
    }
    const double* u = v.velocity;
    std::printf("[ fighter: 300 m after %d ms at %.1f m/s ]\n", reached, std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]));
    ASSERT_GT(reached, 0) << "climbs to 300 m";
    EXPECT_LT(worstBank, 10 * degree) << "wings level";
    EXPECT_LT(worstPitch, 5 * degree) << "the nose where the pilot holds it";
    EXPECT_EQ(worstStall, 0);
    EXPECT_EQ(v.stopped, 0);
    localModel = nullptr;
}


// The driver's steering key turns the tank by tens of degrees within a few seconds at low speed,
// toward the side held (heading north, steering right turns it east, clockwise). The key works
// the right track's steering lever, as the tank's control set binds it: the steering axis takes
// the drive off that track and the brake holds it.
TEST_F(TankKeys, SteeringLeverTurnsTheTank)
{
    mlVEHICLE& v = *tank->model;
    key(kShiftUp, 1);
    key(kGas, 1000);
    drive(3000);
    const double heading = v.attitude.a2;
    const WorldPosition_m start = v.position;
    key(kSteering, 1000);
    key(kRightBrake, 1000);
    drive(5000);
    const double turn = (v.attitude.a2 - heading) * 180 / 3.14159265358979323846;
    std::printf("[ steered right: yaw %.1f deg, %.1f m east ]\n", turn, v.position.x - start.x);
    EXPECT_LT(turn, -20) << "yaw counts anticlockwise";
    EXPECT_GT(v.position.x - start.x, 0);
}

// ---- The lorry's steered front wheels and the towed gun's tow bar ----

#include "ml/mlstep.h"

namespace {

// One frame of the program for a vehicle driven through its keys: the control update, the model's
// joints following the control variables (unless held), the model placed at the origin, one
// 20 ms step.
void keyFrames(DemoVehicle& d, int ms, bool joints = true)
{
    for (int t = 0; t < ms; t += 20) {
        mlUpdateControlsAt(d.model, d.now);
        if (joints)
            mlUpdateInstruments(d.model, d.shape.root, d.now);
        const double origin[3] = {0, 0, 0};
        mlPlaceObject(d.shape.root, origin, nullptr);
        mlUpdateVehicleAt(d.model, d.now += 20);
    }
}

}  // namespace

// The lorry's steering key turns its front wheels on their steer joints, and the wheels turn the
// running lorry toward the side held (heading north, right takes it east and clockwise) with no
// brake on; with the wheels held straight the same key leaves it on its line.
TEST_F(DemoWorld, TheLorrysSteeringKeyTurnsItsFrontWheels)
{
    struct Case {
        int steering;  // the key's axis value
        bool joints;   // the model's joints follow the controls
        int east;      // +1 the lorry turns east, -1 west, 0 it keeps its line
    } cases[] = {{1000, true, 1}, {-1000, true, -1}, {1000, false, 0}};
    vehanimSetControlActions(mlControlActions());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.steering) + (c.joints ? "" : ", wheels held straight"));
        DemoVehicle d("Carrier_Lorry");
        ASSERT_TRUE(d.loaded);
        ASSERT_NE(d.shape.root, nullptr);
        mlVEHICLE& v = *d.model;
        localModel = &v;
        ASSERT_EQ(vehanimLoadControlFile(d.type), 0);
        mlResetControlInputs();
        v.position = {0, 0, v.centreOfMass[2] + 0.2};
        v.automaticMode = 1;
        keyFrames(d, 3000, c.joints);
        TankKeys::key(kShiftUp, 1);
        TankKeys::key(kGas, 1000);
        keyFrames(d, 5000, c.joints);
        const WorldPosition_m start = v.position;
        const double heading = v.attitude.a2;
        TankKeys::key(kSteering, c.steering);
        // The yaw is summed a frame at a time: a full-lock turn passes half a turn within the 4 s.
        double turn = 0, yaw = heading;
        for (int t = 0; t < 4000; t += 20) {
            keyFrames(d, 20, c.joints);
            turn += std::remainder(v.attitude.a2 - yaw, 2 * 3.14159265358979323846);
            yaw = v.attitude.a2;
        }
        const double east = v.position.x - start.x;
        std::printf("[ lorry steered %d%s: %.2f m east, yaw %.3f ]\n", c.steering, c.joints ? "" : " (held)", east,
                    turn);
        EXPECT_DOUBLE_EQ(v.steering, c.steering / 1000.0) << "the control file lets the driver steer";
        EXPECT_EQ(v.leftBrake + v.rightBrake + v.bothBrakes, 0) << "no brake";
        if (c.east == 0) {
            EXPECT_LT(std::fabs(turn), 0.02);
            EXPECT_LT(std::fabs(east), 0.5);
        } else {
            EXPECT_GT(c.east * east, 3);
            EXPECT_LT(c.east * turn, -0.3) << "yaw counts anticlockwise";
        }
        const double* u = v.velocity;
        EXPECT_GT(std::sqrt(u[0] * u[0] + u[1] * u[1]), 3) << "still running";
        localModel = nullptr;
    }
}

namespace {

// The towed gun on flat ground, heading north, and a friendly lorry of the vehicle manager's list
// facing south with its model's tow hitch at the gun's tow point (the lorry's origin on the ground).
struct TowedGun : DemoWorld {
    void SetUp() override
    {
        DemoWorld::SetUp();
        gun = std::make_unique<DemoVehicle>("UK_Field_Gun");
        ASSERT_TRUE(gun->loaded);
        mlVEHICLE& v = *gun->model;
        ASSERT_EQ(vehmainAllocVehicle(&own, 7200, gun->type->VehicleTypeNum), 0);
        own->side = 1;
        own->ml = &v;
        v.vehicle = own;
        localModel = &v;
        vehanimSetControlActions(mlControlActions());
        ASSERT_EQ(vehanimLoadControlFile(gun->type), 0);
        v.position = {0, 0, v.centreOfMass[2] + 0.2};
        gun->run(3000);
        mlCOMPONENT_ITER it;
        for (mlFirstComponent(v.components, &it); it.current && !towPoint; mlNextComponent(&it))
            if (it.current->type == ML_COMP_TOWPOINT)
                towPoint = it.current;
        ASSERT_NE(towPoint, nullptr);
        EXPECT_EQ(towPoint->towType, 1) << "light";

        vehType* type = vehTypeGetById("Carrier_Lorry");
        ASSERT_NE(type, nullptr);
        lorryShape.root = fltLoadModel("vehicles\\ground\\truck\\lorry.flt", 1.0f, 1);
        ASSERT_NE(lorryShape.root, nullptr);
        mlSetupVehicleModel(&lorryShape, type, 0);
        ASSERT_NE(lorryShape.hitch, nullptr);
        EXPECT_EQ(lorryShape.hitchClass, 2) << "medium";
        ASSERT_EQ(vehmainAllocVehicle(&lorry, 7100, type->VehicleTypeNum), 0);
        lorry->side = 1;
        lorry->model = &lorryShape;
        const WorldPosition_m P = point();
        placeLorry(P.x, P.y - 3.1);
    }
    void TearDown() override
    {
        localModel = nullptr;
        if (lorry) {
            lorry->model = nullptr;
            vehmainFreeVehicle(lorry);
        }
        mlFreeModelTables(&lorryShape);
        if (own) {
            own->ml = nullptr;
            vehmainFreeVehicle(own);
        }
        gun.reset();
        DemoWorld::TearDown();
    }
    WorldPosition_m point() const { return mlBodyPointWorld(gun->model, {towPoint->x, towPoint->y, towPoint->z}); }
    void placeLorry(double x, double y)
    {
        lorry->position[0] = x, lorry->position[1] = y, lorry->position[2] = mltest::groundHeight;
        const double attitude[3] = {0, 0, 3.14159265358979323846};
        mlPlaceObject(lorryShape.root, lorry->position, attitude);
    }
    // The tow-bar key through the gun's control file; what the action logged.
    static std::string towbar()
    {
        testing::internal::CaptureStdout();
        vehanimControlHandler(1, 14, nullptr);
        return testing::internal::GetCapturedStdout();
    }
    double hitchGap() const
    {
        double H[3];
        mlNodeWorldPoint(lorryShape.hitch, H);
        const WorldPosition_m P = point();
        return std::sqrt((H[0] - P.x) * (H[0] - P.x) + (H[1] - P.y) * (H[1] - P.y) + (H[2] - P.z) * (H[2] - P.z));
    }
    std::unique_ptr<DemoVehicle> gun;
    vehVehicle* own = nullptr;
    vehVehicle* lorry = nullptr;
    mlObjectData lorryShape{};
    const mlCOMPONENT* towPoint = nullptr;
};

}  // namespace

// The tow bar finds no hitch it may take: an enemy lorry, a lorry out of reach, a hitch too light
// for the tow point; a deployed gun is not hitched at all.
TEST_F(TowedGun, TheTowBarRefusesWhatItMayNotTake)
{
    mlVEHICLE& v = *gun->model;
    EXPECT_LT(hitchGap(), 0.5) << "the lorry's hitch stands at the gun's tow point";
    auto* tow = const_cast<mlCOMPONENT*>(towPoint);
    struct Case {
        const char* what;
        void (*set)(TowedGun&, mlCOMPONENT*);
        const char* line;
    } cases[] = {
        {"enemy", [](TowedGun& f, mlCOMPONENT*) { f.lorry->side = 2; }, "no hitch within reach"},
        {"out of reach",
         [](TowedGun& f, mlCOMPONENT*) { f.placeLorry(f.lorry->position[0], f.lorry->position[1] - 2.5); },
         "no hitch within reach"},
        {"too heavy", [](TowedGun&, mlCOMPONENT* c) { c->towType = 3; }, "no hitch within reach"},
        {"deployed", [](TowedGun& f, mlCOMPONENT*) { f.gun->model->deployed = 1; }, "deployed: no hitching"},
    };
    const double x = lorry->position[0], y = lorry->position[1];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set(*this, tow);
        EXPECT_NE(towbar().find(c.line), std::string::npos);
        EXPECT_EQ(v.towed, 0);
        EXPECT_EQ(v.carrierHandle, 0);
        lorry->side = 1;
        tow->towType = 1;
        v.deployed = 0;
        placeLorry(x, y);
    }
    // A heavy tow point takes a medium hitch no more, a medium one does.
    tow->towType = 2;
    EXPECT_NE(towbar().find("hitched to vehicle 7100"), std::string::npos);
}

// Hitched, the gun follows the lorry that drives away south, its tow point kept at the hitch; the
// key again lets it go, and a lorry that leaves the world leaves the gun standing.
TEST_F(TowedGun, TheHitchedGunFollowsTheLorryAndLetsGo)
{
    mlVEHICLE& v = *gun->model;
    EXPECT_NE(towbar().find("[mlActionTowbar] hitched to vehicle 7100"), std::string::npos);
    EXPECT_EQ(v.towed, 1);
    EXPECT_EQ(v.carrierHandle, 7100);
    EXPECT_EQ(v.riderPosition, 254);
    EXPECT_EQ(own->carrierId, 7100);
    // In tow the gun's layer still works its trigger; the gun is not deployed.
    vehanimControlHandler(1, 1028, nullptr);
    EXPECT_EQ(v.primaryTrigger, 1);
    vehanimControlHandler(0, 1028, nullptr);
    mlActionDeploy(0, 13, nullptr);
    EXPECT_EQ(v.deployed, 0);
    EXPECT_EQ(v.towed, 1);

    const WorldPosition_m start = v.position;
    double worst = 0;
    for (int t = 0; t < 12000; t += 20) {
        // 3 m/s after a second's start.
        const double speed = t < 1000 ? 3.0 * t / 1000 : 3.0;
        placeLorry(lorry->position[0], lorry->position[1] - speed * 0.02);
        gun->run(20);
        if (t > 3000)
            worst = std::max(worst, hitchGap());
    }
    const double south = start.y - v.position.y;
    std::printf("[ towed %.1f m south, the tow point at most %.2f m from the hitch, yaw %.3f ]\n", south, worst,
                v.attitude.a2);
    EXPECT_GT(south, 25);
    EXPECT_LT(std::fabs(v.position.x - start.x), 1) << "on the lorry's line";
    EXPECT_LT(worst, 1.0);
    EXPECT_LT(std::fabs(std::remainder(v.attitude.a2, 2 * 3.14159265358979323846)), 0.2) << "trail first";

    EXPECT_NE(towbar().find("[mlActionTowbar] unhitched from vehicle 7100"), std::string::npos);
    EXPECT_EQ(v.towed, 0);
    EXPECT_EQ(v.carrierHandle, 0);
    EXPECT_EQ(own->carrierId, 0);
    EXPECT_EQ(v.velocity[1], 0);

    // Hitched again, the lorry leaves the world: the gun is let go where it stands.
    placeLorry(v.position.x + point().x - v.position.x, point().y - 3.1);
    EXPECT_NE(towbar().find("hitched to vehicle 7100"), std::string::npos);
    lorry->model = nullptr;
    vehmainFreeVehicle(lorry);
    lorry = nullptr;
    gun->run(40);
    EXPECT_EQ(v.towed, 0);
    EXPECT_EQ(v.carrierHandle, 0);
    EXPECT_EQ(own->carrierId, 0);
}

// Stopped, the reverse key and first gear back the tank at a few metres a second: the tracks
// turning backward take the engine's power at their rate, as forward, and do not run away.
TEST_F(TankKeys, ReverseBacksAtAFewMetresASecond)
{
    mlVEHICLE& v = *tank->model;
    v.gearToggle = 1;
    drive(300);
    key(kShiftUp, 1);
    key(kGas, 1000);
    const WorldPosition_m start = v.position;
    drive(6000);
    std::printf("[ backed %.1f m, %.2f m/s ]\n", start.y - v.position.y, speed());
    EXPECT_GT(start.y - v.position.y, 5);
    EXPECT_LT(speed(), 10);
}

// The gunner's keys (seat 2) held 2 s, their full values every frame as their bindings give them
// (the input tests check the bindings): the traverse key turns the
// turret at its full rate of 1/18 turn a second from the press, +1 clockwise seen from above
// (the muzzle swings to the right of the hull, x to the right), -1 anticlockwise; the elevation key
// lifts the muzzle with +1 and lowers it with -1. Let go, the station stands.
TEST_F(TankKeys, TheGunnersKeysTurnTheTurretClockwiseToTheRightAndLiftTheGunUp)
{
    constexpr uint32_t kTraverse = 3085, kElevate = 3086;
    struct Case {
        const char* what;
        uint32_t control;
        int value;
        double right, up;  // the muzzle's least move on the hull: signed, 0 unchecked
    } cases[] = {
        {"Right", kTraverse, 1000, 0.5, 0},
        {"Left", kTraverse, -1000, -0.5, 0},
        {"Up", kElevate, 1000, 0, 0.15},
        {"Down", kElevate, -1000, 0, -0.15},
    };
    mlVEHICLE& v = *tank->model;
    v.crewPosition = 1;  // the gunner's seat
    localModel = &v;     // the player sits in it
    // The muzzle on the hull (x right, y ahead, z up) as the model's joints now place it.
    OBJECT* firepoint = nullptr;
    obFindDof(&firepoint, tank->shape.root, mlControlIdOf("firepoint"));
    ASSERT_NE(firepoint, nullptr) << "the turret gun's firepoint joint";
    auto muzzle = [&] {
        drive(20);
        mlApplyControlDofs(tank->shape.root);
        drive(20);
        const double pivot[3] = {0, 0, 0};
        double at[3] = {0, 0, 0};
        if (const float* R = mlModelPlacement(&v))
            mlPartBodyPoint(firepoint, firepoint->matrix.e, R, pivot, at);
        return WorldPosition_m{at[0], at[1], at[2]};
    };
    // The seat's permission is the control file's (the README's key test): the key reaches the
    // station's action as the vehicle's control handler passes it on.
    auto action = [](uint32_t code, int value, const imapHandlerInfo& info) {
        for (const VEH_CONTROL_ACTION* a = mlControlActions(); a->code; ++a)
            if (a->code == code)
                a->handler(value, code, &info);
    };
    mlTURRET_STATION& s = v.turrets[1];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s = mlTURRET_STATION{};
        const WorldPosition_m before = muzzle();
        ASSERT_GT(before.y, 2) << "the muzzle ahead of the turret";
        const double traverse = s.traverse, elevation = s.elevation;
        // A held key's binding gives its value every frame, then the release value once.
        const imapHandlerInfo held{1, 0, 0};
        for (int t = 0; t < 2000; t += 20) {
            action(c.control, c.value, held);
            drive(20);
        }
        action(c.control, 0, held);
        const double turned = s.traverse - traverse, raised = s.elevation - elevation;
        const WorldPosition_m after = muzzle();
        std::printf("[ %s held 2 s: traverse %+.3f, elevation %+.3f; the muzzle from %.2f %.2f %.2f to %.2f %.2f %.2f m ]\n",
                    c.what, turned, raised, before.x, before.y, before.z, after.x, after.y, after.z);
        if (c.control == kTraverse) {
            EXPECT_NEAR(turned, c.value / 1000.0 * 2.0 / 18, 0.01) << "the full rate from the press";
            EXPECT_GT((after.x - before.x) / c.right, 1) << "+1 turns it clockwise, to the right";
        } else {
            EXPECT_NEAR(raised, c.value / 1000.0 * 2.0 / 5, 0.02) << "the full rate from the press";
            EXPECT_GT((after.z - before.z) / c.up, 1) << "+1 lifts the gun";
        }
        const double stood = s.traverse, laid = s.elevation;
        drive(1000);
        EXPECT_DOUBLE_EQ(s.traverse, stood) << "let go, it stands";
        EXPECT_DOUBLE_EQ(s.elevation, laid);
    }
    v.crewPosition = 0;
}

// The towed gun's crew push it by the trail on the movement keys: the right key (D) swings its
// muzzle to the right (clockwise, as the right key turns every other vehicle), the left key (A) to
// the left; W pushes it ahead.
TEST_F(DemoWorld, TheTowedGunsSideKeysSwingItsMuzzleThatWay)
{
    constexpr uint32_t kAcross = 3090, kAlong = 3091;
    struct Case {
        const char* what;
        uint32_t control;
        int value;
        int clockwise;  // +1 the heading turns clockwise, -1 anticlockwise, 0 it keeps it
    } cases[] = {
        {"D", kAcross, 1000, 1},
        {"A", kAcross, -1000, -1},
        {"W", kAlong, 1000, 0},
    };
    vehanimSetControlActions(mlControlActions());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DemoVehicle d("UK_Field_Gun");
        ASSERT_TRUE(d.loaded);
        mlVEHICLE& v = *d.model;
        localModel = &v;
        ASSERT_EQ(vehanimLoadControlFile(d.type), 0);
        mlResetControlInputs();
        v.position = {0, 0, v.centreOfMass[2] + 0.2};
        d.runWithControls(2000);
        const double heading = v.attitude.a2;
        const WorldPosition_m start = v.position;
        TankKeys::key(c.control, c.value);
        d.runWithControls(3000);
        TankKeys::key(c.control, 0);
        const double turned = std::remainder(heading - v.attitude.a2, 2 * 3.14159265358979323846);
        std::printf("[ field gun, %s held 3 s: turned %.1f deg clockwise, moved %.2f m ]\n", c.what,
                    turned * 180 / 3.14159265358979323846, std::hypot(v.position.x - start.x, v.position.y - start.y));
        if (c.clockwise != 0)
            EXPECT_GT(c.clockwise * turned, 0.05) << "yaw counts anticlockwise";
        else
            EXPECT_GT(v.position.y - start.y, 0.5) << "pushed ahead";
        localModel = nullptr;
    }
}

// Left in first gear without gas on flat ground the tank does not creep backwards: the engine's
// idle holds it or moves it forward at a walking pace at most.
TEST_F(TankKeys, LeftInGearWithoutGasItDoesNotCreepBackwards)
{
    mlVEHICLE& v = *tank->model;
    key(kShiftUp, 1);
    drive(5000);
    const WorldPosition_m start = v.position;
    drive(20000);
    const double ahead = v.position.y - start.y;
    std::printf("[ in gear without gas: %.2f m ahead in 20 s, %.2f m/s ]\n", ahead, v.velocity[1]);
    EXPECT_GT(v.velocity[1], -0.02) << "never backwards";
    EXPECT_GT(ahead, -0.2);
}

// The README's take-off as a person keys it: the engine started, the stick held fully back (the
// down arrow), the throttle opened; once off the ground he lets the stick go, at once or after
// watching the climb a while. With the stick free and full power the fighter flies on by itself for
// three minutes, as a trimmed aircraft does: it climbs away (150 m above the field after 40 s, never
// back below where he let go), its wings within 20 degrees of level (the bank read off the horizon,
// whichever way the nose points) and its load under 3 g, the nose rising and falling as its speed
// swings about its trimmed climb, and it turns gently: less than 60 degrees in the first minute.
TEST_F(DemoWorld, TheFighterFliesThreeMinutesWithTheStickLetGo)
{
    constexpr double kLetGo = 10;
    for (const int held : {0, 4000, 10000}) {
        SCOPED_TRACE(held);
        DemoVehicle d("Kestrel_I");
        ASSERT_TRUE(d.loaded);
        mlVEHICLE& v = *d.model;
        onTheField(d);
        const double ground = v.modelPosition.z;
        v.engineStartRequest = 1;
        d.runWithControls(5000);
        v.engineStartRequest = 0;
        TankKeys::key(3075, 1000);   // full throttle
        TankKeys::key(3073, -1000);  // the down arrow: the stick fully back
        for (int t = 0; t < 40000 && v.modelPosition.z - ground < kLetGo; t += 100)
            d.runWithControls(100);
        ASSERT_GE(v.modelPosition.z - ground, kLetGo) << "off the ground";
        double slowest = 1e9;
        for (int t = 0; t < held; t += 100) {
            d.runWithControls(100);
            const double* u = v.velocity;
            slowest = std::min(slowest, std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]));
        }
        TankKeys::key(3073, 0);  // let go
        const double letGo = v.modelPosition.z - ground;
        const double heading = mlFlightAttitude(&v).heading;
        double worstBank = 0, lowest = 1e9, worstG = 0, at40 = 0, turned = 0, turnedInAMinute = 0;
        for (int s = 0; s < 180000; s += 100) {
            d.runWithControls(100);
            const mlFLIGHT_ATTITUDE now = mlFlightAttitude(&v);
            worstBank = std::max(worstBank, std::fabs(now.bank));
            lowest = std::min(lowest, v.modelPosition.z - ground);
            worstG = std::max(worstG, double(std::fabs(v.gLoad)));
            turned = std::remainder(now.heading - heading, 360);
            if (s + 100 == 40000)
                at40 = v.modelPosition.z - ground;
            if (s + 100 == 60000)
                turnedInAMinute = turned;
            if ((s + 100) % 30000 == 0)
                std::printf("[ %3d s: bank %5.1f deg, turned %6.1f deg, %5.0f m up ]\n", (s + 100) / 1000, now.bank,
                            turned, v.modelPosition.z - ground);
        }
        std::printf("[ fighter: held %d ms more, slowest %.0f m/s; let go at %.0f m; after 40 s %.0f m, after 180 s "
                    "%.0f m, lowest %.0f m, worst bank %.0f deg, turned %.0f deg in the first minute, most %.1f g ]\n",
                    held, held ? slowest : 0.0, letGo, at40, v.modelPosition.z - ground, lowest, worstBank,
                    turnedInAMinute, worstG);
        if (held) {
            EXPECT_GT(slowest, 30) << "the stick held back does not stall it";
        }
        EXPECT_GT(at40, 150) << "climbs away";
        EXPECT_GT(lowest, std::min(letGo, 100.0) - 5) << "never sinks back";
        EXPECT_LT(worstBank, 20) << "wings near level";
        EXPECT_LT(std::fabs(turnedInAMinute), 60) << "a gentle turn";
        EXPECT_LT(worstG, 3) << "no hard swings";
        EXPECT_EQ(v.stopped, 0);
        localModel = nullptr;
    }
}

// A spawn sets each vehicle's take-off trim, whatever trim its last life ended with: the fighter
// its climbing trim from its vehicle file, the tank none.
TEST_F(DemoWorld, TheSpawnSetsTheTakeOffTrim)
{
    const struct {
        const char* type;
        bool trimmed;
    } cases[] = {{"Kestrel_I", true}, {"Warden_Mk1", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        DemoVehicle d(c.type);
        ASSERT_TRUE(d.loaded);
        mlVEHICLE& v = *d.model;
        EXPECT_EQ(v.takeOffTrim > 0.1, c.trimmed);
        EXPECT_LE(v.takeOffTrim, 1);
        v.elevatorTrim = -0.4;
        mlSetSpawnPosition(1, 100, 200, 1);
        ASSERT_EQ(mlPlaceVehicle(&v), 0);
        EXPECT_DOUBLE_EQ(v.elevatorTrim, v.takeOffTrim);
        mlSetSpawnObject(0, 0, -1, 1);
    }
}

// The main gun's recoil (70.7 kN for one 20 ms step) kicks the tank standing in neutral backwards;
// its tracks' rolling resistance stops it within a few seconds and it then stands, also after a
// push of twice that either way, and also when its road wheels' files give them no rotational
// inertia. Road wheels without inertia on a track let the track and the drive wheels swing against
// the hull and kept it creeping at some 0.2 m/s.
TEST_F(TankKeys, AfterTheRecoilOfARoundTheTankStandsStill)
{
    mlVEHICLE& v = *tank->model;
    const double round = 70700 * 0.02 / v.mass;
    const struct {
        double kick;
        bool massless;  // road wheels without rotational inertia
    } cases[] = {{-round, false}, {-2 * round, false}, {2 * round, false}, {-round, true}, {2 * round, true}};
    for (const auto& [kick, massless] : cases) {
        SCOPED_TRACE(testing::Message() << kick << (massless ? " m/s, massless road wheels" : " m/s"));
        if (massless) {
            mlCOMPONENT_ITER it;
            for (mlFirstComponent(v.components, &it); it.current; mlNextComponent(&it))
                if (it.current->type == ML_COMP_GEAR)
                    if (auto* g = static_cast<mlGEAR*>(it.current->typeRecord); g->gearType == ML_GEAR_TRACKROAD)
                        g->wheelInertia = 0;
        }
        drive(2000);
        ASSERT_LT(speed(), 0.02) << "standing before the kick";
        v.velocity[1] += kick;
        drive(5000);
        const WorldPosition_m settled = v.position;
        double fastest = 0;
        for (int t = 0; t < 3000; t += 20) {
            drive(20);
            fastest = std::max(fastest, speed());
        }
        std::printf("[ kicked %.3f m/s%s: %.3f m/s at most after 5 s, %.3f m moved in 3 s ]\n", kick,
                    massless ? " (massless road wheels)" : "", fastest, v.position.y - settled.y);
        EXPECT_LT(fastest, 0.02) << "the tank creeps on after the kick";
        EXPECT_LT(std::fabs(v.position.y - settled.y), 0.05) << "the tank creeps on after the kick";
    }
}

// Left in first gear with the gas let go on flat ground, the tank rolls out and comes to rest.
// With massless road wheels its tracks swung against the hull and it crept on at 0.2 m/s.
TEST_F(TankKeys, LeftInGearWithTheGasLetGoTheTankComesToRest)
{
    mlVEHICLE& v = *tank->model;
    key(kShiftUp, 1);
    key(kGas, 1000);
    drive(4000);
    ASSERT_GT(speed(), 1) << "driving off in first gear";
    key(kGas, -1000);
    drive(30000);
    const WorldPosition_m settled = v.position;
    double fastest = 0;
    for (int t = 0; t < 3000; t += 20) {
        drive(20);
        fastest = std::max(fastest, speed());
    }
    const double moved = std::hypot(v.position.x - settled.x, v.position.y - settled.y);
    std::printf("[ in gear 30 s after the gas: %.3f m/s at most, %.3f m moved in 3 s ]\n", fastest, moved);
    EXPECT_LT(fastest, 0.02) << "the tank creeps on in gear";
    EXPECT_LT(moved, 0.05) << "the tank creeps on in gear";
}
