// The primitive draw calls over the six fixed vertex formats, the strided and array forms, and
// the per-frame draw statistics.
#include <GL/glew.h>

#include <cstring>

#include "ogl/oglstate.h"

namespace {

// Draws packed, strided and loose vertex arrays through the ogl:: pointer calls and keeps the draw
// statistics. The packed calls look up byte offsets in kFormats and the strided ones take pointers
// from the caller; both count the draw first, then declare the arrays and end in drawCall. Vertex
// colour is passed on only while the cached lighting state is off, except for format 4. The
// counters live in the shared oglState: some are cleared by piResetFrameStats, others run on.
struct FORMAT {
  int size;
  int normal;    // byte offset, -1 none
  int colour;
  int texCoord;
  int texComponents;
  bool colourWithLighting;  // the colour is drawn even while lighting is on
};

// Format 4, for instance, is 12 bytes of position, 12 of normal, a 4-byte colour at 24 and three
// floats of texture coordinate at 28, which makes 40. The sizes double as strides, so they must
// match the vertices callers pass.
const FORMAT kFormats[6] = {
    {32, 12, -1, 24, 2, false}, {32, -1, 16, 24, 2, false}, {32, -1, 16, 24, 2, false},
    {40, 12, 24, 32, 2, false}, {40, 12, 24, 28, 3, true},  {44, 12, -1, 36, 2, false},
};

// Reads the cache, so lighting switched directly in GL is not seen here.
bool lightingOff() { return oglState.renderState[PI_RS_LIGHTING] == 0; }

// Counts one draw of n vertices (or indices) into the frame statistics.
void countDraw(uint32_t mode, int vertexCount, int n, bool indexed)
{
  OGLSTATE& s = oglState;
  // Vertices are counted before the mode is looked at; a mode without a case below adds nothing
  // else. A triangle strip of 5 vertices counts as 3 triangles.
  s.vertices += vertexCount;
  int p;
  switch (mode) {
  case GL_POINTS: p = n; s.points += p; break;
  case GL_LINES: p = n / 2; s.lines += p; break;
  case GL_LINE_STRIP: p = n - 1; s.lines += p; break;
  case GL_TRIANGLES: p = n / 3; s.triangles += p; break;
  case GL_TRIANGLE_STRIP:
  case GL_TRIANGLE_FAN: p = n - 2; s.triangles += p; break;
  default: return;
  }
  if (mode == GL_TRIANGLES || mode == GL_TRIANGLE_STRIP || mode == GL_TRIANGLE_FAN)
    s.trianglesSinceStart += p > 0 ? p : 0;
  s.drawCallsSinceStart++;
  if (p != -1) {
    s.primitiveSum += p;
    // Bins run from 0 to 256 primitives, the last one taking all larger draws: 300 triangles land
    // in bin 256.
    int bin = p < 0 ? 0 : (p > 256 ? 256 : p);
    s.histogram[indexed][bin]++;
  }
  s.drawCalls[indexed]++;
}

// Format 2 draws in window pixels, origin top left, without the depth test.
void beginWindowPixels()
{
  const OGLSTATE& s = oglState;
  oglSetRenderState(PI_RS_ZENABLE, 0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  double x = s.viewport[0], y = s.viewport[1];
  // Bottom is given as the larger y, which turns the y axis downwards: with a 640 x 480 viewport
  // at 0, 0 the vertex (0, 0) is the top left corner. Near 1 and far -1 leave z unchanged.
  glOrtho(x, x + s.viewport[2], y + s.viewport[3], y, 1, -1);
}

void endWindowPixels()
{
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  // The mode was changed by direct GL calls, so the record is set to match what GL is left in.
  oglState.matrixMode = GL_MODELVIEW;
  oglSetRenderState(PI_RS_ZENABLE, 1);
}

// Null indices select the non-indexed path. Indices are read as 16-bit, so they reach vertices 0
// to 65535.
void drawCall(uint32_t mode, int vertexCount, const piINDICES* indices, int indexCount)
{
  if (indices)
    ogl::DrawElements(mode, indexCount, GL_UNSIGNED_SHORT, indices);
  else
    ogl::DrawArrays(mode, 0, vertexCount);
}

int drawStrided(uint32_t mode, int format, const piStridedVertexConstPtr* st, int vertexCount,
                const piINDICES* indices, int indexCount)
{
  // Format 5 has no strided form. A rejected call draws and counts nothing, yet still returns 1.
  if (format < 0 || format > 4 || !st || !st->position.ptr)
    return 1;
  countDraw(mode, vertexCount, indices ? indexCount : vertexCount, indices != nullptr);
  ogl::VertexPointer(3, GL_FLOAT, int(st->position.stride), st->position.ptr);
  if ((format == 0 || format == 3 || format == 4) && st->normal.ptr)
    ogl::NormalPointer(GL_FLOAT, int(st->normal.stride), st->normal.ptr);
  if (st->diffuse.ptr && (format == 4 || lightingOff()))
    ogl::ColorPointer(4, GL_UNSIGNED_BYTE, int(st->diffuse.stride), st->diffuse.ptr);
  if (st->textureCoords[0].ptr)
    ogl::TexCoordPointer(GL_TEXTURE0, format == 4 ? 3 : 2, GL_FLOAT,
                         int(st->textureCoords[0].stride), st->textureCoords[0].ptr);
  drawCall(mode, vertexCount, indices, indexCount);
  return 1;
}

}  // namespace

int oglDrawIndexedPrimitive(uint32_t mode, int format, const void* vertices, int vertexCount,
                            const piINDICES* indices, int indexCount)
{
  if (format < 0 || format > 5 || !vertices)
    return 1;
  countDraw(mode, vertexCount, indices ? indexCount : vertexCount, indices != nullptr);
  const FORMAT& f = kFormats[format];
  // The matrices pushed here are popped by the same test after the draw; the two must stay paired
  // or the matrix stacks would grow.
  if (format == 2)
    beginWindowPixels();
  const char* base = static_cast<const char*>(vertices);
  ogl::VertexPointer(3, GL_FLOAT, f.size, base);
  if (f.normal >= 0)
    ogl::NormalPointer(GL_FLOAT, f.size, base + f.normal);
  if (f.colour >= 0 && (f.colourWithLighting || lightingOff()))
    ogl::ColorPointer(4, GL_UNSIGNED_BYTE, f.size, base + f.colour);
  ogl::TexCoordPointer(GL_TEXTURE0, f.texComponents, GL_FLOAT, f.size, base + f.texCoord);
  drawCall(mode, vertexCount, indices, indexCount);
  if (format == 2)
    endWindowPixels();
  return 1;
}

int oglDrawPrimitive(uint32_t mode, int format, const void* vertices, int vertexCount)
{
  return oglDrawIndexedPrimitive(mode, format, vertices, vertexCount, nullptr, 0);
}

int piDrawPrimitive(uint32_t mode, int format, const void* vertices, int vertexCount)
{
  return oglDrawIndexedPrimitive(mode, format, vertices, vertexCount, nullptr, 0);
}

int piDrawIndexedPrimitive(uint32_t mode, int format, const void* vertices, int vertexCount,
                           const piINDICES* indices, int indexCount)
{
  return oglDrawIndexedPrimitive(mode, format, vertices, vertexCount, indices, indexCount);
}

int piDrawPrimitiveStrided(uint32_t mode, int format, const piStridedVertexConstPtr* streams,
                           int vertexCount)
{
  return drawStrided(mode, format, streams, vertexCount, nullptr, 0);
}

int piDrawIndexedPrimitiveStrided(uint32_t mode, int format, const piStridedVertexConstPtr* streams,
                                  int vertexCount, const piINDICES* indices, int indexCount)
{
  return drawStrided(mode, format, streams, vertexCount, indices, indexCount);
}

// One stride serves all the arrays, and a null array is not declared. countDraw is not called, so
// these draws do not enter the statistics.
int piDrawArrays(uint32_t mode, const float* positions, const float* normals, const float* texCoords,
                 const piRGBA* colours, const piINDICES* indices, int stride, int vertexCount,
                 int indexCount)
{
  if (positions)
    ogl::VertexPointer(3, GL_FLOAT, stride, positions);
  if (normals)
    ogl::NormalPointer(GL_FLOAT, stride, normals);
  if (colours && lightingOff())
    ogl::ColorPointer(4, GL_UNSIGNED_BYTE, stride, colours);
  if (texCoords)
    ogl::TexCoordPointer(GL_TEXTURE0, 2, GL_FLOAT, stride, texCoords);
  drawCall(mode, vertexCount, indices, indexCount);
  return 1;
}

int piGetMaxVertexCount() { return PI_MAX_VERTEX_COUNT; }

// The histogram and the since-start totals are left alone, so they keep adding up across frames.
void piResetFrameStats()
{
  OGLSTATE& s = oglState;
  s.points = s.lines = s.triangles = s.vertices = 0;
  s.primitiveSum = 0;
  s.drawCalls[0] = s.drawCalls[1] = 0;
}

void piGetPrimitiveStats(int* points, int* lines, int* triangles, int* vertices)
{
  const OGLSTATE& s = oglState;
  if (points) *points = s.points;
  if (lines) *lines = s.lines;
  if (triangles) *triangles = s.triangles;
  if (vertices) *vertices = s.vertices;
}

void piGetDrawCallStats(int* nonIndexed, int* indexed)
{
  if (nonIndexed) *nonIndexed = oglState.drawCalls[0];
  if (indexed) *indexed = oglState.drawCalls[1];
}

void piGetDrawTotals(long long* triangles, long long* drawCalls)
{
  if (triangles) *triangles = oglState.trianglesSinceStart;
  if (drawCalls) *drawCalls = oglState.drawCallsSinceStart;
}

void piClearPrimitiveHistogram() { memset(oglState.histogram, 0, sizeof oglState.histogram); }

// Points into oglState, so the bins change with later draws; a caller must copy what it wants to
// keep.
const int* piGetPrimitiveHistogram(int indexed) { return oglState.histogram[indexed ? 1 : 0]; }
