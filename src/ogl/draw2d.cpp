// Drawing helpers over the primitive draw call, and icon strips.
#include "ogl/draw2d.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/cfg.h"
#include "app/file.h"
#include "ogl/ldpix.h"

namespace {

constexpr uint32_t kSpecular = 0xFF000000u;
constexpr float kReserved = 1.0f;

piLVERTEX vertex(float x, float y, float z, piRGBA colour, float u = 0, float v = 0)
{
  piLVERTEX out;
  out.x = x;
  out.y = y;
  out.z = z;
  memcpy(&out.reserved, &kReserved, sizeof out.reserved);
  out.color = colour;
  out.specular = kSpecular;
  out.u = u;
  out.v = v;
  return out;
}

piLVERTEX vertex3(const piVECTOR* p, piRGBA colour, float u = 0, float v = 0)
{
  return vertex(p->x, p->y, p->z, colour, u, v);
}

void untextured2D()
{
  piDisableTexturing();
  piSetDefaultMaterial();
}

// Two triangles of a window rectangle with the given uv at its top left and bottom right.
void quad2D(float x0, float y0, float x1, float y1, float z, piRGBA colour, float u0, float v0,
            float u1, float v1)
{
  piLVERTEX v[6] = {vertex(x0, y0, z, colour, u0, v0), vertex(x1, y0, z, colour, u1, v0),
                    vertex(x1, y1, z, colour, u1, v1), vertex(x1, y1, z, colour, u1, v1),
                    vertex(x0, y1, z, colour, u0, v1), vertex(x0, y0, z, colour, u0, v0)};
  piDrawPrimitive(GL_TRIANGLES, 2, v, 6);
}

void nearestFilters()
{
  piSetTextureStageState(0, 19, GL_NEAREST);
  piSetTextureStageState(0, 18, GL_NEAREST);
}

// Back to the filters of the settings.
void settingFilters()
{
  piSetTextureStageState(0, 19, uint32_t(engConfig.texMinFilter));
  piSetTextureStageState(0, 18, uint32_t(engConfig.texMagFilter));
}

// Lighting off for a 3-D draw; returns the previous value for restoring.
uint32_t unlit3D()
{
  uint32_t lighting = piGetRenderState(PI_RS_LIGHTING);
  piSetDefaultMaterial();
  piSetRenderState(PI_RS_LIGHTING, 0);
  return lighting;
}

}  // namespace

void drawPoint2D(float x, float y, float z, piRGBA colour)
{
  untextured2D();
  piLVERTEX v = vertex(x, y, z, colour);
  piDrawPrimitive(GL_POINTS, 2, &v, 1);
}

void drawLine2D(float x1, float y1, float z, piRGBA colour, float x2, float y2)
{
  untextured2D();
  piLVERTEX v[2] = {vertex(x1, y1, z, colour), vertex(x2, y2, z, colour)};
  piDrawPrimitive(GL_LINE_STRIP, 2, v, 2);
}

void drawRect2D(float left, float top, float right, float bottom, float z, piRGBA colour)
{
  untextured2D();
  piLVERTEX v[5] = {vertex(left, top, z, colour), vertex(right, top, z, colour),
                    vertex(right, bottom, z, colour), vertex(left, bottom, z, colour),
                    vertex(left, top, z, colour)};
  piDrawPrimitive(GL_LINE_STRIP, 2, v, 5);
}

void drawFilledRect2D(int left, int top, int right, int bottom, float z, piRGBA colour)
{
  untextured2D();
  float l = float(left), t = float(top), r = float(right), b = float(bottom);
  piLVERTEX v[4] = {vertex(l, t, z, colour, 0, 0), vertex(r, t, z, colour, 1, 0),
                    vertex(r, b, z, colour, 1, 1), vertex(l, b, z, colour, 0, 1)};
  piDrawPrimitive(GL_TRIANGLE_FAN, 2, v, 4);
}

void drawTexturedRect2D(int texture, int level, float x, float y, float width, float height, float z,
                        piRGBA colour)
{
  float us = 0, vs = 0;
  if (!piGetTextureUVScale(texture, level, &us, &vs) || !piSetTexture(texture, 0))
    return;
  piSetDefaultMaterial();
  nearestFilters();
  quad2D(x, y, x + width, y + height, z, colour, 0, 0, us, vs);
  settingFilters();
}

void drawTexturedRect2DFiltered(int texture, int level, float x, float y, float width, float height,
                                float z, piRGBA colour)
{
  float us = 0, vs = 0;
  if (!piGetTextureUVScale(texture, level, &us, &vs) || !piSetTexture(texture, 0))
    return;
  piSetDefaultMaterial();
  quad2D(x, y, x + width, y + height, z, colour, 0, vs, us, 0);
}

void drawTextureRegion2D(int texture, int level, float x, float y, int srcLeft, int srcTop,
                         int srcRight, int srcBottom, float z, float dstWidth, float dstHeight,
                         piRGBA colour)
{
  TEXTURE* t = piGetTexture(texture);
  if (!t || level < 0 || level >= t->levelCount || t->paddedWidth[level] <= 0 ||
      t->paddedHeight[level] <= 0 || !piSetTexture(texture, 0))
    return;
  float pw = float(t->paddedWidth[level]), ph = float(t->paddedHeight[level]);
  piSetDefaultMaterial();
  nearestFilters();
  quad2D(x, y, x + dstWidth, y + dstHeight, z, colour, float(srcLeft) / pw, float(srcTop) / ph,
         float(srcRight + 1) / pw, float(srcBottom + 1) / ph);
  settingFilters();
}

void drawIconQuad2D(float x, float y, float z, const float rect[4], float width, float height,
                    piRGBA colour)
{
  piSetDefaultMaterial();
  quad2D(x, y - height, x + width, y, z, colour, rect[0], rect[3], rect[2], rect[1]);
}

void drawPoint(const piVECTOR* p, piRGBA colour)
{
  unlit3D();
  piDisableTexturing();
  piLVERTEX v = vertex3(p, colour);
  piDrawPrimitive(GL_POINTS, 1, &v, 1);
}

void drawLine(const piVECTOR* p1, const piVECTOR* p2, piRGBA colour)
{
  drawSegment(p1, colour, p2, colour);
}

void drawSegment(const piVECTOR* p1, piRGBA colour1, const piVECTOR* p2, piRGBA colour2)
{
  unlit3D();
  piDisableTexturing();
  piLVERTEX v[2] = {vertex3(p1, colour1), vertex3(p2, colour2)};
  piDrawPrimitive(GL_LINES, 1, v, 2);
}

void drawTriangle(const piVECTOR* a, const piVECTOR* b, const piVECTOR* c, int flag, piRGBA colour)
{
  unlit3D();
  piLVERTEX v[3] = {vertex3(a, colour, 0, 0), vertex3(b, colour, 1, 0), vertex3(c, colour, 1, 1)};
  piDrawPrimitive(GL_TRIANGLES, 1, v, 3);
}

void drawTriangleUntextured(const piVECTOR* a, const piVECTOR* b, const piVECTOR* c, piRGBA colour)
{
  unlit3D();
  piDisableTexturing();
  piLVERTEX v[3] = {vertex3(a, colour), vertex3(b, colour), vertex3(c, colour)};
  piDrawPrimitive(GL_TRIANGLES, 1, v, 3);
}

namespace {

void quad3D(const piVECTOR c[4], piRGBA colour, const float rect[4])
{
  piLVERTEX v[6] = {vertex3(&c[0], colour, rect[0], rect[1]), vertex3(&c[1], colour, rect[2], rect[1]),
                    vertex3(&c[2], colour, rect[2], rect[3]), vertex3(&c[2], colour, rect[2], rect[3]),
                    vertex3(&c[3], colour, rect[0], rect[3]), vertex3(&c[0], colour, rect[0], rect[1])};
  piDrawPrimitive(GL_TRIANGLES, 1, v, 6);
}

}  // namespace

void drawQuad(const piVECTOR corners[4], piRGBA colour)
{
  static const float whole[4] = {0, 0, 1, 1};
  unlit3D();
  quad3D(corners, colour, whole);
}

void drawTexturedQuad(int texture, const float rect[4], const piVECTOR corners[4], piRGBA colour)
{
  uint32_t lighting = unlit3D();
  piSetTexture(texture, 0);
  quad3D(corners, colour, rect);
  piSetRenderState(PI_RS_LIGHTING, lighting);
}

// ---- icon strips ----------------------------------------------------------------------------

void drawIconLoadUV(const char* path, float (**rects)[4], int* count)
{
  *count = 0;
  int capacity = 64;
  *rects = static_cast<float(*)[4]>(malloc(sizeof(float[4]) * size_t(capacity)));
  if (!*rects || !path)
    return;
  int f = fileOpen(path);
  if (f < 0)
    return;
  char line[256];
  int n = 0;
  while (fileGets(f, line, sizeof line) > 0) {
    float r[4];
    if (sscanf(line, "%f %f %f %f", &r[0], &r[1], &r[2], &r[3]) < 4)
      break;
    if (n == capacity) {
      auto* grown = static_cast<float(*)[4]>(malloc(sizeof(float[4]) * size_t(capacity + 64)));
      if (!grown)
        break;
      memcpy(grown, *rects, sizeof(float[4]) * size_t(capacity));
      free(*rects);
      *rects = grown;
      capacity += 64;
    }
    memcpy((*rects)[n], r, sizeof r);
    n++;
  }
  fileClose(f);
  *count = n;
}

drawIcon* drawIconCreate(const char* name)
{
  if (!name)
    return nullptr;
  auto* icon = static_cast<drawIcon*>(calloc(1, sizeof(drawIcon)));
  if (!icon)
    return nullptr;
  char path[FILE_PATH_MAX];
  snprintf(path, sizeof path, "%s.bmp", name);
  icon->texture = ldpixLoadTexture(path, uint32_t(-65281), 0);
  snprintf(path, sizeof path, "%s.uv", name);
  drawIconLoadUV(path, &icon->rects, &icon->count);
  return icon;
}

void drawIconFree(drawIcon* icon)
{
  if (!icon)
    return;
  if (piGetTexture(icon->texture))
    piReleaseTexture(icon->texture);
  free(icon->rects);
  free(icon);
}

void drawIconGetRect(const drawIcon* icon, int i, float* umin, float* vmin, float* umax, float* vmax)
{
  *umin = *vmin = *umax = *vmax = 0;
  if (!icon || !icon->rects || icon->texture < 0 || i < 0 || i >= icon->count)
    return;
  *umin = icon->rects[i][0];
  *vmin = icon->rects[i][1];
  *umax = icon->rects[i][2];
  *vmax = icon->rects[i][3];
}

int drawIconGetTexture(const drawIcon* icon) { return icon ? icon->texture : -1; }

void drawIconDraw(const drawIcon* icon, int i, float x, float y)
{
  if (!icon || !icon->rects || icon->count <= 0 || icon->texture < 0 || i < 0 || i >= icon->count)
    return;
  piSetTexture(icon->texture, 0);
  drawIconQuad2D(x, y, 0.001f, icon->rects[i], 16, 16, 0xFFFFFFFFu);
}

void drawIconDraw3D(const drawIcon* icon, int i, const piVECTOR corners[4], piRGBA colour)
{
  if (!icon || !icon->rects || icon->count <= 0 || icon->texture < 0 || i < 0 || i >= icon->count)
    return;
  drawTexturedQuad(icon->texture, icon->rects[i], corners, colour);
}
