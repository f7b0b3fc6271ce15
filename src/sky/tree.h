// A tree kind: one tree file read and grown through the tree kit, with what the renderer keeps
// beside it: the branch texture, vertex buffers of branches, fronds and every leaf level, the
// billboards of the current camera, the level-of-detail distances and the bounding box.
//
// The kit grows trees with z up; the kind hands everything on in render space, where z points
// down (x, y, -z), so a tree stands from its origin towards negative z.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/treekit/treekit.h"

class CVertexBuffer;

// A material: colours A, B (diffuse), C and D of 4 floats and a shininess (17 floats).
struct CSpeedTreeMaterial {
  float a[4] = {1, 1, 1, 1}, b[4] = {1, 1, 1, 1}, c[4] = {1, 1, 1, 1}, d[4] = {1, 1, 1, 1};
  float shininess = 5.0f;
  // From the kit's 13 floats: B := m[0..2], A := m[3..5], C := m[6..8], D := m[9..11].
  void Set(const float m[13]);
};

class CTree {
public:
  CTree(int kindSetting, int windMethod);
  virtual ~CTree();
  CTree(const CTree&) = delete;
  CTree& operator=(const CTree&) = delete;

  // Reads the tree file through the file layer, grows it and loads its branch texture (the
  // file's ".tga"/".TGA" name as ".dds" from the tree file's folder); false when any step fails.
  // near or far of 0 take 250 and 500.
  bool Load(const char* path, int seed, int nearDist, int farDist, float x, float y, float z);
  // The same from bytes already in memory, without the branch texture.
  bool LoadBytes(const uint8_t* data, int size, int seed, int nearDist, int farDist);
  // The branch texture's file for a tree file path and the kit's texture name: the path's folder
  // + "\\" + name with its first ".tga" (else ".TGA") made ".dds"; empty when it has neither.
  static std::string BranchTexturePath(const std::string& treePath, const std::string& name);

  // A varied kind grown from the source's tree (the kit's clone with the seed): its own geometry
  // and buffers; the source's near and far distances, materials and branch texture (shared, the
  // source keeps it). Null when the kit cannot clone or compute it.
  static std::unique_ptr<CTree> Clone(const CTree& source, float x, float y, float z, uint32_t seed);
  // A kind that shares the source's grown geometry: no buffers of its own, the source's box,
  // materials and branch texture. Null (with the kit's error on the error output) when the kit
  // cannot make the instance.
  static std::unique_ptr<CTree> MakeInstance(const CTree& source, float x, float y, float z);
  bool IsInstance() const { return m_isInstance; }
  const CTree* Source() const { return m_source; }
  const float* Position() const { return m_position; }
  // The leaf corner table for the current camera in render space: up to max entries of 4 floats;
  // the entries written.
  int LeafTable(float* out, int max) const;
  // The kit's leaf lighting adjustment.
  float LeafLightAdjustment() const;

  // The position handed to the kit (kinds of the manager stand at the origin).
  void SetPosition(float x, float y, float z);
  // The box's centre moved by the position, and its size (render space).
  void BoxCentre(float out[3]) const;
  void BoxSize(float out[3]) const;
  void SetWindStrength(float strength);
  // A leaf map's texture coordinates (4 pairs), handed to the kit; false when it refuses them.
  bool SetLeafTextureCoords(int index, const float coords[8]);
  // The billboards of the last refresh as far-billboard quads (u, v, x, y, z per vertex) at the
  // kind's own position; the quads appended.
  int AppendBillboards(std::vector<float>& out) const;

  // minimum x, y, z, maximum x, y, z in render space.
  const float* BoundingBox() const { return m_box; }
  float Near() const { return m_near; }
  float Far() const { return m_far; }
  int CollisionCount() const;
  // Position (3 floats, render space) and dimensions (radius and height) of collision object i.
  void CollisionObject(int i, int* type, float* position, float* dims) const;
  // Billboard 0 (vertical) or 1 (horizontal) of the last refresh: 4 texture coordinate pairs and
  // 4 corner offsets (render space) from the tree's origin; false when the kind has none.
  bool Billboard(int which, float texCoords[8], float corners[12]) const;
  bool HasLeaves() const { return m_hasLeaves; }
  bool HasFronds() const { return m_hasFronds; }
  bool HasBranches() const { return m_hasBranches; }
  int WindMethod() const { return m_windMethod; }
  int KindSetting() const { return m_kindSetting; }
  int BranchTexture() const { return m_branchTexture; }
  const CSpeedTreeMaterial& BranchMaterial() const { return m_branchMaterial; }
  const CSpeedTreeMaterial& LeafMaterial() const { return m_leafMaterial; }
  const CSpeedTreeMaterial& FrondMaterial() const { return m_frondMaterial; }
  CSpeedTreeRT* Kit() { return m_kit.get(); }
  CVertexBuffer* BranchBuffer() { return m_branchBuffer.get(); }
  CVertexBuffer* FrondBuffer() { return m_frondBuffer.get(); }
  int LeafBufferCount() const { return static_cast<int>(m_leafBuffers.size()); }

  // Builds the vertex buffers again from the kit's geometry (they then wait for the shared
  // storage to be packed); instances have none.
  void RebuildBuffers();
  // Billboards for the current camera (level of detail 0).
  void RefreshBillboards();
  // Bends the geometry with the kit's wind matrices (processor wind).
  void ComputeProcessorWind();
  // Rewrites every leaf level's corners for the current camera (once per kind and frame).
  void UpdateLeafVertices();
  void BindBranches();
  void BindFronds();
  void UnbindBranches();
  void UnbindFronds();
  void UnbindLeaves();
  // Draws at an instance's level of detail with the current world matrix; 0.
  int DrawBranches(float lod);
  int DrawFronds(float lod);
  int DrawLeaves(float lod);
  // The active billboards in immediate mode; the triangles drawn (2 per billboard).
  int DrawBillboards(float lod);

private:
  bool prepare(float nearDist, float farDist);
  void buildLeafBuffers();
  std::unique_ptr<CVertexBuffer> buildIndexed(const SIdvGeometry::Indexed& g);
  int drawIndexed(const SIdvGeometry::Indexed& g, CVertexBuffer* buffer);
  void rewritePositions(const SIdvGeometry::Indexed& g, CVertexBuffer* buffer);
  int m_kindSetting, m_windMethod;
  std::unique_ptr<CSpeedTreeRT> m_kit;
  CSpeedTreeMaterial m_branchMaterial, m_leafMaterial, m_frondMaterial;
  std::vector<std::unique_ptr<CVertexBuffer>> m_leafBuffers;
  std::vector<std::vector<float>> m_leafCorners;
  std::unique_ptr<CVertexBuffer> m_branchBuffer, m_frondBuffer;
  SIdvGeometry m_billboards;
  float m_box[6] = {};
  float m_position[3] = {};
  float m_near = 250, m_far = 500;
  bool m_hasLeaves = false, m_hasFronds = false, m_hasBranches = false;
  int m_branchTexture = -1;
  bool m_ownsTexture = true;  // clones and instances use their source's
  bool m_isInstance = false;
  const CTree* m_source = nullptr;
};
