// World objects: the object record and store, materials, draw passes, shaders, flares, popups.
#pragma once

#include <cstdint>

#include "ogl/pi.h"

struct OBJECT;
struct MATERIAL;      // a material table record of the graphics layer
struct ModelInstance; // the model instance a tree belongs to

// Node kinds (top three bits of OBJECT::flags) and the named flag bits.
enum : uint32_t {
  OBJECT_VISIBLE = 0x1,
  OBJECT_LITE = 0x2,
  OBJECT_DYNALITE = 0x4,
  OBJECT_COLLISION = 0x8,
  OBJECT_CLIPPED = 0x10,
  OBJECT_INDEXED = 0x20,
  OBJECT_LINESTRIP = 0x40,
  OBJECT_LINECLOSED = 0x80,
  OBJECT_TRIANGLEFAN = 0x100,
  OBJECT_TRIANGLELIST = 0x200,
  OBJECT_NOBACKFACE = 0x400,
  OBJECT_USELOD = 0x800,
  OBJECT_ATTACHED = 0x1000,
  OBJECT_SKIPDRAWING = 0x2000,
  OBJECT_USEVERTEXBSP = 0x4000,
  OBJECT_RADIUSCOLLISION = 0x8000,
  OBJECT_USEMATRIX = 0x10000,
  OBJECT_REFLECTIVE = 0x20000,
  OBJECT_NOFILTER = 0x40000,
  OBJECT_REVERSENORMALS = 0x80000,
  OBJECT_TESSELATION = 0x100000,
  OBJECT_DYNASHADOW = 0x200000,
  OBJECT_DYNAENVMAP = 0x400000,
  OBJECT_DYNAFOG = 0x800000,
  OBJECT_COPY = 0x1000000,
  OBJECT_ZWRITEOFF = 0x2000000,
  OBJECT_NOSPECULAR = 0x4000000,
  OBJECT_TERRAIN = 0x8000000,
  OBJECT_USERDRAW = 0x10000000,
  OBJECT_DOF = 0x20000000,
  OBJECT_LOD = 0x40000000,
  OBJECT_GROUP = 0x80000000,
  OBJECT_NOTOBJECT = 0xE0000000,
};

// Named bits of OBJECT::flags2.
enum : uint32_t {
  OBJECT_DOF_USE_DOFPOSMATRIX = 0x1,
  OBJECT_POOL = 0x2,
  OBJECT_TOPMOST = 0x4,
  OBJECT_IGNORECENTER = 0x8,
};

// A world position as three doubles; positions used for drawing and collision are world positions
// minus the world origin.
struct FLOAT64VECTOR {
  double x, y, z;
};

typedef int (*OBJECTFN)(OBJECT* object);

// One node of a model tree. Records never move; other modules keep raw pointers to them.
struct OBJECT {
  OBJECT* prev;       // world-list links
  OBJECT* next;
  OBJECT* lodNext;    // next record of this node's LOD chain
  OBJECT* sibling;
  OBJECT* child;
  char name[32];
  char* text;         // description lines, CR LF separated
  uint32_t flags;     // OBJECT_ bits; node kind in the top three bits
  uint32_t flags2;
  uint32_t flags3;
  uint32_t wrapMode;
  void* animBuffer;
  intptr_t userWord;
  piMATRIX matrix;        // drawn with this transform, relative to the world origin
  piMATRIX parentMatrix;  // composed matrix of the tree above the node
  void* dof;
  int16_t modelTag;
  int16_t layer;
  uint16_t alphaRef;
  float lodCentre[3];
  float centre[3];        // centre of the own vertex box, model coordinates
  float angles[3];
  float placePos[3];
  float cornerMinSq;
  float cornerMaxSq;      // squared bounding radius
  float drawMinSq;
  float drawMaxSq;
  OBJECT* shadow;
  OBJECTFN drawFn;
  OBJECTFN cullFn;
  intptr_t hookWord;
  OBJECTFN preDrawFn;
  float lodBox[6];
  float box[6];           // min x, y, z, max x, y, z relative to centre
  float eyeDistSq;        // view depth written by the frustum test, or squared eye distance
  int8_t cellSlot;
  uint16_t vertexCount;
  uint16_t editCount;
  uint16_t faceCount;
  uint16_t* indices;
  uint16_t flatCount;
  piUNIFIED_VERTEX* flatVertices;
  uint16_t* faceIndices2;
  float* faceNormals;
  float* faceNormalsOwn;
  float* faceData;
  float* faceDataOwn;
  piLVERTEX* envVertices;
  int32_t envTexture;
  const char* materialName;
  int32_t materialId;
  const char* textureName;
  int32_t texture;
  uint8_t faceNormalsCopied;
  uint8_t faceDataCopied;
  int32_t soundSlot;
  piUNIFIED_VERTEX* vertices;
  piUNIFIED_VERTEX* verticesOwn;
  void* userDrawData;
  void* animBinding;
  void* geoms;
  ModelInstance* instance;
  void* staticRange;
};

// The shared world matrix of the world modules; the main routine makes it an identity at start-up.
extern piMATRIX obWorldMatrix;

// Sets the object-shader switch from two capability values of the graphics device.
void obShaderCheckSupport(int capability1, int capability2);

// Hook of a draw pass: called with 1 before and 0 after the pass; 0 stops the frame's drawing.
typedef int (*OBDRAWHOOK)(int before);
// Stores a hook for pass kind 1 (unsorted world), 2 (sorted world), 3 (unsorted cockpit) or
// 4 (sorted cockpit); 0 for a null hook, else 1.
int obSetDrawHook(OBDRAWHOOK hook, int kind);
// Frame entry of object drawing: runs the passes with their hooks; 0 when a hook stopped it.
int obDrawObjects(int frame);
// Refreshes the object shaders' sun, moon, muzzle-flash and bomb values once a frame.
void obShaderUpdate();
// Per-frame object-store update; non-zero.
int obUpdate();
// Processes the object cache's deferred frees.
int obcacheFlush(int value);
// Rebuilds the list of collidable objects (force 1 refreshes at once).
int obUpdateCollisionList(int force);
// Registers a model path; with loadNow set (and the option nowor clear) loads it at once.
int obMgrLoadModel(const char* path, int loadNow);
// Returns the valid material of the record's name or creates it, loading its texture; copies the
// stored slot back into the record; true when no texture was wanted or it loaded.
int obRegisterMaterial(MATERIAL* record);

// Draws the in-world popup messages; 1.
int popupDraw();
// Clears the lens-flare state at game start; 1.
int flareReset();
// Draws the lens flares of the frame; 0 on failure, else 1.
int flareDraw();

// ---- the node pool and deferred release ------------------------------------------------------
// A node of the cache's pool (the links of a compact tree copy).
struct OBCACHENODE {
  OBCACHENODE* prev;  // free or busy list
  OBCACHENODE* next;
  OBCACHENODE* lodNext;
  OBCACHENODE* sibling;
  OBCACHENODE* child;
  void* record;       // the serialised record, freed with the node
  int32_t value1, value2;
  uint32_t value3;
};
// Object-store start-up: the draw module, materials, lights, then the node pool (which reads the
// world list); 1 or 0.
int obmainInit();
// Makes the pool of 110000 nodes and loads the world list; 1 when both succeeded.
int obCacheInit(const char* worldList);
void obCacheShutdown();
// A zeroed node from the pool, or null when none is left; its release (0 for null).
OBCACHENODE* obCacheAllocNode();
int obCacheFreeNode(OBCACHENODE* node);
int obCacheBusyCount();
// Hides a tree (and the siblings after its root) at once and queues its records for release;
// 0 for a null root.
int obDeleteDeferred(OBJECT* root);
// Frees one slice of the queue: a 200th of it plus one record, at most about 2 ms.
int obProcessDeferred();
void obFlushDeferred();
int obDeferredCount();
// Returns a record to the object pool.
int obFreeObject(OBJECT* object);
