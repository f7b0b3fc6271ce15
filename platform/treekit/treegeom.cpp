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

// A clone stands turned about its trunk by an angle of its own seed, so that clones of one kind
// side by side do not show the same face.
void CSpeedTreeRT::turnClone()
{
  uint32_t h = m_cloneSeed * 2654435761u;
  float a = static_cast<float>((h >> 8) % 3600) * (6.2831853f / 3600.0f);
  float c = std::cos(a), sn = std::sin(a);
  auto turn = [&](std::vector<float>& v) {
    for (size_t i = 0; i + 2 < v.size(); i += 3) {
      float x = v[i], y = v[i + 1];
      v[i] = x * c - y * sn;
      v[i + 1] = x * sn + y * c;
    }
  };
  for (Mesh* m : {&m_g->branches, &m_g->fronds}) {
    turn(m->rest);
    turn(m->positions);
    turn(m->normals);
  }
  for (LeafLevel& l : m_g->leafLevels) {
    turn(l.rest);
    turn(l.centres);
    turn(l.normals);
  }
  for (Tube& t : m_g->tubes)
    for (float* p : {t.base, t.tip}) {
      float x = p[0], y = p[1];
      p[0] = x * c - y * sn;
      p[1] = x * sn + y * c;
    }
}

// A new tree with this tree's records and wind settings.
std::unique_ptr<CSpeedTreeRT> CSpeedTreeRT::copyLoaded() const
{
  auto copy = std::make_unique<CSpeedTreeRT>();
  copy->m_rec = m_rec;
  copy->m_loaded = true;
  copy->m_windStart = m_windStart;
  copy->m_windSpan = m_windSpan;
  copy->m_windStrength = m_windStrength;
  copy->m_cloneSeed = m_cloneSeed;
  return copy;
}

std::unique_ptr<CSpeedTreeRT> CSpeedTreeRT::Clone(float x, float y, float z, uint32_t seed) const
{
  if (!m_loaded) {
    s_error = "CSpeedTreeRT::Clone - no tree was loaded";
    return nullptr;
  }
  std::unique_ptr<CSpeedTreeRT> clone = copyLoaded();
  clone->m_cloneSeed = seed ? seed : 1;
  // The size varies within the file's size variance.
  uint32_t r = clone->m_cloneSeed;
  float v = rnd(r) * 2 - 1;
  float variance = clampf(m_rec.sizeVariance, 0, treeSize(m_rec) * 0.5f, 0);
  clone->m_rec.size = treeSize(m_rec) + v * variance;
  clone->SetPosition(x, y, z);
  return clone;
}

std::unique_ptr<CSpeedTreeRT> CSpeedTreeRT::MakeInstance() const
{
  if (!m_g->computed) {
    s_error = "CSpeedTreeRT::MakeInstance - the tree was not computed";
    return nullptr;
  }
  std::unique_ptr<CSpeedTreeRT> instance = copyLoaded();
  instance->m_g = m_g;
  instance->m_isInstance = true;
  instance->m_position[0] = m_position[0];
  instance->m_position[1] = m_position[1];
  instance->m_position[2] = m_position[2];
  return instance;
}

bool CSpeedTreeRT::SetLeafTextureCoords(int index, const float coords[8])
{
  const int maps = std::max<int>(1, static_cast<int>(m_rec.leaf.textures.size()));
  if (!coords || index < 0 || index >= maps)
    return false;
  for (int i = 0; i < 8; i++)
    if (!std::isfinite(coords[i]))
      return false;
  if (!m_rec.texCoords)
    m_rec.texCoords = std::make_unique<SEmbeddedTexCoords>();
  std::vector<float>& map = m_rec.texCoords->leafMap;
  if (map.size() < 8 * static_cast<size_t>(index + 1))
    map.resize(8 * static_cast<size_t>(index + 1), 0);
  std::copy(coords, coords + 8, map.begin() + 8 * index);
  if (index == 0)
    for (LeafLevel& l : m_g->leafLevels)
      for (size_t j = 0; j + 8 <= l.texCoords.size(); j += 8)
        std::copy(coords, coords + 8, l.texCoords.begin() + static_cast<long>(j));
  return true;
}

void CSpeedTreeRT::DeleteTransientData()
{
  m_g->tubes.clear();
  m_g->tubes.shrink_to_fit();
}

bool CSpeedTreeRT::Compute(int seed)
{
  if (!m_loaded) {
    s_error = "CSpeedTreeRT::Compute - no tree was loaded";
    return false;
  }
  uint32_t s = static_cast<uint32_t>(seed) * 2654435761u + static_cast<uint32_t>(m_rec.seed) +
               m_cloneSeed * 0x9E3779B9u;
  // Fresh geometry: instances made from the earlier growth keep theirs.
  m_g = std::make_shared<Grown>();
  growBranches(s);
  growFronds();
  growLeaves(s);
  if (m_cloneSeed != 0)
    turnClone();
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
  grow(m_g->branches.rest, 0);
  grow(m_g->fronds.rest, 0);
  if (!m_g->leafLevels.empty())
    grow(m_g->leafLevels[0].rest, m_g->leafSize * 0.75f);
  std::copy(box, box + 6, m_g->box);
  m_g->computed = true;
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
  Mesh& m = m_g->branches;
  for (const Branch& b : all) {
    int sides = std::max(3, std::min(12, m_rec.branches[b.level].i6008));
    int rings = b.level == 0 ? 5 : 3;
    int ringSize = sides + 1;
    if (static_cast<int>(m.rest.size() / 3) + rings * ringSize > kMaxVertices)
      break;
    int first = static_cast<int>(m.rest.size() / 3);
    V3 tip = b.base + b.axis * b.length;
    m_g->tubes.push_back({{b.base.x, b.base.y, b.base.z}, {tip.x, tip.y, tip.z}, b.level});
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
  if (m_rec.fronds.textures.empty() || m_g->branches.strips.empty())
    return;
  const float size = treeSize(m_rec);
  float tc[8];
  cellCoords(m_rec, true, tc);
  int segments = std::max(1, std::min(8, m_rec.fronds.count1));
  int blades = std::max(1, std::min(4, m_rec.fronds.count0));
  Mesh& m = m_g->fronds;
  int deepest = 0;
  for (const Tube& t : m_g->tubes)
    deepest = std::max(deepest, t.level);
  for (const Tube& t : m_g->tubes) {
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
  m_g->leafSize = 1.0f;
  if (!m_rec.leaf.textures.empty()) {
    const IdvVec3& v = m_rec.leaf.textures[0].v4005;
    m_g->leafSize = clampf(std::max(v.x, v.y), 0.01f, size, 1.0f);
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
  if (levels.empty() && !m_rec.leaf.textures.empty() && !m_g->branches.rest.empty()) {
    // A few leaves around the tip of every branch of the last level.
    std::vector<V3> leaves;
    int deepest = 0;
    for (const Tube& t : m_g->tubes)
      deepest = std::max(deepest, t.level);
    for (const Tube& t : m_g->tubes) {
      if (t.level != deepest || static_cast<int>(leaves.size()) + 3 > kMaxLeaves)
        continue;
      V3 tip{t.tip[0], t.tip[1], t.tip[2]};
      for (int k = 0; k < 3; k++)
        leaves.push_back(tip + V3{(rnd(s) - 0.5f) * m_g->leafSize, (rnd(s) - 0.5f) * m_g->leafSize,
                                  (rnd(s) - 0.5f) * m_g->leafSize});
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
      l.values.push_back(l.heights.back());  // the program bends leaves by their height
    }
    l.centres = l.rest;
    m_g->leafLevels.push_back(std::move(l));
  }
  // The corner table: per cluster, four corners of a leaf slightly varied in size.
  m_g->leafTable.clear();
  const float corner[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
  for (int c = 0; c < kLeafClusters; c++) {
    float half = m_g->leafSize * 0.5f * (0.85f + 0.3f * c / kLeafClusters);
    for (const auto& k : corner)
      m_g->leafTable.insert(m_g->leafTable.end(), {k[0] * half, 0, k[1] * half, 0});
  }
}

int CSpeedTreeRT::GetBranchTriangleCount(float lod) const
{
  return m_g->computed && lod > 0 ? m_g->branches.triangles : 0;
}

int CSpeedTreeRT::GetFrondTriangleCount(float lod) const
{
  return m_g->computed && lod > 0 ? m_g->fronds.triangles : 0;
}

SIdvLeafFade CSpeedTreeRT::LeafFade(float lod, int levels)
{
  constexpr float kShown = 84, kGone = 255;
  SIdvLeafFade f;
  if (!(lod > 0))
    lod = 0;
  lod = std::min(lod, 1.0f);
  // Without leaf levels the billboard still takes over in the band before level of detail 0.
  const int span = std::max(levels, 1);
  const float x = (1 - lod) * span;
  const int i = std::min(span - 1, static_cast<int>(x));
  const float t = x - i;
  if (lod <= 0) {
    f.billboard = kShown;
    return f;
  }
  if (levels > 0) {
    f.level = i;
    f.alpha = kShown;
  }
  if (t <= 1 - kFadeBand)
    return f;
  const float s = std::min(1.0f, (t - (1 - kFadeBand)) / kFadeBand);
  if (levels > 0)
    f.alpha = kShown + s * (kGone - kShown);
  if (i + 1 < span) {
    f.next = i + 1;
    f.nextAlpha = kGone - s * (kGone - kShown);
  } else {
    f.billboard = kGone - s * (kGone - kShown);
  }
  return f;
}

int CSpeedTreeRT::GetLeafTriangleCount(float lod) const
{
  if (!m_g->computed || lod <= 0 || m_g->leafLevels.empty())
    return 0;
  int level = LeafFade(lod, static_cast<int>(m_g->leafLevels.size())).level;
  return level < 0 ? 0 : 2 * static_cast<int>(m_g->leafLevels[level].centres.size() / 3);
}

void CSpeedTreeRT::GetBoundingBox(float box[6]) const { std::copy(m_g->box, m_g->box + 6, box); }

std::vector<float> CSpeedTreeRT::GetLeafLodSizeAdjustments() const
{
  // Fewer leaves stand for the same crown: each level's leaves grow by the square root of the
  // count ratio.
  std::vector<float> out;
  for (const LeafLevel& l : m_g->leafLevels) {
    float ratio = m_g->leafLevels[0].centres.empty() || l.centres.empty()
                      ? 1.0f
                      : static_cast<float>(m_g->leafLevels[0].centres.size()) / l.centres.size();
    out.push_back(std::sqrt(ratio));
  }
  return out;
}

std::vector<float> CSpeedTreeRT::GetLeafBillboardTable() const
{
  V3 dir{s_dir[0], s_dir[1], s_dir[2]};
  V3 right = unit(cross(dir, {0, 0, 1}), {0, 1, 0});
  V3 up = unit(cross(right, dir), {0, 0, 1});
  std::vector<float> out(m_g->leafTable.size());
  for (size_t i = 0; i + 3 < out.size(); i += 4) {
    const float* e = &m_g->leafTable[i];
    float across = e[0], along = e[2];
    // The leaves of a cluster rock and rustle together, turning in the view's plane.
    if (m_leafAngles > 0) {
      const size_t a = (i / 16) % static_cast<size_t>(m_leafAngles);
      const float degrees = m_rocking[a] + m_rustling[a];
      if (std::isfinite(degrees) && degrees != 0) {
        const float r = degrees * 0.017453293f, c = std::cos(r), sn = std::sin(r);
        across = e[0] * c - e[2] * sn;
        along = e[0] * sn + e[2] * c;
      }
    }
    V3 c = right * across + up * along;
    out[i] = c.x;
    out[i + 1] = c.y;
    out[i + 2] = c.z;
    out[i + 3] = 0;
  }
  return out;
}

void CSpeedTreeRT::GetGeometry(SIdvGeometry& g, int flags, int, int, int leafLevel) const
{
  auto indexed = [&](const Mesh& m, SIdvGeometry::Indexed& out) {
    out = SIdvGeometry::Indexed();
    out.levelIndex = m_g->computed && m_lod > 0 && !m.strips.empty() ? 0 : -1;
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
    indexed(m_g->branches, g.branches);
  if (flags & SIdvGeometry::kFronds)
    indexed(m_g->fronds, g.fronds);
  if (flags & SIdvGeometry::kLeaves) {
    g.leaves = SIdvGeometry::Leaves();
    int levels = static_cast<int>(m_g->leafLevels.size());
    if (levels > 0 && m_g->computed) {
      const SIdvLeafFade fade = LeafFade(m_lod, levels);
      auto count = [&](int level) { return static_cast<int>(m_g->leafLevels[level].centres.size() / 3); };
      if (fade.level >= 0)
        g.leaves.fade[0] = {true, fade.alpha, fade.level, count(fade.level)};
      if (fade.next >= 0)
        g.leaves.fade[1] = {true, fade.nextAlpha, fade.next, count(fade.next)};
      // The level of a request for the current one: the level drawn, the last one at 0.
      const int current = fade.level >= 0 ? fade.level : levels - 1;
      int level = leafLevel < 0 ? current : std::min(leafLevel, levels - 1);
      const LeafLevel& l = m_g->leafLevels[level];
      int n = static_cast<int>(l.centres.size() / 3);
      g.leaves.leafCount = n;
      g.leaves.centres = l.centres;
      g.leaves.texCoords = l.texCoords;
      g.leaves.normals = l.normals;
      g.leaves.clusters = l.clusters;
      g.leaves.byteValues = l.bytes;
      g.leaves.floatValues = l.values;
      // Camera-facing corners: the corner table's entries of the leaf's cluster.
      const std::vector<float> table = GetLeafBillboardTable();
      float adjust = GetLeafLodSizeAdjustments()[static_cast<size_t>(level)];
      g.leaves.corners.resize(static_cast<size_t>(n) * 16);
      for (int j = 0; j < n; j++)
        for (int k = 0; k < 4; k++) {
          const float* e = &table[static_cast<size_t>(16 * l.clusters[j] + 4 * k)];
          float* out = &g.leaves.corners[static_cast<size_t>(16 * j + 4 * k)];
          for (int c = 0; c < 3; c++)
            out[c] = e[c] * adjust;
          out[3] = 0;
        }
    }
  }
  if (flags & SIdvGeometry::kBillboards) {
    float tc[8];
    cellCoords(m_rec, false, tc);
    V3 dir{s_dir[0], s_dir[1], s_dir[2]};
    V3 right = unit(cross(dir, {0, 0, 1}), {0, 1, 0});
    float half = std::max(m_g->box[3] - m_g->box[0], m_g->box[4] - m_g->box[1]) * 0.5f;
    float bottom = m_g->box[2], top = m_g->box[5];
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
    // The billboard shows at level of detail 0 and fades in over the last leaf level's band.
    const float alpha = LeafFade(m_lod, static_cast<int>(m_g->leafLevels.size())).billboard;
    const bool shown = m_g->computed && alpha >= 0;
    g.billboards[0].active = shown && steep <= 0.866f;
    g.billboards[2].active = shown && steep >= 0.5f;
    if (shown)
      g.billboards[0].alphaTest = g.billboards[2].alphaTest = alpha;
  }
}

void CSpeedTreeRT::ComputeWindEffects(bool branches, bool leaves, bool fronds)
{
  if (!m_g->computed)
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
    bend(m_g->branches.rest, m_g->branches.heights, m_g->branches.positions);
  if (fronds)
    bend(m_g->fronds.rest, m_g->fronds.heights, m_g->fronds.positions);
  if (leaves)
    for (LeafLevel& l : m_g->leafLevels)
      bend(l.rest, l.heights, l.centres);
}
