// The component step's damage rules: which component destroyed the vehicle and when it is
// reported, and the damage parts a component shows beyond its failure level. Also the wheel and
// fuel instruments that the steps feed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ml/ml.h"
#include "ml/mlrecords.h"
#include "ml/mlstep.h"
#include "ml/mlcontrols.h"
#include "ml/mlphys.h"
#include "ml/mlvars.h"
#include "pers/pers.h"

namespace {

std::vector<const int*> gReported;  // the reported component's zones
std::vector<std::string> gShown;

}  // namespace

// The vehicle manager's side, seen through the linker.
extern "C" int __wrap__Z21vehReportComponentHitPKi(const int* hitZones)
{
    gReported.push_back(hitZones);
    return 1;
}
namespace mltest {
// Where a test sends the parts shown, as the vehicle manager would show them (null: nowhere).
void (*showPart)(const char* part) = nullptr;
}  // namespace mltest
extern "C" int __wrap__Z18vehSetVisualDamageP10vehVehiclePKcii(vehVehicle*, const char* part, int show, int)
{
    if (show)
        gShown.push_back(part);
    if (mltest::showPart)
        mltest::showPart(part);
    return 0;
}

namespace {

struct ComponentStep : ::testing::Test {
    void SetUp() override
    {
        gReported.clear();
        gShown.clear();
        mlInitVehicle(&v);
        v.vehicle = reinterpret_cast<vehVehicle*>(this);
    }
    void TearDown() override { v.components = nullptr; }
    // A ballast component that fails at its fourth damage level.
    static mlCOMPONENT ballast(const char* name, int primary, int secondary)
    {
        mlCOMPONENT c{};
        std::snprintf(c.name, sizeof c.name, "%s", name);
        c.type = ML_COMP_BALLAST;
        c.damageLevels[3] = 100;
        c.criticalPrimary = primary;
        c.criticalSecondary = secondary;
        return c;
    }
    void step(mlCOMPONENT& c, int pass)
    {
        double applied[3] = {0, 0, 0}, contact[3] = {0, 0, 0};
        mlStepComponent(&c, &v, 20, pass, applied, contact);
    }
    mlVEHICLE v{};
};

// A damage group destroys the vehicle only when its last member fails; that member is reported
// once, however many steps the group stays failed. A primary-critical component is reported at once.
TEST_F(ComponentStep, TheComponentThatDestroyedTheVehicleIsReportedOnce)
{
    v.criticalCount[1] = 2;  // class 2 has two members
    mlCOMPONENT a = ballast("leftengine", 0, 2), b = ballast("rightengine", 0, 2);
    a.damage = 150;
    for (int i = 0; i < 3; ++i)
        step(a, 0);
    EXPECT_EQ(v.failedCriticalCount[1], 1);
    EXPECT_TRUE(gReported.empty());
    b.damage = 100;  // at the level counts
    for (int i = 0; i < 3; ++i) {
        step(a, 0);
        step(b, 0);
    }
    EXPECT_EQ(v.failedCriticalCount[1], 2);
    ASSERT_EQ(gReported.size(), 1u);
    EXPECT_EQ(gReported[0], b.hitZones);
    EXPECT_EQ(v.killingComponent, &b);

    mlInitVehicle(&v);
    gReported.clear();
    mlCOMPONENT hull = ballast("hull", 1, 0), other = ballast("turret", 1, 0);
    hull.damage = 99;
    step(hull, 0);
    EXPECT_EQ(v.destroyed, 0);
    hull.damage = 101;
    other.damage = 500;
    step(hull, 0);
    step(other, 0);
    step(hull, 0);
    EXPECT_EQ(v.destroyed, 1);
    ASSERT_EQ(gReported.size(), 1u);
    EXPECT_EQ(gReported[0], hull.hitZones);
}

// Beyond its failure level a component shows each of its named damage parts, once; at the level,
// without a level, without names or once failed it shows none.
TEST_F(ComponentStep, DamageBeyondTheFailureLevelShowsTheDamageParts)
{
    struct Case {
        double failDamage, damage;
        bool named, failed;
        size_t shown;
    } cases[] = {
        {100, 150, true, false, 2}, {100, 100, true, false, 0}, {0, 150, true, false, 0},
        {100, 150, false, false, 0}, {100, 150, true, true, 0},
    };
    for (const Case& k : cases) {
        gShown.clear();
        mlCOMPONENT c = ballast("wing", 0, 0);
        c.failDamage = k.failDamage;
        c.damage = k.damage;
        c.failed = k.failed;
        if (k.named) {
            std::strcpy(c.visualDamage[0], "lwing");
            std::strcpy(c.visualDamage[2], "lflap");
        }
        step(c, 1);
        step(c, 1);
        EXPECT_EQ(gShown.size(), k.shown) << k.failDamage << " " << k.damage << " " << k.named << " " << k.failed;
        if (k.shown == 2) {
            EXPECT_EQ(gShown[0], "lwing");
            EXPECT_EQ(gShown[1], "lflap");
        }
    }
}

// Flaps out in an airflow above their damage speed wear 5 a millisecond (100 a 20 ms step) and
// whistle; flaps set below 0.5, or a slower airflow, do nothing.
TEST_F(ComponentStep, FlapsWearAboveTheirDamageSpeedOnlyWhenOut)
{
    struct Case {
        double flaps, speed, damage;
        int request;
    } cases[] = {{0.5, 80, 100, 1}, {0.4, 80, 0, 0}, {2.0, 40, 0, 0}};
    for (const Case& k : cases) {
        mlInitVehicle(&v);
        v.velocity[1] = k.speed;
        v.flapSetting = k.flaps;
        mlAIRFOIL_COMPONENT flap{};
        flap.airfoilType = ML_AF_FLAP;
        flap.maxDamageSpeed = 50;
        mlCOMPONENT c{};
        c.type = ML_COMP_AIRFOIL;
        c.typeRecord = &flap;
        step(c, 0);
        EXPECT_DOUBLE_EQ(c.damage, k.damage) << k.flaps << " at " << k.speed;
        EXPECT_EQ(v.flapWindRequest, k.request) << k.flaps << " at " << k.speed;
        c.typeRecord = nullptr;
    }
}

// The ground effect's height: the ground probe straight below the component's point, 20000 when
// it finds nothing within 10000 m. The ground here is a plane at 100 m.
TEST(GroundEffect, HeightIsTheProbeBelowTheComponentsPoint)
{
    mlSetGroundProbe([](const double start[3], const double end[3], mlGROUND_HIT* hit) {
        if (start[2] < 100 || end[2] > 100 || start[0] != end[0] || start[1] != end[1])
            return 0;
        hit->fraction = (start[2] - 100) / (start[2] - end[2]);
        return 1;
    });
    struct {
        double altitude, x, y, height;
    } cases[] = {{103, 0, 0, 3}, {103, 4, -2, 3}, {100.5, 0, 0, 0.5}, {99, 0, 0, 20000}};
    for (const auto& k : cases) {
        mlVEHICLE v{};
        mlInitVehicle(&v);
        v.modelPosition = {0, 0, k.altitude};
        mlCOMPONENT c{};
        c.x = k.x;
        c.y = k.y;
        EXPECT_NEAR(mlHeightAboveGround(&v, &c), k.height, 1e-9) << k.altitude;
    }
    mlSetGroundProbe(nullptr);
}

// A hit on a surface counts once, whether its model runs (flying, controlling crew) or not
// (another crew member, retracted gear).
TEST_F(ComponentStep, ASurfaceTakesEachHitOnce)
{
    struct Case {
        int type, crew;
    } cases[] = {{ML_AF_NORMAL, 0}, {ML_AF_NORMAL, 2}, {ML_AF_GEAR, 0}};
    for (const Case& k : cases) {
        mlInitVehicle(&v);
        v.crewPosition = k.crew;
        mlAIRFOIL_COMPONENT surface{};
        surface.airfoilType = k.type;
        mlCOMPONENT c{};
        c.type = ML_COMP_AIRFOIL;
        c.typeRecord = &surface;
        c.hitsThisFrame[0] = 1;
        c.damageThisFrame[0] = 50;
        step(c, 0);
        EXPECT_DOUBLE_EQ(c.damage, 50) << k.type << " crew " << k.crew;
        c.typeRecord = nullptr;
    }
}

// A crew component's step marks its position as taking part (so that its state counts when the
// crew is judged incapacitated); a hit on a crewman already dead clears the crew's warning words.
TEST_F(ComponentStep, TheCrewStepMarksThePositionAndADeadMansHitClearsTheWarnings)
{
    persResetAllPhysiology();
    mlCOMPONENT c{};
    c.type = ML_COMP_CREW;
    c.crewPosition = 3;
    c.crewShownDead = 1;  // nothing to show
    step(c, 0);
    EXPECT_EQ(persGetHealth(3)->occupied, 1u);
    EXPECT_EQ(persGetHealth(2)->occupied, 0u);

    c.hitsThisFrame[1] = 1;
    c.damageThisFrame[1] = 5;
    for (int& word : v.crewWarnings)
        word = 1;
    step(c, 0);  // alive: told in the chat, the warnings stay
    EXPECT_EQ(v.crewWarnings[0], 1);
    persApplyWound(40.0f, 3, PERS_WOUND_HEAD, 0);  // dead at once
    step(c, 0);
    for (int word : v.crewWarnings)
        EXPECT_EQ(word, 0);
    persResetAllPhysiology();
}

// A wheel's speed (revolutions a second) turns its phase; the joint shows 1 - phase. A speed that
// is no number stops the wheel.
TEST(WheelInstruments, TheWheelTurnsByItsSpeed)
{
    double phases[32] = {};
    float value = 0;
    mlSetWheelSpeed(3, 1.0f);
    mlSetWheelSpeed(40, 5.0f);  // no such wheel
    mlAdvanceWheelPhases(phases, 0.25);
    EXPECT_NEAR(phases[3], 0.25, 1e-9);
    mlGetControlValue(&value, ML_CV_WROTATE, 3);
    EXPECT_NEAR(value, 0.75f, 1e-6);
    mlAdvanceWheelPhases(phases, 1.5);  // wraps
    EXPECT_NEAR(phases[3], 0.75, 1e-9);
    mlSetWheelSpeed(3, std::nanf(""));
    mlAdvanceWheelPhases(phases, 1.0);
    EXPECT_NEAR(phases[3], 0.75, 1e-9);
    mlSetWheelSpeed(3, 0);

    // A track that ran far in one frame still reads within -1000..1000.
    float before = 0, after = 0;
    mlGetTrackPosition(&before, 3);
    mlSetTrackSpeed(3, 1000);
    mlAdvanceTrackPositions(7.5);
    mlGetTrackPosition(&after, 3);
    EXPECT_NEAR(after, std::remainder(before + 7500.0, 2000.0), 1e-3);
    EXPECT_LE(std::fabs(after), 1000);
    mlSetTrackSpeed(3, 0);
}

// The total fuel is the mean of the gauges that reported since the last look; it keeps its value
// when none did.
TEST(FuelInstruments, TotalFuelIsTheMeanOfTheReportingTanks)
{
    double mean = -1;
    mlTakeFuelReports(nullptr);
    mlSetFuelGauge(0, 0.5);
    mlSetFuelGauge(2, 1.0);
    EXPECT_EQ(mlTakeFuelReports(&mean), 2);
    EXPECT_DOUBLE_EQ(mean, 0.75);
    mean = -1;
    EXPECT_EQ(mlTakeFuelReports(&mean), 0);
    EXPECT_EQ(mean, -1);
}

}  // namespace

namespace {

// The crew push a gun by its haul point, its trail: the forward input pushes it forward, the
// right input pushes the trail left (so the muzzle swings right); at the haul speed the drag takes
// the push; a push of 0.1 or less is no push (no sound either).
TEST_F(ComponentStep, TheCrewPushTheGunByItsHaulPoint)
{
    struct Case {
        double across, along, speed;  // inputs, and the gun's forward speed (m/s)
        double fx, fy;                // true world force (x right, y forward)
        int active;
    } cases[] = {
        {0, 1, 0, 0, 500, 1}, {1, 0, 0, -500, 0, 1}, {0, 1, 2, 0, 0, 1}, {0, 0.1, 0, 0, 50, 0},
    };
    for (const Case& k : cases) {
        mlInitVehicle(&v);
        mlObjectData data{};
        v.objectData = &data;
        v.gunLeftRight = k.across;
        v.gunForwardBack = k.along;
        v.velocity[1] = k.speed;
        mlExportPose(&v);
        mlCOMPONENT c{};
        c.type = ML_COMP_HAULPOINT;
        c.force = 500;
        c.speed = 2;
        c.haulSoundHandle = -1;
        step(c, 0);
        // The accumulator counts x the other way.
        EXPECT_NEAR(-v.force[0], k.fx, 1e-6) << k.across << " " << k.along << " at " << k.speed;
        EXPECT_NEAR(v.force[1], k.fy, 1e-6) << k.across << " " << k.along << " at " << k.speed;
        EXPECT_EQ(c.haulActive, k.active);
        v.objectData = nullptr;
    }
}

}  // namespace

#include "ob/ob.h"

namespace {

// Taking a crew position's view hides the exterior and the other positions' parts and keeps the
// cockpit's view markers hidden; a position without its own part shows the whole cockpit.
TEST(CrewViews, APositionShowsItsOwnCockpitPartWithoutViewMarkers)
{
    OBJECT root{}, outside{}, cockpit{}, first{}, second{}, marker{}, seat{}, innerMarker{};
    std::strcpy(root.name, "root");
    std::strcpy(outside.name, "extern");
    std::strcpy(cockpit.name, "vcpit");
    std::strcpy(first.name, "posit1");
    std::strcpy(second.name, "posit2");
    std::strcpy(marker.name, "gview2");
    std::strcpy(seat.name, "seat");
    std::strcpy(innerMarker.name, "iview1");
    root.child = &outside;
    outside.sibling = &cockpit;
    cockpit.child = &first;
    first.sibling = &second;
    second.sibling = &marker;
    first.child = &seat;
    seat.child = &innerMarker;
    auto shown = [](const OBJECT& n) { return (n.flags & OBJECT_VISIBLE) != 0; };
    struct Case {
        int position;
        bool first, second;
    } cases[] = {{1, true, false}, {2, false, true}, {3, true, true}};
    for (const Case& k : cases) {
        obShowTree(&root);
        mlSelectCrewPositionView(&root, k.position);
        EXPECT_FALSE(shown(outside)) << k.position;
        EXPECT_TRUE(shown(cockpit)) << k.position;
        EXPECT_EQ(shown(first), k.first) << k.position;
        EXPECT_EQ(shown(second), k.second) << k.position;
        EXPECT_FALSE(shown(marker)) << k.position;
        EXPECT_FALSE(shown(innerMarker)) << k.position;
    }
    mlShowExterior(&root);
    EXPECT_TRUE(shown(outside));
    EXPECT_FALSE(shown(cockpit));
}

}  // namespace

namespace {

// A cockpit whose positions' parts stand at any depth (a direct child of "vcpit", two and three
// levels down): the chosen position's chain and the parts no position owns show, every other
// position's part goes with its tree.
TEST(CrewViews, APositionsPartIsFoundAtAnyDepth)
{
    std::vector<std::unique_ptr<OBJECT>> nodes;
    auto node = [&](const char* name, OBJECT* parent) {
        nodes.push_back(std::make_unique<OBJECT>());
        OBJECT* n = nodes.back().get();
        std::snprintf(n->name, sizeof n->name, "%s", name);
        if (parent)
            obAppendChild(parent, n);
        return n;
    };
    OBJECT* root = node("root", nullptr);
    OBJECT* cockpit = node("vcpit", root);
    OBJECT* dash = node("dash", cockpit);
    OBJECT* first = node("posit1", cockpit);
    OBJECT* frame = node("frame", cockpit);
    OBJECT* second = node("posit2", frame);
    OBJECT* secondSeat = node("seat", second);
    OBJECT* shell = node("shell", node("turretcage", cockpit));
    OBJECT* third = node("posit3", shell);
    OBJECT* ring = node("ring", shell);
    auto shown = [](const OBJECT* n) { return (n->flags & OBJECT_VISIBLE) != 0; };
    struct Case {
        int position;
        bool first, second, third;
    } cases[] = {{1, true, false, false}, {2, false, true, false}, {3, false, false, true}, {4, true, true, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.position);
        obHideTree(root);
        mlSelectCrewPositionView(root, k.position);
        EXPECT_EQ(shown(first), k.first);
        EXPECT_EQ(shown(second), k.second);
        EXPECT_EQ(shown(secondSeat), k.second);
        EXPECT_EQ(shown(third), k.third);
        // The way down and the parts no position owns.
        for (const OBJECT* n : {cockpit, dash, frame, shell, ring})
            EXPECT_TRUE(shown(n)) << n->name;
    }
    EXPECT_EQ(mlSubtreeContains(cockpit->child, secondSeat), 1);
    EXPECT_EQ(mlSubtreeContains(frame->child, third), 0) << "another part's tree";
    EXPECT_EQ(mlSubtreeContains(frame, third), 1) << "the first node's following siblings count";
    EXPECT_EQ(mlSubtreeContains(nullptr, third), 0);
}

}  // namespace
