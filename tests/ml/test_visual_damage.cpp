// A shown visual-damage part acts on the components that name it: their own part destroys them
// (or brings an inactive spare into service), their parent part destroys them too; canopies stay
// and open, propellers stay unless their parent went, critical classes count each loss once.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "ml/mlrecords.h"

namespace {

struct VisualDamage : ::testing::Test {
    void SetUp() override
    {
        parts.resize(8);
        auto name = [&](int i, const char* n, const char* own, const char* parent) {
            std::strcpy(parts[i].name, n);
            if (own)
                std::strcpy(parts[i].visualDamage[1], own);  // any of the four names counts
            if (parent)
                std::strcpy(parts[i].visualDamageParent, parent);
        };
        name(0, "leftwing", "wingl", nullptr);
        parts[0].criticalSecondary = 2;
        name(1, "sparewing", "wingl", nullptr);
        parts[1].state = ML_STATE_INACTIVE;
        name(2, "aileron", nullptr, "wingl");
        name(3, "tail", "tail", nullptr);
        parts[3].hulkIfFail = 1;
        name(4, "canopy", "canopy", nullptr);
        parts[4].type = ML_COMP_AIRFOIL;
        canopy.airfoilType = ML_AF_CANOPY;
        canopy.number = 2;
        parts[4].typeRecord = &canopy;
        name(5, "prop", "nose", "engine");
        parts[5].type = ML_COMP_ENGINE;
        prop.kind = ML_PART_PROPELLER;
        parts[5].typeRecord = &prop;
        name(6, "rightwing", "wingr", nullptr);
        parts[6].criticalSecondary = 2;
        name(7, "ballast", nullptr, nullptr);
        list.count = uint32_t(parts.size());
        list.components = parts.data();
        v.components = &list;
        v.criticalCount[1] = 2;
    }
    std::vector<mlCOMPONENT> parts;
    mlAIRFOIL_COMPONENT canopy{};
    mlENGINEPART prop{};
    mlCOMPONENT_LIST list{};
    mlVEHICLE v{};
};

}  // namespace

TEST_F(VisualDamage, TheNamedPartDestroysActivatesAndTakesTheChildren)
{
    EXPECT_EQ(mlShowVisualDamage(&v, "wingl"), 0);
    EXPECT_EQ(parts[0].state, ML_STATE_DESTROYED);
    EXPECT_EQ(parts[0].failed, 1);
    EXPECT_EQ(parts[1].state, ML_STATE_LIVE) << "the spare comes into service";
    EXPECT_EQ(parts[1].failed, 0);
    EXPECT_EQ(parts[2].state, ML_STATE_DESTROYED) << "its parent part went";
    for (int i : {3, 4, 5, 6, 7})
        EXPECT_EQ(parts[i].state, ML_STATE_LIVE) << parts[i].name;
    EXPECT_EQ(v.failedCriticalCount[1], 1);
    EXPECT_EQ(v.killLatched, 0) << "one of the class's two is left";

    // Shown again, the destroyed wing is not counted twice; the spare now goes.
    mlShowVisualDamage(&v, "wingl");
    EXPECT_EQ(parts[1].state, ML_STATE_DESTROYED);
    EXPECT_EQ(v.failedCriticalCount[1], 1);

    mlShowVisualDamage(&v, "wingr");
    EXPECT_EQ(v.failedCriticalCount[1], 2);
    EXPECT_EQ(v.killLatched, 1);
    EXPECT_EQ(v.killingComponent, &parts[6]) << "the last of its class";

    EXPECT_EQ(mlShowVisualDamage(&v, "tail"), 1) << "a hulk-if-fail component turns the vehicle into its hulk";
    EXPECT_EQ(mlShowVisualDamage(&v, "nothing"), 0);
    EXPECT_EQ(parts[7].state, ML_STATE_LIVE);
}

TEST_F(VisualDamage, CanopiesAndPropellersStay)
{
    mlShowVisualDamage(&v, "canopy");
    EXPECT_EQ(parts[4].state, ML_STATE_LIVE);
    EXPECT_EQ(parts[4].failed, 1);
    EXPECT_EQ(v.canopyState[2], 1) << "open";
    EXPECT_EQ(v.canopyDestroyed[2], 1);

    // Its own damage leaves the propeller turning in the air; the engine's going takes it.
    mlShowVisualDamage(&v, "nose");
    EXPECT_EQ(parts[5].state, ML_STATE_LIVE);
    EXPECT_EQ(parts[5].failed, 1);
    mlShowVisualDamage(&v, "engine");
    EXPECT_EQ(parts[5].state, ML_STATE_DESTROYED);

    EXPECT_EQ(mlComponentDestroyed(nullptr, &parts[7], 0), 1);
    EXPECT_EQ(mlShowVisualDamage(&v, nullptr), 0);
}

namespace mltest {
extern void (*showPart)(const char* part);
}  // namespace mltest

namespace {

// The vehicle manager's side: a shown part acts on the model again, nested at most 8 deep.
mlVEHICLE* gNestedVehicle = nullptr;
int gNestedCalls = 0, gNestedDepth = 0;
void showNested(const char* part)
{
    ++gNestedCalls;
    if (gNestedDepth >= 8 || gNestedCalls > 1000)  // the count stops a run-away nesting
        return;
    ++gNestedDepth;
    mlShowVisualDamage(gNestedVehicle, part);
    --gNestedDepth;
}

}  // namespace

// Ten canopies naming one another's parts (five port ones whose parent part is the starboard
// part, five starboard ones the other way round): showing one part opens all ten, and each canopy
// shows its own part once, so the nesting stays a handful of calls (not five at each of eight
// levels).
TEST(VisualDamageNesting, CanopiesNamingOneAnotherEachShowTheirPartOnce)
{
    std::vector<mlCOMPONENT> parts(11);
    mlAIRFOIL_COMPONENT canopies[10]{};
    for (int i = 0; i < 10; ++i) {
        const bool port = i % 2 == 0;
        std::snprintf(parts[size_t(i)].name, sizeof parts[size_t(i)].name, "canopy%d", i);
        std::strcpy(parts[size_t(i)].visualDamage[0], port ? "port" : "starboard");
        std::strcpy(parts[size_t(i)].visualDamageParent, port ? "starboard" : "port");
        canopies[i].airfoilType = ML_AF_CANOPY;
        canopies[i].number = i;
        parts[size_t(i)].type = ML_COMP_AIRFOIL;
        parts[size_t(i)].typeRecord = &canopies[i];
    }
    std::strcpy(parts[10].name, "tail");
    std::strcpy(parts[10].visualDamage[0], "tail");
    mlCOMPONENT_LIST list{};
    list.count = uint32_t(parts.size());
    list.components = parts.data();
    mlVEHICLE v{};
    v.components = &list;
    int manager = 0;
    v.vehicle = reinterpret_cast<vehVehicle*>(&manager);
    gNestedVehicle = &v;
    gNestedCalls = gNestedDepth = 0;
    mltest::showPart = showNested;
    EXPECT_EQ(mlShowVisualDamage(&v, "port"), 0);
    mltest::showPart = nullptr;
    EXPECT_LE(gNestedCalls, 10) << "each canopy shows its part once";
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(v.canopyDestroyed[i], 1) << parts[size_t(i)].name;
        EXPECT_EQ(v.canopyState[i], 1) << parts[size_t(i)].name << " open";
    }
    EXPECT_EQ(parts[10].state, ML_STATE_LIVE) << "a part no one named";
    EXPECT_EQ(v.canopyDestroyed[10], 0);
}
