// The demo world's weather and vegetation data (made by skygen) read by the game's readers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../ogl/tex_fixture.h"
#include "app/core/file.h"
#include "ogl/dds.h"
#include "sky/sky.h"
#include "test_sky_prefs.h"

namespace {

// The demo data folder that the test environment names; empty when it is not set.
std::string demoData() {
  const char* dir = getenv("QX3_DATA_DIR");
  return dir && *dir ? std::string(dir) + "/Data/" : std::string();
}

class SkyDemo : public TexTest {
 protected:
  void SetUp() override {
    TexTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (demoData().empty()) GTEST_SKIP() << "QX3_DATA_DIR is not set";
    prefs.open();
    fileSetDataPrefix(demoData().c_str());  // restored by the data folder of the fixture
  }
  void TearDown() override {
    trnWaterFree();
    trnFreeLightFiles();
    prefs.close();
    TexTest::TearDown();
  }
  skytest::PrefsStore prefs;
};

TEST_F(SkyDemo, FilesTexturesAndWaterLoad) {
  EXPECT_EQ(3, trnLoadLightFiles());
  EXPECT_EQ(2, trnGetSkySetCount());
  EXPECT_EQ(2, trnGetFogSetCount());
  EXPECT_EQ(2, trnGetCloudSetCount());
  EXPECT_EQ(86340, trnGetFogOptionRecord(0, 0)->time.back());
  EXPECT_GT(trnGetSkySet(0)->sky_color[2], 200.0f);  // a blue summer sky
  EXPECT_EQ(1, trnmainInit());
  for (const char* name : {"terrain\\grass\\grassB.dds", "terrain\\grass\\radialclutter.dds", "textures\\cloud1.dds"}) {
    int handle = ddsLoadTexture(name, GL_TEXTURE_2D, 0);
    EXPECT_TRUE(handle >= 0 && piIsTextureValid(handle, 0)) << name;
  }
}

}  // namespace
