// The transformation state kept the way the classic device keeps it: world, view, projection and
// texture matrices in the row-vector convention, loaded into GL unchanged (so the GL model-view
// is the view applied after the world), their stacks, the 4:3 perspective rule, the viewport and
// clearing.
#include <GL/glew.h>
#include <GL/glu.h>

#include <cmath>
#include <cstring>

#include "app/core/display.h"
#include "ogl/frustum.h"
#include "ogl/oglstate.h"

// Holds the transformation matrices in oglState and copies them to GL when they are set. Setters
// check a lock for each of the four GL-bound matrices, store the new value and reload the GL
// matrix; world and view share one GL matrix, so changing either reloads both. Push and pop work
// on stacks in oglState, and a pop goes back through the setters so that GL follows. The
// projection is built from a field of view and the screen shape, and the viewport, depth range and
// clears are passed on to GL.
piMATRIX oglIdentity()
{
  piMATRIX m;
  memset(&m, 0, sizeof m);
  m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
  return m;
}

// Resets only the stored state; GL is not touched. Base view and camera start as all zeros, not
// identity. Matrix mode 0 matches no GL mode, so the first oglMatrixMode call reaches GL.
void oglMatricesInit()
{
  OGLSTATE& s = oglState;
  s.view = s.world = s.projection = s.textureMatrix = oglIdentity();
  memset(&s.baseView, 0, sizeof s.baseView);
  memset(&s.camera, 0, sizeof s.camera);
  for (auto& stack : s.stacks)
    stack.clear();
  s.worldLock = s.viewLock = s.projectionLock = s.textureMatrixLock = false;
  s.matrixMode = 0;
  s.fieldOfView = 90.0f;
}

// Skips the GL call when the cached mode already matches. Code calling glMatrixMode directly must
// therefore restore the mode or update the cache.
void oglMatrixMode(int mode)
{
  if (oglState.matrixMode != mode) {
    glMatrixMode(GLenum(mode));
    oglState.matrixMode = mode;
  }
}

namespace {

// Reloads the GL model-view as the view after the world.
void loadModelView()
{
  // Both calls act on whichever matrix mode is active, so GL must be in model-view mode here.
  glLoadMatrixf(oglState.view.e);
  glMultMatrixf(oglState.world.e);
}

// Null for an unknown kind, which makes push and pop ignore it before the kind is used as a stack
// index.
piMATRIX* stored(int kind)
{
  OGLSTATE& s = oglState;
  switch (kind) {
  case PI_MATRIX_VIEW: return &s.view;
  case PI_MATRIX_WORLD: return &s.world;
  case PI_MATRIX_PROJECTION: return &s.projection;
  case PI_MATRIX_TEXTURE: return &s.textureMatrix;
  case PI_MATRIX_BASEVIEW: return &s.baseView;
  default: return nullptr;
  }
}

// Loads the stored projection into GL and comes back to the matrix mode GL had.
void loadProjection()
{
  // The mode is asked from GL rather than taken from the cache, and put back afterwards, so the
  // cache stays valid.
  GLint mode = GL_MODELVIEW;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  if (mode != GL_PROJECTION)
    glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(oglState.projection.e);
  if (mode != GL_PROJECTION)
    glMatrixMode(GLenum(mode));
}

}  // namespace

// A locked or null matrix is ignored, yet the result is still 1; the other matrix setters answer
// the same way.
int oglSetWorldMatrix(const piMATRIX* m)
{
  if (!oglState.worldLock && m) {
    oglState.world = *m;
    loadModelView();
  }
  return 1;
}

int oglSetViewMatrix(const piMATRIX* m)
{
  if (!oglState.viewLock && m) {
    oglState.view = *m;
    loadModelView();
  }
  return 1;
}

int piSetWorldMatrix(const piMATRIX* m) { return oglSetWorldMatrix(m); }
int piSetViewMatrix(const piMATRIX* m) { return oglSetViewMatrix(m); }

int piSetProjectionMatrix(const piMATRIX* m)
{
  if (!oglState.projectionLock && m) {
    oglState.projection = *m;
    loadProjection();
  }
  return 1;
}

int piSetTextureMatrix(const piMATRIX* m)
{
  if (!oglState.textureMatrixLock && m) {
    oglState.textureMatrix = *m;
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(m->e);
    glMatrixMode(GL_MODELVIEW);
    // GL was switched without oglMatrixMode, so the cache is brought in line by hand.
    oglState.matrixMode = GL_MODELVIEW;
  }
  return 1;
}

// These point at the live state. Writing through them does not reach GL until the matrix is loaded
// again.
piMATRIX* piGetWorldMatrix() { return &oglState.world; }
piMATRIX* piGetViewMatrix() { return &oglState.view; }
piMATRIX* piGetProjectionMatrix() { return &oglState.projection; }
piMATRIX* piGetTextureMatrix() { return &oglState.textureMatrix; }
piMATRIX* piGetBaseViewMatrix() { return &oglState.baseView; }
piMATRIX* piGetCameraMatrix() { return &oglState.camera; }

int piSetBaseViewMatrix(const piMATRIX* m)
{
  if (m)
    oglState.baseView = *m;
  return 1;
}

int piSetCameraMatrix(const piMATRIX* m)
{
  if (m)
    oglState.camera = *m;
  return 1;
}

// The field of view arrives in degrees as the bit pattern of a float. For 90 degrees on a 16:9
// screen: e = 1, v = atan(0.75) = 36.9 degrees (half the height), h = 2 x atan(1.778 x 0.75) =
// 106.3 degrees, m = 1.333, and the near plane moves to 0.75 of the given distance. On a 4:3
// screen h is 90 and the near distance is unchanged.
int piSetProjection(uint32_t fovBits, float nearDistance, float farDistance)
{
  const float kPi = 3.14159265358979f;
  OGLSTATE& s = oglState;
  float fov = piDwordToFloat(fovBits);
  // The field of view is the horizontal angle of a 4:3 screen; other shapes keep its height.
  float e = tanf(fov * kPi / 180.0f / 2.0f);
  float v = atanf(e / 1.3333334f);
  int width = macGetScreenWidth(), height = macGetScreenHeight();
  float aspect = height > 0 ? float(width) / float(height) : 1.3333334f;
  float h = 2.0f * atanf(aspect * tanf(v));
  const float kMaxAngle = 2.4434612f;  // 140 degrees
  // Beyond 140 degrees the width is capped and the height recomputed from it, so pixels keep their
  // proportions. At aspect 4 with 90 degrees, h would be 143.1, so v becomes atan(2.747 / 4) =
  // 34.5 degrees.
  if (h > kMaxAngle) {
    h = kMaxAngle;
    v = atanf(tanf(70.0f * kPi / 180.0f) / aspect);
  }
  float m = tanf(h / 2.0f);
  float n = nearDistance * e / m;
  piMATRIX& p = s.projection;
  p.m[0][0] = 1.0f / m;
  p.m[1][1] = 1.0f / tanf(v);
  // The depth range always ends at 100000 whatever the far argument says.
  p.m[2][2] = (n + 100000.0f) / (100000.0f - n);
  // This puts view z into w, so visible points have positive z. Depth then runs from -1 at z = n
  // to 1 at z = 100000.
  p.m[2][3] = 1.0f;
  p.m[3][2] = -200000.0f * n / (100000.0f - n);
  p.m[3][3] = 0.0f;
  // The lock holds back only the GL load; the stored projection has already changed.
  if (!s.projectionLock)
    loadProjection();
  // Keeps the requested angle in degrees, while horizontalAngle is the resulting one in radians,
  // after widening and capping.
  s.fieldOfView = fov;
  s.horizontalAngle = h;
  frustumUpdate();
  return 1;
}

float piGetFieldOfView() { return oglState.fieldOfView; }
float piGetHorizontalViewAngle() { return oglState.horizontalAngle; }
float piGetNearDistance() { return oglState.nearDistance; }
float piGetFarDistance() { return oglState.farDistance; }

// The copy goes on a stack in oglState, so GL's own matrix stack depth does not limit it.
void piPushMatrix(int kind)
{
  piMATRIX* m = stored(kind);
  if (m)
    oglState.stacks[kind].push_front(*m);
}

void piPopMatrix(int kind)
{
  piMATRIX* m = stored(kind);
  // Popping an empty stack is a caller's fault; it is ignored rather than read past.
  if (!m || oglState.stacks[kind].empty())
    return;
  // Copied out first, because pop_front destroys the element. If the matrix is locked, the entry
  // is still removed but the setter ignores it.
  piMATRIX top = oglState.stacks[kind].front();
  oglState.stacks[kind].pop_front();
  switch (kind) {
  case PI_MATRIX_VIEW: oglSetViewMatrix(&top); break;
  case PI_MATRIX_WORLD: oglSetWorldMatrix(&top); break;
  case PI_MATRIX_PROJECTION: piSetProjectionMatrix(&top); break;
  case PI_MATRIX_TEXTURE: piSetTextureMatrix(&top); break;
  default: *m = top; break;
  }
}

// Uses the GL model-view stack as a calculator and leaves both it and the stored view as they
// were. A roll gives an axis in elements 0 to 2 and degrees in element 3.
void piLookAt(piMATRIX* out, const piVECTOR* eye, const piVECTOR* target, const piVECTOR* up,
              const float* roll)
{
  if (!out || !eye || !target || !up)
    return;
  GLint mode = GL_MODELVIEW;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  if (roll)
    glRotatef(roll[3], roll[0], roll[1], roll[2]);
  else
    glRotatef(180.0f, 1.0f, 0.0f, 0.0f);
  gluLookAt(eye->x, eye->y, eye->z, target->x, target->y, target->z, up->x, up->y, up->z);
  glGetFloatv(GL_MODELVIEW_MATRIX, out->e);
  glPopMatrix();
  glMatrixMode(GLenum(mode));
}

// Uses the matrices GL holds at this moment. The result is in window coordinates with y counted
// from the bottom; 0 means the projection failed.
int piProject(double x, double y, double z, double* outX, double* outY, double* outZ)
{
  GLdouble model[16], proj[16];
  GLint viewport[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, model);
  glGetDoublev(GL_PROJECTION_MATRIX, proj);
  glGetIntegerv(GL_VIEWPORT, viewport);
  return gluProject(x, y, z, model, proj, viewport, outX, outY, outZ);
}

void piLockWorldMatrix(int flag) { oglState.worldLock = flag != 0; }
void piLockViewMatrix(int flag) { oglState.viewLock = flag != 0; }
void piLockProjectionMatrix(int flag) { oglState.projectionLock = flag != 0; }
void piLockTextureMatrix(int flag) { oglState.textureMatrixLock = flag != 0; }

// Fractions are cut off, and piGetViewport returns the cut values. The stored projection is
// reloaded on the way, and the caller's matrix mode restored.
int piSetViewport(float x, float y, float width, float height, float minZ, float maxZ)
{
  OGLSTATE& s = oglState;
  GLint mode = GL_MODELVIEW;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  s.viewport[0] = int(x);
  s.viewport[1] = int(y);
  s.viewport[2] = int(width);
  s.viewport[3] = int(height);
  glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
  s.depthNear = minZ;
  s.depthFar = maxZ;
  glDepthRange(minZ, maxZ);
  glLoadMatrixf(s.projection.e);
  glMatrixMode(GLenum(mode));
  return 1;
}

int piGetViewport(float* x, float* y, float* width, float* height, float* minZ, float* maxZ)
{
  const OGLSTATE& s = oglState;
  if (x) *x = float(s.viewport[0]);
  if (y) *y = float(s.viewport[1]);
  if (width) *width = float(s.viewport[2]);
  if (height) *height = float(s.viewport[3]);
  if (minZ) *minZ = s.depthNear;
  if (maxZ) *maxZ = s.depthFar;
  return 1;
}

int piSetDepthRange(float minZ, float maxZ)
{
  oglState.depthNear = minZ;
  oglState.depthFar = maxZ;
  glDepthRange(minZ, maxZ);
  return 1;
}

int piGetDepthRange(float* minZ, float* maxZ)
{
  if (minZ) *minZ = oglState.depthNear;
  if (maxZ) *maxZ = oglState.depthFar;
  return 1;
}

// GL applies its write masks and scissor box to a clear, so a buffer with writes disabled keeps
// its contents.
int piClear(int flags)
{
  GLbitfield bits = 0;
  if (flags & PI_CLEAR_COLOR) bits |= GL_COLOR_BUFFER_BIT;
  if (flags & PI_CLEAR_DEPTH) bits |= GL_DEPTH_BUFFER_BIT;
  if (flags & PI_CLEAR_STENCIL) bits |= GL_STENCIL_BUFFER_BIT;
  if (flags & PI_CLEAR_ACCUM) bits |= GL_ACCUM_BUFFER_BIT;
  glClear(bits);
  return 1;
}

int piClearRect(int left, int top, int right, int bottom, int flags)
{
  glEnable(GL_SCISSOR_TEST);
  // Turns top-down coordinates into GL's bottom-up ones: on a screen 768 high, top 100 and bottom
  // 300 give y = 468 and height 200. Right and bottom are exclusive.
  glScissor(left, macGetScreenHeight() - bottom, right - left, bottom - top);
  piClear(flags);
  // The scissor test ends up off even if it was on before the call.
  glDisable(GL_SCISSOR_TEST);
  return 0;
}
