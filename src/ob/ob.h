// World objects: the object record and store, materials, draw passes, shaders, flares, popups.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ogl/pi.h"
#include "ogl/worldpos.h"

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

typedef int (*OBJECTFN)(OBJECT* object);

// One node of a model tree. Records never move; other modules keep raw pointers to them.
// An object-local point and direction where effects start on an object.
struct OBATTACHPOINT {
  float origin[3];
  float direction[3];
};

struct OBJECT {
  OBJECT* prev;       // world-list links (the list functions take them first in the record)
  OBJECT* next;
  // What the tree walks of every frame (the pose, the joint drive) read of each node they pass
  // follows in 32 bytes: its links down and along, its kind and flags, and its joint state.
  OBJECT* sibling;
  OBJECT* child;
  uint32_t flags;     // OBJECT_ bits; node kind in the top three bits
  uint32_t flags2;
  void* dof;          // a joint's state (OBDOF) on a DOF node
  OBJECT* lodNext;    // next record of this node's LOD chain
  uint32_t flags3;
  uint32_t wrapMode;
  char name[32];
  char* text;         // description lines, CR LF separated
  void* animBuffer;
  intptr_t userWord;
  piMATRIX matrix;        // drawn with this transform, relative to the world origin
  piMATRIX parentMatrix;  // composed matrix of the tree above the node
  int16_t modelTag;
  int16_t layer;
  uint16_t alphaRef;
  float lodCentre[3];
  float centre[3];        // centre of the own vertex box, model coordinates
  float angles[3];
  float placePos[3];
  float velocity[3];       // metres a second, world axes: the motion of what the record stands for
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
  uint8_t cellSlot;       // cell slot of a placed record; damage zone (1-127) of a hit-map node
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
  uint8_t deferred;        // 1 while the record waits in the deferred-release queue
  uint8_t posePending;     // 1 while the matrices of the tree below this root wait (obDeferTreeMatrices)
  int32_t soundSlot;
  piUNIFIED_VERTEX* vertices;
  piUNIFIED_VERTEX* verticesOwn;
  void* userDrawData;
  void* animBinding;
  void* geoms;
  ModelInstance* instance;
  void* staticRange;       // an owned ogl::StaticRange
  uint32_t borrowed;       // OB_BORROW_ bits: pointers another record owns (a copy's shared arrays)
  // Where effects start on the record (object-local origin and direction), or null; it points at
  // attachPointData once the record has one (a DOF node's joint gives it on first use).
  OBATTACHPOINT* attachPoint;
  OBATTACHPOINT attachPointData;
};

// Bits of OBJECT::borrowed: what a copy shares with its source and so never frees.
enum : uint32_t {
  OB_BORROW_INDICES = 0x1,
  OB_BORROW_FACENORMALS = 0x2,
  OB_BORROW_FACEDATA = 0x4,
  OB_BORROW_DOF = 0x8,
  OB_BORROW_SHADOW = 0x10,
  OB_BORROW_ANIM = 0x20,       // animBuffer and animBinding
  OB_BORROW_RANGE = 0x40,      // staticRange
  OB_BORROW_ENV = 0x80,        // envVertices
};

// Joint definition (45 floats): origin, x-axis point, xy-plane point, translation min, max,
// current, increment (x, y, z each), rotation min, max, current, increment (pitch, roll, yaw,
// degrees), scale min, max, current, increment.
struct OBDOFDEF {
  float v[45];
};

// Joint state of an OBJECT_DOF node.
// The id and the flags lead: a tree walk asks them of every joint it passes, most of which it
// neither moves nor articulates.
struct OBDOF {
  OBDOFDEF* definition;
  float value;
  uint16_t id;
  uint16_t instance;
  uint32_t flags;  // OBDOF_ bits
  float limitA, neutral, limitB;
  piMATRIX toLocal;
  piMATRIX fromLocal;
  piMATRIX directMatrix;
};

enum : uint32_t {
  OBDOF_LINEAR = 0x1,
  OBDOF_PITCH = 0x2,
  OBDOF_ROLL = 0x4,
  OBDOF_YAW = 0x8,
  OBDOF_XMOVE = 0x10,
  OBDOF_YMOVE = 0x20,
  OBDOF_ZMOVE = 0x40,
  OBDOF_DIRECT = 0x80,
  OBDOF_ROTATES = 0x100,
  OBDOF_TRANSLATES = 0x200,
};

// An address and a byte stride into a vertex array.
struct OBSTREAM {
  void* ptr;
  int stride;
};

// The shared world matrix of the world modules; the main routine makes it an identity at start-up.
extern piMATRIX obWorldMatrix;


// Frame entry of object drawing: runs the passes, each between the scene service's calls before and
// after it (ob/sceneservice.h); 0 when one stopped it.
int obDrawObjects(int frame);
// Rebuilds the list of collidable objects (force 1 refreshes at once).
int obUpdateCollisionList(int force);
// Registers a model path; with loadNow set (and the option nowor clear) loads it at once.
int obMgrLoadModel(const char* path, int loadNow);
// Returns the valid material of the record's name or creates it, loading its texture; copies the
// stored slot back into the record; true when no texture was wanted or it loaded.
int obRegisterMaterial(MATERIAL* record);


// ---- object store (records, world lists, lookup, flags, texts, vertex arrays) ---------------

// Per-frame object step; 1.
int obmainUpdate();
// Object start-up: the store, the draw module and the lights; 0 when a step fails. The shell reads
// the world list (worldLoad) right after it.
int obmainInit();
// The store alone: object count 0 and the first 40960 records (once).
int obStoreInit();
// Adds a block of n zero-filled records, handed out after those of earlier blocks that no one has
// held yet (records given back are reused first once 1024 of them wait in the free queue).
void obGrowPool(int n);
// Records free to hand out (given back or never held yet), and records allocated in all blocks.
int obPoolFreeCount();
int obPoolCapacity();
OBJECT* obAllocObject();
OBJECT* obAllocObjectOfKind(uint32_t kindFlags);
OBJECT* obNewObject();
OBJECT* obNewKindObject(uint32_t kindFlags);
OBJECT* obCopyObject(OBJECT* source);
int obNewMesh(OBJECT** out, const char* name, int vertexCount, int faceCount);
int obCreateMesh(OBJECT** out, const char* name, int vertexCount, int faceCount);
int obFreeObject(OBJECT* record);
void obFreeTreeNodes(OBJECT* record);
void obReleaseContents(OBJECT* record);
void obDetachEmptyNode(OBJECT* node);
bool obIsObject(const void* pointer);
int obStoreObject(OBJECT* record);
int obActivateObject(OBJECT* record);
int obUnlinkTree(OBJECT* record);
// Stores the main list anchor in *out; the object count, or -1 for a null out.
int obGetMainList(OBJECT** out);
OBJECT* obGetTopmostList();
OBJECT* obFirstTopmost();
OBJECT* obNextTopmost(OBJECT* record);
OBJECT* obFindObject(const char* name);
OBJECT* obFindGroup(const char* name);
OBJECT* obGetCellObject(const char* name);
OBJECT* obFindInTree(OBJECT* first, const char* name);
OBJECT* obFindFirstLeaf(OBJECT* record);
int obAddLod(OBJECT* record, OBJECT* alternative);
int obAddChild(OBJECT* parent, OBJECT* record);
// The record whose child chain holds the record (searched through every listed tree), or null.
OBJECT* obFindParent(const OBJECT* record);
int obOverwriteObject(OBJECT* target, const OBJECT* source);
// The value of a name of the flag-name table (object flags, light kinds and states); 1 when found.
int obLookupFlagName(const char* name, uint32_t* value);

int obSetFlags(OBJECT* record, uint32_t bits);
int obClearFlags(OBJECT* record, uint32_t bits);
int obSetFlags2(OBJECT* record, uint32_t bits);
int obClearFlags2(OBJECT* record, uint32_t bits);
int obSetFlags3(OBJECT* record, uint32_t bits);
int obClearFlags3(OBJECT* record, uint32_t bits);
int obSetFlagsBelow(OBJECT* first, uint32_t bits);
int obClearFlagsBelow(OBJECT* first, uint32_t bits);
int obSetFlags2Below(OBJECT* first, uint32_t bits);
int obClearFlags2Below(OBJECT* first, uint32_t bits);
int obSetFlags3Below(OBJECT* first, uint32_t bits);
int obClearFlags3Below(OBJECT* first, uint32_t bits);

typedef int (*OBTAGFN)(OBJECT* record, intptr_t value);
int obMatchTextWord(const char** out, const char* text, const char* key);
int obMatchTextLine(const char** out, const char* text, const char* key);
int obFindTextLine(const char** out, const char* text, const char* key);
int obFindTextPrefix(const char** out, const char* text, const char* key);
int obFindTagged(OBJECT** out, OBJECT* first, const char* tag);
int obForEachTaggedList(OBJECT* first, const char* tag, intptr_t value, OBTAGFN fn);
int obForEachTagged(OBJECT* root, const char* tag, intptr_t argument, OBTAGFN fn);
int obForEachLodTag(OBJECT* first, int level, OBTAGFN fn);
int obForEachDamageTag(OBJECT* first, int level, OBTAGFN fn);

OBSTREAM obGetPositions(OBJECT* record);
OBSTREAM obGetNormals(OBJECT* record);
OBSTREAM obGetColors(OBJECT* record);
OBSTREAM obGetTexCoords(OBJECT* record);
OBSTREAM obGetBasePositions(OBJECT* record);
OBSTREAM obGetBaseNormals(OBJECT* record);
OBSTREAM obGetBaseColors(OBJECT* record);
OBSTREAM obGetBaseTexCoords(OBJECT* record);
OBSTREAM obGetEditablePositions(OBJECT* record);
OBSTREAM obGetEditableNormals(OBJECT* record);
OBSTREAM obGetEditableColors(OBJECT* record);
OBSTREAM obGetEditableTexCoords(OBJECT* record);
void obCopyVertices(OBJECT* record);
void obAllocVertices(OBJECT* record);
void obVerticesChanged(OBJECT* record);
void obGetVertexStreams(OBJECT* record, piStridedVertexConstPtr* out);
void obGetDrawStreams(OBJECT* record, piStridedVertexConstPtr* out);
void obMakeFaceNormalsOwn(OBJECT* record);
void obMakeFaceDataOwn(OBJECT* record);
int obSnapToGrid(OBJECT* record, float step, int mode);
int obSnapTreeToGrid(OBJECT* record, float step, int mode);
int obSnapListToGrid(OBJECT* first, float step, int mode);

// ---- trees, transforms and joints ------------------------------------------------------------

int obApplyDofText(OBJECT* root, const void* names, int count, int stride);
// Gives the joints of the records from first on (its siblings and everything below them) whose
// state was never prepared their local frames, with no ids; the number prepared.
int obPrepareJointFrames(OBJECT* first, int depth = 0);
int obSetDofValue(OBJECT* node, float position, int wrap, int mode);
int obUpdateTreeMatrices(OBJECT* root, const piMATRIX* world, const piMATRIX* placement, int siblings);
// A tree placed now and posed when it is needed. The root takes its matrices at once, and so do
// the nodes in `keep` (those a sound or an effect follows) along their way down from the root;
// every other node keeps the matrices of the tree's last pose until obPoseTree, or until the
// drawer finds that the tree may be in view (obPoseTreesInView). A root that is a driven joint is
// posed at once, as obUpdateTreeMatrices poses it.
int obDeferTreeMatrices(OBJECT* root, const piMATRIX* world, const piMATRIX* placement, OBJECT* const* keep,
                        int keepCount);
// Brings a tree whose pose waits up to date, as obUpdateTreeMatrices with the matrices it was last
// placed with; 1 when it did, 0 when the tree's pose was not waiting.
int obPoseTree(OBJECT* root);
// Whether the pose of the tree below a root waits.
bool obTreePoseWaits(const OBJECT* root);
// Poses every tree whose pose waits and that the current view volume may take in: the sphere that
// holds its nodes meets the view where the tree stands now or where its nodes still stand (its
// last pose). The drawer runs it before it files the records it will draw; the number posed.
int obPoseTreesInView();
// The number of trees whose pose waits.
int obWaitingPoseCount();
int obSetTreePosition(OBJECT* root, const float position[3], const float angles[3]);
int obTransformTree(OBJECT* tree, const piMATRIX* matrix);
void obSetTreeMatrix(OBJECT* tree, const piMATRIX* matrix);
int obBakeMatrix(OBJECT* node, const piMATRIX* matrix);
int obBakePlacement(OBJECT* node, const float position[3], const float angles[3]);
int obHideTree(OBJECT* tree);
int obShowTree(OBJECT* tree);
int obFindSubObject(OBJECT** out, OBJECT* node, const char* name);
int obFindDof(OBJECT** out, OBJECT* node, int id);
int obFindDofPair(OBJECT** out, OBJECT* node, int id, int instance);
// A joint's point and axes as a fire frame: its origin carried by the node's matrix into the
// drawing frame (vertical axis down, `scale` the world scale), and the matrix's axes with their
// vertical components turned up, normalised, without translation. A node that is no joint gives
// its matrix's origin. 1 when an argument is missing.
int obJointFrame(const OBJECT* node, float scale, float point[3], float frame[16]);
int obMgrFreeInstance(OBJECT* root);
int obAppendChild(OBJECT* parent, OBJECT* record);
int obMarkCockpitTree(OBJECT* node);
int obOffsetObjectStub();
int obOrientObjectStub();
// Matrix helpers of the row-vector convention: out = a x b (out may be a or b).
void obMatrixMultiply(piMATRIX* out, const piMATRIX* a, const piMATRIX* b);
void obMatrixIdentity(piMATRIX* out);
// The elementary rotation about x (0), y (1) or z (2) by a radians: Rx elements 5 = cos,
// 6 = -sin, 9 = sin, 10 = cos; Ry 0 = cos, 2 = sin, 8 = -sin, 10 = cos; Rz 0 = cos, 1 = -sin,
// 4 = sin, 5 = cos.
piMATRIX obMatrixRotation(int axis, float a);

// ---- mesh utilities --------------------------------------------------------------------------

int obComputeBounds(OBJECT* record);
int obComputeChainBounds(OBJECT* record, float centre[3], float box[6], float* cornerMinSq,
                         float* cornerMaxSq);
int obComputeFacePlanes(OBJECT* record);
int obBuildFacePlanes(OBJECT* record);
int obRebuildFacePlanes(OBJECT* record);
float* obComputeTangents(OBJECT* record);
int obReverseNormals(OBJECT* record);
int obReverseNormalsChain(OBJECT* record);
piVECTOR* Normalize(piVECTOR* v);

// ---- materials and texture layers ------------------------------------------------------------

struct MULTITEX_LAYER {
  char baseName[64];
  char layerName[64];
  int32_t baseTexture;
  int32_t layerTexture;
  int32_t layerMaterial;
  piMATRIX matrix;
  float param;
  int32_t type;
};
int obLoadMaterials();
int obDrawInit();
void obDrawFree();
int obAddMultiTexture(const char* baseName, const char* layerName, int type, float param,
                      float scaleU, float scaleV);
int obGetTextureLayerType(int texture, int* indexOut);
int obGetMultiTextureTable(MULTITEX_LAYER** tableOut, int* countOut);
int obCountTextureLayers(int texture);

// ---- draw lists --------------------------------------------------------------------------------

struct DRAWLIST_NODE {
  DRAWLIST_NODE* prev;
  DRAWLIST_NODE* next;
  OBJECT* object;
  float distance;
  int16_t key;
};
int obDrawListInit();
void obDrawListFree();
DRAWLIST_NODE* obDrawListTakeNode();
DRAWLIST_NODE* obGetUnsortedList();
DRAWLIST_NODE* obGetCockpitUnsortedList();
DRAWLIST_NODE* obGetWaterList();
DRAWLIST_NODE* obGetMultiTextureList();
DRAWLIST_NODE* obGetSortedList();
DRAWLIST_NODE* obGetCockpitSortedList();
DRAWLIST_NODE* obDrawListNext(DRAWLIST_NODE* node);
DRAWLIST_NODE* obDrawListPrev(DRAWLIST_NODE* node);
void obInsertUnsorted(DRAWLIST_NODE* node);
void obReleaseSortedList();
void obReleaseUnsortedList();
void obReleaseCockpitSortedList();
void obReleaseCockpitUnsortedList();
void obReleaseWaterList();
void obReleaseMultiTextureList();
int obBuildDrawLists(OBJECT* firstActive);
int obUpdateLists(OBJECT* record, int all);
// The viewer's position in drawing space, set by the camera every frame; the distance switch and
// the detail passes measure from it.
void obSetEyePosition(const float eye[3]);
const float* obGetEyePosition();
int obUpdateRangeVisibility(OBJECT* record, const float centre[3], float radius, int* changedOut);
// The first drawn piece of a record's subtree (the record itself, then its children in order,
// each with its own subtree first) that was read as part of a level of detail, else its first
// piece: the piece whose draw range stands for the level. nullptr when the subtree holds none.
OBJECT* obFirstGeometry(OBJECT* record);

// ---- lights ------------------------------------------------------------------------------------

enum : uint32_t { LITE_ON = 0x1, LITE_LENSFLARES = 0x2, LITE_LFMEDIUM = 0x4, LITE_LFBRIGHT = 0x8 };
typedef int (*OBLIGHTFN)(piLIGHT* light);
// The light's name and slot live in the record's header and user words.
const char* obLightName(const piLIGHT* light);
void obLightSetName(piLIGHT* light, const char* name);
int obLightSlot(const piLIGHT* light);
int obLightInit();
void obLightFree();
int obLightGetAll(piLIGHT** tableOut);
piLIGHT* obLightFind(const char* name);
int obLightAdd(piLIGHT* light, OBLIGHTFN callback);
int obLightSet(piLIGHT* light);
int obLightEnable(piLIGHT* light, int on);
int obLightCallAll();
// The renderer switch of dynamic lights (world-script command dynamiclights); on by default.
void obLightSetDynamic(int on);
// The light of a table slot (0 .. count - 1), or null.
const piLIGHT* obLightAt(int index);

// ---- sun glare and lens flares --------------------------------------------------------------------

// The drawing rectangle the glare measures and draws in (pixels).
struct OBVIEWPORT {
  int x, y, width, height;
};

// A file name; GetPath gives the part up to and including the last '/' or '\\' ("" when none).
class CFilename {
public:
  explicit CFilename(const char* name);
  std::string GetPath() const;

private:
  std::string m_name;
};

// One flare sprite: its GL texture (0: untextured), place on the flare axis, half size in pixels
// and colour (r, g, b, a in the owning CFlare's colour table).
struct SFlarePiece {
  unsigned texture;
  float axisPosition;
  float size;
  float* colour;
};

// The eight flare sprites of the sun glare; pieces 0, 1 and 7 are drawn, centred on the sun.
class CFlare {
public:
  static const int kPieceCount = 8;
  CFlare();
  virtual ~CFlare();
  std::vector<SFlarePiece> pieces;
  float colours[kPieceCount][4];
};

// Loads the eight pieces from folder + "/" + their file names (through the DDS name cache).
void obFlareLoadPieces(CFlare* flare, const char* folder);
// Draws pieces 0, 1 and 7 additively around pixel (x, y), sizes and colours scaled by s.
void obFlareDraw(CFlare* flare, float s, float x, float y);

// The sun glare the sky owns: the sun's screen position, its intensities, a depth block around it
// read before and after the world is drawn, and the sprites drawn over the picture.
struct OBGLARE {
  static const int kBlock = 20;  // the depth block is kBlock x kBlock values
  float screenX, screenY;        // the sun's pixel over the screen size (0..1)
  float pixelX, pixelY;
  float intensityA, intensity;   // clamped to 0..1, times scale; intensity drives the glare
  uint8_t onScreen, overlayEnabled, tintEnabled, depthRead;
  unsigned glowTexture;
  float glowSize;
  CFlare flare;
  float* referenceDepth;
  float* currentDepth;
  uint8_t enabled, glowEnabled;
  float scale;
  float colour[3];
  unsigned bleedTexture;
  float bleed, visibility;
  unsigned afterFlareTexture;
};

void obGlareCreate(OBGLARE* glare);
void obGlareDestroy(OBGLARE* glare);
void obGlareConfigure(OBGLARE* glare, int enabled, int glowEnabled, float scale, const float colour[3]);
// When enabled: the flare pieces and folder + "/bleed.dds".
void obGlareLoad(OBGLARE* glare, const char* folder);
// When enabled with the glow on: the glow sprite and the "AfterFlare.dds" beside it.
void obGlareLoadGlow(OBGLARE* glare, const char* glowPath, float glowSize);
void obGlareSetScreenPos(OBGLARE* glare, float pixelX, float pixelY, const OBVIEWPORT& screen);
void obGlareSetIntensity(OBGLARE* glare, float a, float b);
// The glare colour, and the red, green and blue of every piece colour.
void obGlareSetColour(OBGLARE* glare, const float colour[3]);
// Depth block reads (none within 10 pixels of the screen's edge): the reference before the world,
// the visibility share, and the measure after the world that scales the intensity.
void obGlareReadReference(OBGLARE* glare, const OBVIEWPORT& screen);
void obGlareMeasureVisibility(OBGLARE* glare, const OBVIEWPORT& screen);
void obGlareMeasure(OBGLARE* glare, const OBVIEWPORT& screen);
void obGlareDrawGlow(OBGLARE* glare, const OBVIEWPORT& screen);
void obGlareDrawTint(OBGLARE* glare, const OBVIEWPORT& screen);
// The tint and the flare pieces, once a depth block was read and while the intensity is not 0.
void obGlareDrawOverlay(OBGLARE* glare, const OBVIEWPORT& screen);

// Lens flares of the lights flagged LITE_LENSFLARES; the six "flare%d.bmp" bitmaps load with the
// light table (a missing one is logged and fails obLensFlareInit).
int obLensFlareInit();
void obLensFlareFree();
int obLensFlareReset();
int obLensFlareDraw();
// Lens-flare elements drawn since start (tests).
int obLensFlareElementsDrawn();

// ---- segment tests against object faces ---------------------------------------------------

// A segment query, in and out; the ground queries of the terrain module share it. Cleared by the
// caller before use.
struct SEGMENT_QUERY {
  OBJECT* only;          // when set, only this record is tested
  OBJECT* hit;           // out: the record hit
  uint32_t spare;
  int32_t face;          // out: the face hit
  float start[3], end[3];
  float hitPoint[3];     // out
  float hitNormal[3];    // out: the face normal
  float cosine;          // out: segment direction . face normal (negative)
};

// The segment start -> end against the faces of the collidable records (OBJECT_COLLISION without
// OBJECT_TERRAIN) of the main list's active chain, positions and boxes as stored (the matrix is not
// applied). The first hit found in chain order counts, not the nearest. 1 on a hit.
int obSegmentIntersectObjects(SEGMENT_QUERY* query);
// The segment of the query against one record's front faces; 1 on a hit (query filled).
int obSegmentIntersectFaces(OBJECT* record, SEGMENT_QUERY* query);
// obSegmentIntersectObjects on a fresh query; on a hit end becomes the hit point, else it is kept.
int obSegmentHitsObjects(OBJECT* only, const float start[3], float end[3]);

// ---- draw passes and immediate drawing --------------------------------------------------------

// Names every pass and hook call of the frame's object drawing to fn (null: off); for tests.
void obSetPassTrace(void (*fn)(const char* pass));
// Test hook: with 0 every record of the unsorted passes is drawn on its own (1, the default,
// draws small records of one state in one call).
void obSetDrawBatching(int on);
int _drawObject(OBJECT* record);
int obDrawObject(OBJECT* record);
void _drawUnsorted();
void _drawUnsortedCockpit();
void _drawSorted();
void _drawSortedCockpit();
void _drawWater();
void _drawMultiTexture();
void obSetDrawState(OBJECT* record);
void obResetDrawState(OBJECT* record);
// The draw primitive of a record's flags (a GL primitive), or -1 when it has none.
int obGetPrimitive(const OBJECT* record);
int obDrawGeometry(int primitive, OBJECT* record);
int obDrawGeometryPass(int primitive, OBJECT* record);
int obDrawFlagged(OBJECT* record);
int obDrawObjectTree(OBJECT* record);
int obRenderObject(OBJECT* record);
int obMultiTexBegin(OBJECT* record);
int obMultiTexEnd(OBJECT* record);
int obMultiTexSetFade(OBJECT* record);
int obMultiTexSetMatrices(OBJECT* record);
int obMultiTexReset(OBJECT* record);
int obEncodeLightVector(OBJECT* record);

// ---- models --------------------------------------------------------------------------------

// Reads an OpenFlight file into an OBJECT tree; null (and a log line) when it is refused.
OBJECT* fltLoadModel(const char* path, float scale, int mode);
// The reason the last OpenFlight read failed ("" after a good read).
const char* fltLastError();
void fltShareChainCentre(OBJECT* firstPiece);
void fltMergePieces(OBJECT* firstPiece);
int fltMergeRecords(OBJECT* q, OBJECT* r);
void fltMergeTree(OBJECT* root);
void fltWeldVertices(OBJECT* root);
void fltComputeTreeBounds(OBJECT* root);
void fltReduceSpeedTrees(OBJECT* node);
void fltApplyTextTags(OBJECT* node);

OBJECT* obMgrNewInstance(const char* name);
int obMgrGetModelKind(const ModelInstance* instance);
const char* obMgrGetModelName(const ModelInstance* instance);
bool obMgrIsTerrainModel(const ModelInstance* instance);
// Number of live instances of a registered model (-1 when it is not registered).
int obMgrInstanceCount(const char* name);
// Forgets every registered model (tests; models stay alive in the process otherwise).
void obMgrReset();

// ---- generated primitives and object creation ------------------------------------------------

int obGenSphere(const char* name, int n, const float centre[3], float radius, piRGBA colour,
                OBJECT* record);
int obGenDome(const char* name, int n, const float centre[3], float radius, float heightFactor,
              piRGBA colour, OBJECT* record);
int obGenCylinder(const char* name, int n, const float centre[3], float radius, float heightFactor,
                  piRGBA colour, OBJECT* record);
int obGenVoxelSphere();
int obMakeQuadGrid(int columns, int rows, float width, float height, float uStart, float vStart,
                   float uEnd, float vEnd, piLVERTEX** out);
OBJECT* obCreateFaceObject(OBJECT* piece, OBJECT* templ);
void obScaleTexCoords(OBJECT* record);
OBJECT* obCreateDome(const char* name, const char* textureName, int n, const float centre[3],
                     float radius, float heightFactor, piRGBA colour);
OBJECT* obCreateTube(const char* name, const char* textureName, int n, const float centre[3],
                     float radius, float heightFactor, piRGBA colour);
OBJECT* obCreateSphere(const char* name, const char* textureName, int n, const float centre[3],
                       float radius, piRGBA colour);
OBJECT* obCreateVoxelSphere(const char* textureName, const float* parameters);
int obCreateBackdrop(const char* baseName, float halfSize);

// ---- deferred release -------------------------------------------------------------------------
// Hides a tree (and the siblings after its root) at once and queues its records for release;
// 0 for a null root.
int obDeleteDeferred(OBJECT* root);
// Frees one slice of the queue: a 200th of it plus one record, at most about 2 ms.
int obProcessDeferred();
void obFlushDeferred();
int obDeferredCount();

// ---- in-world popup messages ------------------------------------------------------------------

// Queues the text (cut at its first line end and at 255 characters) for the object; 1, or 0 for
// a null text or object or while the player has no model. An object keeps its first message.
int popupAddMessage(const char* text, OBJECT* object);
// Per frame: shows queued messages through the UI script and withdraws those whose object went
// or whose player moved more than the square root of 2 metres away; 1.
int popupUpdate();
// The render stage's popup step; 1.
int popupFrame();
// The store drops an object's message when it frees the object.
void popupObjectFreed(OBJECT* object);
int popupQueuedCount();
// Test hooks: where the player stands (metres; false without a model) and what shows or hides
// the popup (null text hides it); nulls put back the player's model and the UI script. Clears
// the queue.
typedef bool (*POPUPPOSITIONFN)(double out[3]);
typedef void (*POPUPEVENTFN)(const char* text);
void popupSetHooks(POPUPPOSITIONFN position, POPUPEVENTFN event);
void popupClear();
// Keeps the name of the strategic object being captured (at most 127 characters) for the capture
// display; 0, keeping the name it holds, for a null or empty name (an object without one). The
// infantry sets it from the object its table-contact reply names
// (the strategic database lies above this module, so the name comes ready) and its capture
// display reads it.
int popupSetCaptureTarget(const char* name);
const char* popupGetCaptureTarget();
void popupSetMode(int value);
void popupSetOption(int value);
int popupInit();
int popupReset();

// ---- object shaders -------------------------------------------------------------------------

enum { OB_SHADER_LIGHTS = 4 };  // the copies of "sun", "moon", "fxmuzzle", "fxbomb", in that order
// Start-up: normal mapping is on when the card runs shader programs and has more than 3 texture
// units; 0.
int obShadersInit();
bool obShadersChooseNormalMapping(bool programs, int textureUnits);
bool obShadersNormalMapping();
void obShadersFree();
// Per frame: copies the four named lights (the sun and moon placed 10000 units against their
// direction) and recomputes the sun-lit colour.
void obShadersUpdate();
// The frame's copy of a named light (null when that light does not exist) and the lit colour
// (min(1, max(0, sun z) x sun diffuse + ambient), alpha 1).
const piLIGHT* obShadersLight(int which);
const float* obShadersLitColour();
// Forgets the found lights (the light table was rebuilt).
void obShadersForget();
// The normal-mapped draw of a record (plain when normal mapping is off, the material is interior,
// flags3 bit 0x1 is set or the record has no tangents); the programs' core, once per lit light.
int obDrawNormalMapped(OBJECT* record);
// The colours the shaded draws take for a material index: its own, else the material registered
// as "default", else neutral ones (ambient 0.2, diffuse 0.8, no specular or emission). Never null.
const MATERIAL* obShaderMaterial(int index);
int obNormalMapDraw(const float* positions, const float* normals, const float* texCoords, const float* tangents,
                    const piINDICES* indices, int usew, const piMATRIX* matrix, int material, int texture, int stride,
                    int vertexCount, int indexCount, const void* range);
// The relief-mapped draw and its core.
int obDrawParallax(OBJECT* record);
int obParallaxDraw(const float* positions, const float* normals, const float* texCoords, const piINDICES* indices,
                   int usew, const piMATRIX* matrix, int material, int texture, int stride, int vertexCount,
                   int indexCount);
// The waving cloth flag with its flapping sound; 0 when its program is not loaded.
int obDrawFlag(OBJECT* record);
void obFlagSoundEnded(void* slot);
// Binds the shader that a user-drawn record's text names after its "=" ("flag", "parallax"):
// 0 bound; -1 (and the record draws plainly from the next frame on) when none matches.
int obBindNamedShader(OBJECT* record);
// A freed flag stops its sound.
void obShadersStopFlagSound(OBJECT* record);

// ---- object shadows -----------------------------------------------------------------------------

// The shadow texture size from "shadowsizeselect" (2 to its power, 0 when off); 1.
int obShadowInit();
void obShadowFree();
int obShadowSize();
// Makes the shadow record of a model from its "shadow" node (1 and nothing when shadows are off;
// 0 when the record or its texture cannot be made).
int obMakeShadowObject(OBJECT* model, OBJECT* shadowNode);
// Per frame, while the sun is more than 10 degrees high: places and redraws every shadow of the
// topmost models; 0 only when a texture could not be redrawn.
int obShadowUpdate();
// Lays the shadow quad on the ground under the model; 1 when it shows this frame.
int obPlaceShadow(OBJECT* model, OBJECT* shadowNode);
// Redraws the shadow texture from the node's casting geometry; 1, or 0 when it cannot be locked.
int obRenderShadowTexture(OBJECT* shadowNode);
// Extends the shadow record's lodBox over the geometry of a subtree (rotated, not moved); 1.
int obAccumulateCasterBox(OBJECT* first, OBJECT* shadow);

// ---- the view volume ----------------------------------------------------------------------------

// 1 when the object's bounding sphere may be seen (ogl/frustum.h's planes and far distance);
// objects of 1000 units or more are never culled by distance. Stores the view depth in the object.
int frustumTestObject(OBJECT* o);
// flags: 1 near and far, 2 left and right, 4 top and bottom.
int frustumTestObjectPlanes(int flags, OBJECT* o);
