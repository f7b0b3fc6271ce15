// Near ground clutter drawn under the test display with the demo atlas, table and boulder model:
// the meadow's sprites and boulders change the picture; with the switch off nothing is drawn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../ogl/ogl_fixture.h"
#include "app/core/file.h"
#include "ml/ml.h"
#include "ob/ob.h"
#include "ogl/frustum.h"
#include "sky/clutter_near.h"
#include "support/data_dir.h"

namespace {

int meadow(double, double, nearclutter::Ground* g)
{
  g->height = 0;  // level with the eye, clutter rises above it
  g->texture = "terrain\\clear1.bmp";
  return 1;
}

bool atOrigin(double* x, double* y)
{
  *x = *y = 0;
  return true;
}

struct NearClutterDraw : GLTest {
  qx3test::LooseDemoData demoData;
  void SetUp() override
  {
    GLTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    mlFreeGroundSurfaces();
    // View: x across (+y), up -z, depth along +x.
    piMATRIX v = identity();
    v.m[0][0] = 0, v.m[0][1] = 0, v.m[0][2] = 1;
    v.m[1][0] = 1, v.m[1][1] = 0, v.m[1][2] = 0;
    v.m[2][0] = 0, v.m[2][1] = -1, v.m[2][2] = 0;
    piSetViewMatrix(&v);
    frustumSetView(&v);
    piSetProjection(piFloatToDword(90.0f), 1.0f, 5000.0f);
    frustumUpdate();
    nearclutter::Hooks h;
    h.probe = meadow;
    h.player = atOrigin;
    nearclutter::SetHooks(h);
    nearClutterInit();
  }
  void TearDown() override
  {
    if (!IsSkipped()) {
      nearClutterFree();
      nearclutter::SetHooks({});
      nearclutter::SetEnabled(true);
      mlFreeGroundSurfaces();
      obMgrReset();
    }
    GLTest::TearDown();
  }
  // Pixels of the window that are not the clear colour after one draw.
  int drawn()
  {
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    nearClutterDraw();
    std::vector<unsigned char> px(size_t(width()) * 480 * 4);
    glReadPixels(0, 0, width(), 480, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    int changed = 0;
    for (size_t i = 0; i < px.size(); i += 4)
      if (px[i] != 0 || px[i + 1] != 0 || px[i + 2] != 255)
        changed++;
    return changed;
  }
};

}  // namespace

TEST_F(NearClutterDraw, SpritesAndModelsChangeThePicture)
{
  EXPECT_EQ(drawn(), 0);  // nothing placed yet
  EXPECT_EQ(nearClutterDraw(), 1);
  nearClutterReset();
  EXPECT_TRUE(nearclutter::HasModel(2));   // the demo boulder
  EXPECT_FALSE(nearclutter::HasModel(1));  // drawn as sprites
  EXPECT_EQ(nearclutter::ActiveCount(), 961);
  int changed = drawn();
  EXPECT_GT(changed, 200);
  EXPECT_GT(nearclutter::SpriteVertexCount(), 0);
  EXPECT_EQ(nearclutter::SpriteVertexCount() % 6, 0);
  // A frame without a view change redraws the kept sprites and the visible models.
  EXPECT_EQ(drawn(), changed);

  nearclutter::SetEnabled(false);
  EXPECT_EQ(drawn(), 0);
}
