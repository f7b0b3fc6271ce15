// Tree culling and drawing: the re-cull into per-kind visible lists and far billboards, and the
// far-billboard pass.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/mathutil.h"
#include "base/fastroot.h"
#include "ogl/ogl.h"
#include "sky/trees.h"

namespace {
std::vector<tagTreeInstance*> g_visible[trees::kMaxKinds];
std::vector<float> g_far;
int g_quads = 0;
int g_triangles = 0;
const trees::DrawCalls kGlCalls = {ogl::TexCoordPointer, ogl::VertexPointer, ogl::DrawArrays};
const trees::DrawCalls* g_calls = &kGlCalls;
constexpr int kChunk = 64000;

float viewDepth(const MathFrustum& f, const float p[3])
{
  return p[0] * f.zAxis[0] + p[1] * f.zAxis[1] + p[2] * f.zAxis[2] + f.zAxis[3];
}

// A released instance leaves the visible list that holds it, so it is never drawn afterwards
// (nor under the kind of the next tree that takes its record).
void dropVisible(tagTreeInstance* t)
{
  if (t->visibleIn < 0 || t->kind < 0 || t->kind >= trees::kMaxKinds)
    return;
  auto& list = g_visible[t->kind];
  list.erase(std::remove(list.begin(), list.end(), t), list.end());
  t->visibleIn = -1;
}

void classify(tagTreeInstance* t, const trees::CullView& view, float lodScale)
{
  const std::vector<CTree*>& kinds = trees::Kinds();
  if (t->kind < 0 || t->kind >= static_cast<int>(kinds.size()) || t->kind >= trees::kMaxKinds)
    return;
  const CTree* kind = kinds[t->kind];
  float n = kind->Near(), f = kind->Far();
  if (lodScale > 1) {
    n *= lodScale;
    f *= lodScale;
  }
  if (t->depth < f) {
    float lod = f > n ? 1 - (t->depth - n) / (f - n) : 1.0f;
    t->lod = std::max(0.0f, std::min(1.0f, lod));
    g_visible[t->kind].push_back(t);
    t->visibleIn = 0;
    return;
  }
  if (t->depth >= trees::kViewDistance)
    return;
  if (t->shiftToViewer && view.heightAboveGround * (view.fov / 90.0f) > 1000)
    return;
  t->lod = 0;
  float e[3] = {t->relPosition[0] - view.eye[0], t->relPosition[1] - view.eye[1],
                t->relPosition[2] - view.eye[2]};
  float len2 = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
  float unit[3] = {e[0], e[1], e[2]};
  mathNormalizeFast(unit);
  float z = std::fabs(unit[2]);
  float p[3] = {t->relPosition[0], t->relPosition[1], t->relPosition[2]};
  if (t->shiftToViewer && len2 > 0) {
    float inv = mathInvSqrt(len2);
    p[0] -= e[0] * inv * t->halfRadius;
    p[1] -= e[1] * inv * t->halfRadius;
  }
  float tc[8], corners[12];
  if (z <= 0.866f && kind->Billboard(0, tc, corners))
    trees::AppendFarQuad(tc, corners, p);
  if (z >= 0.5f && kind->Billboard(1, tc, corners))
    trees::AppendFarQuad(tc, corners, p);
}
}  // namespace

void trees::SetDrawCalls(const DrawCalls* calls) { g_calls = calls ? calls : &kGlCalls; }

const std::vector<tagTreeInstance*>& trees::Visible(int kind) { return g_visible[kind]; }
int trees::FarQuadCount() { return g_quads; }
const std::vector<float>& trees::FarBillboards() { return g_far; }

void trees::ClearVisible()
{
  for (auto& list : g_visible) {
    for (tagTreeInstance* t : list)
      t->visibleIn = -1;
    list.clear();
  }
  g_far.clear();
  g_quads = 0;
}

void trees::AppendFarQuad(const float tc[8], const float corners[12], const float p[3])
{
  // Grows by at least 1024 floats, and by half the capacity beyond that, so many quads cost a
  // few copies rather than one per 200 quads.
  if (g_far.size() + 40 >= g_far.capacity())
    g_far.reserve(g_far.capacity() + std::max<size_t>(1024, g_far.capacity() / 2));
  for (int k = 0; k < 4; k++) {
    g_far.push_back(tc[2 * k]);
    g_far.push_back(tc[2 * k + 1]);
    for (int i = 0; i < 3; i++)
      g_far.push_back(p[i] + corners[3 * k + i]);
  }
  g_quads++;
}

void trees::Cull(const CullView& view)
{
  onRelease = dropVisible;
  ClearVisible();
  if (!view.frustum)
    return;
  const MathFrustum& f = *view.frustum;
  mathSetFrustum(f);
  float lodScale = view.fov > 0 ? std::max(1.0f, 45.0f / view.fov) : 1.0f;
  const float cellLimit = kCellSize * kCellSize, subLimit = kViewDistance * kViewDistance;
  for (TreeCellIndex* cell : view.cells) {
    if (!cell)
      continue;
    double cx = cell->cellX * static_cast<double>(kCellSize), cy = cell->cellY * static_cast<double>(kCellSize);
    float centre[3] = {static_cast<float>(cx + 6400 - view.origin[0]),
                       static_cast<float>(cy + 6400 - view.origin[1]), 0};
    float dx = centre[0] - view.eye[0], dy = centre[1] - view.eye[1];
    if (!mathSphereInFrustum(centre, kCellSize) || dx * dx + dy * dy > cellLimit)
      continue;
    for (int c = 0; c < 16; c++)
      for (int r = 0; r < 16; r++) {
        const std::set<uint32_t>& ids = cell->sub[c * 16 + r];
        if (ids.empty())
          continue;
        float sub[3] = {static_cast<float>(cx + c * 800 + 400 - view.origin[0]),
                        static_cast<float>(cy + r * 800 + 400 - view.origin[1]), 0};
        float sx = sub[0] - view.eye[0], sy = sub[1] - view.eye[1];
        if (!mathSphereInFrustum(sub, kSubCellSize) || sx * sx + sy * sy > subLimit)
          continue;
        for (uint32_t id : ids) {
          tagTreeInstance* t = Instance(id);
          if (!t || !t->inUse)
            continue;
          for (int i = 0; i < 3; i++)
            t->relPosition[i] = static_cast<float>(t->position[i] - view.origin[i]);
          t->depth = viewDepth(f, t->relPosition);
          if (t->depth > kViewDistance || !mathSphereInFrustum(t->relPosition, t->radius))
            continue;
          classify(t, view, lodScale);
        }
      }
  }
  for (auto& list : g_visible)
    std::sort(list.begin(), list.end(),
              [](const tagTreeInstance* a, const tagTreeInstance* b) { return a->depth < b->depth; });
}

// One vertex array; more than 63999 vertices go in chunks of at most 64000.
void trees::DrawFarBillboards()
{
  if (g_quads == 0)
    return;
  g_calls->texCoordPointer(GL_TEXTURE0, 2, GL_FLOAT, 20, g_far.data());
  g_calls->vertexPointer(3, GL_FLOAT, 20, g_far.data() + 2);
  int total = 4 * g_quads;
  for (int first = 0; first < total; first += kChunk)
    g_calls->drawArrays(GL_QUADS, first, std::min(kChunk, total - first));
}

void trees::FormatStats(char* buffer, size_t size)
{
  unsigned threeD = 0;
  for (const auto& list : g_visible)
    threeD += static_cast<unsigned>(list.size());
  unsigned long twoD = g_far.size() / 20;
  std::snprintf(buffer, size, "TREES: Displayable %u Drawn %lu 3D = %u 2D = %lu Triangles %d",
                static_cast<unsigned>(LiveCount()), threeD + twoD, threeD, twoD, g_triangles);
}

void treesDraw()
{
  g_triangles = 0;
  if (!trees::Enabled() || trees::Kinds().empty())
    return;
  trees::Wind().Advance(oglNow() * 0.001f, 0.2f, 1, 0, 0);
  trees::DrawFarBillboards();
}
