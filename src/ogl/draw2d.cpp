// Drawing helpers over the primitive draw call, and icon strips.
#include "ogl/draw2d.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/core/cfg.h"
#include "app/core/file.h"
#include "app/core/mathutil.h"
#include "ogl/ldpix.h"
#include "ogl/worldpos.h"

namespace {

// Builds small vertex arrays on the stack and hands each to piDrawPrimitive, as format 2 for
// window pixels or format 1 for 3-D points. The draw functions set material, texture, filter or
// lighting state first, because the draw call uses whatever is current. An icon strip pairs one
// texture with a heap table of uv rectangles, which the icon draws index and pass on to the quad
// helpers. Debug lines end in drawLine; named segments wait in a fixed table in world positions
// until drawDebugLinesDraw converts and draws them.
constexpr uint32_t kSpecular = 0xFF000000u;
constexpr float kReserved = 1.0f;

piLVERTEX vertex(float x, float y, float z, piRGBA colour, float u = 0, float v = 0)
{
  piLVERTEX out;
  out.x = x;
  out.y = y;
  out.z = z;
  // Copies the bit pattern of 1.0f, so no numeric conversion can change it whatever type the field
  // has.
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
  // Both triangles run the same way round and share the top left to bottom right diagonal. v0 goes
  // with y0 and v1 with y1, so a caller turns the image over by swapping the two v values.
  piLVERTEX v[6] = {vertex(x0, y0, z, colour, u0, v0), vertex(x1, y0, z, colour, u1, v0),
                    vertex(x1, y1, z, colour, u1, v1), vertex(x1, y1, z, colour, u1, v1),
                    vertex(x0, y1, z, colour, u0, v1), vertex(x0, y0, z, colour, u0, v0)};
  piDrawPrimitive(GL_TRIANGLES, 2, v, 6);
}

// Has to be followed by settingFilters once the quad is drawn, or later draws would keep nearest
// filtering. Slot 19 is the minifying filter and 18 the magnifying one, as the settings version
// pairs them.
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
  // Read before the calls below change anything, so the value returned is the one the caller had.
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
  // The first corner is repeated as the fifth point because a line strip does not close itself.
  piLVERTEX v[5] = {vertex(left, top, z, colour), vertex(right, top, z, colour),
                    vertex(right, bottom, z, colour), vertex(left, bottom, z, colour),
                    vertex(left, top, z, colour)};
  piDrawPrimitive(GL_LINE_STRIP, 2, v, 5);
}

void drawFilledRect2D(int left, int top, int right, int bottom, float z, piRGBA colour)
{
  untextured2D();
  float l = float(left), t = float(top), r = float(right), b = float(bottom);
  // A fan needs the corners in order round the rectangle: it draws corners 0, 1, 2 and then 0, 2,
  // 3.
  piLVERTEX v[4] = {vertex(l, t, z, colour, 0, 0), vertex(r, t, z, colour, 1, 0),
                    vertex(r, b, z, colour, 1, 1), vertex(l, b, z, colour, 0, 1)};
  piDrawPrimitive(GL_TRIANGLE_FAN, 2, v, 4);
}

void drawTexturedRect2D(int texture, int level, float x, float y, float width, float height, float z,
                        piRGBA colour)
{
  float us = 0, vs = 0;
  // us and vs are the uv where the image part of the level ends. Both calls stand before the
  // filter change, so a texture that is refused leaves the filters as they were.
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
  // Passing vs for the top edge and 0 for the bottom turns v round compared with
  // drawTexturedRect2D. The filters are not touched, so there is nothing to restore.
  quad2D(x, y, x + width, y + height, z, colour, 0, vs, us, 0);
}

void drawTextureRegion2D(int texture, int level, float x, float y, int srcLeft, int srcTop,
                         int srcRight, int srcBottom, float z, float dstWidth, float dstHeight,
                         piRGBA colour)
{
  TEXTURE* t = piGetTexture(texture);
  // The level is range-checked before it indexes the padded sizes, and those must be positive
  // because they are divisors below. Binding comes last, so a refused request does not replace the
  // bound texture.
  if (!t || level < 0 || level >= t->levelCount || t->paddedWidth[level] <= 0 ||
      t->paddedHeight[level] <= 0 || !piSetTexture(texture, 0))
    return;
  float pw = float(t->paddedWidth[level]), ph = float(t->paddedHeight[level]);
  piSetDefaultMaterial();
  nearestFilters();
  // The source edges are inclusive, hence the + 1: pixels 0 to 15 of a level padded to 64 give u
  // from 0 to 16/64 = 0.25, sixteen whole pixels, where 15/64 would lose the last one.
  quad2D(x, y, x + dstWidth, y + dstHeight, z, colour, float(srcLeft) / pw, float(srcTop) / ph,
         float(srcRight + 1) / pw, float(srcBottom + 1) / ph);
  settingFilters();
}

void drawIconQuad2D(float x, float y, float z, const float rect[4], float width, float height,
                    piRGBA colour)
{
  piSetDefaultMaterial();
  // y is the bottom edge, so y - height goes in as the top. The top edge takes rect[3] (vmax) and
  // the bottom edge rect[1] (vmin).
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
  // The uv values cover half of a unit square. Texturing is not switched off here, unlike in
  // drawTriangleUntextured, so the current texture state applies.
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
  // Corners must go round the quad: 0 takes (umin, vmin), 1 (umax, vmin), 2 (umax, vmax) and 3
  // (umin, vmax). Corners in crossing order would fold the two triangles over each other.
  piLVERTEX v[6] = {vertex3(&c[0], colour, rect[0], rect[1]), vertex3(&c[1], colour, rect[2], rect[1]),
                    vertex3(&c[2], colour, rect[2], rect[3]), vertex3(&c[2], colour, rect[2], rect[3]),
                    vertex3(&c[3], colour, rect[0], rect[3]), vertex3(&c[0], colour, rect[0], rect[1])};
  piDrawPrimitive(GL_TRIANGLES, 1, v, 6);
}

}  // namespace

void drawQuad(const piVECTOR corners[4], piRGBA colour)
{
  static const float whole[4] = {0, 0, 1, 1};
  // Neither binds nor disables a texture, so a caller that wants an image binds it beforehand.
  unlit3D();
  quad3D(corners, colour, whole);
}

void drawTexturedQuad(int texture, const float rect[4], const piVECTOR corners[4], piRGBA colour)
{
  // Kept so that lighting can be put back after the draw, leaving it as the caller had it.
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
  // The block is allocated before the path is looked at, so a null path or a missing file still
  // leaves the caller a block to free, with a count of 0.
  if (!*rects || !path)
    return;
  int f = fileOpen(path);
  if (f < 0)
    return;
  char line[256];
  int n = 0;
  while (fileGets(f, line, sizeof line) > 0) {
    float r[4];
    // A blank line makes sscanf return EOF, which is also below 4, so it ends the table just as a
    // malformed line does.
    if (sscanf(line, "%f %f %f %f", &r[0], &r[1], &r[2], &r[3]) < 4)
      break;
    if (n == capacity) {
      // The 65th rectangle moves the table to room for 128. The old block is freed only after the
      // copy, so when memory runs out the rectangles read so far are kept and still counted.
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
  // -65281 as an unsigned value is 0xFFFF00FF, the opaque magenta that becomes transparent. A
  // failed load does not stop creation: the icon is still returned, and the draw functions refuse
  // a negative texture.
  icon->texture = ldpixLoadTexture(path, uint32_t(-65281), 0);
  snprintf(path, sizeof path, "%s.uv", name);
  drawIconLoadUV(path, &icon->rects, &icon->count);
  return icon;
}

void drawIconFree(drawIcon* icon)
{
  if (!icon)
    return;
  // The icon owns its texture, its rectangle table and itself. The texture is released only if the
  // index still names one.
  if (piGetTexture(icon->texture))
    piReleaseTexture(icon->texture);
  free(icon->rects);
  free(icon);
}

void drawIconGetRect(const drawIcon* icon, int i, float* umin, float* vmin, float* umax, float* vmax)
{
  *umin = *vmin = *umax = *vmax = 0;
  // The outputs are zeroed before this test, so a refused icon or index yields an empty rectangle.
  // All four output pointers must be valid.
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
  // Bound here because drawIconQuad2D draws with whatever texture is on stage 0.
  piSetTexture(icon->texture, 0);
  drawIconQuad2D(x, y, 0.001f, icon->rects[i], 16, 16, 0xFFFFFFFFu);
}

void drawIconDraw3D(const drawIcon* icon, int i, const piVECTOR corners[4], piRGBA colour)
{
  if (!icon || !icon->rects || icon->count <= 0 || icon->texture < 0 || i < 0 || i >= icon->count)
    return;
  drawTexturedQuad(icon->texture, icon->rects[i], corners, colour);
}

// ---- debugging ----------------------------------------------------------------------------

int drawDebugOn = 0;

namespace {

// One slot of the named segment table. The ends stay in world positions and are converted at each
// draw, so a segment keeps its place when the world origin moves. The name holds 31 characters and
// a terminator.
struct DebugSegment {
  int inUse;
  int hidden;
  char name[32];
  FLOAT64VECTOR start, end;
  piRGBA colour;
  int layer;
  int negateZ;
};

// Static storage starts as zeros, so every slot is free at first.
DebugSegment debugSegments[DRAW_DEBUG_SEGMENTS];

// A world position as drawing coordinates: the world origin subtracted, z negated when asked.
piVECTOR drawingPoint(double x, double y, double z, bool negateZ)
{
  const FLOAT64VECTOR* origin = trnGetWorldOriginPtr();
  if (negateZ)
    z = -z;
  // The origin is subtracted in double precision and only the difference becomes a float. Near
  // 1000000 a float moves in steps of 0.0625, so converting first would make lines far from zero
  // jump.
  return {float(x - origin->x), float(y - origin->y), float(z - origin->z)};
}

}  // namespace

void drawDebugLine(const piVECTOR* p1, const piVECTOR* p2, piRGBA colour)
{
  if (drawDebugOn && p1 && p2)
    drawLine(p1, p2, colour);
}

void drawDebugCross(const piVECTOR* point, piRGBA colour, float length)
{
  if (!drawDebugOn || !point)
    return;
  for (int axis = 0; axis < 3; axis++) {
    // Fresh copies for each axis keep the other two coordinates at the point; the pointers pick
    // the one coordinate that this pass moves.
    piVECTOR a = *point, b = *point;
    float* pa = axis == 0 ? &a.x : axis == 1 ? &a.y : &a.z;
    float* pb = axis == 0 ? &b.x : axis == 1 ? &b.y : &b.z;
    *pa -= length / 2;
    *pb += length;
    drawLine(&a, &b, colour);
  }
}

void drawDebugBox(const piVECTOR* minimum, const piVECTOR* maximum, piRGBA colour)
{
  if (!drawDebugOn || !minimum || !maximum)
    return;
  // Corner i takes x, y, z from the maximum where bit 0, 1, 2 of i is set.
  piVECTOR c[8];
  for (int i = 0; i < 8; i++)
    c[i] = {(i & 1) ? maximum->x : minimum->x, (i & 2) ? maximum->y : minimum->y,
            (i & 4) ? maximum->z : minimum->z};
  // Edges join corners that differ in one bit.
  for (int i = 0; i < 8; i++)
    for (int bit = 1; bit < 8; bit <<= 1)
      if (!(i & bit))
        drawLine(&c[i], &c[i | bit], colour);
}

void drawDebugWorldLine(const WorldPosition_m* p1, const WorldPosition_m* p2, const AttitudeVector* attitude,
                        const piVECTOR* offset, piRGBA colour)
{
  if (!drawDebugOn || !p1 || !p2)
    return;
  piVECTOR o = offset ? *offset : piVECTOR{0, 0, 0};
  // Offset added, origin subtracted, then z negated.
  const FLOAT64VECTOR* origin = trnGetWorldOriginPtr();
  piVECTOR a = {float(p1->x + o.x - origin->x), float(p1->y + o.y - origin->y),
                -float(p1->z + o.z - origin->z)};
  piVECTOR b = {float(p2->x + o.x - origin->x), float(p2->y + o.y - origin->y),
                -float(p2->z + o.z - origin->z)};
  drawLine(&a, &b, colour);
}

int drawDebugLineFind(const char* name)
{
  // An empty name never matches, so unnamed segments do not replace one another.
  if (!name || !*name)
    return -1;
  // Compares at most 31 characters, as many as a slot stores. Longer names that agree that far
  // therefore share one slot.
  for (int i = 0; i < DRAW_DEBUG_SEGMENTS; i++)
    if (debugSegments[i].inUse && strncmp(debugSegments[i].name, name, sizeof debugSegments[i].name - 1) == 0)
      return i;
  return -1;
}

int drawDebugLineSet(const FLOAT64VECTOR* start, const FLOAT64VECTOR* end, const char* name, piRGBA colour)
{
  if (!start || !end)
    return -1;
  int slot = drawDebugLineFind(name);
  // Runs only when no segment of that name was found, and stops at the first free slot.
  for (int i = 0; slot < 0 && i < DRAW_DEBUG_SEGMENTS; i++)
    if (!debugSegments[i].inUse)
      slot = i;
  if (slot < 0)
    return -1;
  DebugSegment& s = debugSegments[slot];
  s.inUse = 1;
  // Reusing a slot resets its flags as well: a segment whose layer was set to 0 returns to layer 1
  // when it is set again.
  s.hidden = 0;
  snprintf(s.name, sizeof s.name, "%s", name ? name : "");
  s.start = *start;
  s.end = *end;
  s.colour = colour;
  s.layer = 1;
  s.negateZ = 0;
  return slot;
}

// The flag does not hide a segment; it chooses the pass that draws it. With 0 it is drawn by
// drawDebugLinesDraw(0) and skipped for a non-zero selector.
void drawDebugLineEnable(int slot, int flag)
{
  if (slot >= 0 && slot < DRAW_DEBUG_SEGMENTS)
    debugSegments[slot].layer = flag;
}

void drawDebugLineSetGroup(int slot, piRGBA value)
{
  if (slot >= 0 && slot < DRAW_DEBUG_SEGMENTS)
    debugSegments[slot].colour = value;
}

void drawDebugLinesClear()
{
  // Clearing inUse is enough, since drawDebugLineSet writes every other field when it takes a
  // slot.
  for (DebugSegment& s : debugSegments)
    s.inUse = 0;
}

void drawDebugLinesDraw(int selector)
{
  for (const DebugSegment& s : debugSegments) {
    // Both values are reduced to zero or non-zero before comparing, so selector 2 matches layer 1.
    if (!s.inUse || s.hidden || (selector != 0) != (s.layer != 0))
      continue;
    piVECTOR a = drawingPoint(s.start.x, s.start.y, s.start.z, s.negateZ);
    piVECTOR b = drawingPoint(s.end.x, s.end.y, s.end.z, s.negateZ);
    drawLine(&a, &b, s.colour);
  }
}
