// The physiology on the screen: blackout and redout towards the edges, the death fade, and the
// red rim and double vision of concussion and hit flashes. Drawn in the render stage on top of
// the world, in internal view only.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/core/frameclock.h"
#include "app/core/localplayer.h"
#include "fp/fp.h"
#include "fp/fpqueries.h"
#include "ogl/shader.h"
#include "pers/pers.h"
#include "pers/persprivate.h"
#include "veh/vehtype.h"

namespace {

persFlash gConcussion[PERS_CREW_POSITIONS];
persFlash gHit[PERS_CREW_POSITIONS];
persDeathFade gDeath[PERS_CREW_POSITIONS];
persBlackoutColours gBlackout;

uint8_t byteOf(float f) { return uint8_t(std::lround(std::min(std::max(f, 0.0f), 1.0f) * 255.0f)); }

void startFlash(persFlash& f, float magnitude, int duration)
{
  // A flash without a duration has ended before it starts.
  if (duration <= 0) {
    f = persFlash{};
    return;
  }
  f.start = 0;
  f.magnitude = std::min(magnitude, 32.0f);
  f.active = 1;
  f.duration = duration;
}

bool positionDead(int position) { return fpFPSIsDead() != 0 || persIsCrewDead(unsigned(position)) != 0; }

void colour4(piRGBA c)
{
  glColor4ub(GLubyte(c & 0xff), GLubyte((c >> 8) & 0xff), GLubyte((c >> 16) & 0xff), GLubyte(c >> 24));
}

// The fan of 8 triangles over the screen: border vertices in one colour, the centre in another.
void drawFan(piRGBA border, piRGBA centre, float cx, float cy, bool textured, float tw, float th)
{
  static const float kBorder[8][2] = {{-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}};
  glBegin(GL_TRIANGLE_FAN);
  colour4(centre);
  if (textured) glTexCoord2f(tw * 0.5f, th * 0.5f);
  glVertex2f(cx, cy);
  for (int i = 0; i <= 8; i++) {
    const float* p = kBorder[i % 8];
    colour4(border);
    if (textured) glTexCoord2f((p[0] + 1.0f) * 0.5f * tw, (p[1] + 1.0f) * 0.5f * th);
    glVertex2f(p[0], p[1]);
  }
  glEnd();
}

// The vertex program "blackout_v.cg" that spreads the two colours over the grid; without it the
// grid is drawn with the outside colour on its rim and the inside colour on its inner points.
CQX3Shader gProgram;
bool gProgramTried = false;

// The program, loaded at the first darkening drawn rather than at start-up (a software renderer
// spends some 20 ms compiling it, and the screens before the world never draw it); tried once.
bool programLoaded()
{
  if (!gProgramTried) {
    gProgramTried = true;
    gProgram.Load("blackout_v.cg", CQX3Shader::VERTEX);
    // Without the program the effect draws its grid plainly.
    if (!gProgram.IsLoaded())
      std::printf("[persBlackout] program \"blackout_v.cg\" not loaded: the screen effects draw without it\n");
  }
  return gProgram.IsLoaded();
}

// The darkening over a 6 x 6 grid covering 0..2 in x and y, moved to the screen's -1..1.
void drawGrid(piRGBA outside, piRGBA inside)
{
  const int n = 6;
  const bool program = programLoaded();
  glPushMatrix();
  glTranslatef(-1.0f, -1.0f, 0.0f);
  if (program) {
    gProgram.Bind();
    gProgram.SetModelViewProjMatrix("modelviewproj");
    gProgram.SetParameterColor("outsidecolor", outside);
    gProgram.SetParameterColor("insidecolor", inside);
  }
  auto vertex = [&](int i, int j) {
    if (!program) colour4(i == 0 || j == 0 || i == n - 1 || j == n - 1 ? outside : inside);
    glTexCoord2f(float(i) / float(n - 1), float(j) / float(n - 1));
    glVertex2f(2.0f * float(i) / float(n - 1), 2.0f * float(j) / float(n - 1));
  };
  glBegin(GL_TRIANGLES);
  for (int i = 0; i + 1 < n; i++)
    for (int j = 0; j + 1 < n; j++) {
      vertex(i, j), vertex(i + 1, j), vertex(i + 1, j + 1);
      vertex(i, j), vertex(i + 1, j + 1), vertex(i, j + 1);
    }
  glEnd();
  if (program) gProgram.Unbind();
  glPopMatrix();
}

// The frame copy of the double vision: a texture of the drawing surface's size when the driver
// takes any size, else a rectangle texture addressed in pixels, else the next powers of two.
GLuint gCopyTexture = 0;
GLenum gCopyTarget = GL_TEXTURE_2D;
int gCopyWidth = 0, gCopyHeight = 0;  // the surface
int gTexWidth = 0, gTexHeight = 0;    // the texture

int nextPowerOfTwo(int v)
{
  int p = 1;
  while (p < v && p < (1 << 14)) p <<= 1;
  return p;
}

// (Re)creates the frame copy for a surface size; false when the texture cannot be made.
bool makeCopyTexture(int width, int height)
{
  if (width <= 0 || height <= 0) return false;
  if (gCopyTexture && width == gCopyWidth && height == gCopyHeight) return true;
  if (gCopyTexture) glDeleteTextures(1, &gCopyTexture);
  gCopyTexture = 0;
  gCopyTarget = GL_TEXTURE_2D;
  gTexWidth = width;
  gTexHeight = height;
  if (!GLEW_ARB_texture_non_power_of_two) {
    if (GLEW_NV_texture_rectangle || GLEW_ARB_texture_rectangle || GLEW_EXT_texture_rectangle) {
      gCopyTarget = GL_TEXTURE_RECTANGLE_ARB;
    } else {
      gTexWidth = nextPowerOfTwo(width);
      gTexHeight = nextPowerOfTwo(height);
    }
  }
  glGenTextures(1, &gCopyTexture);
  if (!gCopyTexture) return false;
  glBindTexture(gCopyTarget, gCopyTexture);
  glTexParameteri(gCopyTarget, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(gCopyTarget, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(gCopyTarget, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(gCopyTarget, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(gCopyTarget, 0, GL_RGBA8, gTexWidth, gTexHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  gCopyWidth = width;
  gCopyHeight = height;
  return true;
}

void drawFlash(persFlash& f, int now)
{
  if (f.start == 0) f.start = now;
  const float b = f.duration > 0 ? 1.0f - float(now - f.start) / float(f.duration) : 0.0f;
  if (b < 0.0f) return;
  const piRGBA rim = persPackColour(0.9f * b, 0, 0, 0.75f * b);
  drawFan(rim, 0, 0.0f, 0.0f, false, 0, 0);
  if (b <= 0.05f) return;
  GLint view[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, view);
  // A new surface size makes a new frame copy.
  if (!makeCopyTexture(view[2], view[3])) return;
  glBindTexture(gCopyTarget, gCopyTexture);
  glCopyTexSubImage2D(gCopyTarget, 0, 0, 0, view[0], view[1], gCopyWidth, gCopyHeight);
  glEnable(gCopyTarget);
  // Texture coordinates: pixels for a rectangle texture, else the part of the texture copied.
  const bool rect = gCopyTarget != GL_TEXTURE_2D;
  const float tw = rect ? float(gCopyWidth) : float(gCopyWidth) / float(gTexWidth);
  const float th = rect ? float(gCopyHeight) : float(gCopyHeight) / float(gTexHeight);
  const float s = f.magnitude * 0.017453f * b, g = b * f.magnitude;
  const float corners[4][2] = {{-s, s}, {s, s}, {s, -s}, {-s, -s}};
  const piRGBA centre = persPackColour(1, 1, 1, b);
  for (int k = 0; k < 4; k++) {
    glRotatef(k % 2 == 0 ? g : -g, 0.0f, 0.0f, 1.0f);
    drawFan(0, centre, corners[k][0], corners[k][1], true, tw, th);
  }
  glDisable(gCopyTarget);
}

}  // namespace

piRGBA persPackColour(float r, float g, float b, float a)
{
  return piRGBA(byteOf(r)) | piRGBA(byteOf(g)) << 8 | piRGBA(byteOf(b)) << 16 | piRGBA(byteOf(a)) << 24;
}

int persBlackoutInit()
{
  persBlackoutReset();
  GLint view[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, view);
  // The frame copy is required: without a surface to copy (or a texture) start-up fails. The
  // vertex program loads with the first darkening drawn (drawGrid) and has a plain fallback.
  if (!makeCopyTexture(view[2], view[3])) {
    std::printf("[persBlackoutInit] no frame copy for a %dx%d surface\n", view[2], view[3]);
    return 0;
  }
  std::printf("[persBlackoutInit] frame copy %dx%d (%s)\n", gTexWidth, gTexHeight,
              gCopyTarget != GL_TEXTURE_2D ? "rectangle" : "2-D");
  return 1;
}

void persBlackoutShutdown()
{
  if (gCopyTexture) glDeleteTextures(1, &gCopyTexture);
  gCopyTexture = 0;
  gCopyWidth = gCopyHeight = gTexWidth = gTexHeight = 0;
  gProgram.Release();
  gProgramTried = false;
}

void persBlackoutReset()
{
  for (int i = 0; i < PERS_CREW_POSITIONS; i++) gConcussion[i] = gHit[i] = persFlash{};
}

void persConcussionFlash(float magnitude, int duration)
{
  const int position = localPlayer().crewPosition;
  if (position < 0 || position >= PERS_CREW_POSITIONS) return;
  if (persVehicleCategoryIs(VEH_TYPE_FLOATER) || positionDead(position)) return;
  startFlash(gConcussion[position], magnitude, duration);
}

void persHitFlash(float magnitude, int duration)
{
  const int position = localPlayer().crewPosition;
  if (position < 0 || position >= PERS_CREW_POSITIONS || positionDead(position)) return;
  startFlash(gHit[position], magnitude, duration);
}

persFlash* persGetFlash(int kind, int position)
{
  if (position < 0 || position >= PERS_CREW_POSITIONS) return nullptr;
  return kind == 0 ? &gConcussion[position] : &gHit[position];
}

persFlash* persCurrentFlash()
{
  const int p = localPlayer().crewPosition;
  if (p < 0 || p >= PERS_CREW_POSITIONS) return nullptr;
  if (gConcussion[p].active) return &gConcussion[p];
  return gHit[p].active ? &gHit[p] : nullptr;
}

void persEndFlashes(int now)
{
  for (int i = 0; i < PERS_CREW_POSITIONS; i++)
    for (persFlash* f : {&gConcussion[i], &gHit[i]})
      if (f->active && f->start != 0 && now - f->start > f->duration) *f = persFlash{};
}

persDeathFade& persGetDeathFade(int position) { return gDeath[std::min(std::max(position, 0), 15)]; }

bool persDeathFadeStep(persDeathFade& d, int now)
{
  if (d.seen == 0) d.seen = now;
  if (now - d.seen < 1000) return false;
  if (d.fadeStart == 0) d.fadeStart = now;
  d.outside = persPackColour(0, 0, 0, std::min(float(now - d.fadeStart) / 2000.0f, 1.0f));
  if (now - d.fadeStart >= 2000) {
    if (d.insideStart == 0) d.insideStart = now;
    d.inside = persPackColour(0, 0, 0, std::min(float(now - d.insideStart) / 4000.0f, 1.0f));
  }
  return true;
}

persBlackoutColours& persGetBlackoutColours() { return gBlackout; }

bool persBlackoutStep(persBlackoutColours& c, int now, float k, int redout, float pain)
{
  if (k < 0.001f && pain < 0.001f) {
    c.outside = c.inside = 0;
    return false;
  }
  auto red = [&](piRGBA previous) {
    const float r0 = float(previous & 0xff) / 255.0f;
    return redout ? std::min(k, 0.9f * r0 + 0.05f) : std::max(0.0f, r0 - 0.05f);
  };
  auto insideColour = [&] { c.inside = persPackColour(red(c.inside), 0, 0, c.insideAlpha); };
  if (k < 0.99f) {
    c.totalSince = 0;
    if (c.insideAlpha > 0.0f && now - c.lastInsideStep > 50) {
      c.insideAlpha = std::max(c.insideAlpha - 0.05f, 0.0f);
      c.lastInsideStep = now;
      insideColour();
    }
  } else {
    if (c.totalSince == 0) c.totalSince = now;
    if (now - c.totalSince >= 2001 && now - c.lastInsideStep > 50) {
      c.insideAlpha = std::min(c.insideAlpha + 0.05f, k);
      c.lastInsideStep = now;
      insideColour();
    }
  }
  if (pain > 0.001f) c.outside = persPackColour(0, 0, 0, pain);
  else if (k > 0.001f) c.outside = persPackColour(red(c.outside), 0, 0, k);
  return true;
}

void persDrawScreenEffects()
{
  if (!persIsInternalView() || !persGetVehicle()) return;
  const int now = gameloopTime;
  const int current = localPlayer().crewPosition;
  const persPersonaState& s = *persGetPersonaState();

  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(-1, 1, -1, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  if (persFlash* f = persCurrentFlash()) drawFlash(*f, now);
  persEndFlashes(now);
  for (int i = 0; i < PERS_CREW_POSITIONS; i++) {
    if (positionDead(i)) {
      if (persDeathFadeStep(gDeath[i], now) && i == current) drawGrid(gDeath[i].outside, gDeath[i].inside);
    } else {
      gDeath[i] = persDeathFade{};
      if (i == current && persBlackoutStep(gBlackout, now, s.blackout, s.redout, s.pain))
        drawGrid(gBlackout.outside, gBlackout.inside);
    }
  }

  glPopAttrib();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}
