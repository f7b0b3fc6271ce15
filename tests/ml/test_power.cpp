// The power plant against hand-computed values: the engine's power at full and half throttle,
// WEP cycling, supercharger stages, starting, fuel starvation; the propeller's governor, blade
// angle and spin-up.
#include <cmath>
#include <cwchar>
#include <string>

#include <gtest/gtest.h>

#include "app/core/loc.h"
#include "ml/mlcontrols.h"
#include "ml/mlpower.h"
#include "ml/mlrecords.h"
#include "ui/chat.h"

namespace {

constexpr double kW = 745.7;

struct Engine : ::testing::Test {
    void SetUp() override
    {
        def = {};
        engine = prop = fuel = wep = {};
        for (mlCOMPONENT& c : parts)
            c = {};
        def.baseHorsepower = 1000;
        def.basePressure = 1.2;
        def.baseRpm = def.milRpm = def.wepRpm = def.maxSafeRpm = 3000;
        def.neutralMaxMilBoost = 1.2;
        def.fuelRate = 0.4 / 3600;
        def.criticalRpm = 300;
        def.starterRpm = 400;
        def.starterHorsepower = 10;
        def.idleRpm = 500;
        def.propSpinDirection = 1;
        def.exhaustThrustForce = 900;
        for (int i = 0; i < 4; ++i)
            parts[i].type = ML_COMP_ENGINE;
        std::snprintf(parts[0].name, sizeof parts[0].name, "engine");
        parts[0].typeRecord = &engine;
        parts[1].typeRecord = &prop;
        parts[2].typeRecord = &fuel;
        parts[3].typeRecord = &wep;
        engine.kind = ML_PART_ENGINE;
        engine.engineDef = &def;
        engine.propeller = &parts[1];
        engine.fuelTanks[0] = &parts[2];
        engine.engineNumber = 1;
        engine.running = 1;
        engine.powerMode = 2;
        prop.kind = ML_PART_PROPELLER;
        prop.rpm = 3000;
        fuel.kind = ML_PART_FUELTANK;
        fuel.contents = 100;
        wep.kind = ML_PART_WEPTANK;
        vehicle.typeIndex = -1;
        in.stepMs = 20;
        in.throttle = 1;
        in.vehicle = &vehicle;
    }
    void step()
    {
        ASSERT_EQ(mlEngineComponentUpdate(&force, moment, &parts[0], in), 0);
    }
    std::wstring lastChat() const { return uiChatLines().empty() ? L"" : uiChatLines().back().text; }
    double rho0() const
    {
        double r;
        mathAirDensity(&r, 0);
        return r;
    }

    mlENGINE_DEF def{};
    mlENGINEPART engine{}, prop{}, fuel{}, wep{};
    mlCOMPONENT parts[4]{};
    mlVEHICLE vehicle{};
    mlENGINE_INPUT in{};
    WorldPosition_m force{};
    double moment[3]{};
};

}  // namespace

TEST_F(Engine, PowerAtFullAndHalfThrottle)
{
    step();
    // At base rpm and full throttle the indicated power is the base power.
    EXPECT_NEAR(prop.shaftPower, 1000 * kW, 1e-6);
    EXPECT_NEAR(engine.manifoldPressure, 1.2, 1e-12);
    EXPECT_NEAR(force.y, -900, 1e-9);  // exhaust thrust at full power, straight back
    EXPECT_NEAR(moment[0], 1000 * kW / (3000 * 2 * M_PI / 60), 1e-6);
    EXPECT_NEAR(fuel.contents, 100 - 1000 * 0.4 / 3600 * 0.02, 1e-12);
    EXPECT_EQ(engine.running, 1);

    // Half throttle: half the manifold pressure, and the pumping loss of the pressure below the
    // ambient: (rho0 - 0.6 rho0) x U x rpm / 60 = a third of the base power.
    in.throttle = 0.5;
    step();
    EXPECT_NEAR(engine.manifoldPressure, 0.6, 1e-12);
    EXPECT_NEAR(prop.shaftPower, 1000 * kW * (0.5 - 1.0 / 3), 1e-6);
    mlENGINE_GAUGES g = mlGetEngineGauges(0);
    EXPECT_DOUBLE_EQ(g.rpm, 3000);
}

TEST_F(Engine, WepCyclesOncePerPress)
{
    wep.contents = 10;
    engine.wepTank = &parts[3];
    struct {
        int mode;
        std::wstring message;
    } presses[] = {{1, locGetString(846) ? locGetString(846) : L""},
                   {5, L"Injected Wep On"},
                   {1, L"Injected WEP Off, WEP On"},
                   {2, locGetString(847) ? locGetString(847) : L""}};
    for (const auto& p : presses) {
        in.wepKey = 1;
        step();
        step();  // held down: no second advance
        EXPECT_EQ(engine.powerMode, p.mode);
        EXPECT_NE(lastChat().find(p.message), std::wstring::npos);
        in.wepKey = 0;
        step();
    }
    // Without WEP fluid the key toggles between WEP and normal power.
    wep.contents = 0;
    in.wepKey = 1;
    step();
    EXPECT_EQ(engine.wepCycle, 1);
}

TEST_F(Engine, SuperchargerStagesFollowAltitude)
{
    def.superchargerType = 5;  // two-speed with neutral
    def.neutralShiftAltitude = 1000;
    def.shiftAltitude = 4000;
    def.speed1CriticalAltitude = 3000;
    def.speed2CriticalAltitude = 7000;
    def.speed1MaxMilBoost = def.speed2MaxMilBoost = 1.3;
    struct {
        double altitude;
        int stage;
    } climb[] = {{500, 0}, {2000, 1}, {5000, 2}, {6000, 2}, {100, 0}};
    engine.superchargerStage = -1;
    for (const auto& c : climb) {
        in.altitude = c.altitude;
        step();
        EXPECT_EQ(engine.superchargerStage, c.stage) << c.altitude;
        EXPECT_TRUE(std::isfinite(prop.shaftPower));
    }
    def.superchargerType = 4;  // single speed with neutral never uses the second stage
    in.altitude = 6000;
    step();
    EXPECT_EQ(engine.superchargerStage, 1);
}

TEST_F(Engine, StartingStallingAndStarvation)
{
    // At rpm 0 the achieved manifold divides by 50, not by 0.
    prop.rpm = 0;
    engine.running = 0;
    step();
    EXPECT_TRUE(std::isfinite(engine.manifoldPressure));
    EXPECT_EQ(engine.powerMode, 2);

    // A new starter request stops a running engine; at rpm 0 the starter gives its full power.
    prop.rpm = 3000;
    engine.running = 1;
    vehicle.starterRequest[0] = 1;
    step();
    EXPECT_EQ(engine.running, 0);
    prop.rpm = 0;
    step();
    EXPECT_NEAR(prop.shaftPower, 10 * kW, 1e-6);

    // A running engine whose tanks are empty stops in the same update.
    vehicle.starterRequest[0] = 0;
    prop.rpm = 3000;
    engine.running = 1;
    fuel.contents = 0;
    step();
    EXPECT_EQ(engine.running, 0);
}

TEST_F(Engine, WithoutDefinitionOrPropellerNothingHappens)
{
    engine.propeller = nullptr;
    step();
    EXPECT_EQ(force.y, 0);
    engine.propeller = &parts[1];
    engine.engineDef = nullptr;
    step();
    EXPECT_EQ(prop.shaftPower, 0);
    EXPECT_EQ(mlEngineComponentUpdate(nullptr, moment, &parts[0], in), 1);
}

TEST_F(Engine, HitsAddTheFrameDamage)
{
    parts[0].hitsThisFrame[1] = 2;
    parts[0].damageThisFrame[1] = 30;
    parts[0].damage = 5;
    step();
    EXPECT_DOUBLE_EQ(parts[0].damage, 35);
    EXPECT_DOUBLE_EQ(parts[0].previousDamage, 35);
}

namespace {

struct Propeller : Engine {
    void SetUp() override
    {
        Engine::SetUp();
        def.propGearRatio = 0.5;
        def.climbRpm = 2600;
        def.econRpm = 2200;
        prop.engineDef = &def;
        prop.propArea = 0.5;
        prop.propDiameter = 3;
        prop.flywheelRotInertia = 20;
        prop.propResponse = 10;
        prop.propMinAngle = 10;
        prop.propMaxAngle = 60;
        prop.bladeAngle = 30;
        prop.engineNumber = 1;
    }
    void propStep()
    {
        ASSERT_EQ(mlEngineComponentUpdate(&force, moment, &parts[1], in), 0);
    }
};

}  // namespace

TEST_F(Propeller, SpinsUpFromRestOnShaftPower)
{
    prop.rpm = 0;
    prop.shaftPower = 400;  // the low-rpm rule: the power itself is the torque
    propStep();
    EXPECT_NEAR(prop.rpm, 400.0 / 20 * 0.02, 1e-12);
    EXPECT_EQ(force.y, 0);  // no blade section: no thrust
}

TEST_F(Propeller, GovernorSettingAndBladeAngle)
{
    prop.governedProp = 1;
    in.modeFlag = 1;
    propStep();
    EXPECT_DOUBLE_EQ(prop.rpmSetting, 2200);  // mode 1 starts at the economy rpm
    in.pitchInput = 1;
    propStep();
    propStep();  // held: one step only
    EXPECT_DOUBLE_EQ(prop.rpmSetting, 2600);
    in.pitchInput = 0;

    struct {
        double rpm;
        double angleChange;
    } cases[] = {{2595, 0}, {2605, 0}, {2500, -0.2}, {2700, 0.2}};
    for (const auto& c : cases) {
        prop.rpm = c.rpm;
        prop.shaftPower = 0;
        const double before = prop.bladeAngle;
        propStep();
        EXPECT_NEAR(prop.bladeAngle - before, c.angleChange, 1e-12) << c.rpm;
    }

    Propeller::SetUp();
    prop.governedProp = 1;
    in.modeFlag = 0;
    propStep();
    EXPECT_DOUBLE_EQ(prop.rpmSetting, 2600);  // mode 0 starts at the climb rpm
}

TEST_F(Propeller, ThrustFromTheBladeSectionFallsWithDamage)
{
    mlAIRFOIL_DEF blade{};
    for (int i = 0; i < ML_TABLE_ANGLES; ++i)
        blade.base[i] = {0.1f * float(i - 180), 0.01f, 0};
    prop.propAirfoil = &blade;
    prop.propEfficiency = 0.8;
    prop.rpm = 2400;
    in.airflow = {0, 20, 0};
    propStep();
    const double healthy = force.y;
    EXPECT_LT(healthy, 0);  // pushes the vehicle forward under the accumulator convention
    EXPECT_GT(prop.axialWash, 0);

    Propeller::SetUp();
    prop.propAirfoil = &blade;
    prop.propEfficiency = 0.8;
    prop.rpm = 2400;
    parts[1].damageLevels[3] = 10;
    parts[1].damage = 20;
    propStep();
    EXPECT_NEAR(force.y / healthy, 0.0001 / 0.5, 1e-6);
}
