// The demo data set's infantry files: the full load gives every demo soldier type a loadout whose
// weapons have their files read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/core/file.h"
#include "fp/fp.h"
#include "fp/fpdata.h"

namespace {

TEST(InfantryDemoData, FullLoadReadsEveryNamedFile) {
  const char* dir = std::getenv("QX3_DATA_DIR");
  if (!dir || !*dir) GTEST_SKIP() << "QX3_DATA_DIR is not set";
  const std::string oldPrefix = fileGetDataPrefix();
  const int oldMode = fileGetSourceMode();
  fileSetSourceMode(FILE_SOURCE_LOOSE);
  fileSetDataPrefix((std::string(dir) + "/Data/").c_str());
  fpFPSVisLoadouts.clear();
  EXPECT_EQ(fpLoadWeaponData(), 1);
  EXPECT_EQ(fpTPSLoadParams(), 1);
  EXPECT_GE(fpTPSLoadSurfaces(), 1);
  fileSetDataPrefix(oldPrefix.c_str());
  fileSetSourceMode(oldMode);

  EXPECT_GT(fpFPSTrooper.fieldOfView, 0.0f);
  EXPECT_GT(fpFPSTrooper.speeds[FPS_SPEED_SPRINT], fpFPSTrooper.speeds[FPS_SPEED_TROT]);
  EXPECT_GT(fpFPSTrooper.canopyTime, fpFPSTrooper.freeFallTime);
  for (const char* id : {"UK_Rifleman", "DE_Schuetze"}) {
    const fpFPSTrooperLoadout* loadout = fpFPSFindVisLoadout(id);
    ASSERT_NE(loadout, nullptr) << id;
    EXPECT_GE(loadout->arms, 0) << id;
    ASSERT_FALSE(loadout->weapons.empty()) << id;
    int lastResort = 0;
    for (const fpFPSLoadoutWeapon& w : loadout->weapons) {
      ASSERT_GT(w.weapon, NO_WEAPON) << id;
      lastResort += w.lastresort;
      // Every carried weapon's file was read: it has a model or is an item.
      const fpFPSWeaponData& data = fpFPSWeaponDataTable[w.weapon];
      EXPECT_TRUE(data.weaponModel != nullptr || data.weaponType == FPS_WEAPONTYPE_ITEM) << fpFPSWeaponNames[w.weapon];
      EXPECT_GT(data.hudIconType, 0) << fpFPSWeaponNames[w.weapon];  // set by its type's default file
    }
    EXPECT_EQ(lastResort, 1) << id;
  }
  EXPECT_EQ(fpFPSWeaponDataTable[ENFIELD].clipBullets, 10);  // after its weaponType line
  EXPECT_EQ(fpFPSWeaponDataTable[KAR98K].startConvDists, 100);
  EXPECT_NE(fpTPSParams.waterSound, nullptr);
  EXPECT_NE(fpTPSSurfaceSounds[0].sound[TPS_MOVETYPE_FORWARD], nullptr);
  fpFPSVisLoadouts.clear();
}

}  // namespace
