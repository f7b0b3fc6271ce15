// Small drawing helpers: points, lines, rectangles and textured quads in window pixels (vertex
// format 2, origin at the top left) or in 3-D (vertex format 1), and icon strips: one bitmap of
// many small icons with a text file of their texture rectangles.
#pragma once

#include "ogl/pi.h"

// ---- window pixels --------------------------------------------------------------------------
void drawPoint2D(float x, float y, float z, piRGBA colour);
void drawLine2D(float x1, float y1, float z, piRGBA colour, float x2, float y2);
void drawRect2D(float left, float top, float right, float bottom, float z, piRGBA colour);
void drawFilledRect2D(int left, int top, int right, int bottom, float z, piRGBA colour);
// The texture's image part (uv up to the level's scales, v flipped) with nearest filtering.
void drawTexturedRect2D(int texture, int level, float x, float y, float width, float height, float z,
                        piRGBA colour);
// The same with the current filters and v not flipped.
void drawTexturedRect2DFiltered(int texture, int level, float x, float y, float width, float height,
                                float z, piRGBA colour);
// Pixels srcLeft..srcRight x srcTop..srcBottom (inclusive) of the image, drawn at (x, y) with the
// destination size, nearest filtering, v flipped.
void drawTextureRegion2D(int texture, int level, float x, float y, int srcLeft, int srcTop,
                         int srcRight, int srcBottom, float z, float dstWidth, float dstHeight,
                         piRGBA colour);
// A quad from (x, y - height) to (x + width, y) with rect's uv (umin, vmin, umax, vmax), using
// the texture bound to stage 0.
void drawIconQuad2D(float x, float y, float z, const float rect[4], float width, float height,
                    piRGBA colour);

// ---- 3-D ------------------------------------------------------------------------------------
void drawPoint(const piVECTOR* p, piRGBA colour);
void drawLine(const piVECTOR* p1, const piVECTOR* p2, piRGBA colour);
void drawSegment(const piVECTOR* p1, piRGBA colour1, const piVECTOR* p2, piRGBA colour2);
void drawTriangle(const piVECTOR* a, const piVECTOR* b, const piVECTOR* c, int flag, piRGBA colour);
void drawTriangleUntextured(const piVECTOR* a, const piVECTOR* b, const piVECTOR* c, piRGBA colour);
void drawQuad(const piVECTOR corners[4], piRGBA colour);
void drawTexturedQuad(int texture, const float rect[4], const piVECTOR corners[4], piRGBA colour);

// ---- debugging ----------------------------------------------------------------------------
struct FLOAT64VECTOR;
struct WorldPosition_m;
struct AttitudeVector;

#define DRAW_DEBUG_SEGMENTS 1024

// The debug-drawing switch: off at start; only debugging code outside this layer turns it on.
extern int drawDebugOn;

// The debug routines draw only while the switch is on.
void drawDebugLine(const piVECTOR* p1, const piVECTOR* p2, piRGBA colour);
// Three axis-parallel lines from point - length / 2 to point + length.
void drawDebugCross(const piVECTOR* point, piRGBA colour, float length);
// The twelve edges of the axis-aligned box.
void drawDebugBox(const piVECTOR* minimum, const piVECTOR* maximum, piRGBA colour);
// A line between two world positions in drawing coordinates (offset added, world origin
// subtracted, z negated); the attitude is not used.
void drawDebugWorldLine(const WorldPosition_m* p1, const WorldPosition_m* p2, const AttitudeVector* attitude,
                        const piVECTOR* offset, piRGBA colour);

// Named debug segments in world positions. Set reuses the slot of a same-named segment in use,
// else takes the first free slot; -1 when all are taken or a point is null.
int drawDebugLineSet(const FLOAT64VECTOR* start, const FLOAT64VECTOR* end, const char* name, piRGBA colour);
// The slot in use with that non-empty name, or -1.
int drawDebugLineFind(const char* name);
// Sets a slot's layer flag (slots out of range are ignored).
void drawDebugLineEnable(int slot, int flag);
// Sets a slot's colour (slots out of range are ignored).
void drawDebugLineSetGroup(int slot, piRGBA value);
void drawDebugLinesClear();
// Draws the shown slots whose layer flag is set (selector non-zero) or clear (selector zero).
void drawDebugLinesDraw(int selector);

// ---- icon strips ----------------------------------------------------------------------------
struct drawIcon {
  int texture;        // -1 none
  int count;          // rectangles
  float (*rects)[4];  // umin, vmin, umax, vmax
};

// Loads "<name>.bmp" (magenta transparent) and "<name>.uv"; null only when out of memory.
drawIcon* drawIconCreate(const char* name);
// Reads "%f %f %f %f" lines until one yields fewer than four numbers; *rects is malloc'd (free
// it), *count the rectangles read (0 when the file is missing).
void drawIconLoadUV(const char* path, float (**rects)[4], int* count);
void drawIconFree(drawIcon* icon);
void drawIconGetRect(const drawIcon* icon, int i, float* umin, float* vmin, float* umax, float* vmax);
int drawIconGetTexture(const drawIcon* icon);
// Icon i as a 16 x 16 quad whose bottom left is (x, y).
void drawIconDraw(const drawIcon* icon, int i, float x, float y);
void drawIconDraw3D(const drawIcon* icon, int i, const piVECTOR corners[4], piRGBA colour);
