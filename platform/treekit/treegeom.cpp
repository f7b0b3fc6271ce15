// The tree kit's geometry: a tree grown from its records as branch tubes (triangle strips),
// frond blades, leaves of every leaf level, billboards for the camera, levels of detail and
// the wind's bending of the geometry on the processor. Everything is in the tree's own frame
// with z up; sizes read from the file are clamped so that a hostile file grows a bounded tree.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/treekit/treekit.h"

float CSpeedTreeRT::s_time = 0;
float CSpeedTreeRT::s_eye[3] = {0, 0, 0};
float CSpeedTreeRT::s_dir[3] = {1, 0, 0};
float CSpeedTreeRT::s_windMatrices[4][16] = {
    {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

namespace {
constexpr int kMaxVertices = 60000;  // strips index 16-bit vertices
constexpr int kMaxLevels = 3;        // branch levels grown
constexpr int kMaxLeaves = 4096;     // per leaf level
constexpr int kLeafClusters = 8;     // leaf table: 8 clusters of 4 corners

struct V3 {
  float x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 unit(V3 a, V3 fallback)
{
  float l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
  return l > 1e-6f ? a * (1.0f / l) : fallback;
}
float clampf(float v, float lo, float hi, float fallback)
{
  if (!std::isfinite(v))
    return fallback;
  return std::max(lo, std::min(hi, v));
}
// A small generator of the growth (the same tree for the same seed).
float rnd(uint32_t& s)
{
  s = s * 1664525u + 1013904223u;
  return static_cast<float>((s >> 8) & 0xFFFF) / 65535.0f;
}

struct Branch {
  V3 base, axis;
  float length, radius;
  int level;
};

// The composite-map cell of a kind: the first 8 floats of a texture coordinate list, else the
// whole texture.
void cellCoords(const CTreeRecords& r, bool fronds, float out[8])
{
  static const float kUnit[8] = {0, 1, 1, 1, 1, 0, 0, 0};
  const float* src = kUnit;
  if (r.texCoords) {
    if (fronds && r.texCoords->frondMap.size() >= 8)
      src = r.texCoords->frondMap.data();
    else if (r.texCoords->leafMap.size() >= 8)
      src = r.texCoords->leafMap.data();
  }
  for (int i = 0; i < 8; i++)
    out[i] = clampf(src[i], -16, 16, kUnit[i]);
}

float treeSize(const CTreeRecords& r) { return r.size > 0 ? clampf(r.size, 0.01f, 10000, 10) : 10.0f; }
}  // namespace

void CSpeedTreeRT::SetCamera(const float eye[3], const float direction[3])
{
  for (int i = 0; i < 3; i++) {
    s_eye[i] = std::isfinite(eye[i]) ? eye[i] : 0;
    s_dir[i] = std::isfinite(direction[i]) ? direction[i] : 0;
  }
  V3 d = unit({s_dir[0], s_dir[1], s_dir[2]}, {1, 0, 0});
  s_dir[0] = d.x;
  s_dir[1] = d.y;
  s_dir[2] = d.z;
}

void CSpeedTreeRT::SetWindMatrix(int i, const float m[16])
{
  if (i < 0 || i >= 4 || !m)
    return;
  for (int k = 0; k < 16; k++)
    if (!std::isfinite(m[k]))
      return;
  std::memcpy(s_windMatrices[i], m, sizeof s_windMatrices[i]);
}

bool CSpeedTreeRT::Compute(int seed)
{
  if (!m_loaded) {
    s_error = "CSpeedTreeRT::Compute - no tree was loaded";
    return false;
  }
  uint32_t s = static_cast<uint32_t>(seed) * 2654435761u + static_cast<uint32_t>(m_rec.seed);
  m_branches = Mesh();
  m_fronds = Mesh();
  m_leafLevels.clear();
  m_tubes.clear();
  growBranches(s);
  growFronds();
  growLeaves(s);
  // The box holds every vertex, every leaf of the fullest level grown by the leaf size, and at
  // least a thin trunk of the tree's size.
  float size = treeSize(m_rec), w = size * 0.05f;
  float box[6] = {-w, -w, 0, w, w, size};
  auto grow = [&](const std::vector<float>& p, float pad) {
    for (size_t i = 0; i + 2 < p.size(); i += 3)
      for (int k = 0; k < 3; k++) {
        box[k] = std::min(box[k], p[i + k] - pad);
        box[k + 3] = std::max(box[k + 3], p[i + k] + pad);
      }
  };
  grow(m_branches.rest, 0);
  grow(m_fronds.rest, 0);
  if (!m_leafLevels.empty())
    grow(m_leafLevels[0].rest, m_leafSize * 0.75f);
  std::copy(box, box + 6, m_box);
  m_computed = true;
  return true;
}

// The trunk and up to three levels of branches as tubes; each tube segment is one strip.
void CSpeedTreeRT::growBranches(uint32_t& s)
{
  if (m_rec.branches.empty())
    return;
  const float size = treeSize(m_rec);
  const int levels = std::min<int>(kMaxLevels, static_cast<int>(m_rec.branches.size()));
  std::vector<Branch> all{{{0, 0, 0}, {0, 0, 1}, size, size * 0.035f, 0}};
  for (int level = 1; level < levels; level++) {
    const SIdvBranchInfo& info = m_rec.branches[level];
    float start = clampf(m_rec.branches[0].values[0], 0.05f, 0.9f, 0.3f);
    int children = level == 1 ? 6 : 3;
    std::vector<Branch> grown;
    for (const Branch& parent : all) {
      if (parent.level != level - 1)
        continue;
      V3 side = unit(cross(parent.axis, {0, 0, 1}), {1, 0, 0});
      V3 side2 = cross(parent.axis, side);
      for (int c = 0; c < children; c++) {
        float t = level == 1 ? start + (0.95f - start) * (c + 0.5f) / children
                             : 0.3f + 0.6f * (c + 0.5f) / children;
        float a = c * 2.399963f + rnd(s) * 0.5f;
        float shape = clampf(info.curves[1].evaluate(t), 0.1f, 2.0f, 0.5f);
        V3 out = side * std::cos(a) + side2 * std::sin(a);
        V3 axis = unit(out * 0.75f + parent.axis * 0.45f + V3{0, 0, 0.25f}, {0, 0, 1});
        Branch b;
        b.base = parent.base + parent.axis * (parent.length * t);
        b.axis = axis;
        b.length = parent.length * (level == 1 ? 0.45f : 0.5f) * (1.1f - 0.6f * t) * (0.7f + 0.3f * shape);
        b.radius = parent.radius * 0.35f * (1 - 0.5f * t);
        b.level = level;
        grown.push_back(b);
      }
    }
    all.insert(all.end(), grown.begin(), grown.end());
  }
  Mesh& m = m_branches;
  for (const Branch& b : all) {
    int sides = std::max(3, std::min(12, m_rec.branches[b.level].i6008));
    int rings = b.level == 0 ? 5 : 3;
    int ringSize = sides + 1;
    if (static_cast<int>(m.rest.size() / 3) + rings * ringSize > kMaxVertices)
      break;
    int first = static_cast<int>(m.rest.size() / 3);
    V3 tip = b.base + b.axis * b.length;
    m_tubes.push_back({{b.base.x, b.base.y, b.base.z}, {tip.x, tip.y, tip.z}, b.level});
    V3 side = unit(cross(b.axis, {0, 0, 1}), {1, 0, 0});
    V3 side2 = cross(b.axis, side);
    for (int r = 0; r < rings; r++) {
      float t = static_cast<float>(r) / (rings - 1);
      float radius = b.radius * (1 - 0.8f * t);
      V3 centre = b.base + b.axis * (b.length * t);
      for (int k = 0; k < ringSize; k++) {
        float a = 6.2831853f * k / sides;
        V3 n = side * std::cos(a) + side2 * std::sin(a);
        V3 p = centre + n * radius;
        m.rest.insert(m.rest.end(), {p.x, p.y, p.z});
        m.normals.insert(m.normals.end(), {n.x, n.y, n.z});
        m.texCoords.insert(m.texCoords.end(), {static_cast<float>(k) / sides, t * b.length / (6.2831853f * std::max(b.radius, 0.01f))});
        m.heights.push_back(clampf(p.z / size, 0, 1, 0));
      }
    }
    for (int r = 0; r + 1 < rings; r++) {
      std::vector<uint16_t> strip;
      for (int k = 0; k < ringSize; k++) {
        strip.push_back(static_cast<uint16_t>(first + (r + 1) * ringSize + k));
        strip.push_back(static_cast<uint16_t>(first + r * ringSize + k));
      }
      m.triangles += static_cast<int>(strip.size()) - 2;
      m.strips.push_back(std::move(strip));
    }
  }
  m.positions = m.rest;
}

// Fronds: two crossed blades along every branch of the last grown level, when the tree has a
// frond texture.
void CSpeedTreeRT::growFronds()
{
  if (m_rec.fronds.textures.empty() || m_branches.strips.empty())
    return;
  const float size = treeSize(m_rec);
  float tc[8];
  cellCoords(m_rec, true, tc);
  int segments = std::max(1, std::min(8, m_rec.fronds.count1));
  int blades = std::max(1, std::min(4, m_rec.fronds.count0));
  Mesh& m = m_fronds;
  int deepest = 0;
  for (const Tube& t : m_tubes)
    deepest = std::max(deepest, t.level);
  for (const Tube& t : m_tubes) {
    if (t.level != deepest || t.level == 0)
      continue;
    V3 p0{t.base[0], t.base[1], t.base[2]}, p1{t.tip[0], t.tip[1], t.tip[2]};
    V3 axis = p1 - p0;
    float len = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    axis = unit(axis, {0, 0, 1});
    V3 side = unit(cross(axis, {0, 0, 1}), {1, 0, 0});
    V3 up = cross(side, axis);
    for (int blade = 0; blade < blades; blade++) {
      if (static_cast<int>(m.rest.size() / 3) + 2 * (segments + 1) > kMaxVertices)
        break;
      float a = 3.1415927f * blade / blades;
      V3 across = side * std::cos(a) + up * std::sin(a);
      V3 normal = unit(cross(axis, across), {0, 0, 1});
      int firstVertex = static_cast<int>(m.rest.size() / 3);
      std::vector<uint16_t> idx;
      for (int sgm = 0; sgm <= segments; sgm++) {
        float t = static_cast<float>(sgm) / segments;
        float width = len * 0.35f * (1 - 0.7f * t);
        V3 c = p0 + axis * (len * t);
        for (int e = 0; e < 2; e++) {
          V3 p = c + across * (e ? width : -width);
          m.rest.insert(m.rest.end(), {p.x, p.y, p.z});
          m.normals.insert(m.normals.end(), {normal.x, normal.y, normal.z});
          // u across the blade, v along it, inside the composite cell
          float u = e ? 1.0f : 0.0f;
          m.texCoords.push_back(tc[0] + (tc[2] - tc[0]) * u);
          m.texCoords.push_back(tc[1] + (tc[5] - tc[1]) * t);
          m.heights.push_back(clampf(p.z / size, 0, 1, 0));
          idx.push_back(static_cast<uint16_t>(firstVertex + 2 * sgm + e));
        }
      }
      m.triangles += static_cast<int>(idx.size()) - 2;
      m.strips.push_back(std::move(idx));
    }
  }
  m.positions = m.rest;
}

// Leaves: the file's leaf levels when it has them, else one level of clusters at the tips of
// the branches; every leaf faces the camera through its corner table.
void CSpeedTreeRT::growLeaves(uint32_t& s)
{
  const float size = treeSize(m_rec);
  m_leafSize = 1.0f;
  if (!m_rec.leaf.textures.empty()) {
    const IdvVec3& v = m_rec.leaf.textures[0].v4005;
    m_leafSize = clampf(std::max(v.x, v.y), 0.01f, size, 1.0f);
  }
  float tc[8];
  cellCoords(m_rec, false, tc);
  std::vector<std::vector<V3>> levels;
  for (const std::vector<CBillboardLeaf>& lod : m_rec.leafLods) {
    std::vector<V3> leaves;
    for (const CBillboardLeaf& b : lod) {
      if (static_cast<int>(leaves.size()) >= kMaxLeaves)
        break;
      V3 p{clampf(b.position.x, -size * 4, size * 4, 0), clampf(b.position.y, -size * 4, size * 4, 0),
           clampf(b.position.z, -size * 4, size * 4, 0)};
      leaves.push_back(p);
    }
    if (!leaves.empty())
      levels.push_back(std::move(leaves));
  }
  if (levels.empty() && !m_rec.leaf.textures.empty() && !m_branches.rest.empty()) {
    // A few leaves around the tip of every branch of the last level.
    std::vector<V3> leaves;
    int deepest = 0;
    for (const Tube& t : m_tubes)
      deepest = std::max(deepest, t.level);
    for (const Tube& t : m_tubes) {
      if (t.level != deepest || static_cast<int>(leaves.size()) + 3 > kMaxLeaves)
        continue;
      V3 tip{t.tip[0], t.tip[1], t.tip[2]};
      for (int k = 0; k < 3; k++)
        leaves.push_back(tip + V3{(rnd(s) - 0.5f) * m_leafSize, (rnd(s) - 0.5f) * m_leafSize,
                                  (rnd(s) - 0.5f) * m_leafSize});
    }
    if (!leaves.empty())
      levels.push_back(std::move(leaves));
  }
  // The crown centre gives each leaf an outward normal.
  V3 centre{0, 0, size * 0.6f};
  for (const std::vector<V3>& leaves : levels) {
    LeafLevel l;
    for (size_t j = 0; j < leaves.size(); j++) {
      V3 p = leaves[j];
      V3 n = unit(p - centre, {0, 0, 1});
      l.rest.insert(l.rest.end(), {p.x, p.y, p.z});
      l.normals.insert(l.normals.end(), {n.x, n.y, n.z});
      l.texCoords.insert(l.texCoords.end(), tc, tc + 8);
      l.heights.push_back(clampf(p.z / size, 0, 1, 0));
      l.clusters.push_back(static_cast<uint8_t>(j % kLeafClusters));
      l.bytes.push_back(static_cast<uint8_t>(j & 0xFF));
      l.values.push_back(1.0f);
    }
    l.centres = l.rest;
    m_leafLevels.push_back(std::move(l));
  }
  // The corner table: per cluster, four corners of a leaf slightly varied in size.
  m_leafTable.clear();
  const float corner[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
  for (int c = 0; c < kLeafClusters; c++) {
    float half = m_leafSize * 0.5f * (0.85f + 0.3f * c / kLeafClusters);
    for (const auto& k : corner)
      m_leafTable.insert(m_leafTable.end(), {k[0] * half, 0, k[1] * half, 0});
  }
}

int CSpeedTreeRT::GetBranchTriangleCount(float lod) const
{
  return m_computed && lod > 0 ? m_branches.triangles : 0;
}

int CSpeedTreeRT::GetFrondTriangleCount(float lod) const
{
  return m_computed && lod > 0 ? m_fronds.triangles : 0;
}

int CSpeedTreeRT::GetLeafTriangleCount(float lod) const
{
  if (!m_computed || lod <= 0 || m_leafLevels.empty())
    return 0;
  int levels = static_cast<int>(m_leafLevels.size());
  int level = std::min(levels - 1, static_cast<int>((1 - lod) * levels));
  return 2 * static_cast<int>(m_leafLevels[level].centres.size() / 3);
}

void CSpeedTreeRT::GetBoundingBox(float box[6]) const { std::copy(m_box, m_box + 6, box); }

std::vector<float> CSpeedTreeRT::GetLeafLodSizeAdjustments() const
{
  // Fewer leaves stand for the same crown: each level's leaves grow by the square root of the
  // count ratio.
  std::vector<float> out;
  for (const LeafLevel& l : m_leafLevels) {
    float ratio = m_leafLevels[0].centres.empty() || l.centres.empty()
                      ? 1.0f
                      : static_cast<float>(m_leafLevels[0].centres.size()) / l.centres.size();
    out.push_back(std::sqrt(ratio));
  }
  return out;
}

void CSpeedTreeRT::GetGeometry(SIdvGeometry& g, int flags, int, int, int leafLevel) const
{
  auto indexed = [&](const Mesh& m, SIdvGeometry::Indexed& out) {
    out = SIdvGeometry::Indexed();
    out.levelIndex = m_computed && m_lod > 0 && !m.strips.empty() ? 0 : -1;
    out.strips = m.strips;
    out.vertexCount = static_cast<int>(m.positions.size() / 3);
    out.positions = m.positions;
    out.normals = m.normals;
    out.texCoords = m.texCoords;
    out.floatValues = m.heights;
    out.byteValues.assign(static_cast<size_t>(out.vertexCount), 0);
    out.alphaTest = 84;
  };
  if (flags & SIdvGeometry::kBranches)
    indexed(m_branches, g.branches);
  if (flags & SIdvGeometry::kFronds)
    indexed(m_fronds, g.fronds);
  if (flags & SIdvGeometry::kLeaves) {
    g.leaves = SIdvGeometry::Leaves();
    int levels = static_cast<int>(m_leafLevels.size());
    if (levels > 0 && m_computed) {
      int current = std::min(levels - 1, static_cast<int>((1 - m_lod) * levels));
      if (m_lod > 0) {
        g.leaves.fade[0] = {true, 84, current, static_cast<int>(m_leafLevels[current].centres.size() / 3)};
      }
      int level = leafLevel < 0 ? current : std::min(leafLevel, levels - 1);
      const LeafLevel& l = m_leafLevels[level];
      int n = static_cast<int>(l.centres.size() / 3);
      g.leaves.leafCount = n;
      g.leaves.centres = l.centres;
      g.leaves.texCoords = l.texCoords;
      g.leaves.normals = l.normals;
      g.leaves.clusters = l.clusters;
      g.leaves.byteValues = l.bytes;
      g.leaves.floatValues = l.values;
      // Camera-facing corners: across the view and along the view's up.
      V3 dir{s_dir[0], s_dir[1], s_dir[2]};
      V3 right = unit(cross(dir, {0, 0, 1}), {0, 1, 0});
      V3 up = unit(cross(right, dir), {0, 0, 1});
      float adjust = GetLeafLodSizeAdjustments()[static_cast<size_t>(level)];
      g.leaves.corners.resize(static_cast<size_t>(n) * 16);
      for (int j = 0; j < n; j++)
        for (int k = 0; k < 4; k++) {
          const float* e = &m_leafTable[static_cast<size_t>(16 * l.clusters[j] + 4 * k)];
          V3 c = right * (e[0] * adjust) + up * (e[2] * adjust);
          float* out = &g.leaves.corners[static_cast<size_t>(16 * j + 4 * k)];
          out[0] = c.x;
          out[1] = c.y;
          out[2] = c.z;
          out[3] = 0;
        }
    }
  }
  if (flags & SIdvGeometry::kBillboards) {
    float tc[8];
    cellCoords(m_rec, false, tc);
    V3 dir{s_dir[0], s_dir[1], s_dir[2]};
    V3 right = unit(cross(dir, {0, 0, 1}), {0, 1, 0});
    float half = std::max(m_box[3] - m_box[0], m_box[4] - m_box[1]) * 0.5f;
    float bottom = m_box[2], top = m_box[5];
    for (int i = 0; i < 3; i++) {
      SIdvGeometry::Billboard& b = g.billboards[i];
      b = SIdvGeometry::Billboard();
      std::copy(tc, tc + 8, b.texCoords);
    }
    // Vertical: across the view through the trunk, bottom corners first.
    const V3 v[4] = {right * -half + V3{0, 0, bottom}, right * half + V3{0, 0, bottom},
                     right * half + V3{0, 0, top}, right * -half + V3{0, 0, top}};
    for (int k = 0; k < 4; k++) {
      g.billboards[0].corners[3 * k] = g.billboards[1].corners[3 * k] = v[k].x;
      g.billboards[0].corners[3 * k + 1] = g.billboards[1].corners[3 * k + 1] = v[k].y;
      g.billboards[0].corners[3 * k + 2] = g.billboards[1].corners[3 * k + 2] = v[k].z;
    }
    // Horizontal: across the crown at two thirds of the height.
    float h = bottom + (top - bottom) * 0.66f;
    const float hz[12] = {-half, -half, h, half, -half, h, half, half, h, -half, half, h};
    std::copy(hz, hz + 12, g.billboards[2].corners);
    float steep = std::fabs(dir.z);
    g.billboards[0].active = m_computed && m_lod <= 0 && steep <= 0.866f;
    g.billboards[2].active = m_computed && m_lod <= 0 && steep >= 0.5f;
  }
}

void CSpeedTreeRT::ComputeWindEffects(bool branches, bool leaves, bool fronds)
{
  if (!m_computed)
    return;
  // Each vertex bends with one of the four wind matrices, the more the higher it sits.
  auto bend = [&](const std::vector<float>& rest, const std::vector<float>& heights,
                  std::vector<float>& out) {
    out.resize(rest.size());
    for (size_t i = 0; i + 2 < rest.size(); i += 3) {
      const float* m = s_windMatrices[(i / 3) % 4];
      float h = heights[i / 3] * m_windStrength;
      const float* p = &rest[i];
      float q[3] = {p[0] * m[0] + p[1] * m[4] + p[2] * m[8], p[0] * m[1] + p[1] * m[5] + p[2] * m[9],
                    p[0] * m[2] + p[1] * m[6] + p[2] * m[10]};
      for (int k = 0; k < 3; k++)
        out[i + k] = p[k] + (q[k] - p[k]) * h;
    }
  };
  if (branches)
    bend(m_branches.rest, m_branches.heights, m_branches.positions);
  if (fronds)
    bend(m_fronds.rest, m_fronds.heights, m_fronds.positions);
  if (leaves)
    for (LeafLevel& l : m_leafLevels)
      bend(l.rest, l.heights, l.centres);
}
