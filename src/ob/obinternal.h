// What the object module's sources share among themselves: the model manager's records, the
// compiled-model reader and writer, and small helpers. Not for other modules.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ob/ob.h"
#include "ogl/vertexbuffer.h"

// Error lines of the object module go to the standard error stream.
#define OBLOG(...) fprintf(stderr, __VA_ARGS__)

// A record that carries geometry (not a degree-of-freedom or other control record).
inline bool obIsGeometry(const OBJECT* r) { return r->flags < OBJECT_DOF; }

struct PoolModel;

struct ModelInstance {
  PoolModel* model = nullptr;
};

// Ends an instance: its model forgets it and the record is deleted (the tree's nodes are not
// touched).
void obMgrEndInstance(ModelInstance* instance);

// The geometry block of a compiled model record, as stored in the file.
struct ModelGeometry {
  int16_t modelTag = 0;
  int16_t layer = 0;
  uint16_t alphaRef = 0;
  float lodCentre[3] = {};
  float centre[3] = {};
  char materialName[32] = {};
  char textureName[32] = {};
  float cornerMinSq = 0, cornerMaxSq = 0, drawMinSq = 0, drawMaxSq = 0;
  float lodBox[6] = {};
  float box[6] = {};
  uint16_t vertexCount = 0;
  uint16_t faceCount = 0;
  uint32_t vertexOffset = 0, tangentOffset = 0, indexOffset = 0, normalOffset = 0, edgeOffset = 0;
};

// A template node of a loaded model, shared by all instances and never changed after loading.
struct ModelNode {
  ModelNode* sibling = nullptr;
  ModelNode* child = nullptr;
  ModelNode* lodNext = nullptr;
  char name[32] = {};
  uint32_t flags = 0, flags2 = 0, flags3 = 0;
  ModelGeometry* geometry = nullptr;
  std::vector<piUNIFIED_VERTEX> vertices;
  std::vector<float> tangents;
  std::vector<uint16_t> indices;
  std::vector<float> faceNormals;
  std::vector<float> faceData;
  OBDOFDEF* dofDefinition = nullptr;  // with dofState, the 396-byte DOF block
  OBDOF* dofState = nullptr;
  char* text = nullptr;
  int texture = -1;
  int material = -1;
  ogl::StaticRange* staticRange = nullptr;
};

struct PoolModel {
  int kind = 0;
  std::string directory;
  std::string name;
  ModelNode* root = nullptr;
  std::set<ModelInstance*> instances;
  std::vector<ogl::StaticBuffer*> buffers;
};

// The model kind of a registered path.
int obMgrKindOfPath(const char* path);
// Reads a compiled model into the model; false (with a log line) when the file is refused.
bool obMgrReadMdl(PoolModel* model, const char* fileName);
// Writes directory + name + ".mdl" from the tree and the material list; false on failure.
bool obMgrWriteMdl(PoolModel* model, OBJECT* root, const std::vector<MATERIAL>& materials);
// Frees a template tree.
void obMgrFreeNodes(ModelNode* node);

// Small string helper: copies at most size - 1 characters and terminates.
inline void obCopyName(char* out, size_t size, const char* text)
{
  if (!size) return;
  size_t n = text ? strnlen(text, size - 1) : 0;
  if (n) memcpy(out, text, n);
  out[n] = 0;
}
// A freshly allocated copy of a text (memAlloc), or null.
char* obDupText(const char* text);
// True when the text is non-null and contains the word.
bool obTextHas(const char* text, const char* word);
// The world scale (1.0 when unset).
float obWorldScale();
// Whether a texture is water (the scene service's answer).
bool obTextureIsWater(int texture);
// Adds to the object count (instancing counts every record it links).
void obCountObject(int delta);
// Test and fuzzing hook: with 0 the compiled-model reader checks buffer records without creating
// GL buffers.
void obMgrSetGpuBuffers(int on);

// The tree below a root no longer waits for its pose (the root is freed, overwritten or posed in
// full).
void obForgetPose(OBJECT* root);

// Lets the trees module drop the trees planted on a record (flags2 bit 0x08000000) when the
// record is freed.
void obRemoveAttachedTrees(OBJECT* record);
