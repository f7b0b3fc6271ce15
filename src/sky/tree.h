// A tree kind: one tree file read through the tree kit, with its bounding box, distances and
// collision shapes.
#pragma once

#include <memory>
#include <string>

#include "platform/treekit/treekit.h"

class CTree {
public:
  CTree(int kindSetting, int windMethod) : m_kindSetting(kindSetting), m_windMethod(windMethod) {}
  virtual ~CTree() = default;

  // Reads the tree file through the file layer; false (with a log line) when it cannot be read
  // or the kit refuses it. near or far of 0 take 250 and 500.
  bool Load(const char* path, int seed, int nearDist, int farDist, float x, float y, float z);
  // The same from bytes already in memory.
  bool LoadBytes(const uint8_t* data, int size, int seed, int nearDist, int farDist);

  const float* BoundingBox() const { return m_box; }
  float Near() const { return m_near; }
  float Far() const { return m_far; }
  int CollisionCount() const;
  // Position (3 floats) and dimensions (3 floats; radius and height used) of collision object i.
  void CollisionObject(int i, int* type, float* position, float* dims) const;
  // Billboard 0 (vertical) or 1 (horizontal): 4 texture coordinate pairs and 4 corner offsets
  // (x, y, height up) from the tree's origin; false when the kind has none.
  bool Billboard(int which, float texCoords[8], float corners[12]) const;
  bool HasLeaves() const { return m_hasLeaves; }
  bool HasBranches() const { return m_hasBranches; }
  int WindMethod() const { return m_windMethod; }
  int KindSetting() const { return m_kindSetting; }
  CSpeedTreeRT* Kit() { return m_kit.get(); }

private:
  void computeBox();
  int m_kindSetting, m_windMethod;
  std::unique_ptr<CSpeedTreeRT> m_kit;
  float m_box[6] = {};
  float m_near = 250, m_far = 500;
  bool m_hasLeaves = false, m_hasBranches = false;
};
