// The name tags drawn into a window: a friendly vehicle's label (its distance ring here, which
// needs no font) shows where the vehicle stands in the camera's view, in its side's colour.
#include "ogl/ogl_fixture.h"
#include "rn/rn.h"
#include "veh/vehtag.h"
#include "vehfixture.h"

namespace {

using namespace vehtest;

class TagsInAWindow : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    if (IsSkipped()) return;
    env_ = std::make_unique<ManagerEnv>();
    piSetProjection(piFloatToDword(90.0f), 1.0f, 5000.0f);
    rnCameraReset();
  }
  void TearDown() override {
    env_.reset();
    GLTest::TearDown();
  }
  std::unique_ptr<ManagerEnv> env_;
};

}  // namespace

TEST_F(TagsInAWindow, AFriendlyVehiclesLabelShowsWhereItStandsInItsSidesColour) {
  vehVehicle* p = own("Warden_Mk1");
  ASSERT_NE(p, nullptr);
  p->side = 1;
  // 40 m ahead of the camera (along its view axis, in the drawing frame whose vertical axis runs
  // down): a friendly tank with its label fully shown in red, ring full.
  vehVehicle* v = remote(70, "Warden_Mk1");
  ASSERT_NE(v, nullptr);
  v->side = 1;
  vehModelFree(v);  // a label without a model stands at the vehicle's position
  const float* ahead = rnCamera.axes[2];
  const float eye[3] = {-rnCamera.position[0], -rnCamera.position[1], -rnCamera.position[2]};
  for (int i = 0; i < 2; ++i) v->position[i] = eye[i] + 40.0f * ahead[i];
  v->position[2] = -(eye[2] + 40.0f * ahead[2]);
  v->detailLevel = 0;
  v->relations = (v->relations & ~0x1fu) | VEH_REL_TAG_RING;
  v->tagRing = 1.0f;
  v->tagAlpha = 1.0f;
  v->tagColour = 0xff0000ffu;  // opaque red (red, green, blue, alpha bytes)
  vehtagSetMode(0);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  EXPECT_EQ(vehtagDraw(), 0);
  // Red pixels about the window's middle, where the vehicle stands in the view.
  int red = 0;
  for (int y = 240 - 60; y < 240 + 60; ++y)
    for (int x = 320 - 60; x < 320 + 60; ++x) {
      const uint32_t c = pixel(x, y);
      red += (c & 0xff) > 128 && ((c >> 8) & 0xff) < 64 && ((c >> 16) & 0xff) < 64;
    }
  EXPECT_GT(red, 100) << "the label is not drawn where its vehicle stands";
}
