// The camera: once a frame the local player's eye becomes the camera matrix, the view matrices of
// the graphics layer and the shared camera values other modules read.
#include <cmath>
#include <cstring>

#include "ob/ob.h"
#include "ogl/frustum.h"
#include "pers/pers.h"
#include "rn/rn.h"

RNCAMERA rnCamera = {};

namespace {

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
  persComputeEyeView(&eye, &angles);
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
  // Motion tilt of the player's vehicle, centred on the eye; none until vehicles report one.
  piMATRIX tilt;
  obMatrixIdentity(&tilt);
  piMATRIX centred = translation(rnCamera.position);
  float back[3] = {-rnCamera.position[0], -rnCamera.position[1], -rnCamera.position[2]};
  piMATRIX toEye = translation(back);
  obMatrixMultiply(&centred, &centred, &tilt);
  obMatrixMultiply(&centred, &centred, &toEye);
  piMATRIX view;
  obMatrixMultiply(&view, &centred, &c);
  piSetViewMatrix(&view);
  piSetBaseViewMatrix(&view);
}

int rnCameraFrame()
{
  rnUpdateCamera();
  return 1;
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
