// Hand-made test models for the terrain collision tests: named nodes with description texts and
// closed boxes with their face planes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "memmac/mem.h"
#include "ob/ob.h"
#include "trn/trn.h"

namespace trntest {

// A node of a test model: kind bits, a name and a description text (owned by the record).
inline OBJECT* node(OBJECT* parent, const char* name, const char* text, uint32_t kind = 0)
{
  OBJECT* o = obNewObject();
  o->flags = kind | OBJECT_VISIBLE;
  snprintf(o->name, sizeof o->name, "%s", name);
  if (text) {
    o->text = static_cast<char*>(memAlloc(int(strlen(text)) + 1));
    memcpy(o->text, text, strlen(text) + 1);
  }
  if (parent) {
    o->sibling = parent->child;
    parent->child = o;
  }
  return o;
}

// Gives a node a box of half-size h from z = 0 up to z = -2h (render z points down), centred
// on (cx, cy): 8 vertices, 12 outward triangles with their face planes and bounds.
inline void makeBox(OBJECT* o, float cx, float cy, float h)
{
  o->vertexCount = 8;
  o->faceCount = 12;
  o->vertices = static_cast<piUNIFIED_VERTEX*>(memAlloc(8 * int(sizeof(piUNIFIED_VERTEX))));
  memset(o->vertices, 0, 8 * sizeof(piUNIFIED_VERTEX));
  for (int i = 0; i < 8; ++i) {
    o->vertices[i].x = cx + ((i & 1) ? h : -h);
    o->vertices[i].y = cy + ((i & 2) ? h : -h);
    o->vertices[i].z = (i & 4) ? -2 * h : 0;
  }
  static const uint16_t faces[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                     2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
  o->indices = static_cast<uint16_t*>(memAlloc(36 * 2));
  memcpy(o->indices, faces, sizeof faces);
  // Each face turned to face outward: (P1 - P0) x (P2 - P1) away from the box's middle.
  for (int f = 0; f < 12; ++f) {
    uint16_t* t = &o->indices[f * 3];
    const piUNIFIED_VERTEX &a = o->vertices[t[0]], &b = o->vertices[t[1]], &c = o->vertices[t[2]];
    float u[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, w[3] = {c.x - b.x, c.y - b.y, c.z - b.z};
    float n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    float out[3] = {(a.x + b.x + c.x) / 3 - cx, (a.y + b.y + c.y) / 3 - cy, (a.z + b.z + c.z) / 3 + h};
    if (n[0] * out[0] + n[1] * out[1] + n[2] * out[2] < 0)
      std::swap(t[1], t[2]);
  }
  o->faceNormals = static_cast<float*>(memAlloc(12 * 12));
  o->faceData = static_cast<float*>(memAlloc(12 * 36));
  o->faceNormalsOwn = o->faceNormals;
  o->faceDataOwn = o->faceData;
  ASSERT_EQ(obRebuildFacePlanes(o), 1);
  obComputeBounds(o);
}

// A box building of half-size `half` (10) and twice as tall centred on (cx, 0), entered into cell
// (5, 5) as object `index` with the strategic word `id` (the index is added); its placed root
// joins `roots` for the caller to free. The building's terrain record, or null.
inline trnCDTerrainObject* boxBuilding(std::vector<OBJECT*>& roots, float cx, int index, uint32_t id,
                                       float half = 10)
{
  OBJECT* placed = node(nullptr, "model", nullptr, OBJECT_GROUP);
  roots.push_back(placed);
  OBJECT* terrain = node(placed, "bunker", nullptr);
  OBJECT* lod = node(terrain, "lod", "lod1");
  OBJECT* collide = node(lod, "collision", "collideobject");
  OBJECT* box = node(collide, "walls", nullptr);
  makeBox(box, cx, 0, half);
  trncdWriteInverseMatrices(placed);
  uint32_t word = id | uint32_t(index);
  trncdAddCellObject(placed, 5, 5, index, &word);
  return trncdFindRecordById(5, 5, index);
}

}  // namespace trntest
