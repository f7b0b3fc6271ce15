// Sun glare and lens flares. The glare: a glow sprite and after-image at the sun's screen position,
// a full-screen tint and three flare sprites centred on the sun, as strong as the share of a 20 x 20
// depth block around the sun that stays clear of geometry. The lens flares: chains of sprites
// along the line from the view centre through every light that asks for them.
#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/fastroot.h"
#include "memmac/mem.h"
#include "ob/obinternal.h"
#include "ogl/dds.h"
#include "ogl/ldpix.h"

// ---- file names ---------------------------------------------------------------------------------

CFilename::CFilename(const char* name) : m_name(name ? name : "") {}

std::string CFilename::GetPath() const
{
  const size_t cut = m_name.find_last_of("/\\");
  // The trailing separator stays in the result: a/b.dds gives a/, and a bare name gives an empty
  // path.
  return cut == std::string::npos ? std::string() : m_name.substr(0, cut + 1);
}

// ---- flare pieces -------------------------------------------------------------------------------

namespace {

struct PieceSpec {
  const char* file;
  // Copied into the piece by obFlareLoadPieces; obFlareDraw centres every sprite on the given
  // point and does not use it.
  float axisPosition;
  float size;
  float colour[4];
  bool drawn;
};

// The row index also selects the entry in the flare's colours and pieces, so rows that are not
// drawn still hold their place.
const PieceSpec kPieces[CFlare::kPieceCount] = {
    {"flare2.dds", -0.55f, 200.0f, {1.0f, 1.0f, 0.0f, 1.0f}, true},
    {"flare1.dds", -0.5f, 200.0f, {1.0f, 1.0f, 1.0f, 1.0f}, true},
    {"flare2.dds", -0.45f, 20.0f, {0.0f, 1.0f, 0.0f, 0.8f}, false},
    {"flare1.dds", 0.05f, 32.0f, {0.3f, 0.5f, 1.0f, 0.9f}, false},
    {"flare6.dds", 0.25f, 100.0f, {0.3f, 0.5f, 1.0f, 0.6f}, false},
    {"flare4.dds", 0.95f, 32.0f, {1.0f, 0.6f, 0.9f, 0.4f}, false},
    {"flare2.dds", 0.9f, 20.0f, {1.0f, 0.0f, 0.0f, 0.5f}, false},
    {"flare3.dds", 1.0f, 250.0f, {1.0f, 0.6f, 0.3f, 0.4f}, true},
};

unsigned cachedTexture(const std::string& path)
{
  return ddsCacheGetTexture(path.c_str(), 1, 0, GL_TEXTURE_2D, 1);
}

// A textured square (x0, y0) to (x1, y1), texture coordinates 0..1 on both axes.
void quad(float x0, float y0, float x1, float y1)
{
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 0.0f);
  glVertex2f(x0, y0);
  glTexCoord2f(1.0f, 0.0f);
  glVertex2f(x1, y0);
  glTexCoord2f(1.0f, 1.0f);
  glVertex2f(x1, y1);
  glTexCoord2f(0.0f, 1.0f);
  glVertex2f(x0, y1);
  glEnd();
}

// Binds a sprite texture; an untextured sprite when it did not load.
void bindSprite(unsigned texture)
{
  if (texture) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
}

}  // namespace

CFlare::CFlare()
{
  for (int i = 0; i < kPieceCount; i++) memcpy(colours[i], kPieces[i].colour, sizeof colours[i]);
}

CFlare::~CFlare() = default;

void obFlareLoadPieces(CFlare* flare, const char* folder)
{
  if (!flare || !folder) return;
  flare->pieces.clear();
  for (int i = 0; i < CFlare::kPieceCount; i++) {
    SFlarePiece piece;
    piece.texture = cachedTexture(std::string(folder) + "/" + kPieces[i].file);
    piece.axisPosition = kPieces[i].axisPosition;
    piece.size = kPieces[i].size;
    // The piece points at the flare's own colours, so obGlareSetColour reaches loaded pieces
    // without a reload, and the flare must stay where it is while its pieces are in use.
    piece.colour = flare->colours[i];
    flare->pieces.push_back(piece);
  }
}

// The strength s scales the size as well as the colour and its alpha. Blending multiplies colour
// by alpha again, so brightness grows with the square of s. At s = 0.5 a white piece of size 200
// reaches 100 to each side and adds at most 0.5 * 0.5 = 0.25.
void obFlareDraw(CFlare* flare, float s, float x, float y)
{
  if (!flare) return;
  GLint source = GL_ONE, destination = GL_ZERO;
  // Only the blend function is restored here; the texture environment and current colour stay
  // changed unless the caller saves them, as obGlareDrawOverlay does.
  glGetIntegerv(GL_BLEND_SRC, &source);
  glGetIntegerv(GL_BLEND_DST, &destination);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  for (size_t i = 0; i < flare->pieces.size() && i < size_t(CFlare::kPieceCount); i++) {
    if (!kPieces[i].drawn) continue;
    const SFlarePiece& piece = flare->pieces[i];
    const float h = s * piece.size;
    const float* c = piece.colour;
    glColor4f(s * c[0], s * c[1], s * c[2], s * c[3]);
    bindSprite(piece.texture);
    quad(x - h, y - h, x + h, y + h);
  }
  glBlendFunc(GLenum(source), GLenum(destination));
}

// ---- the glare ------------------------------------------------------------------------------------

namespace {

const int kBlock = OBGLARE::kBlock;
const int kHalf = kBlock / 2;

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Reads the depth block around the sun into out; false near the screen edge (nothing read).
bool readBlock(OBGLARE* g, const OBVIEWPORT& screen, float* out)
{
  // The whole block has to lie on the screen: with a half side of 10 and a width of 1920, x must
  // be above 10 and below 1910. glReadPixels counts from the lower left, so pixelY must too.
  if (!out || !(g->pixelX > kHalf && g->pixelY > kHalf && g->pixelX < float(screen.width - kHalf) &&
                g->pixelY < float(screen.height - kHalf)))
    return false;
  g->depthRead = 1;
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(int(g->pixelX) - kHalf, int(g->pixelY) - kHalf, kBlock, kBlock, GL_DEPTH_COMPONENT, GL_FLOAT, out);
  return true;
}

// Counts the pixels whose depth changed between the two reads. A pixel nothing was drawn on reads
// back the same value, hence the exact comparison.
int differing(const OBGLARE* g)
{
  int n = 0;
  for (int i = 0; i < kBlock * kBlock; i++) n += g->referenceDepth[i] != g->currentDepth[i];
  return n;
}

// The screen's width and height, never zero.
float widthOf(const OBVIEWPORT& s) { return s.width > 0 ? float(s.width) : 1.0f; }
float heightOf(const OBVIEWPORT& s) { return s.height > 0 ? float(s.height) : 1.0f; }

// Pushes an orthographic projection over (0, 0)..(w, h) and an identity modelview.
void pushOrtho(float w, float h)
{
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, double(w), 0.0, double(h), -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
}

void popOrtho()
{
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

// The overlay states: lighting, depth test, culling and alpha test off, blending on. The previous
// states come back with glPopAttrib, so the graphics layer's record of them stays true.
void pushOverlayStates()
{
  // Each caller must end with glPopAttrib. The lighting bit also covers the shade model that
  // obGlareDrawGlow sets, the current bit the colour, and the colour buffer bit the blend
  // function.
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_FOG);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glActiveTexture(GL_TEXTURE0);
}

}  // namespace

// Has to run before the other glare functions. It overwrites the buffer pointers without freeing
// them, so a second call needs obGlareDestroy in between. No function here raises onScreen; until
// the caller does, no depth is read and neither glow nor overlay is drawn.
void obGlareCreate(OBGLARE* g)
{
  if (!g) return;
  g->screenX = g->screenY = g->pixelX = g->pixelY = 0.0f;
  g->intensityA = g->intensity = 0.0f;
  g->onScreen = 0;
  g->overlayEnabled = 1;
  g->tintEnabled = 1;
  g->depthRead = 0;
  g->glowTexture = 0;
  g->glowSize = 0.0f;
  g->referenceDepth = static_cast<float*>(memAlloc(int(sizeof(float)) * kBlock * kBlock));
  g->currentDepth = static_cast<float*>(memAlloc(int(sizeof(float)) * kBlock * kBlock));
  if (g->referenceDepth) memset(g->referenceDepth, 0, sizeof(float) * kBlock * kBlock);
  if (g->currentDepth) memset(g->currentDepth, 0, sizeof(float) * kBlock * kBlock);
  g->enabled = 1;
  g->glowEnabled = 1;
  g->scale = 1.0f;
  g->colour[0] = g->colour[1] = g->colour[2] = 1.0f;
  g->bleedTexture = 0;
  g->bleed = 1.0f;
  g->visibility = 1.0f;
  g->afterFlareTexture = 0;
}

void obGlareDestroy(OBGLARE* g)
{
  if (!g) return;
  g->referenceDepth = static_cast<float*>(memFree(g->referenceDepth));
  g->currentDepth = static_cast<float*>(memFree(g->currentDepth));
  g->flare.pieces.clear();
}

// Has to come before obGlareLoad and obGlareLoadGlow, which load nothing while the glare is off. A
// non-finite scale becomes 1.
void obGlareConfigure(OBGLARE* g, int enabled, int glowEnabled, float scale, const float colour[3])
{
  if (!g) return;
  g->enabled = enabled != 0;
  g->glowEnabled = glowEnabled != 0;
  g->scale = std::isfinite(scale) ? scale : 1.0f;
  if (colour) obGlareSetColour(g, colour);
}

void obGlareLoad(OBGLARE* g, const char* folder)
{
  if (!g || !g->enabled || !folder) return;
  obFlareLoadPieces(&g->flare, folder);
  g->bleedTexture = cachedTexture(std::string(folder) + "/bleed.dds");
}

void obGlareLoadGlow(OBGLARE* g, const char* glowPath, float glowSize)
{
  if (!g || !g->enabled || !g->glowEnabled || !glowPath) return;
  g->glowSize = glowSize;
  g->glowTexture = cachedTexture(glowPath);
  g->afterFlareTexture = cachedTexture(CFilename(glowPath).GetPath() + "\\AfterFlare.dds");
}

// Keeps pixels for the depth block and the flares, and screen fractions for the glow: x 480 on a
// width of 1920 gives 0.25. A non-finite position leaves the old one standing.
void obGlareSetScreenPos(OBGLARE* g, float pixelX, float pixelY, const OBVIEWPORT& screen)
{
  if (!g || !g->enabled || !std::isfinite(pixelX) || !std::isfinite(pixelY)) return;
  g->pixelX = pixelX;
  g->pixelY = pixelY;
  g->screenX = pixelX / widthOf(screen);
  g->screenY = pixelY / heightOf(screen);
}

void obGlareSetIntensity(OBGLARE* g, float a, float b)
{
  if (!g || !g->enabled) return;
  // The clamp comes before the scale, so a scale above 1 can push the result past 1: 0.8 at scale
  // 1.5 gives 1.2.
  g->intensityA = clamp01(std::isfinite(a) ? a : 0.0f) * g->scale;
  g->intensity = clamp01(std::isfinite(b) ? b : 0.0f) * g->scale;
}

void obGlareSetColour(OBGLARE* g, const float colour[3])
{
  if (!g || !colour) return;
  for (int k = 0; k < 3; k++) g->colour[k] = colour[k];
  for (auto& c : g->flare.colours)
    for (int k = 0; k < 3; k++) c[k] = colour[k];
}

// Has to run before the geometry that may cover the sun is drawn; both measures compare against
// this block.
void obGlareReadReference(OBGLARE* g, const OBVIEWPORT& screen)
{
  if (g && g->enabled && g->onScreen) readBlock(g, screen, g->referenceDepth);
}

// Stores the share of unchanged pixels for obGlareMeasure: 100 changed of 400 give 0.75. When the
// sun is too near the edge for a read, the previous block contents are compared again.
void obGlareMeasureVisibility(OBGLARE* g, const OBVIEWPORT& screen)
{
  if (!g || !g->enabled || !g->onScreen || !g->referenceDepth || !g->currentDepth) return;
  readBlock(g, screen, g->currentDepth);
  g->visibility = 1.0f - float(differing(g)) / float(kBlock * kBlock);
}

// Run it once after each obGlareSetIntensity: it multiplies the intensity in place, so a second
// call would dim it again.
void obGlareMeasure(OBGLARE* g, const OBVIEWPORT& screen)
{
  if (!g || !g->enabled || !g->onScreen || !g->referenceDepth || !g->currentDepth) return;
  readBlock(g, screen, g->currentDepth);
  const float x = float(differing(g)) / float(kBlock * kBlock);
  // With a quarter of the block covered (x = 0.25), visibility 0.8 and intensity 1, the intensity
  // becomes 0.75 * 0.8 = 0.6. The bleed then uses this new value: (0.25 + 0.3) * 0.8 * 0.85 =
  // 0.374.
  g->intensity = (1.0f - x) * g->visibility * g->intensity;
  g->bleed = (x + 0.5f * g->intensity) * g->visibility * 0.85f;
}

void obGlareDrawGlow(OBGLARE* g, const OBVIEWPORT& screen)
{
  if (!g || !g->enabled || !g->glowEnabled || !g->onScreen) return;
  pushOverlayStates();
  glShadeModel(GL_FLAT);
  pushOrtho(1.0f, 1.0f);
  glTranslatef(g->screenX, g->screenY, 0.0f);
  // The projection runs from 0 to 1 on both axes, so the height is stretched by the aspect to keep
  // the sprite square: size 0.1 on 1600 x 800 gives h 0.1 and v 0.2, both 160 pixels.
  const float h = g->glowSize, v = g->glowSize * widthOf(screen) / heightOf(screen);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  bindSprite(g->glowTexture);
  quad(-h, -v, h, v);
  // The after-image grows and gains opacity with the intensity: half the glow's size near 0, equal
  // at 0.5, one and a half times at 1.
  const float k = 0.5f + g->intensity;
  glColor4f(1.0f, 1.0f, 1.0f, g->intensity);
  bindSprite(g->afterFlareTexture);
  quad(-h * k, -v * k, h * k, v * k);
  popOrtho();
  glPopAttrib();
}

// Relies on the caller for a projection in pixels, for blending and for disabled texturing.
void obGlareDrawTint(OBGLARE* g, const OBVIEWPORT& screen)
{
  if (!g || !g->enabled || g->intensity == 0.0f || !g->tintEnabled) return;
  glColor4f(g->colour[0], g->colour[1], g->colour[2], g->intensity * 0.5f);
  glBegin(GL_QUADS);
  glVertex2f(0.0f, 0.0f);
  glVertex2f(widthOf(screen), 0.0f);
  glVertex2f(widthOf(screen), heightOf(screen));
  glVertex2f(0.0f, heightOf(screen));
  glEnd();
}

void obGlareDrawOverlay(OBGLARE* g, const OBVIEWPORT& screen)
{
  if (!g || !g->enabled || !g->onScreen || !g->overlayEnabled || !g->depthRead || g->intensity == 0.0f) return;
  pushOverlayStates();
  pushOrtho(widthOf(screen), heightOf(screen));
  glDisable(GL_TEXTURE_2D);
  obGlareDrawTint(g, screen);
  glEnable(GL_TEXTURE_2D);
  // The square root undoes the squaring in obFlareDraw, so the sprites' brightness follows the
  // intensity itself.
  const float s = mathFastSqrt(g->intensity);
  obFlareDraw(&g->flare, s, float(std::lround(g->pixelX)), float(std::lround(g->pixelY)));
  glDisable(GL_TEXTURE_2D);
  popOrtho();
  glPopAttrib();
}

// ---- lens flares ----------------------------------------------------------------------------------

namespace {

struct LensElement {
  int bitmap;  // 1..6
  float size;
  // 0 is the view centre, 1 the light, and negative values lie on the far side of the centre.
  float axisPosition;
  float rgb[3];
};

const LensElement kElements[7] = {
    {3, 0.04f, 1.3f, {1.0f, 0.75f, 0.75f}}, {4, 0.1f, 1.0f, {1.0f, 1.0f, 1.0f}},   {1, 0.06f, 1.0f, {1.0f, 1.0f, 1.0f}},
    {2, 0.15f, 0.5f, {0.75f, 1.0f, 1.0f}},  {4, 0.05f, 0.2f, {0.75f, 0.75f, 0.75f}}, {1, 0.04f, 0.0f, {1.0f, 1.0f, 1.0f}},
    {6, 0.07f, -0.25f, {1.0f, 0.75f, 1.0f}},
};

// The six lens-flare bitmaps "flare1.bmp" .. "flare6.bmp".
int flareTextures[6] = {-1, -1, -1, -1, -1, -1};
// The six words the game start clears; nothing reads them.
int resetWords[6] = {};
int elementsDrawn = 0;

float dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Fails on a zero, infinite or NaN length and then leaves v unchanged.
bool normaliseFinite(float v[3])
{
  const float l = std::sqrt(dot(v, v));
  if (!(l > 0.0f) || !std::isfinite(l)) return false;
  for (int k = 0; k < 3; k++) v[k] /= l;
  return true;
}

uint8_t byteOf(float v) { return uint8_t(v < 0.0f ? 0 : (v > 255.0f ? 255 : int(v))); }

// The elements of one light; false when a draw failed.
bool drawLight(const piLIGHT& light, const float eye[3], const float forward[3])
{
  float v[3] = {light.light.position[0] - eye[0], light.light.position[1] - eye[1], light.light.position[2] - eye[2]};
  if (!normaliseFinite(v)) return true;
  const float l = dot(v, forward);
  if (l <= 0.5f) return true;  // more than 60 degrees off the view axis
  // Hidden behind an object: the segment eye -> light crosses a collidable face (the end copy
  // takes the hit point and is not used further).
  float end[3] = {light.light.position[0], light.light.position[1], light.light.position[2]};
  if (obSegmentHitsObjects(nullptr, eye, end)) return true;
  float c[3], d[3], u[3], r[3];
  // c lies 1.02 ahead of the eye on the view axis, and d leads from there to where the ray to the
  // light crosses the plane through c. For a light 45 degrees to the side d is 1.02 long, and axis
  // position 0.5 lands 0.51 from the centre.
  for (int k = 0; k < 3; k++) {
    c[k] = eye[k] + 1.02f * forward[k];
    d[k] = eye[k] + v[k] * (1.02f / l) - c[k];
    u[k] = d[k];
  }
  // A light exactly on the view axis makes d zero and leaves no direction, so a fixed one takes
  // its place.
  if (!normaliseFinite(u)) u[0] = 1.0f, u[1] = u[2] = 0.0f;
  r[0] = u[1] * forward[2] - u[2] * forward[1];
  r[1] = u[2] * forward[0] - u[0] * forward[2];
  r[2] = u[0] * forward[1] - u[1] * forward[0];
  // The flags pick a run of rows in kElements, so their order matters: row 2 alone, which sits on
  // the light, rows 2 to 4, or all seven. LITE_LFBRIGHT wins when both flags are set.
  int first = 2, last = 2;
  float factor = 0.9f, bias = 0.0f;
  if (light.flags & LITE_LFBRIGHT) first = 0, last = 6, factor = 1.0f, bias = 0.5f;
  else if (light.flags & LITE_LFMEDIUM) first = 2, last = 4, factor = 0.95f, bias = 0.25f;
  piSetDefaultMaterial();
  // l is the cosine of the angle to the view axis, above 0.5 here. At 0.8 the alpha is 204 with
  // bias 0, 140 with 0.25 and 76 with 0.5, so a bright light's elements fade out toward 60
  // degrees.
  const int alpha = int((l - bias) * 255.0f);
  const float worldScale = 1.0f;
  for (int j = first; j <= last; j++) {
    const LensElement& e = kElements[j];
    const float size2 = 1.2f * e.size;
    float p[3];
    // The last term sets the elements apart in depth: row 0 lies 0.07 behind the plane and row 6
    // only 0.01, so later ones are nearer the eye.
    for (int k = 0; k < 3; k++) p[k] = c[k] + d[k] * e.axisPosition + float(7 - j) * 0.01f * worldScale * forward[k];
    const uint32_t colour = uint32_t(byteOf(light.light.diffuse[0] * e.rgb[0] * factor * 255.0f)) |
                            uint32_t(byteOf(light.light.diffuse[1] * e.rgb[1] * factor * 255.0f)) << 8 |
                            uint32_t(byteOf(light.light.diffuse[2] * e.rgb[2] * factor * 255.0f)) << 16 |
                            uint32_t(uint8_t(alpha)) << 24;
    piLVERTEX q[4];
    memset(q, 0, sizeof q);
    const float corner[4][3] = {{u[0] + r[0], u[1] + r[1], u[2] + r[2]},
                                {r[0] - u[0], r[1] - u[1], r[2] - u[2]},
                                {-(u[0] + r[0]), -(u[1] + r[1]), -(u[2] + r[2])},
                                {u[0] - r[0], u[1] - r[1], u[2] - r[2]}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; i++) {
      q[i].x = p[0] + size2 * corner[i][0];
      q[i].y = p[1] + size2 * corner[i][1];
      q[i].z = p[2] + size2 * corner[i][2];
      q[i].color = colour;
      q[i].specular = 0xFF000000u;
      q[i].u = uv[i][0];
      q[i].v = uv[i][1];
    }
    static const piINDICES indices[6] = {0, 1, 3, 1, 2, 3};
    piSetTexture(flareTextures[e.bitmap - 1], 0);
    if (!piDrawIndexedPrimitive(4 /* triangles */, 1, q, 4, indices, 6)) return false;
    elementsDrawn++;
  }
  return true;
}

}  // namespace

// A bitmap that fails leaves -1 in its slot and the loop goes on, so the result 0 means that at
// least one did not load.
int obLensFlareInit()
{
  int result = 1;
  for (int i = 0; i < 6; i++) {
    char name[32];
    snprintf(name, sizeof name, "flare%d.bmp", i + 1);
    flareTextures[i] = ldpixLoadTexture(name, 0, 0);
    if (flareTextures[i] < 0) {
      OBLOG("lights: lens-flare bitmap %s does not load\n", name);
      flareTextures[i] = -1;
      result = 0;
    }
  }
  return result;
}

void obLensFlareFree()
{
  for (int& t : flareTextures) {
    if (t >= 0) piReleaseTexture(t);
    t = -1;
  }
}

int obLensFlareReset()
{
  memset(resetWords, 0, sizeof resetWords);
  return 1;
}

int obLensFlareElementsDrawn() { return elementsDrawn; }

int obLensFlareDraw()
{
  piLIGHT* lights = nullptr;
  const int count = obLightGetAll(&lights);
  const float* eye = obGetEyePosition();
  const piMATRIX* view = piGetViewMatrix();
  if (!lights || count <= 0 || !eye || !view) return 1;
  // The camera looks along its view space's +z: that axis in the world is the rotation's third column.
  float forward[3] = {view->m[0][2], view->m[1][2], view->m[2][2]};
  if (!normaliseFinite(forward)) return 1;
  for (int i = 0; i < count; i++) {
    const piLIGHT* light = obLightAt(i);
    if (!light || !(light->flags & LITE_ON) || !(light->flags & LITE_LENSFLARES)) continue;
    drawLight(*light, eye, forward);  // a failed draw ends this light's elements only
  }
  return 1;
}
