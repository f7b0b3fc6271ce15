// The component file: sections and keys, the type records and their parsers, iteration over the
// live components, look-ups, the summary reader, and hostile files.
#include <cstring>
#include <string>

#include "ml_fixture.h"
#include "ml/mlmodelmath.h"
#include "veh/vehtype.h"

using mltest::kDir;
using mltest::Model;

namespace {

// Each test hands component-file text to read(), which parses it against the fixture's vehicle and
// leaves the parser's return value in result. The vehicle owns the list afterwards, so a pointer
// kept from one read is dead after the next.
struct ComponentFile : Model {
    mlCOMPONENT_LIST* read(const std::string& text, int physicsVersion = 0)
    {
        file("plane.cmp", text);
        vehicle->physicsVersion = physicsVersion;
        mlFreeComponentList(vehicle->components);  // a list of an earlier read in the same test
        // Releasing a list takes two calls in this order: mlFreeComponentList on the list, then
        // memFree on the list block. Storing memFree's result replaces the old pointer, so a later
        // release does not free the same block again.
        vehicle->components = static_cast<mlCOMPONENT_LIST*>(memFree(vehicle->components));
        mlCOMPONENT_LIST* list = nullptr;
        result = mlReadComponentFile(&list, "plane.cmp", kDir, nullptr, nullptr, 0, vehicle);
        vehicle->components = list;  // released with the vehicle
        return list;
    }
    // Starts at -1, which is neither the 0 of a successful read nor the 1 of a refused one.
    int result = -1;
};

}  // namespace

TEST_F(ComponentFile, ReadsSectionsAndComponentKeys)
{
    // The keys use the separators the parser must accept: a blank, "=" with blanks around it and a
    // bare "=". "Z" also shows that a key may be in upper case.
    mlCOMPONENT_LIST* list = read(
        "# a comment\n"
        "mass 99\n"  // before the first section: ignored
        "[fuselage]\n"
        "type ballast\n"
        "x = 1.5\n"
        "y=-2\n"
        "Z 3\n"
        "attroll 90\n"
        "attyaw 90\n"
        "mass 1200\n"
        "inertiaroll 10\n"
        "damagelevel2 500\n"
        "hitmapcomponent1 engine\n"
        "hitmapcomponent2 nosuchzone\n"
        "airvol 250\n"
        "novalue\n"
        "[cargo]\n"
        "type towpoint\n"
        "towtype heavy\n"
        "haulsound winch.wav\n"
        "[empty]\n");
    ASSERT_EQ(result, 0);
    ASSERT_NE(list, nullptr);
    // Lines before the first header create no component, while a section without keys still counts
    // as one.
    ASSERT_EQ(list->count, 3u);
    const mlCOMPONENT& f = list->components[0];
    EXPECT_STREQ(f.name, "fuselage");
    EXPECT_EQ(f.type, ML_COMP_BALLAST);
    EXPECT_DOUBLE_EQ(f.x, 1.5);
    EXPECT_DOUBLE_EQ(f.y, -2);
    EXPECT_DOUBLE_EQ(f.z, 3);
    // The factor differs from pi/180 at about the eighth significant digit. Exact pi/180 would
    // fail here, since EXPECT_DOUBLE_EQ tolerates a few units in the last place.
    EXPECT_DOUBLE_EQ(f.attitude.a0, 90 * 0.01745329238474369);
    // Yaw is stored with its sign reversed: attyaw 90 becomes about -1.5708 in a2, while attroll
    // 90 stays positive in a0.
    EXPECT_DOUBLE_EQ(f.attitude.a2, -90 * 0.01745329238474369);
    EXPECT_DOUBLE_EQ(f.mass, 1200);
    EXPECT_DOUBLE_EQ(f.inertiaRoll, 10);
    // Numbers at the end of a key count from 1 and the arrays from 0, so damagelevel2 lands in
    // index 1.
    EXPECT_DOUBLE_EQ(f.damageLevels[1], 500);
    EXPECT_EQ(f.hitZones[0], 2);  // "engine" is the type's second zone
    // A zone name the vehicle type does not have leaves 0. Stored zone numbers therefore count
    // from 1, and 0 means no zone.
    EXPECT_EQ(f.hitZones[1], 0);
    // The file's value is divided by 100: airvol 250 is stored as 2.5.
    EXPECT_DOUBLE_EQ(f.airVolume, 2.5);
    EXPECT_EQ(f.typeRecord, nullptr);
    EXPECT_EQ(list->components[1].towType, 3);
    EXPECT_STREQ(list->components[1].haulSound, "winch.wav");
    EXPECT_STREQ(list->components[2].name, "empty");
}

TEST_F(ComponentFile, ValueRulesOfSingleKeys)
{
    // One row per key: the text placed in a single section, then the expected values of the
    // fields, where 0 also stands for a value that was refused.
    struct {
        const char* lines;
        int crew, tow, critical, criticalCount3;
    } cases[] = {
        {"crewposition 0\n", 0, 0, 0, 0},
        {"crewposition 17\n", 0, 0, 0, 0},
        {"crewposition 16\n", 15, 0, 0, 0},
        {"crewposition 2\n", 1, 0, 0, 0},
        {"towtype Heavy\n", 0, 0, 0, 0},  // case matters
        {"towtype light\n", 0, 1, 0, 0},
        {"towtype medium\ntowtype other\n", 0, 2, 0, 0},
        {"criticalsecondary 7\n", 0, 0, 0, 0},
        {"criticalsecondary -1\n", 0, 0, 0, 0},
        {"criticalsecondary 3\n", 0, 0, 3, 1},
    };
    for (const auto& c : cases) {
        // Reading a component with a critical class raises the vehicle's counter, so clearing it
        // keeps each row independent of the rows before it.
        std::memset(vehicle->criticalCount, 0, sizeof vehicle->criticalCount);
        mlCOMPONENT_LIST* list = read(std::string("[c]\n") + c.lines);
        ASSERT_NE(list, nullptr) << c.lines;
        // Positions 1 to 16 are stored as 0 to 15. The refused values 0 and 17 also leave 0, so
        // the field alone cannot tell them from position 1.
        EXPECT_EQ(list->components[0].crewPosition, c.crew) << c.lines;
        // An unknown word does not reset the field: "medium" sets 2 and the "other" after it
        // leaves 2 in place.
        EXPECT_EQ(list->components[0].towType, c.tow) << c.lines;
        EXPECT_EQ(list->components[0].criticalSecondary, c.critical) << c.lines;
        // Class 3 is counted at index 2, and the refused classes 7 and -1 must not raise this
        // count.
        EXPECT_EQ(vehicle->criticalCount[2], c.criticalCount3) << c.lines;
        mlFreeComponentList(list);
        vehicle->components = static_cast<mlCOMPONENT_LIST*>(memFree(list));
    }
}

TEST_F(ComponentFile, VisualDamageKeepsFourNames)
{
    mlCOMPONENT_LIST* list = read(
        "[c]\nvisdamage a\nvisdamage b\nvisdamage c\nvisdamage d\nvisdamage e\n"
        "visdamageparent aVeryLongPartNameThatRunsPastThirtyOneCharacters\n");
    ASSERT_NE(list, nullptr);
    const mlCOMPONENT& c = list->components[0];
    EXPECT_STREQ(c.visualDamage[0], "a");
    // The fifth visdamage line is dropped; it does not overwrite the last slot.
    EXPECT_STREQ(c.visualDamage[3], "d");
    // A longer name is cut to 31 characters, which leaves room for the terminator in a 32-byte
    // field.
    EXPECT_EQ(std::strlen(c.visualDamageParent), 31u);
}

TEST_F(ComponentFile, TypeRecordsAndTheirKeys)
{
    mlCOMPONENT_LIST* list = read(
        "[wheel]\n"
        "wheelradius 0.4\n"  // before the type line: no record yet, ignored
        "type gear\n"
        "subtype trackdrive\n"
        "strutshockstrength 30\n"
        "atspeedkph 36\n"
        "braketype LEFT\n"
        "[gun]\n"
        "type weaponmount\n"
        "[pilot]\n"
        "type crew\n"
        "[again]\n"
        "type gear\n"
        "type nosuchtype\n");
    ASSERT_NE(list, nullptr);
    // typeRecord carries no type of its own, so the component's type decides which struct the cast
    // may name.
    auto* gear = static_cast<mlGEAR*>(list->components[0].typeRecord);
    ASSERT_NE(gear, nullptr);
    EXPECT_EQ(gear->gearType, ML_GEAR_TRACKDRIVE);
    EXPECT_DOUBLE_EQ(gear->wheelRadius, 0);
    EXPECT_DOUBLE_EQ(gear->strutShock, 30);
    EXPECT_DOUBLE_EQ(gear->strutShockReturn, 30);  // the return strength defaults to the shock
    // The key is in km/h and the field in m/s: 36 / 3.6 = 10.
    EXPECT_DOUBLE_EQ(gear->rollReferenceSpeed, 10);
    EXPECT_EQ(gear->brakeType, 1);
    auto* mount = static_cast<mlWeaponMount*>(list->components[1].typeRecord);
    ASSERT_NE(mount, nullptr);
    // No key set this range; it is the default a new mount record gets, which minconvergence can
    // replace.
    EXPECT_DOUBLE_EQ(mount->defaultRange, 50.0);
    EXPECT_NE(list->components[2].typeRecord, nullptr);
    // The later type line wins even when its name is unknown, so the gear type set just before it
    // is lost.
    EXPECT_EQ(list->components[3].type, 0);  // an unknown type name gives 0
}

TEST_F(ComponentFile, IterationSkipsInactiveComponentsButFindSeesThem)
{
    mlCOMPONENT_LIST* list = read(
        "[spare]\nactivateiffail 1\n"
        "[radiator1]\n"
        "[radiator2]\n"
        "[gone]\n");
    ASSERT_NE(list, nullptr);
    // Set by hand after the read, so the walk meets two kinds of inactive component: a spare
    // waiting for a failure and a destroyed one.
    list->components[3].state = ML_STATE_DESTROYED;
    std::string walked;
    mlCOMPONENT_ITER it;
    // The iterator already stands on the first active component after mlFirstComponent, and a null
    // current marks the end.
    for (mlFirstComponent(list, &it); it.current; mlNextComponent(&it))
        walked += std::string(it.current->name) + ";";
    EXPECT_EQ(walked, "radiator1;radiator2;");
    mlNextComponent(&it);  // past the end stays there
    EXPECT_EQ(it.current, nullptr);

    mlCOMPONENT* found = nullptr;
    EXPECT_EQ(mlFindComponent(&found, list, "spare"), 0);
    EXPECT_EQ(found, &list->components[0]);
    // A miss also returns 0, so callers must test the pointer; the return value 1 below reports a
    // null list.
    EXPECT_EQ(mlFindComponent(&found, list, "Spare"), 0);  // case matters
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(mlFindComponent(&found, nullptr, "spare"), 1);
    // "spa" begins the name of the inactive spare and still gives null, unlike the exact look-up
    // above.
    listFindByPrefix(&found, list, "spa");
    EXPECT_EQ(found, nullptr);
    listFindByPrefix(&found, list, "radiator");
    // With two matches the prefix look-up gives the first in file order.
    EXPECT_EQ(found, &list->components[1]);
}

TEST_F(ComponentFile, MassCheckDependsOnThePhysicsVersion)
{
    // The ghost has inertia but no mass. Under version 1 that one component refuses the whole
    // file, the valid [solid] included.
    const char* text = "[ghost]\ninertiapitch 5\n[solid]\nmass 10\n";
    EXPECT_NE(read(text, 0), nullptr);  // accepted without the check
    EXPECT_EQ(result, 0);
    mlFreeComponentList(vehicle->components);
    vehicle->components = static_cast<mlCOMPONENT_LIST*>(memFree(vehicle->components));
    EXPECT_EQ(read(text, 1), nullptr);  // refused with a log line, never a stop
    EXPECT_EQ(result, 1);
}

TEST_F(ComponentFile, MissingAndHostileFiles)
{
    // Any non-null value would do, since it is compared and never dereferenced. It tells an
    // untouched pointer from one set to null.
    mlCOMPONENT_LIST* list = reinterpret_cast<mlCOMPONENT_LIST*>(this);  // a marker
    EXPECT_EQ(mlReadComponentFile(&list, "", kDir, nullptr, nullptr, 0, vehicle), 1);
    EXPECT_EQ(list, reinterpret_cast<mlCOMPONENT_LIST*>(this));  // untouched for an empty name
    // The return value is the same as for an empty name, but here the pointer is cleared. A caller
    // that does not initialise its pointer cannot rely on null after a failure.
    EXPECT_EQ(mlReadComponentFile(&list, "missing.cmp", kDir, nullptr, nullptr, 0, vehicle), 1);
    EXPECT_EQ(list, nullptr);

    // The binary entry passes its length, 14, because a string built from the literal alone would
    // end at the first zero byte, after "[a]\n".
    const std::string hostile[] = {
        "",                                        // no section: count 0
        "no sections at all\nmass 5\n",
        std::string(5000, 'x') + "\n[a]\nmass 1\n",  // an overlong line
        "[" + std::string(400, 'n') + "]\nmass 1\n", // an overlong name
        std::string("[a]\n\0\0\0binary\n", 14) + "[b\n",
        "[\n[]\nmass\n=\n= =\n",
    };
    for (const std::string& text : hostile) {
        mlCOMPONENT_LIST* l = read(text);
        // Malformed text is still read into a list; none of these entries is refused.
        ASSERT_NE(l, nullptr);
        for (uint32_t i = 0; i < l->count; ++i)
            EXPECT_LT(std::strlen(l->components[i].name), 32u);
        mlFreeComponentList(l);
        vehicle->components = static_cast<mlCOMPONENT_LIST*>(memFree(l));
    }
    // A file without sections gives an empty list, not null, so a non-null list may have no first
    // component.
    EXPECT_EQ(read("")->count, 0u);
}

TEST_F(ComponentFile, SummaryReadsTypesZonesAndTotalMass)
{
    dir.write("vehicles/air/plane/plane.cmp",
              "totalmass 1\n[wing]\ntype airfoil\nsubtype aileron\nhitmapcomponent3 lwing\nmass 40\n"
              "[tail]\ntotalmass 2500\n");
    vehType* type = vehtypeGetByIndex(0);
    ASSERT_NE(type, nullptr);
    mlCOMPONENT_LIST* list = nullptr;
    // The file was written with forward slashes and is opened with backslashes, so the reader has
    // to accept either separator.
    ASSERT_EQ(mlReadComponentSummary(&list, "vehicles\\air\\plane\\plane.cmp", ".", 0, type), 0);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 2u);
    EXPECT_EQ(list->components[0].type, ML_COMP_AIRFOIL);
    // The summary keeps the type but builds no record for it, and the component's mass below stays
    // 0 although the file gives 40.
    EXPECT_EQ(list->components[0].typeRecord, nullptr);
    EXPECT_EQ(list->components[0].hitZones[2], 3);
    EXPECT_DOUBLE_EQ(list->components[0].mass, 0);
    // The total goes to the vehicle type, not to a component, and may stand inside a section: the
    // 2500 under [tail] prevails over the earlier 1.
    EXPECT_FLOAT_EQ(type->TotalMass, 2500);
    // This list was never attached to the vehicle, so the test must release it itself.
    mlFreeComponentList(list);
    memFree(list);
}

// A file with more sections than the readers take is refused whole, with a log line, rather than
// sized by a count that could overflow the allocation.
TEST_F(ComponentFile, TooManySectionsAreRefused)
{
    // 1025 sections are one more than the reader takes; the second half shows that exactly 1024
    // still pass.
    std::string text;
    for (int i = 0; i < 1025; ++i)
        text += "[c" + std::to_string(i) + "]\ntype ballast\nmass 1\n";
    EXPECT_EQ(read(text), nullptr);
    EXPECT_EQ(result, 1);
    text.clear();
    for (int i = 0; i < 1024; ++i)
        text += "[c" + std::to_string(i) + "]\nmass 1\n";
    ASSERT_NE(read(text), nullptr);
    EXPECT_EQ(vehicle->components->count, 1024u);
}

// Line lengths at the buffer's edge and values that are numbers but not finite ones.
TEST_F(ComponentFile, LongLinesAndNonFiniteValues)
{
    struct {
        std::string line;  // a line before "mass 5"
        double mass;
    } cases[] = {
        {"#" + std::string(252, 'x'), 5},          // 253 characters: whole, the next line stays
        {"#" + std::string(253, 'x'), 5},          // 254: still whole
        {"#" + std::string(400, 'x'), 5},          // longer: its rest is skipped, not read as a line
        {"mass nan", 5}, {"mass inf", 5}, {"mass -inf", 5}, {"mass 1e999", 5},
    };
    for (const auto& c : cases) {
        // The closing "mass 5" reveals whether the line before it swallowed its successor or left
        // a non-finite mass behind. 1e999 belongs with these because it overflows a double to
        // infinity.
        mlCOMPONENT_LIST* list = read("[hull]\ntype ballast\n" + c.line + "\nmass 5\n");
        ASSERT_NE(list, nullptr) << c.line.size();
        EXPECT_EQ(list->components[0].mass, c.mass) << c.line.substr(0, 12);
    }
    // A non-finite value alone is refused; a finite one after it applies.
    mlCOMPONENT_LIST* list = read("[hull]\nmass 7\nmass nan\nx inf\n");
    ASSERT_NE(list, nullptr);
    // The refused nan leaves the earlier 7 standing, and the refused inf leaves x at its initial
    // 0.
    EXPECT_EQ(list->components[0].mass, 7);
    EXPECT_EQ(list->components[0].x, 0);
}

#include "weap/weap.h"

// The weapon-mount keys against a vehicle type with one loadout: a weapon per "weapon" line from
// the loadout, round counts as given (capacity never below 0), keyword values, crew positions.
TEST(WeaponMountKeys, KeysAgainstTheLoadout)
{
    static weaponType gun{};
    auto* type = new vehType();
    // Index 0 of Loadouts answers to confignum 1 and row 1 of Weapons to mountnum 2. Slot 2 of
    // that row stays null, which ends the mount's weapons at two.
    type->Loadouts[0].Weapons[1][0] = &gun;
    type->Loadouts[0].Weapons[1][1] = &gun;
    std::snprintf(type->Loadouts[0].MountObject[1], 32, "%s", "turret_gun");
    std::snprintf(type->Loadouts[0].WeaponObject[1][1], 32, "%s", "coax");
    auto* mount = new mlWeaponMount();
    // The order matters: confignum and mountnum choose the loadout row before the first "weapon"
    // line takes from it, and per-weapon keys apply to the weapon added last.
    struct {
        const char* key;
        const char* value;
    } lines[] = {
        {"ammocount", "40"},  // before the first weapon: ignored
        {"triggertype", "Secondary"}, {"collidertype", "bogus"}, {"confignum", "1"}, {"mountnum", "2"},
        {"weapon", "x"}, {"ammocount", "-5"}, {"ammocount2", "99999"}, {"weaponsound", "bang"},
        {"weapon", "x"}, {"beltname3", "ap"}, {"weapon", "x"},  // the loadout has no third weapon
        {"position", "3"}, {"jettisonpositions", "1,3 16 17 0"}, {"ammoexplosioncomponent8", "rack"},
        {"bombmounttype", "external"}, {"minconvergence", "120"},
    };
    for (const auto& l : lines)
        EXPECT_EQ(mlParseWeaponMountKeyOfType(mount, l.key, l.value, type), 0) << l.key;
    EXPECT_EQ(mount->trigger, 2);
    EXPECT_EQ(mount->colliderType, 0);
    // The third "weapon" line finds an empty slot and adds nothing, yet its call returns 0 like
    // the others.
    EXPECT_EQ(mount->weaponCount, 2);
    EXPECT_STREQ(mount->mountObjectName, "turret_gun");
    EXPECT_STREQ(mount->weaponNames[1], "coax");
    EXPECT_EQ(mount->weapons[0].roundsLoaded[0], -5);
    // The loaded count keeps the -5 as given while the capacity stops at 0.
    EXPECT_EQ(mount->weapons[0].roundsCapacity[0], 0);
    // 99999 is limited to 32767, the largest signed 16-bit value, instead of wrapping round.
    EXPECT_EQ(mount->weapons[0].roundsLoaded[1], 32767);
    EXPECT_EQ(mount->weapons[0].roundsCapacity[1], 32767);
    EXPECT_STREQ(mount->weaponSounds[0], "bang");
    // The first index is the weapon, the second the belt: beltname3 after the second "weapon" line
    // gives [1][2].
    EXPECT_STREQ(mount->beltNames[1][2], "ap");
    EXPECT_EQ(mount->crewPosition, 2);
    // From "1,3 16 17 0", with commas and blanks both separating, 1, 3 and 16 mark indexes 0, 2
    // and 15; 17 and 0 are out of range and ignored.
    const int marked[ML_CREW_POSITIONS] = {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < ML_CREW_POSITIONS; ++i)
        EXPECT_EQ(mount->jettison[i], marked[i]) << i;
    EXPECT_STREQ(mount->ammoZones[7], "rack");
    EXPECT_EQ(mount->releaseType, 2);
    EXPECT_DOUBLE_EQ(mount->defaultRange, 120);
    // Without a vehicle type there is no loadout to take a weapon from, and this is reported as 1,
    // unlike the empty slot above.
    EXPECT_EQ(mlParseWeaponMountKeyOfType(mount, "weapon", "x", nullptr), 1);
    delete mount;
    delete type;
}

#include "ml/mlphys.h"

// The release angle of stores: bank within 30 degrees (internal) or 90 (external), upright, the
// pitch within the dive angle.
TEST(WeaponMountKeys, ReleaseAngle)
{
    auto* mount = new mlWeaponMount();
    // A dive angle of 0 switches the pitch check off: pitch -80 passes with 0 but fails with 60,
    // where -45 passes.
    struct {
        int release;
        float dive;
        double roll, pitch;  // degrees
        int ok;
    } cases[] = {
        {1, 0, 0, 0, 1},     {1, 0, 20, 0, 1},  {1, 0, 40, 0, 0},   {2, 0, 40, 0, 1},  {2, 0, 180, 0, 0},
        {1, 60, 0, -45, 1},  {1, 60, 0, -80, 0}, {1, 0, 0, -80, 1},
    };
    for (const auto& c : cases) {
        mount->releaseType = c.release;
        mount->diveAngle = c.dive;
        float m[16];
        // The table is in degrees and the matrix takes radians, hence the division by 57.2958
        // (180/pi). The third angle stays 0 because the cases vary roll and pitch.
        mlBodyMatrixOf({c.roll / 57.29577951308232, c.pitch / 57.29577951308232, 0}, m);
        EXPECT_EQ(mlReleaseAngleOk(mount, m), c.ok) << c.release << " " << c.dive << " " << c.roll << " " << c.pitch;
    }
    delete mount;
}
