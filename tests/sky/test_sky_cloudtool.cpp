// The cloud tuning panel's logic: layer edits of cloud set 0, the seed, the log.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "sky/sky.h"
#include "support/data_dir.h"
#include "support/tempdir.h"

namespace {

// Runs the cloud tuning calls on a cloud.xml with one set that SetUp writes and loads, so set 0
// exists before a test edits it. The active layer is shared state outside the fixture; it goes
// back to 0 before and after each test, so a layer chosen in one cannot redirect the edits of the
// next.
class CloudTool : public ::testing::Test {
 protected:
  void SetUp() override {
    data.write("terrain/xml/cloud.xml",
               "<clouddata><TerrainCloud><min_alt><layer1>100</layer1><layer2>200</layer2><layer3>300</layer3>"
               "</min_alt><seed>5</seed></TerrainCloud></clouddata>");
    trnLoadLightFiles();
    cloudsSetActiveLayer(0);
  }
  void TearDown() override {
    trnFreeLightFiles();
    cloudsSetActiveLayer(0);
  }
  qx3test::DataDir data;
  qx3test::TempDir work;
};

TEST_F(CloudTool, LayerTwoMinAlt) {
  cloudsSetActiveLayer(1);
  // With layer index 1 active, field 1 changes only the middle minimum altitude: 100, 200, 300
  // becomes 100, 3000, 300.
  EXPECT_TRUE(cloudtoolSetField(1, 3000));
  const tagTERRAINCLOUD* set = trnGetCloudSet(0);
  EXPECT_EQ(100, set->min_alt[0]);
  EXPECT_EQ(3000, set->min_alt[1]);
  EXPECT_EQ(300, set->min_alt[2]);
  EXPECT_TRUE(cloudtoolSetField(6, 99));  // clamped to its range
  EXPECT_EQ(35, cloudtoolGetField(6));
  EXPECT_FALSE(cloudtoolSetField(7, 1));
  cloudsSetActiveLayer(3);  // no layer 4: unchanged
  EXPECT_EQ(1, cloudsGetActiveLayer());
  for (int i = 0; i < 200; ++i) {
    const int seed = cloudtoolNewSeed();
    EXPECT_GE(seed, 1);
    EXPECT_LE(seed, 10000);
  }
}

TEST_F(CloudTool, SaveStopsAfterSixtyFourNamesAndReadsBack) {
  const std::string dir = work.path();
  EXPECT_EQ(dir + "/cloudlog.xml", cloudtoolSave(dir.c_str()));
  // Changing the value in memory first proves that the 300 below comes from the log.
  trnGetCloudSet(0)->min_alt[2] = 7;
  EXPECT_TRUE(cloudtoolReadLog((dir + "/cloudlog.xml").c_str()));
  EXPECT_EQ(300, trnGetCloudSet(0)->min_alt[2]);
  EXPECT_EQ(5, trnGetCloudSet(0)->seed);
  // With cloudlog.xml from the first save, these 63 files take all 64 names.
  for (int n = 1; n <= 63; ++n) std::ofstream(dir + "/cloudlog" + std::to_string(n) + ".xml") << "x";
  EXPECT_EQ("", cloudtoolSave(dir.c_str()));
  EXPECT_FALSE(cloudtoolReadLog((dir + "/cloudlog5.xml").c_str()));
}

}  // namespace
