// The engine file and the engine-part keys; the airfoil file with its tables, stall and
// compressibility files, the airfoil-component keys and the table look-up.
#include <cmath>
#include <cstring>
#include <string>

#include "ml_fixture.h"

using mltest::kDir;
using mltest::Model;

namespace {

// Fixture for the definition-file tests. Each helper writes its text to a file, reads it back with
// the reader under test, and leaves the list in the vehicle, where the component-file tests pick
// it up as an argument.
struct Files : Model {
    mlENGINE_LIST* engines(const std::string& text)
    {
        file("e.eng", text);
        mlENGINE_LIST* list = nullptr;
        // The helper returns a value, so gtest's ASSERT macros, which need a void function, cannot
        // stand here. A failed read is recorded but the helper carries on, and callers check the
        // returned list themselves before using it.
        EXPECT_EQ(mlReadEngineFile(&list, "e.eng", kDir), 0);
        vehicle->engineDefs = list;
        return list;
    }
    mlAIRFOIL_LIST* airfoils(const std::string& text)
    {
        file("a.air", text);
        mlAIRFOIL_LIST* list = nullptr;
        EXPECT_EQ(mlReadAirfoilFile(&list, "a.air", kDir), 0);
        vehicle->airfoilDefs = list;
        return list;
    }
};

// Pi / 180 rounded to float precision. It differs from the exact value by about 1.4e-10, far more
// than EXPECT_DOUBLE_EQ allows, so a full-precision constant would fail against the stored angle.
constexpr double kDeg = 0.01745329238474369;

}  // namespace

TEST_F(Files, EngineFileKeys)
{
    mlENGINE_LIST* list = engines(
        "[merlin]\n"
        "type Propeller\n"
        "basehorsepower 1000\n"
        "maxsaferpm 2000\n"
        "weprpm 3000\n"  // also the max safe rpm, written after it
        "fuelperhphour 0.36\n"
        "superchargetype TwoSpeedWithNeutral\n"
        "manifoldunits inhg\n"
        "weptype nosuch\n"
        "exhaustthrustangle 90\n"
        "neg_g_fuel_cutout 1.9\n"
        "maxweptime 10\n"  // not the last section: no default consumption
        "[jumo]\n"
        "basehprpm 2500\n"
        "maxsaferpm 2700\n"
        "maxweptime 10\n");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 2u);
    const mlENGINE_DEF& m = list->defs[0];
    EXPECT_STREQ(m.name, "merlin");
    EXPECT_EQ(m.kind, 1);
    EXPECT_DOUBLE_EQ(m.baseHorsepower, 1000);
    EXPECT_DOUBLE_EQ(m.maxSafeRpm, 3000);
    // The file gives consumption per horsepower and hour, the record holds it per second: 0.36 /
    // 3600 = 0.0001.
    EXPECT_DOUBLE_EQ(m.fuelRate, 0.0001);
    EXPECT_EQ(m.superchargerType, 5);
    EXPECT_EQ(m.manifoldUnits, 2);
    // An unknown type name leaves the field at 0 and does not make the read fail, since engines()
    // expects the result 0.
    EXPECT_EQ(m.wepType, 0);
    EXPECT_DOUBLE_EQ(m.exhaustThrustAngle, 90 * kDeg);
    // 1.9 is stored as 1, not as written; rounding to the nearest whole number would have given 2.
    EXPECT_DOUBLE_EQ(m.negativeGCutout, 1);
    EXPECT_DOUBLE_EQ(m.wepConsumption, 0);
    const mlENGINE_DEF& j = list->defs[1];
    EXPECT_DOUBLE_EQ(j.baseRpm, 2500);
    EXPECT_DOUBLE_EQ(j.maxSafeRpm, 2700);
    // Both sections give maxweptime 10 and no consumption, but the default of 0.1 appears in the
    // last one alone; merlin keeps 0 above.
    EXPECT_DOUBLE_EQ(j.wepConsumption, 0.1);
}

TEST_F(Files, EngineFileFailures)
{
    // A non-null start value, never dereferenced, so that the null checks below prove that a
    // failed read clears the caller's pointer.
    mlENGINE_LIST* list = reinterpret_cast<mlENGINE_LIST*>(this);
    EXPECT_EQ(mlReadEngineFile(&list, "", kDir), 1);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(mlReadEngineFile(&list, "missing.eng", kDir), 1);
    EXPECT_EQ(list, nullptr);
    // A key ahead of the first section is no error: the read succeeds with an empty list, unlike a
    // missing file, which gives no list at all.
    EXPECT_EQ(engines("maxweptime 5\n")->count, 0u);  // no section: nothing receives it
}

TEST_F(Files, EngineComponentKeys)
{
    // The order matters for the prefix match below: "merlin4" is the beginning of "merlin45" but
    // not of "merlin", so it has to find entry 0.
    engines("[merlin45]\n[merlin]\n");
    file("p.cmp",
         "[prop]\ntype engine\nsubtype propeller\n"
         "[oil]\ntype engine\nsubtype oiltank\n"
         "[engine]\ntype engine\nsubtype engine\n"
         "enginetype merlin4\n"
         "propellercomponent pr\n"
         "oiltankcomponent oil\n"
         "fueltank1component later\n"  // a part listed further down the file is found too
         "radiator2component prop\n"
         "gear16ratio 2.5\nreverse8ratio -3\n"
         "enginesound " + std::string(90, 's') + "\n"
         "fuelburncomponent8 wing\n"
         "fueltanktype bag_with_goodselfsealing\n"
         "enginenumber 2\n"
         "[later]\ntype engine\nsubtype nosuch\nenginetype jumo\n");
    mlCOMPONENT_LIST* list = nullptr;
    // The engine definitions must be read before this call, because enginetype is looked up in the
    // list passed here. No airfoil definitions are needed, as the file holds engine parts alone.
    ASSERT_EQ(mlReadComponentFile(&list, "p.cmp", kDir, nullptr, vehicle->engineDefs, 0, vehicle), 0);
    vehicle->components = list;
    // The cast is unchecked. It holds here because all four sections of p.cmp say "type engine";
    // on another kind of component it would read a foreign record.
    auto part = [&](int i) { return static_cast<mlENGINEPART*>(list->components[i].typeRecord); };
    EXPECT_EQ(part(0)->kind, ML_PART_PROPELLER);
    const mlENGINEPART& e = *part(2);
    EXPECT_EQ(e.kind, ML_PART_ENGINE);
    EXPECT_EQ(e.engineDef, &vehicle->engineDefs->defs[0]);
    // The record keeps the text as the file wrote it, not the full name of the definition it
    // matched.
    EXPECT_STREQ(e.engineType, "merlin4");
    EXPECT_EQ(e.propeller, &list->components[0]);
    EXPECT_EQ(e.oilTank, &list->components[1]);
    EXPECT_EQ(e.fuelTanks[0], &list->components[3]);
    EXPECT_EQ(e.radiators[1], &list->components[0]);
    // Numbered keys count from 1 and the arrays from 0, so gear16ratio lands in element 15 and
    // reverse8ratio in element 7.
    EXPECT_DOUBLE_EQ(e.gearRatios[15], 2.5);
    EXPECT_DOUBLE_EQ(e.reverseRatios[7], -3);
    // An overlong name is cut rather than refused: of the 90 characters 63 remain, followed by the
    // terminator.
    EXPECT_EQ(std::strlen(e.engineSound), 63u);
    EXPECT_STREQ(e.fuelBurnComponents[7], "wing");
    EXPECT_EQ(e.fuelTankType, 5);
    EXPECT_EQ(e.engineNumber, 2);
    // An unknown subtype still yields a component with a record, of kind 0. Its enginetype "jumo"
    // begins neither definition's name, so the pointer stays null and the text is not kept either.
    EXPECT_EQ(part(3)->kind, 0);
    EXPECT_EQ(part(3)->engineDef, nullptr);
    EXPECT_STREQ(part(3)->engineType, "");
    EXPECT_DOUBLE_EQ(part(3)->oilPressure, 0);

    mlENGINEPART p{};
    char value[] = "x";
    EXPECT_EQ(mlParseEngineComponentKey(&p, "tanknum", value, nullptr, list, nullptr, nullptr, vehicle), 1);
    EXPECT_EQ(mlParseEngineComponentKey(nullptr, "tanknum", value, vehicle->engineDefs, list, nullptr, nullptr,
                                        vehicle),
              1);
    int kind = 7;
    // Without engine definitions even a valid part name is refused with 1. The next call shows
    // that the name is matched without regard to case.
    EXPECT_EQ(mlSetEnginePart(&kind, "gearbox", nullptr), 1);
    EXPECT_EQ(mlSetEnginePart(&kind, "GEARBOX", vehicle->engineDefs), 0);
    EXPECT_EQ(kind, ML_PART_GEARBOX);
}

TEST_F(Files, AirfoilFileWithTablesAndKeyFiles)
{
    file("base.tbl",
         "# angle lift drag moment\n"
         "0 0.1 0.01 -0.05\n"
         "1.9 0.2 0.02 -0.04\n"
         "179.5 9 8 7\n"
         "-180 1 2 3\n"
         "180 5 5 5\n"     // outside -180..179
         "-181 5 5 5\n"
         "nan 5 5 5\n"
         "2 0.3\n");       // incomplete
    file("up.tbl", "0 0.5 0.05 0\n");
    file("stall.txt", "stallposaoa_startalpha 14\nstallposaoa_fullalpha 18\nstallnegaoa_startalpha -12\n"
                      "stallnegaoa_fullalpha -16\n");
    file("mach.txt", "mdivneutral 0.7\ncompressclmovement 0.1\n");
    mlAIRFOIL_LIST* list = airfoils(
        "[wing]\nbaseairfoil base.tbl\nup10degairfoil up.tbl\ndown10degairfoil missing.tbl\n"
        "stallfile stall.txt\ncompressibilityfile mach.txt\n[tail]\n");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 2u);
    const mlAIRFOIL_DEF& w = list->defs[0];
    // The index is the whole angle plus 180, so the table runs from -180 at entry 0 to 179 at
    // entry 359, and the line for angle 0 lands in entry 180.
    EXPECT_FLOAT_EQ(w.base[180].lift, 0.1f);
    EXPECT_FLOAT_EQ(w.base[181].lift, 0.2f);  // 1.9 fills entry 1
    EXPECT_FLOAT_EQ(w.base[359].lift, 9);     // 179.5 fills entry 179
    // The line for 180 follows the one for -180 in the file. Were it wrapped round instead of
    // dropped, this entry would hold 5.
    EXPECT_FLOAT_EQ(w.base[0].lift, 1);
    // The line for angle 2 has a lift but no drag or moment, and such a line writes nothing, not
    // even the lift it does have.
    EXPECT_FLOAT_EQ(w.base[182].lift, 0);
    EXPECT_FLOAT_EQ(w.up[180].lift, 0.5f);
    // The missing table file does not fail the airfoil file, whose read returned 0; the table just
    // stays at zero.
    EXPECT_FLOAT_EQ(w.down[180].lift, 0);
    EXPECT_DOUBLE_EQ(w.stallPosFull, 18);
    EXPECT_DOUBLE_EQ(w.stallNegFull, -16);
    EXPECT_DOUBLE_EQ(w.mdivNeutral, 0.7);
    EXPECT_DOUBLE_EQ(w.compressClMovement, 0.1);

    // The look-up blends neighbouring integer angles, wrapping at the table's end.
    struct {
        double degrees;
        float lift;
    } cases[] = {{0, 0.1f}, {0.5, 0.15f}, {1, 0.2f}, {179.5, 5.0f}, {-180, 1.0f}, {539.5, 5.0f}};
    // At 0.5 degrees the lift is halfway between 0.1 and 0.2. At 179.5 it is halfway between entry
    // 359 (9) and entry 0 (1), which is 5, and 539.5 is the same angle one turn on.
    for (const auto& c : cases) {
        float lift = -1, drag = -1, moment = -1;
        mlAirfoilTableLookup(&lift, &drag, &moment, c.degrees / 57.295780181884766, &w);
        EXPECT_NEAR(lift, c.lift, 1e-5) << c.degrees;
    }
    float lift = -1;
    // Drag and moment outputs may be null. An angle that is not a number gives a lift of 0,
    // written over the -1 set above, instead of indexing the table.
    mlAirfoilTableLookup(&lift, nullptr, nullptr, NAN, &w);
    EXPECT_EQ(lift, 0);
}

// A table file fills only the entries it has lines for: a second file named for the same table
// writes over the first where it has lines and keeps the rest; one file serves several tables and
// definitions alike; a table named by no line, or by a file that does not read, holds zeros.
TEST_F(Files, AirfoilTablesFilledFromSeveralFiles)
{
    file("a.tbl", "0 1 1 1\n1 2 2 2\n1.5 3 3 3\n");  // the later line for an entry wins
    file("b.tbl", "# second\n1 7 7 7\n-180 8 8 8\n");
    mlAIRFOIL_LIST* list = airfoils("[one]\nbaseairfoil a.tbl\nbaseairfoil b.tbl\nup10degairfoil a.tbl\n"
                                    "down10degairfoil missing.tbl\n[two]\nbaseairfoil b.tbl\ndown10degairfoil a.tbl\n"
                                    "[three]\n");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 3u);
    const struct {
        int def;
        int which;  // 0 base, 1 up, 2 down
        int entry;
        float lift;
    } cases[] = {
        {0, 0, 180, 1}, {0, 0, 181, 7}, {0, 0, 0, 8},   {0, 0, 182, 0}, {0, 1, 180, 1}, {0, 1, 181, 3},
        {0, 2, 180, 0}, {1, 0, 181, 7}, {1, 0, 180, 0}, {1, 1, 181, 0}, {1, 2, 181, 3}, {2, 0, 181, 0},
    };
    // Traced for the first definition's base, entry 181: a.tbl writes 2, then 3 from its 1.5 line,
    // and b.tbl writes 7 over it. Entry 180 keeps the 1 from a.tbl, since b.tbl has no line for
    // it. The second definition, filled from b.tbl alone, has 0 there, so nothing carries over
    // between definitions.
    for (const auto& c : cases) {
        const mlAIRFOIL_DEF& d = list->defs[c.def];
        const mlAIRFOIL_ENTRY* table = c.which == 0 ? d.base : c.which == 1 ? d.up : d.down;
        EXPECT_FLOAT_EQ(table[c.entry].lift, c.lift) << d.name << " table " << c.which << " entry " << c.entry;
    }
}

TEST_F(Files, AirfoilComponentKeys)
{
    airfoils("[naca23015]\n[slot]\n");
    file("a.cmp",
         "[prop]\n"
         "[wing]\ntype airfoil\nsubtype VortexPointAileron\n"
         "airfoiltype naca\nslotairfoiltype sl\nvortexcomponent prop\ndownwashcomponent pro\n"
         "induceddragcomponent8 prop\n"
         "blank1_yawstart 10\nblank3_pitchend 4\n"
         "flappos4cm -0.2\nflappos1cl 0.3\n"
         "slotdeploytime 36\n"
         "canopynum 17\n"
         "maxdamagespeed 360kph\n"
         "[gear]\ntype airfoil\nsubtype gear\nmaxopenspeed 100\nmaxclosespeed 72kph\n"
         "[canopy]\ntype airfoil\nsubtype canopy\ncanopynum 3\nmaxopenspeed 50\n");
    mlCOMPONENT_LIST* list = nullptr;
    ASSERT_EQ(mlReadComponentFile(&list, "a.cmp", kDir, vehicle->airfoilDefs, nullptr, 0, vehicle), 0);
    vehicle->components = list;
    const auto& a = *static_cast<mlAIRFOIL_COMPONENT*>(list->components[1].typeRecord);
    EXPECT_EQ(a.airfoilType, ML_AF_VORTEXPOINTAILERON);
    // Definitions are found by the beginning of their name, "naca" for naca23015 and "sl" for
    // slot, whereas the component names below must match in full.
    EXPECT_EQ(a.definition, &vehicle->airfoilDefs->defs[0]);
    EXPECT_EQ(a.slotDefinition, &vehicle->airfoilDefs->defs[1]);
    EXPECT_EQ(a.vortexComponent, &list->components[0]);
    EXPECT_EQ(a.downwashComponent, nullptr);  // exact names only
    EXPECT_EQ(a.inducedDragComponents[7], &list->components[0]);
    // The yaw start is stored with its sign turned, while the pitch end keeps the sign it was
    // written with. The first index is the blank's number less one.
    EXPECT_DOUBLE_EQ(a.blankYaw[0][0], -10);
    EXPECT_DOUBLE_EQ(a.blankPitch[2][3], 4);
    // Flap positions index their arrays directly, so flappos4cm is element 4, unlike the numbered
    // component keys, which are shifted down by one.
    EXPECT_DOUBLE_EQ(a.flapMoment[4], -0.2);
    EXPECT_DOUBLE_EQ(a.flapLift[1], 0.3);
    EXPECT_DOUBLE_EQ(a.slotDeployTime, 10);
    // 17 is out of range for a canopy number and becomes 0; the 3 in the canopy section below is
    // accepted.
    EXPECT_EQ(a.number, 0);
    // A kph suffix converts to metres per second, 360 / 3.6 = 100. A bare number, such as the
    // gear's maxopenspeed 100, is taken as it stands.
    EXPECT_NEAR(a.maxDamageSpeed, 100, 1e-3);
    EXPECT_DOUBLE_EQ(vehicle->deployLimits.gearOpen, 100);
    EXPECT_NEAR(vehicle->deployLimits.gearClose, 20, 1e-4);
    // Deploy limits go to the vehicle, not to the component's own record; canopy number 3 selects
    // element 2.
    EXPECT_DOUBLE_EQ(vehicle->deployLimits.canopyOpen[2], 50);

    mlAIRFOIL_COMPONENT r{};
    char value[] = "1";
    EXPECT_EQ(mlParseAirfoilComponentKey(&r, "area", value, nullptr, list, nullptr, vehicle), 1);
    // The definition list is required even for a key that does not use it, such as area, but the
    // vehicle may be null here.
    EXPECT_EQ(mlParseAirfoilComponentKey(&r, "area", value, vehicle->airfoilDefs, list, nullptr, nullptr), 0);
    EXPECT_DOUBLE_EQ(r.area, 1);
}

// A part may name parts listed further down its file: a wing the propeller whose wash and swirl
// flow over it, an engine its propeller and tanks, a wheel its drive wheel. Each name resolves
// once the whole file is read; a name that is nowhere in the file stays unresolved, and prefix
// names still take the first part that matches.
TEST_F(Files, PartsNameLaterPartsOfTheirFile)
{
    airfoils("[wingsection]\n");
    engines("[v12]\n");
    file("f.cmp",
         "[leftwing]\ntype airfoil\nsubtype normal\nairfoiltype wingsection\n"
         "vortexcomponent propeller\nvortexoffset -0.5\ndownwashcomponent rightwing\n"
         "induceddragcomponent3 rightwing\ninduceddragcomponent nowhere\n"
         "[engine]\ntype engine\nsubtype engine\nenginetype v12\n"
         "propellercomponent prop\noiltankcomponent oil\nradiator1component radiator\n"
         "[leftwheel]\ntype gear\nsubtype wheel\ndrivewheel drive\n"
         "[propeller]\ntype engine\nsubtype propeller\n"
         "[rightwing]\ntype airfoil\nsubtype normal\nairfoiltype wingsection\nvortexcomponent propeller\n"
         "[oiltank]\ntype engine\nsubtype oiltank\n"
         "[oil2]\ntype engine\nsubtype oiltank\n"
         "[radiator]\ntype engine\nsubtype radiator\n"
         "[drivewheel]\ntype gear\nsubtype wheel\n");
    mlCOMPONENT_LIST* list = nullptr;
    ASSERT_EQ(mlReadComponentFile(&list, "f.cmp", kDir, vehicle->airfoilDefs, vehicle->engineDefs, 0, vehicle), 0);
    vehicle->components = list;
    ASSERT_EQ(list->count, 9u);
    // Resolved names are pointers to elements of this array, so the checks compare addresses;
    // moving the array would leave them dangling.
    mlCOMPONENT* c = list->components;
    const auto& left = *static_cast<mlAIRFOIL_COMPONENT*>(c[0].typeRecord);
    EXPECT_EQ(left.vortexComponent, &c[3]);
    EXPECT_DOUBLE_EQ(left.swirlFactor, -0.5);
    EXPECT_EQ(left.downwashComponent, &c[4]);
    EXPECT_EQ(left.inducedDragComponents[2], &c[4]);
    EXPECT_EQ(left.inducedDragComponent, nullptr) << "no part of that name";
    EXPECT_EQ(left.definition, &vehicle->airfoilDefs->defs[0]);
    EXPECT_EQ(static_cast<mlAIRFOIL_COMPONENT*>(c[4].typeRecord)->vortexComponent, &c[3]);
    const auto& engine = *static_cast<mlENGINEPART*>(c[1].typeRecord);
    EXPECT_EQ(engine.engineDef, &vehicle->engineDefs->defs[0]);
    EXPECT_EQ(engine.propeller, &c[3]);
    // Both oiltank and oil2 begin with "oil", and the earlier one in the file is taken.
    EXPECT_EQ(engine.oilTank, &c[5]) << "the first part whose name begins so";
    EXPECT_EQ(engine.radiators[0], &c[7]);
    EXPECT_EQ(static_cast<mlGEAR*>(c[2].typeRecord)->driveWheel, &c[8]);
}

// Part numbers and gear counts are held to where arithmetic on them stays in range; values in
// range are kept as written.
TEST_F(Files, PartNumbersAndGearCountsStayInRange)
{
    engines("[e]\n");
    const struct {
        const char* line;
        // Each case sets exactly one of the two member pointers. A non-null gear pointer also
        // selects the "type gear" file and the matching cast below, so setting the wrong one would
        // read the record as the other type.
        int mlGEAR::*gear;         // the field of a gear, or
        int mlENGINEPART::*part;   // of an engine part
        int expected;
    } cases[] = {
        {"gearnum 3", &mlGEAR::gearNumber, nullptr, 3},
        {"gearnum 0", &mlGEAR::gearNumber, nullptr, 0},
        {"gearnum -2147483648", &mlGEAR::gearNumber, nullptr, -1},
        {"gearnum 99999999999", &mlGEAR::gearNumber, nullptr, 2147483647},
        {"tracknum -99999999999", &mlGEAR::trackNumber, nullptr, -1},
        {"tracknum 2", &mlGEAR::trackNumber, nullptr, 2},
        {"tanknum -2147483648", nullptr, &mlENGINEPART::tankNumber, -1},
        {"tanknum 4", nullptr, &mlENGINEPART::tankNumber, 4},
        {"enginenumber -7", nullptr, &mlENGINEPART::engineNumber, -1},
        {"enginenumber 2", nullptr, &mlENGINEPART::engineNumber, 2},
        {"numforwardgears 5", nullptr, &mlENGINEPART::forwardGears, 5},
        {"numforwardgears 2147483647", nullptr, &mlENGINEPART::forwardGears, 16},
        {"numforwardgears -2147483648", nullptr, &mlENGINEPART::forwardGears, 0},
        {"numreversegears 2", nullptr, &mlENGINEPART::reverseGears, 2},
        {"numreversegears 99999999999", nullptr, &mlENGINEPART::reverseGears, 8},
    };
    // Part numbers are held to -1 and above, forward gears to 0..16 and reverse gears to at most
    // 8. 99999999999 does not fit an int and ends at the upper limit rather than wrapping round.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        file("n.cmp", std::string("[part]\ntype ") + (c.gear ? "gear" : "engine") + "\n" + c.line + "\n");
        mlCOMPONENT_LIST* list = nullptr;
        ASSERT_EQ(mlReadComponentFile(&list, "n.cmp", kDir, nullptr, vehicle->engineDefs, 0, vehicle), 0);
        void* record = list->components[0].typeRecord;
        EXPECT_EQ(c.gear ? static_cast<mlGEAR*>(record)->*c.gear : static_cast<mlENGINEPART*>(record)->*c.part,
                  c.expected);
        // This list is never handed to the vehicle, so each case frees it here. The contents go
        // first, because that call still needs the list block that memFree then releases.
        mlFreeComponentList(list);
        memFree(list);
    }
}
