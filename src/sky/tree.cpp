// Tree kinds over the tree kit (see tree.h).
#include "sky/tree.h"

#include <algorithm>
#include <vector>

#include "app/file.h"
#include <cstdio>

namespace {
constexpr int kMaxTreeFile = 16 << 20;

// The whole file through the file layer, or false when it cannot be read or is too large.
bool readWhole(const char* path, std::vector<uint8_t>& out)
{
  int h = fileOpen(path);
  if (h < 0)
    return false;
  char buf[65536];
  int n;
  while ((n = fileRead(h, buf, sizeof buf)) > 0) {
    if (out.size() + n > static_cast<size_t>(kMaxTreeFile)) {
      fileClose(h);
      return false;
    }
    out.insert(out.end(), buf, buf + n);
  }
  fileClose(h);
  return true;
}
}  // namespace

bool CTree::Load(const char* path, int seed, int nearDist, int farDist, float, float, float)
{
  std::vector<uint8_t> bytes;
  if (!readWhole(path, bytes)) {
    std::fprintf(stderr, "tree: cannot read %s\n", path);
    return false;
  }
  if (!LoadBytes(bytes.data(), static_cast<int>(bytes.size()), seed, nearDist, farDist)) {
    std::fprintf(stderr, "tree: %s: %s\n", path, CSpeedTreeRT::GetCurrentError());
    return false;
  }
  return true;
}

bool CTree::LoadBytes(const uint8_t* data, int size, int, int nearDist, int farDist)
{
  // The tree files store texture coordinates unflipped.
  CSpeedTreeRT::SetTextureFlip(false);
  auto kit = std::make_unique<CSpeedTreeRT>();
  if (!kit->LoadTree(data, size))
    return false;
  m_kit = std::move(kit);
  m_near = nearDist ? static_cast<float>(nearDist) : 250.0f;
  m_far = farDist ? static_cast<float>(farDist) : 500.0f;
  computeBox();
  return true;
}

// The box holds the trunk (the tree size high, a twentieth of it wide) and every billboard leaf
// of the fullest leaf level, grown by the leaf size.
void CTree::computeBox()
{
  const CTreeRecords& r = m_kit->Records();
  float size = r.size > 0 ? r.size : 1.0f;
  float w = size * 0.05f;
  float box[6] = {-w, -w, 0, w, w, size};
  float leaf = 0;
  for (const SIdvLeafTexture& t : r.leaf.textures)
    leaf = std::max(leaf, std::max(t.v4005.x, t.v4005.y));
  m_hasLeaves = false;
  if (!r.leafLods.empty())
    for (const CBillboardLeaf& b : r.leafLods[0]) {
      const float p[3] = {b.position.x, b.position.y, b.position.z};
      for (int i = 0; i < 3; i++) {
        box[i] = std::min(box[i], p[i] - leaf);
        box[i + 3] = std::max(box[i + 3], p[i] + leaf);
      }
      m_hasLeaves = true;
    }
  m_hasBranches = !r.branches.empty();
  std::copy(box, box + 6, m_box);
}

int CTree::CollisionCount() const
{
  return m_kit ? static_cast<int>(m_kit->Records().collision.size()) : 0;
}

void CTree::CollisionObject(int i, int* type, float* position, float* dims) const
{
  const SShape& s = m_kit->Records().collision[i];
  *type = s.type;
  position[0] = s.position.x;
  position[1] = s.position.y;
  position[2] = s.position.z;
  std::copy(s.dims, s.dims + 3, dims);
}

// The vertical billboard stands across the view through the trunk, as wide as the box; the
// horizontal one lies across the crown at two thirds of the height. Both use the kind's cell of
// the composite leaf map when it has one.
bool CTree::Billboard(int which, float tc[8], float c[12]) const
{
  if (!m_kit || which < 0 || which > 1)
    return false;
  const std::vector<float>* map = nullptr;
  if (m_kit->Records().texCoords && m_kit->Records().texCoords->leafMap.size() >= 8)
    map = &m_kit->Records().texCoords->leafMap;
  const float unit[8] = {0, 1, 1, 1, 1, 0, 0, 0};
  for (int i = 0; i < 8; i++)
    tc[i] = map ? (*map)[i] : unit[i];
  float half = std::max(m_box[3] - m_box[0], m_box[4] - m_box[1]) * 0.5f;
  float top = m_box[5];
  if (which == 0) {
    const float v[12] = {0, -half, 0, 0, half, 0, 0, half, top, 0, -half, top};
    std::copy(v, v + 12, c);
  } else {
    float h = top * 0.66f;
    const float v[12] = {-half, -half, h, half, -half, h, half, half, h, -half, half, h};
    std::copy(v, v + 12, c);
  }
  return true;
}
