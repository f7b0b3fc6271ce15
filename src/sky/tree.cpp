// Tree kinds over the tree kit (see tree.h).
#include "sky/tree.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/core/file.h"
#include "ogl/dds.h"
#include "ogl/ogl.h"
#include "ogl/pi.h"
#include "ogl/vertexbuffer.h"
#include "rn/rn.h"

namespace {
// Turns a tree file into something drawable. Load or LoadBytes grows the tree in the kit, and
// prepare caches box, materials and flags and then fills vertex buffers from the kit's geometry at
// full detail. Clone repeats this for a varied tree, while MakeInstance borrows the source's data
// and gets no buffers. The kit's level of detail is shared state that nearly every step
// overwrites, so each draw sets its own before asking for geometry. With wind method 0 the
// uploaded vertices stay fixed; otherwise positions are uploaded again from the kit. Everything
// leaving the kit passes through toRender or an equal flip of z.
constexpr int kMaxTreeFile = 16 << 20;

// The whole file through the file layer, or false when it cannot be read or is too large.
bool readWhole(const char* path, std::vector<uint8_t>& out)
{
  // Appends to out and does not clear it, so the size limit counts bytes already there. A file of
  // exactly 16777216 bytes still passes; one byte more fails and leaves the part read so far in
  // out.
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

// An alpha test value rounded to the nearest integer (ties to even) through the float's bits.
uint32_t alphaRef(float v)
{
  float sum = v + 8388608.0f;
  uint32_t bits;
  std::memcpy(&bits, &sum, sizeof bits);
  return bits & 0x7FFFFF;
}

// Kit space (z up) to render space (z down), 3 floats at a time.
void toRender(const float* in, float* out, size_t floats)
{
  // A remainder of fewer than 3 floats is left unwritten. Only the sign of z changes, so the same
  // call also converts back.
  for (size_t i = 0; i + 2 < floats; i += 3) {
    out[i] = in[i];
    out[i + 1] = in[i + 1];
    out[i + 2] = -in[i + 2];
  }
}

void appendBytes(std::vector<uint8_t>& out, const void* p, size_t n)
{
  const uint8_t* b = static_cast<const uint8_t*>(p);
  out.insert(out.end(), b, b + n);
}
}  // namespace

void CSpeedTreeMaterial::Set(const float m[13])
{
  // The fourth float of each colour is not in the kit's 13 and keeps the 1 from its initializer.
  for (int i = 0; i < 3; i++) {
    b[i] = m[i];
    a[i] = m[3 + i];
    c[i] = m[6 + i];
    d[i] = m[9 + i];
  }
  shininess = m[12];
}

CTree::CTree(int kindSetting, int windMethod) : m_kindSetting(kindSetting), m_windMethod(windMethod)
{
  // An empty kit, so m_kit is set from the start; LoadBytes, Clone and MakeInstance replace it
  // with a grown one.
  m_kit = std::make_unique<CSpeedTreeRT>();
  m_kit->SetWindStrength(1.0f);
}

CTree::~CTree()
{
  m_leafBuffers.clear();
  m_branchBuffer.reset();
  m_frondBuffer.reset();
  // Only the kind that loaded the texture releases it. Clones and instances hold the same index
  // with m_ownsTexture false, so the source has to outlive them.
  if (m_ownsTexture && m_branchTexture >= 0 && piIsTextureValid(m_branchTexture, 0))
    piReleaseTexture(m_branchTexture);
}

std::unique_ptr<CTree> CTree::Clone(const CTree& source, float x, float y, float z, uint32_t seed)
{
  if (!source.m_kit)
    return nullptr;
  // The seed varies the tree here, in the clone; the Compute call below takes a constant 1. The
  // clone is made at the origin and gets its place from SetPosition.
  std::unique_ptr<CSpeedTreeRT> kit = source.m_kit->Clone(0, 0, 0, seed);
  if (!kit)
    return nullptr;
  CSpeedTreeRT::SetTextureFlip(false);
  kit->SetWindStrength(1.0f);
  if (!kit->Compute(1))
    return nullptr;
  auto tree = std::make_unique<CTree>(source.m_kindSetting, source.m_windMethod);
  tree->m_kit = std::move(kit);
  // Needs the computed kit, and takes box, materials and flags from the clone's own records rather
  // than from the source.
  tree->prepare(source.m_near, source.m_far);
  tree->SetPosition(x, y, z);
  tree->m_branchTexture = source.m_branchTexture;
  tree->m_ownsTexture = false;
  return tree;
}

std::unique_ptr<CTree> CTree::MakeInstance(const CTree& source, float x, float y, float z)
{
  std::unique_ptr<CSpeedTreeRT> kit = source.m_kit ? source.m_kit->MakeInstance() : nullptr;
  if (!kit) {
    std::fprintf(stderr, "SpeedTreeRT Error: %s\n", CSpeedTreeRT::GetCurrentError());
    return nullptr;
  }
  auto tree = std::make_unique<CTree>(source.m_kindSetting, source.m_windMethod);
  tree->m_kit = std::move(kit);
  // Makes RebuildBuffers stop after clearing. The leaf, frond and branch flags also stay false, so
  // DrawBranches, DrawFronds and DrawLeaves return at once for an instance.
  tree->m_isInstance = true;
  // A plain pointer without ownership: the source must live as long as anyone reads Source().
  tree->m_source = &source;
  tree->m_branchTexture = source.m_branchTexture;
  tree->m_ownsTexture = false;
  tree->SetPosition(x, y, z);
  std::copy(source.m_box, source.m_box + 6, tree->m_box);
  tree->m_branchMaterial = source.m_branchMaterial;
  tree->m_frondMaterial = source.m_frondMaterial;
  tree->m_leafMaterial = source.m_leafMaterial;
  tree->m_near = source.m_near;
  tree->m_far = source.m_far;
  tree->RefreshBillboards();
  return tree;
}

void CTree::SetPosition(float x, float y, float z)
{
  // m_position stays in render space; only the kit's copy has z negated.
  m_position[0] = x;
  m_position[1] = y;
  m_position[2] = z;
  if (m_kit)
    m_kit->SetPosition(x, y, -z);
}

void CTree::BoxCentre(float out[3]) const
{
  // m_box is relative to the tree's origin. With z from -30 to 0 and a position z of 5, the
  // centre's z is -15 + 5 = -10.
  for (int i = 0; i < 3; i++)
    out[i] = (m_box[i] + m_box[i + 3]) * 0.5f + m_position[i];
}

void CTree::BoxSize(float out[3]) const
{
  for (int i = 0; i < 3; i++)
    out[i] = m_box[i + 3] - m_box[i];
}

void CTree::SetWindStrength(float strength)
{
  if (m_kit)
    m_kit->SetWindStrength(strength);
}

bool CTree::SetLeafTextureCoords(int index, const float coords[8])
{
  return m_kit && m_kit->SetLeafTextureCoords(index, coords);
}

int CTree::AppendBillboards(std::vector<float>& out) const
{
  int quads = 0;
  // Kit slots 0 and 2 are the ones Billboard() hands out as 0 and 1; slot 1 is left out here. Each
  // quad adds 4 vertices of 5 floats, 20 in all.
  for (const int which : {0, 2}) {
    const SIdvGeometry::Billboard& b = m_billboards.billboards[which];
    if (!b.active)
      continue;
    float corners[12];
    toRender(b.corners, corners, 12);
    for (int k = 0; k < 4; k++) {
      out.push_back(b.texCoords[2 * k]);
      out.push_back(b.texCoords[2 * k + 1]);
      for (int i = 0; i < 3; i++)
        out.push_back(m_position[i] + corners[3 * k + i]);
    }
    quads++;
  }
  return quads;
}

int CTree::LeafTable(float* out, int max) const
{
  if (!m_kit || !out || max <= 0)
    return 0;
  // Out needs room for 4 * max floats. A longer kit table is cut at max, and the fourth float of
  // each entry is written as 0, not taken from the kit.
  const std::vector<float> table = m_kit->GetLeafBillboardTable();
  const int n = std::min(max, static_cast<int>(table.size() / 4));
  for (int i = 0; i < n; i++) {
    toRender(&table[4 * static_cast<size_t>(i)], &out[4 * i], 3);
    out[4 * i + 3] = 0;
  }
  return n;
}

float CTree::LeafLightAdjustment() const
{
  return m_kit ? m_kit->Records().lighting.leafAdjustment : 0.0f;
}

std::string CTree::BranchTexturePath(const std::string& treePath, const std::string& name)
{
  // Tree "trees\oak.spt" with texture "bark.tga" gives "trees\bark.dds". Mixed case such as ".Tga"
  // matches neither search and returns the empty string, which Load treats as failure. Only a
  // backslash ends the folder part.
  size_t at = name.find(".tga");
  if (at == std::string::npos)
    at = name.find(".TGA");
  if (at == std::string::npos)
    return std::string();
  std::string dds = name;
  dds.replace(at, 4, ".dds");
  size_t slash = treePath.rfind('\\');
  std::string folder = slash == std::string::npos ? std::string() : treePath.substr(0, slash);
  return folder + "\\" + dds;
}

bool CTree::Load(const char* path, int seed, int nearDist, int farDist, float x, float y, float z)
{
  std::vector<uint8_t> bytes;
  if (!readWhole(path, bytes)) {
    std::fprintf(stderr, "tree: cannot read %s\n", path);
    return false;
  }
  // From here on the object holds the new tree, so a false return caused by the texture below does
  // not mean that it is unchanged.
  if (!LoadBytes(bytes.data(), static_cast<int>(bytes.size()), seed, nearDist, farDist)) {
    std::fprintf(stderr, "tree: %s: Fatal Error, cannot compute tree [%s]\n", path,
                 CSpeedTreeRT::GetCurrentError());
    return false;
  }
  SetPosition(x, y, z);
  std::string texture = BranchTexturePath(path, m_kit->Records().branchTexture);
  if (texture.empty()) {
    std::fprintf(stderr, "tree: %s: the branch texture \"%s\" is not a .tga name\n", path,
                 m_kit->Records().branchTexture.c_str());
    return false;
  }
  m_branchTexture = ddsLoadTexture(texture.c_str(), GL_TEXTURE_2D, 0);
  if (m_branchTexture < 0 || !piIsTextureValid(m_branchTexture, 0)) {
    std::fprintf(stderr, "tree: %s: the branch texture %s does not load\n", path, texture.c_str());
    return false;
  }
  return true;
}

bool CTree::LoadBytes(const uint8_t* data, int size, int seed, int nearDist, int farDist)
{
  // The tree files store texture coordinates unflipped.
  CSpeedTreeRT::SetTextureFlip(false);
  // Grown in a local kit and moved into m_kit only after both load and compute succeed, so a
  // failure leaves the earlier tree in place.
  auto kit = std::make_unique<CSpeedTreeRT>();
  kit->SetWindStrength(1.0f);
  const bool loaded = kit->LoadTree(data, size);
  // Long tree loads keep the loading screen alive.
  rnLogoPump();
  if (!loaded || !kit->Compute(seed))
    return false;
  m_kit = std::move(kit);
  return prepare(nearDist ? static_cast<float>(nearDist) : 250.0f,
                 farDist ? static_cast<float>(farDist) : 500.0f);
}

bool CTree::prepare(float nearDist, float farDist)
{
  // The flags come first because RebuildBuffers reads them to decide which parts to build.
  m_hasLeaves = m_kit->GetLeafTriangleCount(1.0f) != 0;
  m_hasFronds = m_kit->GetFrondTriangleCount(1.0f) != 0;
  m_hasBranches = m_kit->GetBranchTriangleCount(1.0f) != 0;
  float box[6];
  m_kit->GetBoundingBox(box);
  // Negating z swaps its ends, so the kit's maximum becomes the minimum: a kit range of 0 to 30
  // turns into -30 to 0, and minimum stays below maximum.
  const float render[6] = {box[0], box[1], -box[5], box[3], box[4], -box[2]};
  std::copy(render, render + 6, m_box);
  const SIdvLighting& l = m_kit->Records().lighting;
  m_branchMaterial.Set(l.branchMaterial);
  m_frondMaterial.Set(l.frondMaterial);
  m_leafMaterial.Set(l.leafMaterial);
  m_near = nearDist;
  m_far = farDist;
  RebuildBuffers();
  // Leaves the kit at level of detail 0, after RebuildBuffers had set it to 1.
  RefreshBillboards();
  return true;
}

void CTree::RebuildBuffers()
{
  // Old buffers go before the check, so an instance also ends up with none.
  m_leafBuffers.clear();
  m_leafCorners.clear();
  m_branchBuffer.reset();
  m_frondBuffer.reset();
  if (m_isInstance || !m_kit)
    return;
  // The loading screen is pumped after each part, also when the kind has none of it.
  if (m_hasLeaves)
    buildLeafBuffers();
  rnLogoPump();
  SIdvGeometry g;
  // Vertices are uploaded once, at full detail. Later draws at lower detail take only other strips
  // from the kit, and those index into these same vertices.
  m_kit->SetLodLevel(1.0f);
  if (m_hasFronds) {
    m_kit->GetGeometry(g, SIdvGeometry::kFronds);
    m_frondBuffer = buildIndexed(g.fronds);
  }
  rnLogoPump();
  if (m_hasBranches) {
    m_kit->GetGeometry(g, SIdvGeometry::kBranches);
    m_branchBuffer = buildIndexed(g.branches);
  }
  rnLogoPump();
}

// Branches and fronds: with the vertex program 40-byte interleaved vertices (static), without
// it one block per attribute (dynamic, positions rewritten as the wind moves them).
std::unique_ptr<CVertexBuffer> CTree::buildIndexed(const SIdvGeometry::Indexed& g)
{
  auto buffer = std::make_unique<CVertexBuffer>();
  const size_t n = static_cast<size_t>(g.vertexCount);
  std::vector<float> pos(3 * n), nor(3 * n);
  toRender(g.positions.data(), pos.data(), 3 * n);
  toRender(g.normals.data(), nor.data(), 3 * n);
  std::vector<uint8_t> bytes;
  const int count = static_cast<int>(n);
  // Offsets within the 40 bytes: position 0, normal 12, texture coordinates 24, the byte and float
  // values 32.
  if (m_windMethod == 0) {
    for (size_t i = 0; i < n; i++) {
      float tex1[2] = {static_cast<float>(g.byteValues[i]), g.floatValues[i]};
      appendBytes(bytes, &pos[3 * i], 12);
      appendBytes(bytes, &nor[3 * i], 12);
      appendBytes(bytes, &g.texCoords[2 * i], 8);
      appendBytes(bytes, tex1, 8);
    }
    buffer->SetData(bytes.data(), static_cast<int>(bytes.size()), 1);
    buffer->SetAttribute(CVertexBuffer::SLOT_POSITION, 3, GL_FLOAT, 40, 0);
    buffer->SetAttribute(CVertexBuffer::SLOT_NORMAL, 3, GL_FLOAT, 40, 12);
    buffer->SetAttribute(CVertexBuffer::SLOT_TEX0, 2, GL_FLOAT, 40, 24);
    buffer->SetAttribute(3, 2, GL_FLOAT, 40, 32);
    return buffer;
  }
  std::vector<float> tex1(2 * n);
  for (size_t i = 0; i < n; i++) {
    tex1[2 * i] = static_cast<float>(g.byteValues[i]);
    tex1[2 * i + 1] = g.floatValues[i];
  }
  // Positions must be the first block, because rewritePositions overwrites from offset 0. For 100
  // vertices the blocks start at 0, 1200, 2400 and 3200.
  appendBytes(bytes, pos.data(), 12 * n);
  appendBytes(bytes, nor.data(), 12 * n);
  appendBytes(bytes, g.texCoords.data(), 8 * n);
  appendBytes(bytes, tex1.data(), 8 * n);
  buffer->SetData(bytes.data(), static_cast<int>(bytes.size()), 0);
  buffer->SetAttribute(CVertexBuffer::SLOT_POSITION, 3, GL_FLOAT, 0, 0);
  buffer->SetAttribute(CVertexBuffer::SLOT_NORMAL, 3, GL_FLOAT, 0, count * 12);
  buffer->SetAttribute(CVertexBuffer::SLOT_TEX0, 2, GL_FLOAT, 0, count * 24);
  buffer->SetAttribute(3, 2, GL_FLOAT, 0, count * 32);
  return buffer;
}

// One buffer per leaf level, 4 vertices per leaf: texture unit 1 carries the leaf's byte and
// float values, its corner-table index and the level's size adjustment.
void CTree::buildLeafBuffers()
{
  int levels = m_kit->NumLeafLodLevels();
  // Indexed by level below, so it has to hold at least as many entries as there are levels.
  std::vector<float> adjust = m_kit->GetLeafLodSizeAdjustments();
  for (int i = 0; i < levels; i++) {
    SIdvGeometry g;
    m_kit->GetGeometry(g, SIdvGeometry::kLeaves, -1, -1, i);
    const SIdvGeometry::Leaves& l = g.leaves;
    const size_t n = static_cast<size_t>(l.leafCount);
    std::vector<float> pos(12 * n), nor(12 * n), tex0(8 * n), tex1(16 * n);
    for (size_t j = 0; j < n; j++)
      for (size_t k = 0; k < 4; k++) {
        // All four vertices get the leaf's centre, so the quad has no extent yet. Without the
        // vertex program, UpdateLeafVertices adds the corners; with it, t[2] tells which corner to
        // take.
        toRender(&l.centres[3 * j], &pos[12 * j + 3 * k], 3);
        toRender(&l.normals[3 * j], &nor[12 * j + 3 * k], 3);
        tex0[8 * j + 2 * k] = l.texCoords[8 * j + 2 * k];
        tex0[8 * j + 2 * k + 1] = l.texCoords[8 * j + 2 * k + 1];
        float* t = &tex1[16 * j + 4 * k];
        t[0] = static_cast<float>(l.byteValues[j]);
        t[1] = l.floatValues[j];
        // Four table entries per cluster, one per corner: cluster 5, corner 2 gives 22. The
        // drawing code sets 32 entries, which covers clusters 0 to 7.
        t[2] = static_cast<float>(l.clusters[j] * 4 + k);
        t[3] = adjust[static_cast<size_t>(i)];
      }
    auto buffer = std::make_unique<CVertexBuffer>();
    std::vector<uint8_t> bytes;
    const int count = static_cast<int>(n);
    if (m_windMethod == 0) {
      for (size_t v = 0; v < 4 * n; v++) {
        appendBytes(bytes, &pos[3 * v], 12);
        appendBytes(bytes, &nor[3 * v], 12);
        appendBytes(bytes, &tex0[2 * v], 8);
        appendBytes(bytes, &tex1[4 * v], 16);
      }
      buffer->SetData(bytes.data(), static_cast<int>(bytes.size()), 1);
      buffer->SetAttribute(CVertexBuffer::SLOT_POSITION, 3, GL_FLOAT, 48, 0);
      buffer->SetAttribute(CVertexBuffer::SLOT_NORMAL, 3, GL_FLOAT, 48, 12);
      buffer->SetAttribute(CVertexBuffer::SLOT_TEX0, 2, GL_FLOAT, 48, 24);
      buffer->SetAttribute(3, 4, GL_FLOAT, 48, 32);
    } else {
      // Per leaf the blocks take 48, 48, 32 and 64 bytes, so for 10 leaves they start at 0, 480,
      // 960 and 1280. Positions come first for UpdateLeafVertices.
      appendBytes(bytes, pos.data(), 48 * n);
      appendBytes(bytes, nor.data(), 48 * n);
      appendBytes(bytes, tex0.data(), 32 * n);
      appendBytes(bytes, tex1.data(), 64 * n);
      buffer->SetData(bytes.data(), static_cast<int>(bytes.size()), 0);
      buffer->SetAttribute(CVertexBuffer::SLOT_POSITION, 3, GL_FLOAT, 0, 0);
      buffer->SetAttribute(CVertexBuffer::SLOT_NORMAL, 3, GL_FLOAT, 0, count * 48);
      buffer->SetAttribute(CVertexBuffer::SLOT_TEX0, 2, GL_FLOAT, 0, count * 96);
      buffer->SetAttribute(3, 4, GL_FLOAT, 0, count * 128);
      // Keeps m_leafCorners parallel to m_leafBuffers, one entry per level. With wind method 0 it
      // stays empty.
      m_leafCorners.emplace_back(pos);
    }
    m_leafBuffers.push_back(std::move(buffer));
  }
}

int CTree::CollisionCount() const
{
  return m_kit ? static_cast<int>(m_kit->Records().collision.size()) : 0;
}

void CTree::CollisionObject(int i, int* type, float* position, float* dims) const
{
  // The caller keeps i from 0 to CollisionCount() - 1; it is not checked here. The position's z is
  // flipped, but dims are sizes and are copied as they are.
  const SShape& s = m_kit->Records().collision[static_cast<size_t>(i)];
  *type = s.type;
  position[0] = s.position.x;
  position[1] = s.position.y;
  position[2] = -s.position.z;
  std::copy(s.dims, s.dims + 3, dims);
}

void CTree::RefreshBillboards()
{
  // The result is a snapshot: AppendBillboards and Billboard keep returning it until the next
  // refresh, even if the camera moves. The cull refreshes every kind before it collects far quads.
  m_kit->SetLodLevel(0.0f);
  m_kit->GetGeometry(m_billboards, SIdvGeometry::kBillboards);
}

bool CTree::Billboard(int which, float tc[8], float c[12]) const
{
  if (!m_kit || which < 0 || which > 1)
    return false;
  // Public index 1 means kit slot 2, matching the pair that AppendBillboards walks.
  const SIdvGeometry::Billboard& b = m_billboards.billboards[which == 0 ? 0 : 2];
  std::copy(b.texCoords, b.texCoords + 8, tc);
  toRender(b.corners, c, 12);
  return true;
}

void CTree::ComputeProcessorWind()
{
  // Bends the full-detail geometry. For a wind method other than 1 the call still runs, with all
  // three parts switched off.
  m_kit->SetLodLevel(1.0f);
  bool on = m_windMethod == 1;
  m_kit->ComputeWindEffects(on, on, on);
}

void CTree::UpdateLeafVertices()
{
  if (m_windMethod == 0 || !m_hasLeaves)
    return;
  // Every level is rewritten because instances of one kind may be drawn at different levels in the
  // same frame. It must run before DrawLeaves.
  for (size_t i = 0; i < m_leafBuffers.size() && i < m_leafCorners.size(); i++) {
    SIdvGeometry g;
    m_kit->GetGeometry(g, SIdvGeometry::kLeaves, -1, -1, static_cast<int>(i));
    const SIdvGeometry::Leaves& l = g.leaves;
    std::vector<float>& out = m_leafCorners[i];
    // Limits the count to what the level's buffer was built for, so the upload cannot run past its
    // position block.
    size_t n = std::min(static_cast<size_t>(l.leafCount), out.size() / 12);
    for (size_t j = 0; j < n; j++)
      for (size_t k = 0; k < 4; k++) {
        const float* c = &l.corners[16 * j + 4 * k];
        // Centre and corner are added in kit space and the sum is flipped once: centre z 20 plus
        // corner z 1 becomes -21.
        const float p[3] = {l.centres[3 * j] + c[0], l.centres[3 * j + 1] + c[1],
                            l.centres[3 * j + 2] + c[2]};
        toRender(p, &out[12 * j + 3 * k], 3);
      }
    m_leafBuffers[i]->UpdateRange(0, out.data(), static_cast<int>(48 * n));
  }
}

void CTree::BindBranches()
{
  // Only branches bring their own texture. Fronds and leaves use the shared one that the drawing
  // code sets between the passes.
  if (m_branchTexture >= 0)
    piSetTexture(m_branchTexture, 0);
  if (m_branchBuffer)
    m_branchBuffer->SetPointers();
}

void CTree::BindFronds()
{
  if (m_frondBuffer)
    m_frondBuffer->SetPointers();
}

void CTree::UnbindBranches()
{
  if (m_branchBuffer)
    m_branchBuffer->Unbind();
}

void CTree::UnbindFronds()
{
  if (m_frondBuffer)
    m_frondBuffer->Unbind();
}

void CTree::UnbindLeaves()
{
  // One call is enough for all levels, since every leaf buffer uses the same attribute slots.
  if (!m_leafBuffers.empty())
    m_leafBuffers[0]->Unbind();
}

void CTree::rewritePositions(const SIdvGeometry::Indexed& g, CVertexBuffer* buffer)
{
  // Valid only for the layout with one block per attribute; in the interleaved layout this upload
  // would run over normals and texture coordinates.
  std::vector<float> pos(g.positions.size());
  toRender(g.positions.data(), pos.data(), pos.size());
  buffer->UpdateRange(0, pos.data(), static_cast<int>(pos.size() * sizeof(float)));
}

int CTree::drawIndexed(const SIdvGeometry::Indexed& g, CVertexBuffer* buffer)
{
  // A negative level means there is nothing to draw for this part. The vertex pointers are not set
  // here: BindBranches or BindFronds must have run before.
  if (g.levelIndex < 0 || !buffer)
    return 0;
  piSetRenderState(PI_RS_ALPHAREF, alphaRef(g.alphaTest));
  if (m_windMethod != 0)
    rewritePositions(g, buffer);
  // The indices are read straight from g, so g has to live until the draw returns.
  for (const std::vector<uint16_t>& strip : g.strips)
    if (!strip.empty())
      ogl::DrawElements(GL_TRIANGLE_STRIP, static_cast<int>(strip.size()), GL_UNSIGNED_SHORT,
                        strip.data());
  // Not a triangle count: the drawing code's statistics add up only what DrawBillboards returns.
  return 0;
}

int CTree::DrawBranches(float lod)
{
  if (!m_hasBranches)
    return 0;
  m_kit->SetLodLevel(lod);
  SIdvGeometry g;
  m_kit->GetGeometry(g, SIdvGeometry::kBranches);
  return drawIndexed(g.branches, m_branchBuffer.get());
}

int CTree::DrawFronds(float lod)
{
  if (!m_hasFronds)
    return 0;
  m_kit->SetLodLevel(lod);
  SIdvGeometry g;
  m_kit->GetGeometry(g, SIdvGeometry::kFronds);
  return drawIndexed(g.fronds, m_frondBuffer.get());
}

int CTree::DrawLeaves(float lod)
{
  if (!m_hasLeaves)
    return 0;
  m_kit->SetLodLevel(lod);
  SIdvGeometry g;
  m_kit->GetGeometry(g, SIdvGeometry::kLeaves);
  // Several fade entries can be active at once, and each is drawn with its own level and alpha
  // reference. Entries whose level has no buffer are skipped.
  for (const SIdvGeometry::Fade& f : g.leaves.fade) {
    if (!f.active || f.levelIndex < 0 || f.leafCount == 0 ||
        f.levelIndex >= static_cast<int>(m_leafBuffers.size()))
      continue;
    piSetRenderState(PI_RS_ALPHAREF, alphaRef(f.alphaTest));
    // Set here rather than in a separate bind, because the buffer changes with the level.
    m_leafBuffers[static_cast<size_t>(f.levelIndex)]->SetPointers();
    ogl::DrawArrays(GL_QUADS, 0, 4 * f.leafCount);
  }
  return 0;
}

int CTree::DrawBillboards(float lod)
{
  m_kit->SetLodLevel(lod);
  // A local copy at the instance's own level of detail, so the snapshot in m_billboards stays as
  // the last refresh left it.
  SIdvGeometry g;
  m_kit->GetGeometry(g, SIdvGeometry::kBillboards);
  int triangles = 0;
  for (const SIdvGeometry::Billboard& b : g.billboards) {
    if (!b.active)
      continue;
    piSetRenderState(PI_RS_ALPHAREF, alphaRef(b.alphaTest));
    float c[12];
    // Corners are offsets from the tree's origin; the world matrix set by the caller moves them
    // into place.
    toRender(b.corners, c, 12);
    glBegin(GL_QUADS);
    for (int k = 0; k < 4; k++) {
      glTexCoord2f(b.texCoords[2 * k], b.texCoords[2 * k + 1]);
      glVertex3f(c[3 * k], c[3 * k + 1], c[3 * k + 2]);
    }
    glEnd();
    triangles += 2;
  }
  return triangles;
}
