// Object shadows: a model's "shadow" sub-object is rasterised, as the sun sees it, into a small
// texture laid on a quad whose corners are dropped onto the ground below the model. Shadows are
// updated once a frame while the sun stands more than 10 degrees high.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/core/cfg.h"
#include "ob/ob.h"
#include "ob/sceneservice.h"
#include "ob/obinternal.h"
#include "ogl/ldpix.h"
#include "ogl/pi.h"

namespace {

constexpr float kSunLow = 0.17364818f;  // the sine of 10 degrees
constexpr uint32_t kTranslucent = 0x200u;   // flags2: drawn in the sorted pass
constexpr uint32_t kCastsShadow = 0x100000u;  // flags2: the model has a shadow
constexpr uint32_t kPlaced = 0x8000u;     // flags2
constexpr uint32_t kHidden = 0x4000u;     // flags2
// Bounds the recursion into children, not the number of siblings.
constexpr int kMaxDepth = 4096;

int gSize = 0;  // the shadow texture's size s, 0 when shadows are off

// Minimum and maximum start at the wrong ends, so the first vertex sets both. A box that no vertex
// reached has its maximum below its minimum and fails usableBox.
void emptyBox(float box[6])
{
  for (int k = 0; k < 3; ++k) {
    box[k] = 3.4028235e38f;
    box[k + 3] = -3.4028235e38f;
  }
}

// A caster box that can be drawn into: finite, with some extent in x and y.
bool usableBox(const float box[6])
{
  for (int k = 0; k < 6; ++k)
    if (!std::isfinite(box[k]))
      return false;
  // texel divides by these two extents, so neither may be zero. The z extent may be, since a flat
  // caster still has an outline.
  return box[3] > box[0] && box[4] > box[1];
}

// Grows shadow->lodBox over a sibling list with its detail levels and children. It never resets
// the box, so emptyBox must come first.
void accumulate(OBJECT* r, OBJECT* shadow, int depth)
{
  for (; r && depth < kMaxDepth; r = r->sibling) {
    // A record marked OBJECT_NOTOBJECT gives no vertices itself, but its children are still
    // visited below.
    if ((r->flags & OBJECT_NOTOBJECT) == 0) {
      for (OBJECT* l = r; l; l = l->lodNext) {
        OBSTREAM p = obGetBasePositions(l);
        if (!p.ptr || p.stride < int(3 * sizeof(float)))
          continue;
        const piMATRIX& m = l->matrix;
        for (int v = 0; v < l->vertexCount; ++v) {
          const float* x = reinterpret_cast<const float*>(static_cast<const char*>(p.ptr) + size_t(v) * size_t(p.stride));
          for (int j = 0; j < 3; ++j) {
            // Only the rotation rows are applied. The translation in row 3 is left out, as it is
            // in rasterise, so that box and outline share one frame.
            float c = x[0] * m.m[0][j] + x[1] * m.m[1][j] + x[2] * m.m[2][j];
            shadow->lodBox[j] = std::min(shadow->lodBox[j], c);
            shadow->lodBox[j + 3] = std::max(shadow->lodBox[j + 3], c);
          }
        }
      }
    }
    accumulate(r->child, shadow, depth + 1);
  }
}

// The sun light (null without one).
const piLIGHT* sun() { return obLightFind("sun"); }

// One texel column or row of a projected coordinate, clamped before conversion.
int texel(float value, float lo, float hi)
{
  // Maps lo to 1 and hi to gSize - 2. At size 64 the range is 1 to 62, and the middle gives 0.5 *
  // 61 + 1 = 31.5, rounded to 32. Clamping before lround keeps far-off values from overflowing the
  // integer.
  float t = (value - lo) / (hi - lo) * float(gSize - 3) + 1.0f;
  t = std::clamp(t, 0.0f, float(gSize - 1));
  return int(std::lround(t));
}

// Fills triangles by row spans: edge and plot widen left and right for each row, then triangle
// writes the texels between them. The arrays hold 256 rows, so gSize must not exceed that. The
// surface is borrowed and must stay locked meanwhile.
struct Raster {
  piSURFACEDESC* surface;
  uint32_t value;
  int left[256], right[256];
  const float* box;

  void plot(int column, int row)
  {
    // Rows outside the arrays are dropped. Columns need no test here, because triangle clamps them
    // before writing.
    if (row < 0 || row >= gSize)
      return;
    left[row] = std::min(left[row], column);
    right[row] = std::max(right[row], column);
  }
  void edge(int x0, int y0, int x1, int y1)
  {
    // Stepping along the longer axis leaves no row out. From (0, 0) to (4, 2) the points are (0,
    // 0), (1, 0), (2, 1), (3, 1) and (4, 2).
    int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    if (steps == 0) {
      plot(x0, y0);
      return;
    }
    for (int i = 0; i <= steps; ++i)
      plot(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
  }
  void put(int column, int row)
  {
    // Writes the pixel low byte first in 1 to 4 bytes, by the surface's depth. It checks no bounds
    // and relies on the limits in triangle.
    const int bytes = surface->bitsPerPixel <= 8 ? 1 : surface->bitsPerPixel <= 16 ? 2
                                                   : surface->bitsPerPixel <= 24 ? 3 : 4;
    uint8_t* p = static_cast<uint8_t*>(surface->pixels) + size_t(row) * size_t(surface->pitch) + size_t(column) * bytes;
    for (int b = 0; b < bytes; ++b)
      p[b] = uint8_t(value >> (8 * b));
  }
  void triangle(const int c[3][2])
  {
    // Every row starts as an empty span, left beyond right, so rows the triangle misses draw
    // nothing. One span per row is enough because a triangle is convex, and the order of its
    // corners does not matter.
    for (int r = 0; r < gSize; ++r) {
      left[r] = gSize;
      right[r] = -1;
    }
    for (int e = 0; e < 3; ++e)
      edge(c[e][0], c[e][1], c[(e + 1) % 3][0], c[(e + 1) % 3][1]);
    // The outermost ring of texels is never written and stays clear, which keeps the outline from
    // touching the texture's border.
    for (int r = 1; r <= gSize - 2; ++r) {
      int a = std::max(left[r], 1), b = std::min(right[r], gSize - 2);
      for (int x = a; x <= b; ++x)
        put(x, r);
    }
  }
};

// Walks the tree as accumulate does. The light only chooses which faces are drawn; x and y alone
// place them, with z dropped. All faces write the same value, so their order is of no account.
void rasterise(Raster& raster, OBJECT* r, const piLIGHT* light, int depth)
{
  const bool point = light->light.type != PI_LIGHT_DIRECTIONAL;
  for (; r && depth < kMaxDepth; r = r->sibling) {
    for (OBJECT* l = ((r->flags & OBJECT_NOTOBJECT) == 0) ? r : nullptr; l; l = l->lodNext) {
      // Records whose geometry was merged away have no face normals: nothing to draw.
      if (!l->faceNormalsOwn || !l->indices || !l->vertices)
        continue;
      const piMATRIX& m = l->matrix;
      const bool useMatrix = (l->flags & OBJECT_USEMATRIX) != 0;
      for (int f = 0; f < l->faceCount; ++f) {
        const uint16_t* idx = &l->indices[f * 3];
        if (idx[0] >= l->vertexCount || idx[1] >= l->vertexCount || idx[2] >= l->vertexCount)
          continue;
        const piUNIFIED_VERTEX& a = l->vertices[idx[0]];
        // The top byte is the alpha, so a face whose first vertex is fully transparent casts
        // nothing.
        if (a.color <= 0xFFFFFFu)
          continue;
        float dir[3] = {light->light.direction[0], light->light.direction[1], light->light.direction[2]};
        if (point) {
          float d[3] = {light->light.position[0] - a.x, light->light.position[1] - a.y, light->light.position[2] - a.z};
          float len2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
          // A light exactly at the vertex has no direction, and the division below would be by
          // zero.
          if (len2 <= 0)
            continue;
          float inv = 1.0f / std::sqrt(len2);
          for (int k = 0; k < 3; ++k)
            dir[k] = d[k] * inv;
        }
        const float* n = &l->faceNormalsOwn[f * 3];
        if (dir[0] * n[0] + dir[1] * n[1] + dir[2] * n[2] >= 0)
          continue;
        int c[3][2];
        for (int k = 0; k < 3; ++k) {
          const piUNIFIED_VERTEX& v = l->vertices[idx[k]];
          float u = v.x, w = v.y;
          if (useMatrix) {
            u = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0];
            w = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1];
          }
          c[k][0] = texel(u, raster.box[0], raster.box[3]);
          c[k][1] = texel(w, raster.box[1], raster.box[4]);
        }
        raster.triangle(c);
      }
    }
    rasterise(raster, r->child, light, depth + 1);
  }
}

}  // namespace

int obShadowInit()
{
  // The setting is a power of two: 6 gives 64 texels, 8 gives 256 and 0 turns shadows off. Values
  // outside 0 to 8 count as 6. The top of 256 matches the row arrays in Raster.
  int n = engConfig.shadowSizeSelect;
  if (n < 0 || n > 8)
    n = 6;
  gSize = n == 0 ? 0 : 1 << n;
  return 1;
}

void obShadowFree() {}

int obShadowSize() { return gSize; }

int obAccumulateCasterBox(OBJECT* first, OBJECT* shadow)
{
  if (shadow)
    accumulate(first, shadow, 0);
  return 1;
}

// Builds the quad that carries the shadow and links it as shadowNode->shadow. Returns 1 without a
// record when shadows are off, and 0 when the mesh or its texture cannot be made.
int obMakeShadowObject(OBJECT* model, OBJECT* shadowNode)
{
  (void)model;
  if (gSize == 0)
    return 1;
  if (!shadowNode)
    return 0;
  OBJECT* q = nullptr;
  if (!obCreateMesh(&q, shadowNode->name, 4, 2) || !q)
    return 0;
  char name[40];
  // Cuts the node's name to 29 characters so that the result with "_s" has 31 at most.
  snprintf(name, sizeof name, "%.29s_s", shadowNode->name);
  obCopyName(q->name, sizeof q->name, name);
  int texture = piCreateRawTexture(-1, 0, gSize, gSize, 32, 2, PI_TEX_KEEPPIXELS);
  // The first call asks for a new texture number with -1, the second must give the same number
  // back. The clearing comes last and runs only if both succeeded.
  bool made = texture >= 0 && piIsTextureValid(texture, 0) &&
              piCreateRawTexture(texture, 0, gSize, gSize, 32, 2, PI_TEX_KEEPPIXELS) == texture && ldpixClearTexture(texture, 0, 0);
  if (!made) {
    // The record goes with its texture.
    if (texture >= 0)
      piReleaseTexture(texture);
    obFreeObject(q);
    return 0;
  }
  q->flags = OBJECT_VISIBLE | OBJECT_LITE | OBJECT_TRIANGLELIST | OBJECT_INDEXED | OBJECT_DYNASHADOW | OBJECT_CLIPPED;
  q->flags2 |= kTranslucent;
  q->layer = int16_t(shadowNode->layer + 1);
  q->texture = texture;
  q->drawMinSq = 0;
  const float range = 200.0f * obWorldScale();
  // Kept squared, so distances are compared without a root: a world scale of 1 gives 40000.
  q->drawMaxSq = range * range;
  static const uint16_t faces[6] = {0, 1, 2, 0, 2, 3};
  memcpy(q->indices, faces, sizeof faces);
  emptyBox(q->lodBox);
  obAccumulateCasterBox(shadowNode->child, q);
  memcpy(q->box, q->lodBox, sizeof q->box);
  shadowNode->shadow = q;
  // The node is now only the source of the outline, so it is no longer drawn itself.
  obClearFlags(shadowNode, OBJECT_VISIBLE);
  obStoreObject(shadowNode);
  return 1;
}

// Returns 1 when the quad lies on the ground and 0 when it is missing or hidden; obShadowUpdate
// then skips its texture.
int obPlaceShadow(OBJECT* model, OBJECT* shadowNode)
{
  OBJECT* q = shadowNode ? shadowNode->shadow : nullptr;
  if (!model || !q || q->vertexCount < 4 || !q->vertices)
    return 0;
  q->matrix = model->matrix;
  // Cleared on each call, so a shadow hidden in one frame can come back in the next. Each failing
  // test below sets it again through hide.
  q->flags &= ~OBJECT_SKIPDRAWING;
  auto hide = [&] {
    q->flags |= OBJECT_SKIPDRAWING;
    return 0;
  };
  if (!usableBox(q->lodBox))
    return hide();
  const float* eye = obGetEyePosition();
  const piMATRIX& m = model->matrix;
  auto carry = [&](const float p[3], float out[3]) {
    for (int j = 0; j < 3; ++j)
      out[j] = p[0] * m.m[0][j] + p[1] * m.m[1][j] + p[2] * m.m[2][j] + m.m[3][j];
  };
  auto distSq = [&](const float p[3]) {
    float d = 0;
    for (int j = 0; j < 3; ++j)
      d += (p[j] - eye[j]) * (p[j] - eye[j]);
    return d;
  };
  float centre[3];
  carry(model->centre, centre);
  if (distSq(centre) > q->drawMaxSq)
    return hide();
  const float* b = q->lodBox;
  // z grows downward, so b[5] is the underside of the box. The order of the corners must match uv
  // below and the two faces, which share the diagonal 0 to 2.
  const float local[4][3] = {{b[0], b[1], b[5]}, {b[0], b[4], b[5]}, {b[3], b[4], b[5]}, {b[3], b[1], b[5]}};
  float corners[4][3];
  for (int i = 0; i < 4; ++i)
    carry(local[i], corners[i]);
  for (int j = 0; j < 3; ++j)
    q->centre[j] = (corners[0][j] + corners[1][j] + corners[2][j] + corners[3][j]) * 0.25f;
  const piLIGHT* light = sun();
  const float strength = light ? light->light.direction[2] * 255.0f : 0.0f;
  const float scale = obWorldScale();
  // At size 64 these are 1/64 and 62/64, in step with the texels 1 to gSize - 2 that the box is
  // mapped to.
  const float lo = 1.0f / float(gSize), hi = float(gSize - 2) / float(gSize);
  const float uv[4][2] = {{lo, lo}, {lo, hi}, {hi, hi}, {hi, lo}};
  piUNIFIED_VERTEX out[4];
  for (int i = 0; i < 4; ++i) {
    const float* c = corners[i];
    // The search starts a little above the corner, so ground slightly higher than the model's
    // underside is still found. One corner without ground hides the whole shadow.
    float start[3] = {c[0], c[1], c[2] - 2.0f * scale}, end[3] = {c[0], c[1], c[2] + 5000.0f * scale};
    if (!sceneService().intersectSegment(start, end))
      return hide();
    // Less z is higher: the quad floats just above the hit, or it would fight with the ground for
    // the same depth.
    float p[3] = {c[0], c[1], end[2] - 0.1f * scale - 0.015f};
    float d2 = distSq(p);
    if (d2 > q->drawMaxSq)
      return hide();
    // Fades with the squared distance and with a low sun. At strength 255 it is 63.75 beside the
    // eye, capped to 63, and 31 at half of drawMaxSq. The floor at 0 matters because a negative
    // float must not be converted to unsigned.
    float alpha = std::max(0.0f, (q->drawMaxSq - d2) / q->drawMaxSq * 0.25f * strength);
    uint32_t a = std::min(63u, uint32_t(alpha));
    out[i] = piUNIFIED_VERTEX{};
    out[i].x = p[0];
    out[i].y = p[1];
    out[i].z = p[2];
    out[i].color = a << 24;
    out[i].color2 = 0xFF000000u;
    out[i].u = uv[i][0];
    out[i].v = uv[i][1];
  }
  // The corners are gathered in a local array first, so hiding halfway through leaves the old
  // vertices whole.
  memcpy(q->vertices, out, sizeof out);
  static const uint16_t faces[6] = {0, 1, 2, 0, 2, 3};
  memcpy(q->indices, faces, sizeof faces);
  obVerticesChanged(q);
  return 1;
}

int obRenderShadowTexture(OBJECT* shadowNode)
{
  const piLIGHT* light = sun();
  if (gSize == 0 || !light)
    return 1;
  OBJECT* q = shadowNode ? shadowNode->shadow : nullptr;
  if (!q || q->texture < 0)
    return 0;
  piSURFACEDESC surface{};
  if (!ldpixLockTexture(q->texture, 0, &surface)) {
    fprintf(stderr, "shadow: the texture of %s cannot be locked\n", q->name);
    return 0;
  }
  // Cleared before the box is tested, so an unusable box leaves an empty texture instead of the
  // previous outline.
  ldpixClearSurface(&surface, 0);
  Raster raster{};
  raster.surface = &surface;
  raster.value = piColorToSurfacePixel(&surface, 0xFF000000u);
  raster.box = q->lodBox;
  if (usableBox(q->lodBox) && gSize <= 256)
    rasterise(raster, shadowNode->child, light, 0);
  return ldpixUnlockTexture(q->texture, 0) ? 1 : 0;
}

int obShadowUpdate()
{
  const piLIGHT* light = sun();
  if (gSize == 0 || !light)
    return 1;
  // With the sun this low the function returns before touching a record, so quads and textures
  // stay as the last update left them.
  if (light->light.direction[2] <= kSunLow)
    return 1;
  for (OBJECT* model = obFirstTopmost(); model; model = obNextTopmost(model)) {
    if (!(model->flags2 & kCastsShadow) || (model->flags & OBJECT_TERRAIN) || (model->flags2 & (kPlaced | kHidden)))
      continue;
    // The shadow is drawn from the model as it stands now.
    obPoseTree(model);
    OBJECT* node = obFindInTree(model, "shadow");
    if (!node || !node->shadow)
      continue;
    // The pose may have moved the casters, so the box is rebuilt each time. It has to be ready
    // before obPlaceShadow lays the corners and rasterise scales to it.
    emptyBox(node->shadow->lodBox);
    obAccumulateCasterBox(node->child, node->shadow);
    memcpy(node->shadow->box, node->shadow->lodBox, sizeof node->shadow->box);
    // A shadow that cannot be placed is passed over and the next model follows, but a texture that
    // fails ends the whole update with 0.
    if (obPlaceShadow(model, node) && !obRenderShadowTexture(node))
      return 0;
  }
  return 1;
}
