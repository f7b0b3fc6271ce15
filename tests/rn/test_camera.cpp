// The camera: the eye and view angles become the camera matrix, the published values and the view
// matrices of the graphics layer.
#include <cmath>

#include "app/sysmain.h"
#include "ob/ob.h"
#include "pers/pers.h"
#include "ogl/ogl_fixture.h"
#include "rn/rn.h"

namespace {

// The eye the persona reports: the stand-in gives the origin and zero angles, so the cases drive
// the construction through rnBuildRotation and the published values directly.
TEST(Camera, BuildRotationComposesYawPitchRoll)
{
  piMATRIX m;
  obMatrixIdentity(&m);
  const float yaw[3] = {0, 0, float(M_PI / 2)};
  rnBuildRotation(&m, yaw);
  // A row vector (1, 0, 0) times Rz(90) is (0, -1, 0) with Rz's element layout.
  EXPECT_NEAR(m.e[0], 0, 1e-6);
  EXPECT_NEAR(m.e[1], -1, 1e-6);
  EXPECT_NEAR(m.e[4], 1, 1e-6);
  piMATRIX n;
  obMatrixIdentity(&n);
  const float none[3] = {0, 0, 0};
  rnBuildRotation(&n, none);
  for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(n.e[i], (i % 5 == 0) ? 1.0f : 0.0f);
}

// The camera reads the persona through the viewer table the shell installs.
class CameraGL : public GLTest {
 protected:
  void SetUp() override
  {
    GLTest::SetUp();
    sysmainInstallViewer();
  }
};

TEST_F(CameraGL, ResetPublishesAnIdentityCamera)
{
  rnCameraReset();
  for (int k = 0; k < 3; k++) {
    EXPECT_FLOAT_EQ(rnCamera.position[k], 0);
    EXPECT_FLOAT_EQ(rnCamera.axes[k][k], 1);
  }
  // Without a vehicle's view adjustment the view matrix equals the camera matrix.
  const piMATRIX* view = piGetViewMatrix();
  const piMATRIX* camera = piGetCameraMatrix();
  for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(view->e[i], camera->e[i]);
  EXPECT_EQ(rnCameraFrame(), 1);
}

// An explosion's shake lasts the frame it was asked for: the camera step clears it.
TEST_F(CameraGL, TheShakeLastsOneFrame)
{
  persAddCameraShake(0.25f);
  ASSERT_FLOAT_EQ(persGetPersonaState()->cameraShake, 0.25f);
  rnCameraFrame();
  EXPECT_FLOAT_EQ(persGetPersonaState()->cameraShake, 0.0f);
  rnCameraFrame();
  for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(rnCamera.angles[k], 0.0f);
}

}  // namespace
