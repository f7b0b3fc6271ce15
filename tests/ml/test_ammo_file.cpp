// Ammunition list files: the slot's types from the file's lines, at most eight, and names that
// would leave the ammunition folder refused.
#include <string>

#include "ml_fixture.h"
#include "weap/weap.h"

namespace {

struct AmmoFile : mltest::Model {
    void SetUp() override
    {
        mltest::Model::SetUp();
        dir.write("vehicles/ammo.txt", "ap_2pdr\nhe_2pdr\n");
        dir.write("vehicles/ammo/ap_2pdr", "type = ballistic\ndiameter = 0.04\nweight = 1\nvelocity = 790\n");
        dir.write("vehicles/ammo/he_2pdr", "type = ballistic\ndiameter = 0.04\nweight = 1\nvelocity = 700\n");
        weapLoadAmmoTypes();
    }
    void TearDown() override
    {
        weapFreeAmmoTypes();
        mltest::Model::TearDown();
    }
    weapWeapon weapon;
};

}  // namespace

TEST_F(AmmoFile, SlotTypesFromTheLines)
{
    std::string nine;
    for (int i = 0; i < 9; ++i)
        nine += i % 2 ? "he_2pdr\n" : "ap_2pdr\n";
    dir.write("vehicles/ammo/gun.lst", "ap_2pdr\nx\n\nunknown_round\nhe_2pdr  \n");
    dir.write("vehicles/ammo/long.lst", nine);
    struct {
        const char* name;
        int slot, result, types;
    } cases[] = {
        {"gun.lst", 1, 0, 2},       // one-character, empty and unknown lines are skipped
        {"long.lst", 2, 0, 8},      // a ninth type is ignored
        {"absent.lst", 0, 1, 0},
        {"../ammo.txt", 0, 1, 0},   // out of the folder
        {"\\vehicles\\ammo.txt", 0, 1, 0},
        {"gun.lst", 4, 1, 0},       // no such slot
        {"gun.lst", -1, 1, 0},
    };
    for (const auto& c : cases) {
        weapon.beltLength[0] = 0;
        EXPECT_EQ(mlReadAmmoFile(&weapon, c.name, c.slot), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(weapon.beltLength[c.slot], c.types) << c.name;
            EXPECT_STREQ(weapon.ammoFile[c.slot], c.name);
        }
    }
    ASSERT_EQ(weapon.beltLength[1], 2);
    EXPECT_NE(weapon.beltAmmo[1][0], weapon.beltAmmo[1][1]);
    EXPECT_EQ(mlReadAmmoFile(nullptr, "gun.lst", 0), 1);
    EXPECT_EQ(mlReadAmmoFile(&weapon, nullptr, 0), 1);
}
