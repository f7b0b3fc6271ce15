// The animated-model layer's records: models, their meshes, animations, events and controls.
// The layer's functions are declared in gr2layer.h; this header is for the layer's own files and
// its tests.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/animkit/fileinfo.h"
#include "gr2/gr2layer.h"
#include "platform/animkit/kit.h"

#define GR2_MAX_BLENDS   100
#define GR2_MAX_EVENTS   50
#define GR2_MAX_TEXTURES 30
#define GR2_MAX_BONES    250
#define GR2_EVENT_NAME   32

struct gr2Mesh {
  const gr2::Mesh* mesh = nullptr;
  const gr2::Skeleton* bindingTarget = nullptr;  // the skeleton the mesh's bones are looked up in
  std::vector<int> boneIndices;                   // per bone binding, the target skeleton's bone (or -1)
  int hasDeformer = 0;
  int rigid = 0;
  std::vector<uint16_t> indices;
  std::vector<gr2::VertexPNT> vertices;
  int materialCount = 0;
  std::vector<int> materialTextures;  // per material binding, its texture (-1: none)
  std::vector<int> materialHandles;   // per material binding, its pi material when textured (-1: none)
  std::vector<gr2::VertexPNGT> tangentVertices;
  int visible = 1;
  gr2::MeshBinding* binding = nullptr;    // own skeleton to the target skeleton
  gr2::MeshDeformer* deformer = nullptr;  // null for rigid meshes or when none could be made

  gr2Mesh() = default;
  gr2Mesh(const gr2Mesh&) = delete;
  gr2Mesh& operator=(const gr2Mesh&) = delete;
  ~gr2Mesh() {
    gr2::FreeMeshBinding(binding);
    gr2::FreeMeshDeformer(deformer);
  }
};

struct gr2AnimEvent {
  int32_t id;
  float time;
  char name[GR2_EVENT_NAME + 1];
};

struct gr2Animation {
  const gr2::Animation* animation;
  const char* name;
  gr2::TrackMask* trackMask;
  int baseLoop;
  gr2AnimEvent* events[GR2_MAX_EVENTS];
};

struct gr2Control {
  gr2Model* model;
  gr2::Control* control;
  float easeOut;
  float easeIn;
  gr2Animation* animation;
};

struct gr2EventEntry {
  int id;
  float time;
  float clock;
  gr2::Control* control;
  char name[GR2_EVENT_NAME];
};

#define GR2_BLEND_ANIMS 5

struct gr2BlendedAnimation {
  int animationCount;
  gr2Animation* animations[GR2_BLEND_ANIMS];
  char name[256];
};

// One playing blend on a model: a control per animation of the blend and the slot's timing.
struct gr2BlendSlot {
  gr2Control controls[GR2_BLEND_ANIMS];
  float easeOut;
  float easeIn;
  int64_t endTime;  // game milliseconds, 0 = open-ended
  int active;
  int held;
  int loopCount;
};

typedef void (*gr2EventCallback)(void* user, gr2Model* model, int eventIndex);

struct gr2Model {
  const gr2::Model* model;
  gr2::ModelInstance* instance;
  gr2::WorldPose* worldPose;
  float modelClock;
  int meshCount;
  gr2Mesh* meshes;
  const gr2::Skeleton* skeleton;
  int boneCount;
  int sharesSkeleton;
  gr2Model* skeletonOwner;
  int ownAttachBone;
  int parentAttachBone;
  gr2Model* parent;
  float* finalTransform;
  int textureCount;
  int* textureHandles;
  int faceIndex;
  int patchTexture;
  gr2BlendedAnimation* playingBlends[GR2_MAX_BLENDS];
  gr2BlendSlot blendSlots[GR2_MAX_BLENDS];
  int eventCount;
  gr2EventEntry events[GR2_MAX_EVENTS];
  gr2EventCallback eventCallback;
  void* callbackUser;
  double currentAngles[3];
  double targetAngles[3];
  int firstAngleAxis;
  int drawFlag;
  const char* name;

  gr2Model();
  void reset();
};

// ---- layer functions beyond the callers' header -----------------------------------------------

void gr2Init();
void gr2Shutdown();
// Frees every file the layer has read and empties its file cache; the layer stays set up. Models
// and animations made from those files must be released first.
void gr2ReleaseFiles();
// The file's info through the cache (cached flag) or read anew; null when it cannot be read.
gr2::FileInfo* gr2ReadFile(const char* name, int cached);
void gr2FreeControl(gr2Control* control, int immediately);
void gr2ControlSetWeight(gr2Control* control, float weight);
void gr2ControlSetLastFrame(gr2Control* control);
int gr2IsControlActive(gr2Control* control);
void gr2SetEventCallback(gr2Model* model, void* user, gr2EventCallback callback);
void gr2FireEvent(gr2Model* model, int eventIndex);
int gr2GetEventId(gr2Model* model, int index);
const char* gr2GetEventName(gr2Model* model, int index);
uint8_t gr2SetModelVisible(gr2Model* model, uint8_t flag);
int gr2IsModelVisible(const gr2Model* model);
int gr2IsMeshVisible(gr2Model* model, const char* mesh);
void gr2SetMeshVisibleByIndex(gr2Model* model, int index, int flag);
int gr2IsMeshVisibleByIndex(gr2Model* model, int index);
void gr2ReplaceTexture(gr2Model* model, int oldHandle, int newHandle);
// Samples the model's animations and builds its world pose at its model clock (no events).
void gr2BuildModelPose(gr2Model* model);
// The game clock in seconds the layer plays against; tests may replace its millisecond source.
float gr2GameSeconds();
void gr2SetClockSource(uint32_t (*milliseconds)());
// Models waiting in the free pool and controls waiting in the control pool.
int gr2FreeModelCount();
int gr2FreeControlCount();

// ---- faces and patches -------------------------------------------------------------------------
// Offline, or for an empty name, only hides the kind's patches; else picks the face from the name
// and puts the unit's personal decal on the first patch placeholder.
void gr2ApplyFace(gr2Model* model, int kind, int variant, const char* name, int unit);
void gr2HidePatches(gr2Model* model, int kind);
void gr2HidePatch(gr2Model* model, int placeholder);
int gr2PickFace(const char* name, int kind, int variant);

// ---- update, placing and bones ----------------------------------------------------------------
void gr2GetModelTransform(gr2Model* model, float out[16]);
void gr2GetModelPosition(gr2Model* model, float out[3]);
void gr2SetModelTwist(gr2Model* model, double degrees, int axisFlag);
void gr2SetModelBend(gr2Model* model, double degrees);
void gr2SetModelHeading(gr2Model* model, double degrees);
gr2Model* gr2GetSkeletonOwner(gr2Model* model);
int gr2HasBone(gr2Model* model, const char* name);
int gr2GetBoneMatrix(gr2Model* model, int bone, float out[16]);
// The kit's world or composite 4x4 of a bone, by name or by index; null when missing.
float* gr2GetBoneTransform(gr2Model* model, const char* name);
float* gr2GetBoneComposite(gr2Model* model, const char* name);
float* gr2GetBoneTransform(gr2Model* model, int bone);
float* gr2GetBoneComposite(gr2Model* model, int bone);
// The first bone box of the model's meshes that the segment origin .. origin + direction meets:
// 1 with the binding's index in its mesh and the point of entry, else 0.
int gr2RayHitBones(gr2Model* model, const float origin[3], const float direction[3], int* boneOut, float pointOut[3]);
// The inverse of a rotation-scale-translation matrix (row vectors); identity when singular.
void gr2InvertAffine(const float* m, float out[16]);
// The local pose every update samples into.
gr2::LocalPose* gr2SharedLocalPose();
// Retires the model's finished blend slots and gathers the events of the playing ones.
void gr2UpdateBlendSlots(gr2Model* model);

// ---- blended animations ----------------------------------------------------------------------
int64_t gr2GameMilliseconds();
int gr2PlayBlendedAnimation(gr2Model* model, gr2BlendedAnimation* blend, float easeIn, float easeOut, int restart);
int gr2StartBlendedAnimation(gr2Model* model, gr2BlendedAnimation* blend, int restart);
void gr2BlendSetEaseIn(gr2Model* model, gr2BlendedAnimation* blend, float seconds);
void gr2BlendSetEaseOut(gr2Model* model, gr2BlendedAnimation* blend, float seconds);
int gr2StopBlendedAnimations(gr2Model* model, float seconds);
void gr2HoldBlendedAnimation(gr2Model* model, gr2BlendedAnimation* blend);
void gr2BlendEndAfterLoops(gr2Model* model, gr2BlendedAnimation* blend);
void gr2BlendSetLoopCount(gr2Model* model, gr2BlendedAnimation* blend, int count);
void gr2BlendSetSecondaryLoopCount(gr2Model* model, gr2BlendedAnimation* blend, int count);
void gr2BlendSetSpeed(gr2Model* model, gr2BlendedAnimation* blend, float speed);
void gr2BlendSetWeight(gr2Model* model, gr2BlendedAnimation* blend, float weight);
void gr2BlendSetLastFrame(gr2Model* model, gr2BlendedAnimation* blend);
void gr2BlendEaseOut(gr2Model* model, gr2BlendedAnimation* blend, float seconds);
int gr2IsBlendComplete(gr2Model* model, gr2BlendedAnimation* blend);
float gr2GetBlendProgress(gr2Model* model, gr2BlendedAnimation* blend);
void gr2BlendSetProgress(gr2Model* model, gr2BlendedAnimation* blend, float fraction);
