// The camera: once a frame the local player's eye becomes the camera matrix, the view matrices of
// the graphics layer and the shared camera values other modules read.
#include <cmath>
#include <cstring>

#include "app/core/cfg.h"
#include "app/core/localplayer.h"
#include "ob/ob.h"
#include "ob/obworld.h"
#include "ogl/frustum.h"
#include "rn/rn.h"
#include "rn/viewservice.h"

RNCAMERA rnCamera = {};

namespace {

// The spawn view: where the camera looks from while no player is in the world.
struct SpawnView {
  bool set = false;
  double x = 0, y = 0;  // world position of the spawn point
  float heading = 0;    // radians from north toward east
  float pitch = 0;      // radians below the horizon
  float height = 0;     // eye height above the ground, world units
  float ground = 0;     // the ground's height there when it was last loaded (0 before)
};
SpawnView gSpawnView;

// Whether the camera looks from the spawn view now: it is set and no player is in the world.
bool spawnViewInUse() { return gSpawnView.set && localPlayer().vehicle == nullptr; }

// The spawn point in render space, across the ground (x east, y north of the world origin).
void spawnPlace(float* rx, float* ry)
{
  FLOAT64VECTOR origin{};
  trnGetWorldOrigin(&origin);
  float scale = engConfig.worldScale > 0.0f ? engConfig.worldScale : 1.0f;
  *rx = float((gSpawnView.x - origin.x) * scale);
  *ry = float((gSpawnView.y - origin.y) * scale);
}

// The spawn view's eye (negated render-space position, as the persona code gives it) and angles.
// While the ground under the spawn point is not loaded (the cells there still streaming in after
// the player was far away) the eye stands where it stood over that ground when last loaded, looking
// the same way: the sky is drawn over the frame before, and the ground comes as its cells load.
void spawnEye(piVECTOR* eye, piVECTOR* angles)
{
  float scale = engConfig.worldScale > 0.0f ? engConfig.worldScale : 1.0f;
  float rx = 0.0f, ry = 0.0f;
  spawnPlace(&rx, &ry);
  float ground = 0.0f;
  if (rnViewService().groundHeight && rnViewService().groundHeight(rx, ry, &ground))
    gSpawnView.ground = ground;
  // Render space has z down: the eye stands `height` above the ground.
  float rz = -(gSpawnView.ground + gSpawnView.height) * scale;
  *eye = piVECTOR{-rx, -ry, -rz};
  // With all angles 0 the view looks along +z (down); -pi/2 about x turns it to the north, the
  // pitch tips it down again and the yaw turns it toward the heading.
  *angles = piVECTOR{-1.5707964f + gSpawnView.pitch, 0.0f, -gSpawnView.heading};
}

piMATRIX translation(const float t[3])
{
  piMATRIX m;
  obMatrixIdentity(&m);
  m.e[12] = t[0];
  m.e[13] = t[1];
  m.e[14] = t[2];
  return m;
}

}  // namespace

piMATRIX* rnBuildRotation(piMATRIX* matrix, const float angles[3])
{
  if (!matrix || !angles) return matrix;
  piMATRIX r = obMatrixRotation(2, angles[2]), y = obMatrixRotation(1, angles[1]),
           x = obMatrixRotation(0, angles[0]);
  obMatrixMultiply(&r, &r, &y);
  obMatrixMultiply(&r, &r, &x);
  obMatrixMultiply(matrix, matrix, &r);
  return matrix;
}

void rnUpdateCamera()
{
  piVECTOR eye = {0, 0, 0}, angles = {0, 0, 0};
  if (rnViewService().eyeView)
    rnViewService().eyeView(&eye, &angles);
  // A shake lasts the one frame it was asked for.
  if (rnViewService().shakeDone)
    rnViewService().shakeDone();
  // No player in the world yet: the camera looks from the spawn point.
  if (spawnViewInUse())
    spawnEye(&eye, &angles);
  float a[3] = {angles.x, angles.y, angles.z};
  float e[3] = {eye.x, eye.y, eye.z};
  piMATRIX c;
  obMatrixIdentity(&c);
  rnBuildRotation(&c, a);
  for (int j = 0; j < 3; j++) c.m[3][j] = e[0] * c.m[0][j] + e[1] * c.m[1][j] + e[2] * c.m[2][j];

  memcpy(rnCamera.angles, a, sizeof a);
  for (int k = 0; k < 3; k++)
    for (int i = 0; i < 3; i++) rnCamera.axes[k][i] = c.m[i][k];
  for (int j = 0; j < 3; j++) rnCamera.translation[j] = c.m[3][j];
  for (int i = 0; i < 3; i++)
    rnCamera.position[i] = c.m[i][0] * rnCamera.translation[0] + c.m[i][1] * rnCamera.translation[1] +
                           c.m[i][2] * rnCamera.translation[2];
  float viewer[3] = {-rnCamera.position[0], -rnCamera.position[1], -rnCamera.position[2]};
  obSetEyePosition(viewer);

  frustumSetView(&c);
  frustumUpdate();
  piSetCameraMatrix(&c);
  // Motion tilt of the player's vehicle (its view adjustment, the identity without an internal
  // view), centred on the eye.
  piMATRIX tilt;
  obMatrixIdentity(&tilt);
  if (rnViewService().tiltView)
    rnViewService().tiltView(&tilt);
  piMATRIX centred = translation(rnCamera.position);
  float back[3] = {-rnCamera.position[0], -rnCamera.position[1], -rnCamera.position[2]};
  piMATRIX toEye = translation(back);
  obMatrixMultiply(&centred, &centred, &tilt);
  obMatrixMultiply(&centred, &centred, &toEye);
  piMATRIX view;
  obMatrixMultiply(&view, &centred, &c);
  piSetViewMatrix(&view);
  // The weapons' round drawer stands in front of the eye along the view axis.
  const float viewAxis[3] = {rnCamera.axes[2][0], rnCamera.axes[2][1], rnCamera.axes[2][2]};
  if (rnViewService().placeRoundDrawer)
    rnViewService().placeRoundDrawer(rnCamera.position, viewAxis);
  piSetBaseViewMatrix(&view);
}

int rnCameraFrame()
{
  rnUpdateCamera();
  return 1;
}

void rnSetSpawnView(double worldX, double worldY, float heading, float pitch, float height)
{
  gSpawnView.set = true;
  gSpawnView.x = worldX;
  gSpawnView.y = worldY;
  gSpawnView.heading = heading;
  gSpawnView.pitch = pitch;
  gSpawnView.height = height;
  gSpawnView.ground = 0.0f;
}

void rnClearSpawnView() { gSpawnView = SpawnView{}; }

bool rnSpawnViewViewer(float* negEyeX, float* negEyeY)
{
  if (!spawnViewInUse()) return false;
  float rx = 0.0f, ry = 0.0f;
  spawnPlace(&rx, &ry);
  *negEyeX = -rx;
  *negEyeY = -ry;
  return true;
}

void rnCameraReset()
{
  memset(rnCamera.angles, 0, sizeof rnCamera.angles);
  memset(rnCamera.position, 0, sizeof rnCamera.position);
  piMATRIX identity;
  obMatrixIdentity(&identity);
  piSetViewMatrix(&identity);
  rnUpdateCamera();
}
