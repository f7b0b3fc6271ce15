// The frame step: how many 20 ms steps a frame runs, the wind loop's levels, angular momentum
// kept across a change of mass, the stabiliser, rider ejection, G-load and repairs.
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "memmac/mem.h"
#include "ml/mlaero.h"
#include "ml/mlcontrols.h"
#include "ml/mlpower.h"
#include "ml/mlrecords.h"
#include "ml/mlstep.h"

namespace {

double gPushY = 0;  // force the components give in pass 0 of each step
int gPasses = 0;
std::vector<int> gCandidateFlags;  // the jumping flag of each candidate search, in order

// The components' step, as the frame step sees it: a force along the body's y axis.
void pushStep(mlCOMPONENT* component, mlVEHICLE* vehicle, double stepMs, int pass, double applied[3],
              double contact[3])
{
    ++gPasses;
    if (pass == 0)
        vehicle->force[1] += gPushY / vehicle->components->count;
}

struct Frame : ::testing::Test {
    void SetUp() override
    {
        gPushY = 0;
        gPasses = 0;
        mlSetComponentStep(pushStep);
        mlInitVehicle(&v);
        v.typeIndex = -1;
        parts[0] = parts[1] = mlCOMPONENT{};
        parts[0].mass = parts[1].mass = 100;
        parts[0].x = 2;
        parts[1].x = -2;
        for (mlCOMPONENT& c : parts)
            c.inertiaRoll = c.inertiaPitch = c.inertiaYaw = 10;
        list.count = 2;
        list.components = parts;
        v.components = &list;
    }
    void TearDown() override
    {
        v.components = nullptr;
        mlSetComponentStep(nullptr);
    }
    int stepsBetween(int from, int to)
    {
        mlUpdateVehicleAt(&v, from);
        const int before = v.stepCount;
        mlUpdateVehicleAt(&v, to);
        return v.stepCount - before;
    }
    mlVEHICLE v{};
    mlCOMPONENT parts[2]{};
    mlCOMPONENT_LIST list{};
};

}  // namespace

extern "C" int __real__Z27mlUpdateCollisionCandidatesP9mlVEHICLEi(mlVEHICLE* model, int force);
extern "C" int __wrap__Z27mlUpdateCollisionCandidatesP9mlVEHICLEi(mlVEHICLE* model, int force)
{
    gCandidateFlags.push_back(force);
    return __real__Z27mlUpdateCollisionCandidatesP9mlVEHICLEi(model, force);
}

TEST_F(Frame, StepsFollowTheClock)
{
    EXPECT_EQ(stepsBetween(1000, 1030), 1);
    EXPECT_EQ(v.simClock, 1020);  // 10 ms are left for the next frame
    EXPECT_EQ(gPasses, 4);         // two passes over two components
    EXPECT_EQ(stepsBetween(1030, 1039), 0);
    EXPECT_EQ(stepsBetween(2000, 7000), 200);  // at most 4 s of simulation per frame
    EXPECT_EQ(v.simClock, 7000);
    EXPECT_EQ(stepsBetween(7000, 6000), 0);    // the clock went back: resynchronised
    EXPECT_EQ(v.simClock, 6000);
    EXPECT_NE(v.placementTime, 0);
}

// Ten frames of a fixed length of game time run floor(elapsed / 20) steps in all, whatever the
// frame length, and at most 200 in one frame; the model clock counts the simulated time (it stood
// at 0, so the collision lists were never refreshed as the vehicle moved on).
TEST_F(Frame, FixedStepsAtAnyFrameLength)
{
    for (int frame : {7, 33, 250, 5000}) {
        TearDown();
        SetUp();
        mlUpdateVehicleAt(&v, 1000);
        const int before = v.stepCount, clock = v.modelClock;
        for (int k = 1; k <= 10; ++k)
            mlUpdateVehicleAt(&v, 1000 + k * frame);
        const int expected = frame > 4000 ? 10 * 200 : 10 * frame / 20;
        EXPECT_EQ(v.stepCount - before, expected) << frame << " ms frames";
        EXPECT_EQ(v.modelClock - clock, expected * 20) << frame << " ms frames";
    }
}

// Where no ground lies under the vehicle, 100 m below sea level is too deep: the vehicle is
// wrecked once and held where it was.
TEST_F(Frame, FarBelowSeaLevelWithoutGroundTheVehicleIsWreckedAndHeld)
{
    struct {
        double altitude;
        bool wrecked;
    } cases[] = {{10, false}, {-99, false}, {-101, true}, {-2000, true}};
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        v.position = {0, 0, c.altitude};
        gPushY = 2000;
        mlUpdateVehicleAt(&v, 1000);
        mlUpdateVehicleAt(&v, 1100);
        EXPECT_EQ(v.destroyed, c.wrecked ? 1 : 0) << c.altitude;
        EXPECT_EQ(v.stopped, c.wrecked ? 1 : 0) << c.altitude;
        const double y = v.position.y;
        mlUpdateVehicleAt(&v, 1200);
        if (c.wrecked)
            EXPECT_EQ(v.position.y, y) << "held";
        else
            EXPECT_GT(v.position.y, y) << "pushed on";
    }
}

// The candidate search runs once a game-clock tick, in the frame's first step: a vehicle moved
// faster than 400 m/s horizontally since the previous step's start, over the time since the last
// search (set down far away), counts as jumping and has its lists made afresh; a fast but real
// motion, or a climb, does not.
TEST_F(Frame, AVehicleSetDownFarAwayCountsAsJumping)
{
    struct {
        double dx, dy, dz;  // moved between two frames 20 ms apart
        int jumping;
    } cases[] = {{0, 0, 0, 0}, {7.9, 0, 0, 0}, {0, -7.9, 0, 0}, {6, 6, 0, 1},
                 {0, 8.1, 0, 1}, {0, 0, 500, 0}, {-3000, 2000, 0, 1}};
    int now = 1000;
    for (const auto& c : cases) {
        mlUpdateVehicleAt(&v, now);
        mlUpdateVehicleAt(&v, now += 20);
        v.position.x += c.dx;
        v.position.y += c.dy;
        v.position.z += c.dz;
        gCandidateFlags.clear();
        mlUpdateVehicleAt(&v, now += 20);
        ASSERT_EQ(gCandidateFlags.size(), 1u) << c.dx << " " << c.dy;
        EXPECT_EQ(gCandidateFlags[0], c.jumping) << c.dx << " " << c.dy << " " << c.dz;
        // A frame of three steps searches once; the speed counts over the time since that search.
        v.position.y += 20;
        gCandidateFlags.clear();
        mlUpdateVehicleAt(&v, now += 60);
        EXPECT_EQ(gCandidateFlags, std::vector<int>{0});
        now += 1000;
    }
}

// The model steps by the installed game clock alone.
uint32_t gGameClock = 0;
TEST_F(Frame, StepsByTheInstalledGameClock)
{
    mlSetClockSource([] { return gGameClock; });
    gGameClock = 5000;
    mlUpdateVehicle(&v);
    const int before = v.stepCount;
    gGameClock += 100;
    mlUpdateVehicle(&v);
    EXPECT_EQ(v.stepCount - before, 5);
    mlSetClockSource(nullptr);
    gGameClock += 100;
    mlUpdateVehicle(&v);  // without a clock the model stands
    EXPECT_EQ(v.stepCount - before, 5);
}

TEST_F(Frame, WindLevels)
{
    struct {
        double speed;
        float volume, pitch;
    } cases[] = {{10, 0, 1}, {25, 0, 1}, {37.5, 0.5f, 0.5625f}, {60, 1, 0.675f}, {500, 1, 1}};
    for (const auto& c : cases) {
        float volume, pitch;
        mlWindLevel(c.speed, &volume, &pitch);
        EXPECT_FLOAT_EQ(volume, c.volume) << c.speed;
        EXPECT_FLOAT_EQ(pitch, c.pitch) << c.speed;
    }
}

TEST_F(Frame, AngularMomentumSurvivesAChangeOfMass)
{
    mlUpdateVehicleAt(&v, 1000);
    mlUpdateVehicleAt(&v, 1020);
    EXPECT_DOUBLE_EQ(v.inertia[0], 800 + 20);
    v.angularVelocity[0] = 1;
    parts[0].mass = 50;  // fuel burnt on one side
    mlUpdateVehicleAt(&v, 1040);
    // Momentum with the new masses at the old offsets: 50 x 4 + 100 x 4 + 20 = 620; the centre
    // moves to x = -2/3, so the new inertia is 50 x (8/3)^2 + 100 x (4/3)^2 + 20.
    const double after = 50 * (8.0 / 3) * (8.0 / 3) + 100 * (4.0 / 3) * (4.0 / 3) + 20;
    EXPECT_NEAR(v.inertia[0], after, 1e-9);
    EXPECT_NEAR(v.angularVelocity[0] * v.inertia[0], 620, 1e-9);
}

TEST_F(Frame, StabiliserDampsRollAndPitchOnly)
{
    v.sledgehammerStabilizer = 1;
    mlUpdateVehicleAt(&v, 1000);
    mlUpdateVehicleAt(&v, 1020);
    v.angularVelocity[0] = v.angularVelocity[1] = v.angularVelocity[2] = 1;
    mlUpdateVehicleAt(&v, 1060);
    EXPECT_NEAR(v.angularVelocity[0], 0.81, 1e-12);
    EXPECT_NEAR(v.angularVelocity[1], 0.81, 1e-12);
    EXPECT_NEAR(v.angularVelocity[2], 1, 1e-12);
}

TEST_F(Frame, ACrashSpikeEjectsRidersForASecond)
{
    mlUpdateVehicleAt(&v, 1000);
    gPushY = 200 * 101;  // 101 m/s^2 on 200 kg for one step
    mlUpdateVehicleAt(&v, 1020);
    EXPECT_EQ(v.ejectRiders, 1);
    gPushY = 0;
    mlUpdateVehicleAt(&v, 2000);
    EXPECT_EQ(v.ejectRiders, 1);  // the stamp is 1020: not yet older than 1000 ms
    mlUpdateVehicleAt(&v, 2060);
    EXPECT_EQ(v.ejectRiders, 0);
}

TEST_F(Frame, GLoadAndRepairs)
{
    mlUpdateVehicleAt(&v, 1000);
    mlUpdateVehicleAt(&v, 1020);
    EXPECT_NEAR(v.gLoad, 1.0f, 1e-6);  // level and at rest: one g

    v.previousVelocity[0] = 3;
    v.velocity[0] = std::numeric_limits<double>::quiet_NaN();
    v.velocity[1] = std::numeric_limits<double>::infinity();
    mlRepairVehicleState(&v);
    EXPECT_EQ(v.velocity[0], 3);
    EXPECT_TRUE(std::isfinite(v.velocity[1]));
    EXPECT_EQ(v.exportedVelocity[0], -3);

    v.stopped = 1;
    v.velocity[1] = 5;
    const WorldPosition_m held = v.position;
    mlUpdateVehicleAt(&v, 1040);
    EXPECT_EQ(v.velocity[1], 0);
    EXPECT_EQ(v.position.y, held.y);
    EXPECT_EQ(mlUpdateVehicleAt(nullptr, 0), 0);
}

#include "ml/mlspawn.h"

TEST(SpawnRequest, ObjectAndPositionReplaceEachOther)
{
    mlSetSpawnPosition(7, 25600.5, -100, 1);
    mlSPAWN_REQUEST r = mlGetSpawnRequest();
    EXPECT_EQ(r.explicitPosition, 1);
    EXPECT_EQ(r.positionValue, 7);
    EXPECT_DOUBLE_EQ(r.position[0], 25600.5);
    mlSetSpawnObject(-25, 281, 286, 2);
    r = mlGetSpawnRequest();
    EXPECT_EQ(r.explicitPosition, 0);
    EXPECT_EQ(r.cellX, -25);
    EXPECT_EQ(r.cellY, 281);
    EXPECT_EQ(r.id, 286);
    EXPECT_EQ(r.value, 2);
    EXPECT_DOUBLE_EQ(r.position[0], 25600.5);  // kept, but no longer in force
}

#include "ml/mlvars.h"

// The control variables: values by id and element; rows without values, elements outside a row
// and ids out of range read 0.
TEST(ControlVariables, ValuesByIdAndElement)
{
    EXPECT_EQ(mlInitControlTables(), 0);
    EXPECT_STREQ(mlControlName(ML_CV_WSTRUT), "wstrut");
    EXPECT_EQ(mlControlIdOf("turndeg"), ML_CV_TURNDEG);
    mlSetControlValue(ML_CV_WSTRUT, 31, 0.5f);
    mlSetControlValue(ML_CV_WSTRUT, 32, 9.0f);  // outside the row: ignored
    float out = -1;
    struct {
        int id, element, result;
        float value;
    } cases[] = {
        {ML_CV_WSTRUT, 31, 0, 0.5f}, {ML_CV_WSTRUT, 32, 0, 0}, {ML_CV_WSTRUT, -1, 0, 0},
        {35, 0, 0, 0},    // "divebrake" has no values
        {200, 0, 1, 0},   {-3, 0, 1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mlGetControlValue(&out, c.id, c.element), c.result) << c.id << "/" << c.element;
        EXPECT_EQ(out, c.value) << c.id << "/" << c.element;
    }
    // A row that shows another's values reads them.
    mlSetControlValue(mlControlIdOf("asimph"), 0, 120.0f);
    EXPECT_EQ(mlGetControlValue(&out, mlControlIdOf("asimphstop"), 0), 0);
    EXPECT_EQ(out, 120.0f);
}

// The instruments' setters fill the control variables the dials follow.
TEST(ControlVariables, InstrumentSettersFillTheDials)
{
    mlSetAirspeed(100);
    mlSetEngineGauges(1, 2400, 1.5, 1, 90);
    struct {
        const char* name;
        int element;
        float value;
    } cases[] = {{"asikph", 0, 360}, {"asikts", 0, 196.9f}, {"asimph", 0, 223.7f}, {"rpm", 1, 2400},
                 {"manpresscmhg", 1, 38}, {"manpresslbs", 1, 7.35f}, {"manpressinhg", 1, 44.88f}, {"engtemp", 1, 90}};
    for (const auto& c : cases) {
        float out = 0;
        EXPECT_EQ(mlGetControlValue(&out, mlControlIdOf(c.name), c.element), 0);
        EXPECT_NEAR(out, c.value, 0.01) << c.name;
    }
}

// The instrument readers have no copies of their own: a value written into the control-value
// block (as the instrument update or a model's joint sees it) is what every reader returns.
TEST(ControlVariables, ReadersTakeTheValueBlock)
{
    mlSetEngineGauges(2, 1000, 1, 0, 50);
    mlSetClutchGauge(0.25);
    mlSetLeftSlat(0.5);
    struct {
        const char* name;
        int element;
        float value;
        double (*read)();
    } cases[] = {
        {"rpm", 2, 2222, [] { return mlGetEngineGauges(2).rpm; }},
        {"manpressatm", 2, 1.25f, [] { return mlGetEngineGauges(2).manifold; }},
        {"oilpress", 2, 3, [] { return mlGetEngineGauges(2).oilPressure; }},
        {"fuelgauge", 3, 0.75f, [] { return mlGetTankGauge(ML_GAUGE_FUEL, 3); }},
        {"clutch", 0, 0.5f, [] { return mlGetDriveGauges().clutch; }},
        {"gearshiftx", 0, 1, [] { return double(mlGetDriveGauges().leverX); }},
        {"asikph", 0, 36, [] { return mlGetDriveGauges().airspeed * 3.6; }},
        {"lslot", 0, 0.125f, [] { return mlGetLeftSlat(); }},
        {"proppitch", 4, 30, [] { return mlGetPropGauges(4).bladeAngle; }},
    };
    for (const auto& c : cases) {
        mlSetControlValue(mlControlIdOf(c.name), c.element, c.value);
        EXPECT_FLOAT_EQ(float(c.read()), c.value) << c.name;
    }
}

#include "app/core/localplayer.h"
#include "ml/ml.h"

// A crew place outside 0..15 means place 0.
TEST(CrewViewStore, BadCrewPlacesMeanPlaceZero)
{
    mlSetCrewView(0, 3);
    for (int position : {-1, 16}) EXPECT_EQ(mlGetCrewView(position), 3) << position;
    mlSetCrewView(-7, 5);
    EXPECT_EQ(mlGetCrewView(0), 5);
    mlSetCrewView(0, 0);
}

// The crew position's view: the one last chosen there at first, then each cycle request the next
// of the position's views, wrapping after the last; the choice is kept and the view's name is
// shown.
TEST_F(Frame, CycleRequestsStepThroughThePositionsViews)
{
    const int p = localPlayer().crewPosition;
    ASSERT_GE(p, 0);
    mlSetCrewView(p, 1);
    v.viewCounts[p] = 3;
    std::snprintf(v.viewNames[p][0], 32, "%s", "driver");
    std::snprintf(v.viewNames[p][2], 32, "%s", "periscope");
    int now = 1000;
    mlUpdateVehicleAt(&v, now);
    mlUpdateVehicleAt(&v, now += 20);
    EXPECT_EQ(v.viewIndex, 1) << "the view last chosen";
    const struct {
        int index;
        const char* name;
    } expected[] = {{2, "periscope"}, {0, "driver"}, {1, "driver"}};
    for (const auto& e : expected) {
        v.cycleViewRequest = 1;
        mlUpdateVehicleAt(&v, now += 20);
        EXPECT_EQ(v.viewIndex, e.index);
        EXPECT_EQ(mlGetCrewView(p), e.index);
        EXPECT_STREQ(v.viewName, e.name) << "a view without a name keeps the last";
        EXPECT_EQ(v.cycleViewRequest, 0);
    }
}
