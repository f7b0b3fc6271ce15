// The sky's objects and lights: the dome, the horizon bowl and band, the sun and moon disks, the
// "sun" and "moon" lights with their fades, the fog update, the stars and the sky's drawing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <GL/glew.h>

#include "app/core/cfg.h"
#include "app/core/frameclock.h"
#include "app/core/mathutil.h"
#include "app/core/worldclock.h"
#include "base/fastroot.h"
#include "ob/ob.h"
#include "ogl/pi.h"
#include "rn/rn.h"
#include "sky/sky.h"
#include "sky/skyobjects.h"
#include "sky/simulationservice.h"
#include "trn/trn.h"
#include "sky/skylocal.h"

using namespace skylocal;

namespace {

const int kStars = 512;
// Length in milliseconds of the fades that bring the sun and moon lights in and out, measured on
// gameloopTime.
const uint32_t kFadeMs = 30000;

// One running fade of a light. start is the gameloopTime at which it began, and saved is the
// diffuse colour frozen at that moment, which the sun callback scales; the moon callback leaves
// saved alone.
struct Fade {
  bool active = false;
  int start = 0;
  float saved[3] = {0, 0, 0};
};

OBJECT* g_sky1 = nullptr;
OBJECT* g_horiz = nullptr;
OBJECT* g_horiztop = nullptr;
OBJECT* g_sunDisk = nullptr;
OBJECT* g_moonDisk = nullptr;
piLIGHT* g_sunLight = nullptr;
piLIGHT* g_moonLight = nullptr;
// Added to the eye's z when the bowl is placed. World z grows downwards here, so a positive offset
// hangs the bowl below the eye.
float g_horizonOffset = 0.0f;
int g_ringCount = 6;
int g_dome = 6;  // ring count the dome was built with (rim alpha)
// Eye height at the last forced light update, not at the last frame. A slow climb therefore adds
// up until it passes the 100-unit threshold in trnSkyUpdate.
float g_lastCameraZ = 0.0f;
bool g_cameraZKnown = false;
// Written by the sun callback and used again by trnSkyUpdateFog and trnSkyDrawStars, so the fog
// and the horizon objects share one colour.
piRGBA g_skyFogColour = 0xFF7F7F7Fu;
// The view range the player chose: it widens or narrows the fog and the sky with it.
float g_viewRangeScale = 1.0f;
float g_sunElevation = 90.0f;
float g_stars[kStars * 3];
piLVERTEX g_starVertices[kStars];
int g_starFrame = -1;
Fade g_sunFade, g_moonFade;
// While one is set, the next callback of that light takes over the state for the present time at
// once instead of starting a fade, then clears the flag.
bool g_resetSun = true, g_resetMoon = true;
float g_sunDiffuse[3] = {1, 1, 1};  // the light diffuse of the last sun callback

// The result points at one static buffer that the next call overwrites. Use copyColour for a value
// that has to outlive another call.
const float* colour(int k) {
  static float c[3];
  for (int i = 0; i < 3; ++i) c[i] = trnSkyGetColorComponent(3 * k + i);
  return c;
}

void copyColour(int k, float out[3]) {
  const float* c = colour(k);
  out[0] = c[0], out[1] = c[1], out[2] = c[2];
}

// Cuts off negative values only. packLevels shifts the result without masking it, so a level of
// 256 or more would spill into the next channel.
int level(float v) { return v < 0.0f ? 0 : int(v); }

// The first channel goes into the lowest byte and alpha into the highest: levels 255, 128, 0 with
// alpha 255 give 0xFF0080FF.
piRGBA packLevels(const float c[3], int alpha) {
  return piRGBA(level(c[0]) | level(c[1]) << 8 | level(c[2]) << 16 | uint32_t(alpha) << 24);
}

int now() { return gameloopTime; }

// Without an eye position the result is the origin, so callers need no check of their own.
void eyePosition(float eye[3]) {
  const float* e = obGetEyePosition();
  for (int i = 0; i < 3; ++i) eye[i] = e ? e[i] : 0.0f;
}

void setSkyFlags(OBJECT* o) {
  o->flags &= ~(OBJECT_VISIBLE | OBJECT_DYNALITE | OBJECT_COLLISION);
  // Seen from inside whichever way their faces wind: no face of a sky object is culled.
  o->flags |= OBJECT_USEMATRIX | OBJECT_ZWRITEOFF | OBJECT_NOSPECULAR | OBJECT_NOBACKFACE;
}

// Every vertex of the tree below (and including) the node gets the colour word.
void paintTree(OBJECT* o, piRGBA word, int depth = 0) {
  // Siblings are walked in this loop and children by recursion. The depth limit of 64 bounds the
  // recursion should the links form a cycle downwards.
  for (; o != nullptr && depth < 64; o = o->sibling) {
    for (int i = 0; i < o->vertexCount; ++i) {
      if (o->vertices) o->vertices[i].color = word;
      // An object may carry a second set of vertices of its own besides the first, and both have
      // to change or the two would disagree in colour.
      if (o->verticesOwn) o->verticesOwn[i].color = word;
    }
    if (o->flatVertices)
      for (int i = 0; i < o->flatCount; ++i) o->flatVertices[i].color = word;
    paintTree(o->child, word, depth + 1);
    if (depth == 0) break;  // the root's own siblings are other objects
  }
}

void setDiffuse(piLIGHT* l, const float c[3], float k) {
  for (int i = 0; i < 3; ++i) l->light.diffuse[i] = k * c[i];
  l->light.diffuse[3] = 1.0f;
}

void setColour4(float out[4], const float c[3], float k, float scale = 1.0f) {
  for (int i = 0; i < 3; ++i) out[i] = k * c[i] * scale;
  out[3] = 0.0f;
}

// Not clamped: 15000 ms after the start gives 0.5, and later times go past 1. The callbacks limit
// it on the side they need.
float elapsedFraction(const Fade& f) { return float(now() - f.start) / float(kFadeMs); }

piMATRIX identityScaled(float s) {
  piMATRIX m;
  obMatrixIdentity(&m);
  m.m[0][0] = m.m[1][1] = m.m[2][2] = s;
  return m;
}

// Replaces the object's whole matrix with a uniform scale and a translation; the translation
// stands in the fourth row, as everywhere in this code.
void place(OBJECT* o, float s, float x, float y, float z) {
  piMATRIX m = identityScaled(s);
  m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z;
  o->matrix = m;
}

piMATRIX euler(float a, float b, float c) {
  piMATRIX m;
  const float angles[3] = {a, b, c};
  mathEulerToMatrix(m.e, 0, angles);
  return m;
}

// Tilts the disk by pitch, turns it by the sun angle about the y axis and sets it at position. The
// matrix goes to the child, since the child is the part that the sky's flags are set on. The
// translation is written after the product, so the rotations don't move it.
void placeDisk(OBJECT* disk, float pitch, float angle, const float position[3]) {
  if (disk == nullptr || disk->child == nullptr) return;
  piMATRIX a = euler(pitch, 0, 0), b = euler(0, -angle, 0), r;
  obMatrixMultiply(&r, &a, &b);
  r.m[3][0] = position[0], r.m[3][1] = position[1], r.m[3][2] = position[2];
  disk->child->matrix = r;
  disk->child->flags |= OBJECT_USEMATRIX;
}

// The sky objects made at start-up; null when the model is missing or has no child.
OBJECT* makeDisk(const char* model, const char* rootName, uint32_t flags2) {
  // A negative count is taken to mean that the model is not loaded yet, so it is loaded before an
  // instance is asked for.
  if (obMgrInstanceCount(model) < 0) {
    // The world list may leave the sky's models out: they live in the models folder.
    char path[64];
    snprintf(path, sizeof path, "models\\%s.flt", model);
    obMgrLoadModel(path, 1);
  }
  OBJECT* disk = obMgrNewInstance(model);
  // When no new instance can be had, an object already present under the model's name is used, and
  // it is renamed below like a new one.
  if (disk == nullptr) disk = obFindObject(model);
  if (disk == nullptr || disk->child == nullptr) {
    fprintf(stderr, "[Sky] model %s missing or without parts\n", model);
    return nullptr;
  }
  snprintf(disk->name, sizeof disk->name, "%s", rootName);
  // The flags go on the child, which the callbacks later show and hide through bit 0x4000 of
  // flags2; the root itself is made invisible.
  disk->child->flags2 |= flags2;
  setSkyFlags(disk->child);
  disk->flags &= ~OBJECT_VISIBLE;
  return disk;
}

piLIGHT makeLight(const char* name, const float diffuse[3], const float specular[3], const float ambient[3]) {
  piLIGHT l;
  memset(&l, 0, sizeof l);
  obLightSetName(&l, name);
  l.flags = LITE_ON;
  l.light.type = PI_LIGHT_DIRECTIONAL;
  setColour4(l.light.diffuse, diffuse, 1.0f);
  setColour4(l.light.specular, specular, 1.0f);
  setColour4(l.light.ambient, ambient, 1.0f);
  l.light.position[2] = -1.0f;
  l.light.falloff = 1.0f;
  return l;
}

// The camera's forward vector (the third column of its rotation).
void cameraForward(float f[3]) {
  for (int i = 0; i < 3; ++i) f[i] = rnCamera.axes[2][i];
}

// Moves each channel towards the sun's light by the sun weight w.
void sunWeight(float c[3], float x, float theta) {
  float f[3];
  cameraForward(f);
  // The weight is greatest with the sun at the horizon and the camera turned towards it, and nil
  // with the sun overhead. At 6:00 with the camera along +x, w is 0.15, so a level of 100 under a
  // full white sun becomes (100 + 38.25) / 1.15, about 120. Facing away gives w <= 0 and leaves
  // the colour as it was.
  const float w = std::cos(x * kPi / 180.0f) * (f[2] * std::cos(theta) + f[0] * std::sin(theta)) * 0.15f;
  if (w <= 0.0f) return;
  for (int i = 0; i < 3; ++i) c[i] = (c[i] + 255.0f * g_sunDiffuse[i] * w) / (1.0f + w);
}

float altitude() {
  float eye[3];
  eyePosition(eye);
  FLOAT64VECTOR origin = {0, 0, 0};
  trnGetWorldOrigin(&origin);
  // The camera translation's z (the negated eye z) less the origin's z.
  return -eye[2] - float(origin.z);
}

}  // namespace

// ---- sky objects and lights -----------------------------------------------------------------------

void trnSkyPaintObject(OBJECT* object, piRGBA word) { paintTree(object, word); }

// Makes the dome's outermost ring transparent so that it blends into the horizon band drawn before
// it. Painting the dome writes full alpha to every vertex, so this has to follow each repaint.
void trnSkyClearRimAlpha() {
  if (g_sky1 == nullptr || g_sky1->vertices == nullptr) return;
  // The dome is laid out in rows of 2n + 1 vertices and the rim is row n: with 6 rings a row has
  // 13 vertices and the rim is 78 to 90. n must be the ring count the dome was built with.
  const int n = g_dome, row = 2 * n + 1;
  for (int j = 0; j < row; ++j) {
    const int i = n * row + j;
    if (i >= g_sky1->vertexCount) break;
    g_sky1->vertices[i].color &= 0x00FFFFFFu;
    if (g_sky1->verticesOwn) g_sky1->verticesOwn[i].color &= 0x00FFFFFFu;
  }
}

// Sets everything that hangs on the sun for the present second of the day, in an order that
// matters: the light and its fade first, then the disk and the global ambient, and last the fog
// and dome colours, which lean on the light's resulting diffuse. trnSkyUpdate also calls it
// directly when the colours can't wait.
int trnSkySunCallback(piLIGHT* light) {
  if (light == nullptr) return 1;
  const uint32_t s = secondOfDay();
  const float theta = trnSkySunAngle(s);
  const float x = trnSkySunElevation(s);
  g_sunElevation = x;
  light->light.position[0] = -std::sin(theta);
  light->light.position[1] = 0.2f * std::cos(theta) - 0.2f;
  light->light.position[2] = -std::cos(theta);

  // Foliage ambient: the night ambient plus the sun's height.
  MATERIAL* table = nullptr;
  const int materials = piGetMaterials(&table);
  int foliage = piFindMaterial("foliage");
  if (foliage < 0) foliage = 0;
  if (table != nullptr && foliage < materials) {
    // The sun's share is nonzero only between 6:00 and 18:00. At 9:00 -cos(theta) is 0.707, so b
    // is 1.41; a night ambient level of 51 adds 0.4, giving 1.81, under the cap of 2.
    const float b = -std::cos(theta) >= 0.0f ? 2.0f * -std::cos(theta) : 0.0f;
    for (int i = 0; i < 3; ++i)
      table[foliage].ambient[i] = std::min(2.0f, 2.0f * colour(SKY_NIGHT_AMBIENT)[i] / 255.0f + b);
  }

  float diffuse[3];
  trnSkySunDiffuse(x, diffuse);
  float sunNight[3], sunNoon[3];
  copyColour(SKY_SUN_NIGHT, sunNight);
  copyColour(SKY_SUN_NOON, sunNoon);
  // Read before the light is switched below, so it still tells the state left by the previous
  // call. A mismatch with the sun's present height is what starts a fade.
  const bool on = (light->flags & LITE_ON) != 0;
  float disk[3];
  int diskAlpha = 0;
  // The sun counts as up from 5 degrees below the horizon, which is 5:40 to 18:20, as the
  // elevation changes by 15 degrees an hour.
  if (x >= -5.0f) {
    if (g_sunDisk && g_sunDisk->child) g_sunDisk->child->flags2 &= ~0x4000u;
    // The disk's colour: as the light's, with the sun's own noon colour.
    const float* noon = colour(SKY_SUN_ITSELF_NOON);
    const float* sunset = colour(SKY_SUNSET);
    if (x < 0.0f) {
      // Runs from 0 at -5 degrees to 1 at the horizon: at -2.5 it is 0.5, which mixes sunset and
      // night evenly and gives the disk an alpha of 127.
      const float l = (x + 5.0f) / 5.0f;
      for (int i = 0; i < 3; ++i) disk[i] = l * sunset[i] + (1.0f - l) * sunNight[i];
      diskAlpha = int(l * 255.0f);
    } else {
      static const float ranges[3] = {5.0f, 10.0f, 15.0f};
      for (int i = 0; i < 3; ++i) {
        const float t = std::min(1.0f, x / ranges[i]);
        disk[i] = t * noon[i] + (1.0f - t) * sunset[i];
      }
      diskAlpha = 255;
    }
    // The sun is up but its light is still off, so a fade-in begins. After a reset this is skipped
    // and the light comes on at full strength.
    if (!g_sunFade.active && !on && !g_resetSun) {
      g_sunFade.active = true;
      g_sunFade.start = now();
      std::copy(disk, disk + 3, g_sunFade.saved);
    }
    setDiffuse(light, diffuse, 1.0f);
    if (g_resetSun) {
      g_resetSun = false;
      g_sunFade.active = false;
      setColour4(light->light.ambient, sunNight, 1.0f);
      setColour4(light->light.specular, sunNoon, 1.0f);
      light->light.falloff = 1.0f;
    }
    // Switched on before the fade scales it, so the light is already lit while its strength climbs
    // from zero.
    obLightEnable(light, 1);
    if (g_sunFade.active) {
      // Overrides the full-strength values set above, scaling the frozen colour. The fade is held
      // about 100 ms beyond its 30 seconds with k limited to 1, so the last values written are the
      // full ones.
      const float k = std::min(1.0f, elapsedFraction(g_sunFade));
      setColour4(light->light.ambient, sunNight, k);
      setColour4(light->light.specular, sunNoon, k);
      setDiffuse(light, g_sunFade.saved, k);
      light->light.falloff = k;
      if (now() - g_sunFade.start >= int(kFadeMs) + 101) g_sunFade.active = false;
    }
    obLightSet(light);
  } else {
    // The sun has gone below -5 degrees with its light still on, so a fade-out begins from the
    // present diffuse.
    if (!g_sunFade.active && on && !g_resetSun) {
      g_sunFade.active = true;
      g_sunFade.start = now();
      std::copy(diffuse, diffuse + 3, g_sunFade.saved);
    }
    setDiffuse(light, diffuse, 1.0f);
    if (g_resetSun) {
      obLightEnable(light, 0);
      g_resetSun = false;
      g_sunFade.active = false;
      setColour4(light->light.ambient, sunNight, 1.0f);
      setColour4(light->light.specular, sunNoon, 1.0f);
      light->light.falloff = 1.0f;
    }
    if (g_sunFade.active) {
      const float k = std::max(0.0f, 1.0f - elapsedFraction(g_sunFade));
      setColour4(light->light.ambient, sunNight, k);
      setColour4(light->light.specular, sunNoon, k);
      setDiffuse(light, g_sunFade.saved, k);
      light->light.falloff = k;
      // The light is switched off only once k has been held at zero, so there is no visible step.
      if (now() - g_sunFade.start > int(kFadeMs) + 100) {
        g_sunFade.active = false;
        obLightEnable(light, 0);
      }
    }
    // obLightSet refuses a light that is off; the colours stay in the record for the next fade.
    obLightSet(light);
    if (g_sunDisk && g_sunDisk->child) g_sunDisk->child->flags2 |= 0x4000u;
    std::copy(sunNight, sunNight + 3, disk);
    diskAlpha = 0;
  }
  // Taken from the light and not from the computed diffuse, so a running fade also weakens the
  // lean of the fog and sky colours. It has to be stored before sunWeight is called below.
  for (int i = 0; i < 3; ++i) g_sunDiffuse[i] = light->light.diffuse[i];
  // The sun's colours are kept as fractions, unlike the ambient, fog and dome colours, which are
  // already levels up to 255.
  const float diskLevels[3] = {disk[0] * 255.0f, disk[1] * 255.0f, disk[2] * 255.0f};
  if (g_sunDisk) trnSkyPaintObject(g_sunDisk, packLevels(diskLevels, diskAlpha));

  // Global ambient.
  float ambient[3];
  if (x < -5.0f) copyColour(SKY_NIGHT_AMBIENT, ambient);
  else if (x <= 15.0f) {
    // Mixes night and clear ambient over the 20 degrees from -5 to 15: an elevation of 5 gives an
    // even half of each.
    const float F = (x + 5.0f) / 20.0f;
    for (int i = 0; i < 3; ++i)
      ambient[i] = F * colour(SKY_CLEAR_AMBIENT)[i] + (1.0f - F) * colour(SKY_NIGHT_AMBIENT)[i];
  } else copyColour(SKY_CLEAR_AMBIENT, ambient);
  piSetAmbient(packLevels(ambient, 0));

  // Fog colour, then the sky colour, both leaning towards the sun where the camera faces it.
  const float a = altitude();
  float fog[3];
  trnSkyFogColour(x, a, fog);
  sunWeight(fog, x, theta);
  g_skyFogColour = packLevels(fog, 255);
  rnSetFogColor(g_skyFogColour);
  if (g_horiz) trnSkyPaintObject(g_horiz, g_skyFogColour);
  if (g_horiztop) trnSkyPaintObject(g_horiztop, g_skyFogColour);
  float sky[3];
  trnSkyDomeColour(x, a, sky);
  sunWeight(sky, x, theta);
  if (g_sky1) {
    trnSkyPaintObject(g_sky1, packLevels(sky, 255));
    trnSkyClearRimAlpha();
  }
  return 1;
}

// The moon stands opposite the sun, so its light is steered by the sun's angle. It goes out when
// the sun rises above 5 degrees, while the sun's light comes on at -5, so the two overlap and
// their fades cross.
int trnSkyMoonCallback(piLIGHT* light) {
  if (light == nullptr) return 1;
  const float phi = trnSkySunAngle(secondOfDay());
  light->light.position[0] = std::sin(phi);
  light->light.position[1] = -(0.2f * std::cos(phi) + 0.2f);
  light->light.position[2] = std::cos(phi);
  float moon[3];
  copyColour(SKY_MOON, moon);
  const bool on = (light->flags & LITE_ON) != 0;
  // Sets all the light's colours to the moon's at strength k. The stored moon colour is in levels,
  // hence the division by 255; falloff follows k too.
  auto colours = [&](float k) {
    setDiffuse(light, moon, k / 255.0f);
    setColour4(light->light.specular, moon, k, 1.0f / 255.0f);
    setColour4(light->light.ambient, moon, k, 1.0f / 255.0f);
    light->light.falloff = k;
  };
  // The sun's elevation in degrees, not the moon's: positive means day.
  const float e = -std::asin(std::cos(phi)) * 57.29578f;
  if (e > 5.0f) {
    if (!g_moonFade.active && on && !g_resetMoon) {
      g_moonFade.active = true;
      g_moonFade.start = now();
    }
    if (g_resetMoon) {
      obLightEnable(light, 0);
      g_resetMoon = false;
      g_moonFade.active = false;
      colours(1.0f);
    }
    if (g_moonFade.active) {
      colours(std::max(0.0f, 1.0f - elapsedFraction(g_moonFade)));
      if (now() - g_moonFade.start > int(kFadeMs) + 100) {
        g_moonFade.active = false;
        obLightEnable(light, 0);
      }
    }
    // Bit 0x4000 hides the disk: trnSkyDraw leaves out a moon whose child has it set.
    if (g_moonDisk && g_moonDisk->child) g_moonDisk->child->flags2 |= 0x4000u;
  } else {
    if (!g_moonFade.active && !on && !g_resetMoon) {
      g_moonFade.active = true;
      g_moonFade.start = now();
    }
    if (g_resetMoon) {
      obLightEnable(light, 1);
      g_resetMoon = false;
      colours(1.0f);
    }
    if (g_moonFade.active) {
      obLightEnable(light, 1);
      colours(std::min(1.0f, elapsedFraction(g_moonFade)));
      if (now() - g_moonFade.start >= int(kFadeMs) + 101) g_moonFade.active = false;
    }
    // The moon disk shows at night.
    if (g_moonDisk && g_moonDisk->child) g_moonDisk->child->flags2 &= ~0x4000u;
  }
  obLightSet(light);
  return 1;
}

// ---- sun glare ----------------------------------------------------------------------------------

namespace {

const float kGlareDistance = 1.0f;  // how fast the glare fades towards the screen's edge
const float kGlareFlare = 0.45f;    // the flare intensity's share of the glare's

// The sky's glare: made once for the life of the process.
OBGLARE& glare() {
  static OBGLARE* g = [] {
    OBGLARE* made = new OBGLARE;
    obGlareCreate(made);
    return made;
  }();
  return *g;
}

OBVIEWPORT g_viewport = {0, 0, 640, 480};

// Glare start-up: on, no glow of its own, half strength, the sun's colour; its sprites; the viewport.
void skyGlareInit() {
  OBGLARE& g = glare();
  float sun[3] = {1.0f, 1.0f, 1.0f};
  // The sun light must already have been looked up for its colour to be used here; otherwise the
  // glare starts white.
  if (g_sunLight) memcpy(sun, g_sunLight->light.diffuse, sizeof sun);
  obGlareConfigure(&g, 1, 0, 0.5f, sun);
  obGlareLoadGlow(&g, "fx\\sunflare\\sunflare.dds", 0.2f);
  obGlareLoad(&g, "fx\\sunflare");
  GLint vp[4] = {0, 0, 0, 0};
  // The viewport is read once, at start-up, and every glare call uses this copy. An empty one
  // leaves the default of 640 by 480.
  glGetIntegerv(GL_VIEWPORT, vp);
  if (vp[2] > 0 && vp[3] > 0) g_viewport = {vp[0], vp[1], vp[2], vp[3]};
}

// The window position of a world point through the camera's view and the current projection;
// false when it lies behind the eye.
bool project(const float p[3], float* x, float* y) {
  const piMATRIX* view = piGetViewMatrix();
  if (!view) return false;
  float v[4];
  // The view matrix is applied to a row vector, with its translation in row 3, while the
  // projection below comes from GL in column order and is applied to a column vector.
  for (int c = 0; c < 4; ++c) v[c] = p[0] * view->m[0][c] + p[1] * view->m[1][c] + p[2] * view->m[2][c] + view->m[3][c];
  GLfloat proj[16];
  glGetFloatv(GL_PROJECTION_MATRIX, proj);
  float clip[4];
  for (int r = 0; r < 4; ++r) clip[r] = proj[r] * v[0] + proj[4 + r] * v[1] + proj[8 + r] * v[2] + proj[12 + r] * v[3];
  // Written as a negation so that a NaN is refused as well. Dividing by a w of zero or less would
  // mirror a point behind the eye onto the screen.
  if (!(clip[3] > 0.0f)) return false;
  *x = float(g_viewport.x) + (clip[0] / clip[3] * 0.5f + 0.5f) * float(g_viewport.width);
  *y = float(g_viewport.y) + (clip[1] / clip[3] * 0.5f + 0.5f) * float(g_viewport.height);
  return std::isfinite(*x) && std::isfinite(*y);
}

}  // namespace

int trnSkyGlareUpdate() {
  OBGLARE& g = glare();
  // Cleared first, so each early return below leaves the glare marked as off screen.
  g.onScreen = 0;
  if (!g_sunLight || !(g_sunLight->flags & LITE_ON)) return 1;
  float eye[3] = {0.0f, 0.0f, 0.0f};
  if (const float* e = obGetEyePosition()) memcpy(eye, e, sizeof eye);
  const float* d = g_sunLight->light.direction;
  // The light has only a direction, so a point 100000 units back along it from the eye stands in
  // for the sun.
  const float sun[3] = {eye[0] - d[0] * 100000.0f, eye[1] - d[1] * 100000.0f, eye[2] - d[2] * 100000.0f};
  float x = 0.0f, y = 0.0f;
  if (!project(sun, &x, &y)) return 1;
  g.onScreen = x >= float(g_viewport.x) && y >= float(g_viewport.y) && x < float(g_viewport.x + g_viewport.width) &&
               y < float(g_viewport.y + g_viewport.height);
  obGlareSetScreenPos(&g, x, y, g_viewport);
  obGlareSetColour(&g, g_sunLight->light.diffuse);
  const float dx = 0.5f - x / float(g_viewport.width), dy = 0.5f - y / float(g_viewport.height);
  // Strength falls with the distance from the middle of the view: 1 at the centre and 1 - 0.707 =
  // 0.293 in a corner, where the flare gets 0.45 of that, about 0.13. Far outside the screen it
  // goes negative and is passed on as it is.
  const float a = 1.0f - mathFastSqrt(dx * dx + dy * dy) * kGlareDistance;
  obGlareSetIntensity(&g, a * kGlareFlare, a);
  obGlareDrawGlow(&g, g_viewport);
  return 1;
}

int trnSkyGlareSample() {
  obGlareReadReference(&glare(), g_viewport);
  return 1;
}

int trnSkyGlareMeasure() {
  obGlareMeasure(&glare(), g_viewport);
  return 1;
}

int trnSkyGlareDraw() {
  obGlareDrawOverlay(&glare(), g_viewport);
  return 1;
}

const OBGLARE* trnSkyGetGlare() { return &glare(); }

// Needs the sky colours to be in place, as the objects are painted from them while being built;
// trnSkyInit applies the set first. The ring count is held to 2 to 64, and a radius that is not
// positive and finite becomes 8000.
int skyObjectsInit(int ringCount, float radius) {
  if (ringCount < 2) ringCount = 2;
  if (ringCount > 64) ringCount = 64;
  if (!(radius > 0.0f) || !std::isfinite(radius)) radius = 8000.0f;
  // The objects are made around the origin: their matrices carry them to the eye every update.
  const float centre[3] = {0.0f, 0.0f, 0.0f};
  // A tenth larger than the bowl and band, so the dome lies outside them: 8800 for a radius of
  // 8000.
  g_sky1 = obCreateDome("sky1", nullptr, ringCount, centre, radius * 1.1f, 0.6f,
                        packLevels(colour(SKY_COLOR), 255));
  if (g_sky1 == nullptr) return 0;
  g_dome = ringCount;
  setSkyFlags(g_sky1);
  obReverseNormalsChain(g_sky1);
  // 1.8 times the radius, so 14400 for a radius of 8000.
  g_horizonOffset = radius * 1.5f * 1.2f;
  const piRGBA horizon = packLevels(colour(SKY_HORIZON), 255);
  g_horiz = obCreateDome("horiz", "horizon1", ringCount, centre, radius, 0.6f, horizon);
  g_horiztop = obCreateTube("horiztop", "horizon1", ringCount, centre, radius, 1.5f, horizon);
  if (g_horiz == nullptr || g_horiztop == nullptr) {
    fprintf(stderr, "[Sky] the horizon objects were not made (texture horizon1)\n");
    return 0;
  }
  // Mirrors the dome in z, which turns it over into the bowl beneath the eye.
  for (int i = 0; i < g_horiz->vertexCount; ++i) g_horiz->vertices[i].z = -g_horiz->vertices[i].z;
  obCopyVertices(g_horiz);
  setSkyFlags(g_horiz);
  setSkyFlags(g_horiztop);
  obReverseNormalsChain(g_horiz);
  obReverseNormalsChain(g_horiztop);
  g_ringCount = ringCount;

  g_sunDisk = makeDisk("sunglare1", "sundisk", 0x100);
  if (g_sunDisk == nullptr) return 0;
  piLIGHT sun = makeLight("sun", colour(SKY_SUN_NOON), colour(SKY_SUN_NOON), colour(SKY_SUN_NIGHT));
  if (obLightAdd(&sun, trnSkySunCallback)) {
    g_sunLight = obLightFind("sun");
    // The red level alone is used for all three channels, giving a grey start value that the first
    // sun callback replaces.
    const int l = level(colour(SKY_CLEAR_AMBIENT)[0]);
    piSetAmbient(piRGBA(l | l << 8 | l << 16));
  }
  skyGlareInit();
  g_moonDisk = makeDisk("fullmoon1", "moondisk", 0x1100);
  if (g_moonDisk == nullptr) return 0;
  float moon[3];
  copyColour(SKY_MOON, moon);
  for (float& c : moon) c /= 255.0f;
  piLIGHT moonLight = makeLight("moon", moon, moon, moon);
  if (obLightAdd(&moonLight, trnSkyMoonCallback)) g_moonLight = obLightFind("moon");

  // With a 31-bit rand() each coordinate falls between about -10000 and 10000, so the stars fill a
  // cube around the eye.
  for (float& c : g_stars) c = float(rand() - 0x3FFFFFFF) * (1.0f / 1073741824.0f) * 10000.0f;
  // Makes the first callbacks set the lights without a fade, and the first trnSkyUpdate run those
  // callbacks straight away.
  g_resetSun = g_resetMoon = true;
  g_cameraZKnown = false;
  return 1;
}

// The three built objects are freed at once, while the disks, which are model instances, go
// through deferred deletion. Every pointer is cleared, so a second call does nothing and updating
// and drawing return early.
void skyObjectsFree() {
  for (OBJECT** o : {&g_sky1, &g_horiz, &g_horiztop}) {
    if (*o) obFreeObject(*o);
    *o = nullptr;
  }
  for (OBJECT** o : {&g_sunDisk, &g_moonDisk}) {
    if (*o) obDeleteDeferred(*o);
    *o = nullptr;
  }
  g_sunLight = g_moonLight = nullptr;
}

void trnSkyResetLights() { g_resetSun = g_resetMoon = true; }

piLIGHT* trnSkyGetSunLight() { return g_sunLight; }
OBJECT* trnSkyGetSunDisk() { return g_sunDisk; }
// The index follows the array below: 0 dome, 1 bowl, 2 band, 3 sun disk, 4 moon disk. Any other
// index gives null, as does an object that was not made.
OBJECT* trnSkyGetObject(int which) {
  OBJECT* objects[5] = {g_sky1, g_horiz, g_horiztop, g_sunDisk, g_moonDisk};
  return which >= 0 && which < 5 ? objects[which] : nullptr;
}
piRGBA trnSkyGetFogColour() { return g_skyFogColour; }
void trnSkySetViewRangeScale(float scale) { g_viewRangeScale = scale; }
float trnSkyGetViewRangeScale() { return g_viewRangeScale; }

// ---- frame update ---------------------------------------------------------------------------

// The fog update for the eye's present height above the ground.
void trnSkyUpdateFog() {
  float eye[3];
  eyePosition(eye);
  float ground = 0.0f;
  trnGetGroundHeight(eye[0], eye[1], &ground);
  const float h = -eye[2] - ground;
  // The player at sea lifts the fog as though 500 units up.
  const bool atSea = skySimulationService().onSeaShip();
  float nearDistance = 0.25f;
  if (!atSea) {
    // Close to the ground the near distance shrinks to 0.2. It grows again from a height of 0.5
    // and reaches 0.25 at about 0.58; a height of 0.55 gives 0.23.
    if (h < 0.5f) nearDistance = 0.2f;
    else if (h < 1.0f) nearDistance = std::min(0.25f, 0.2f + 0.6f * (h - 0.5f));
  }
  rnSetSkyLevel(nearDistance);
  piRGBA fogColour = 0;
  float N = 0, F = 0;
  rnGetFogSettings(&fogColour, &N, &F);
  // Must come before the factor is read, since it computes it. On the ground with a view range
  // scale of 1 the factor is 0.5, so the fog starts and ends at half its set distances; at a
  // height of 6000 with a far distance of 8000 it is 10000 / 8000 = 1.25.
  trnSkyUpdateFogFor(h, atSea, F, g_viewRangeScale);
  const float q = trnSkyGetFogFactor();
  rnSetFog(g_skyFogColour, q * N, q * F);
  trnSkyClearRimAlpha();
}

int trnSkyUpdate() {
  // If even one object is missing the whole update is skipped, the fog included.
  if (!g_sky1 || !g_horiz || !g_horiztop || !g_sunDisk || !g_moonDisk) return 1;
  float eye[3];
  eyePosition(eye);
  const float cameraZ = -eye[2];
  // The fog and dome colours depend on the eye's height as well as on the time, so a jump in
  // either recomputes them at once.
  if (clockTimeJumpPending() || !g_cameraZKnown || std::fabs(cameraZ - g_lastCameraZ) > 100.0f) {
    if (g_sunLight) trnSkySunCallback(g_sunLight);
    if (g_moonLight) trnSkyMoonCallback(g_moonLight);
    g_lastCameraZ = cameraZ;
    g_cameraZKnown = true;
  }
  // The sky is moved only on the period tick, in the first frames, and when the world origin
  // shifts, as the eye's coordinates then change and the sky would be left behind.
  if (gameloopPeriodTicks[GAMELOOP_PERIOD_200] != 0 || piGetFrameCount() <= 1 || trnOriginShiftedThisFrame()) {
    // The sky scale was computed by the previous fog update, as this frame's comes at the end of
    // the function.
    const float s = g_viewRangeScale * trnSkyGetScale();
    place(g_sky1, s, eye[0], eye[1], eye[2]);
    place(g_horiz, s, eye[0], eye[1], eye[2] + g_horizonOffset);
    place(g_horiztop, s, eye[0], eye[1], eye[2]);
    float D = 8000.0f;
    trnGetViewDistance(&D);
    const float theta = trnSkySunAngle(secondOfDay());
    // At noon this is 0.4 D along y and 0.88 D above the eye, about 0.97 D away, so the disk stays
    // within the view distance. At midnight it is straight below, and the moon, with its signs
    // turned round, takes the high place.
    const float sun[3] = {eye[0] + 0.88f * D * std::sin(theta), eye[1] + 0.2f * D - 0.2f * D * std::cos(theta),
                          eye[2] + 0.88f * D * std::cos(theta)};
    placeDisk(g_sunDisk, kPi / 2, theta, sun);
    const float moon[3] = {eye[0] - 0.88f * D * std::sin(theta), eye[1] + 0.2f * D + 0.2f * D * std::cos(theta),
                           eye[2] - 0.88f * D * std::cos(theta)};
    placeDisk(g_moonDisk, -kPi / 2, theta, moon);
  }
  trnSkyUpdateFog();
  return 1;
}

// ---- drawing ----------------------------------------------------------------------------------

float trnSkyStarAlpha(float e) { return e < -10.0f ? 1.0f : std::max(0.0f, 1.0f - (e + 10.0f) / 15.0f); }

// out must have room for all kStars vertices, though only those above the eye's horizontal plane
// are written. Returns how many were written, which is 0 once the sun is above 5 degrees.
int trnSkyBuildStars(float elevation, float theta, const float eye[3], piLVERTEX* out) {
  if (elevation > 5.0f) return 0;
  piMATRIX r = euler(0, -theta, 0);
  // Full alpha up to an elevation of -10, then a straight fall to zero at 5: -2.5 gives 0.5 and an
  // alpha of 127.
  const uint32_t alpha = uint32_t(255.0f * trnSkyStarAlpha(elevation)) & 0xFF;
  int n = 0;
  for (int i = 0; i < kStars; ++i) {
    const float* p = g_stars + 3 * i;
    float q[3];
    // Turns the star about the y axis with the sun's angle, so the star field goes round once a
    // day.
    for (int c = 0; c < 3; ++c) q[c] = p[0] * r.m[0][c] + p[1] * r.m[1][c] + p[2] * r.m[2][c];
    if (q[2] > 0.0f) continue;  // below the eye's horizontal plane
    piLVERTEX& v = out[n++];
    v.x = q[0] + eye[0];
    v.y = q[1] + eye[1];
    v.z = q[2] + eye[2];
    v.reserved = 0;
    v.color = alpha << 24 | 0xFFFFFFu;
    v.specular = 0xFF000000u;
    v.u = v.v = 0.0f;
  }
  return n;
}

int trnSkyDrawStars() {
  // The sky draws its stars between the moon and the horizon bowl; a second call in the same
  // frame draws nothing.
  const int frame = piGetFrameCount();
  if (frame == g_starFrame) return 1;
  g_starFrame = frame;
  const uint32_t s = secondOfDay();
  const float e = trnSkySunElevation(s);
  if (e > 5.0f) return 1;
  float eye[3];
  eyePosition(eye);
  const int n = trnSkyBuildStars(e, trnSkySunAngle(s), eye, g_starVertices);
  if (n == 0) return 1;
  // The fog distances are saved as raw render-state words holding float bits, which is why they
  // are converted on the way back.
  const uint32_t fogStart = piGetRenderState(PI_RS_FOGSTART), fogEnd = piGetRenderState(PI_RS_FOGEND);
  // The stars lie up to 10000 units off on each axis, so they get a far fog range of their own
  // while they are drawn.
  rnSetFog(0xFF7F7F7Fu, 5000.0f, 10000.0f);
  piSetRenderState(PI_RS_ZWRITEENABLE, 0);
  piSetTexture(-1, 0);
  piSetDefaultMaterial();
  const uint32_t lighting = piGetRenderState(PI_RS_LIGHTING);
  piSetRenderState(PI_RS_LIGHTING, 0);
  piMATRIX world;
  // The vertices already hold world positions, with the eye added, so the world matrix has to be
  // identity.
  obMatrixIdentity(&world);
  piSetWorldMatrix(&world);
  piDrawPrimitive(0 /* points */, 2, g_starVertices, n);
  piSetRenderState(PI_RS_LIGHTING, lighting);
  // Depth writing goes back to the configured setting and not to a saved state.
  piSetRenderState(PI_RS_ZWRITEENABLE, uint32_t(engConfig.depthWrite));
  rnSetFog(g_skyFogColour, piDwordToFloat(fogStart), piDwordToFloat(fogEnd));
  return 1;
}

// The order of drawing decides what covers what, as sky objects write no depth: band, dome, moon,
// stars, then the bowl over them. Returns 0 if the band, dome or bowl fails to draw; the moon's
// result is ignored.
int trnSkyDraw() {
  if (!g_sky1 || !g_horiz || !g_horiztop) return 1;  // no sky: the frame goes on without one
  // Needed for the dome's transparent rim to let the band behind it show through. Blending is
  // still on when the function returns.
  piSetRenderState(PI_RS_ALPHABLENDENABLE, 1);
  if (!obRenderObject(g_horiztop)) return 0;
  if (!obRenderObject(g_sky1)) return 0;
  if (g_moonDisk && g_moonDisk->child && !(g_moonDisk->child->flags2 & 0x4000u)) obRenderObject(g_moonDisk->child);
  trnSkyDrawStars();
  if (!obRenderObject(g_horiz)) return 0;
  return 1;
}
