// The animation kit's run-time side: model instances, controlled animations with ease curves and
// track masks, local and world poses, mesh bindings and deformers, and the ray against a box.
// Plain data over the loaded file trees; no GL.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/animkit/fileinfo.h"

namespace gr2 {

// One bone's local transform: position, orientation quaternion (x, y, z, w), scale and shear.
struct BoneTransform {
  float Position[3];
  float Orientation[4];
  float ScaleShear[3][3];
};

struct LocalPose {
  std::vector<BoneTransform> Bones;
};
LocalPose* NewLocalPose(int boneCapacity);
void FreeLocalPose(LocalPose* pose);
BoneTransform* GetLocalPoseTransform(LocalPose* pose, int bone);

// World and composite matrices: row-major 4x4 with the translation in the last row.
struct WorldPose {
  std::vector<float> World;      // 16 per bone
  std::vector<float> Composite;  // 16 per bone: the bone's inverse rest matrix times its world matrix
};
WorldPose* NewWorldPose(int boneCount);
void FreeWorldPose(WorldPose* pose);
float* GetWorldPose4x4(WorldPose* pose, int bone);
float* GetWorldPoseComposite4x4(WorldPose* pose, int bone);
float* GetWorldPoseComposite4x4Array(WorldPose* pose);
// World matrices of bones first..first+count-1 from the local pose; offset null = identity.
void BuildWorldPose(const Skeleton* skeleton, int first, int count, const LocalPose* local, const float* offset,
                    WorldPose* world);
// out = a x b for row-major 4x4 matrices (out may not alias a or b).
void Multiply4x4(float out[16], const float a[16], const float b[16]);
// The inverse of a bone's rest model-space matrix (its attachment offset).
void GetAttachmentOffset(const Skeleton* skeleton, int bone, float out[16]);

struct TrackMask {
  std::vector<float> Weights;
};
TrackMask* NewTrackMask(float defaultWeight, int boneCount);
void FreeTrackMask(TrackMask* mask);
void SetTrackMaskBoneWeight(TrackMask* mask, int bone, float weight);

struct ModelInstance;

// One animation playing on one instance.
struct Control {
  ModelInstance* Instance = nullptr;
  const Animation* Anim = nullptr;
  const TrackGroup* Group = nullptr;
  const TrackMask* Mask = nullptr;
  float StartTime = 0;    // instance clock at local clock 0
  float LocalBase = 0;    // local clock at StartTime (moved by SetControlClock and speed changes)
  float Speed = 1;
  float Weight = 1;
  int LoopCount = 1;      // 0 = forever
  float CompleteAt = 3.0e38f;
  bool EaseInOn = false, EaseOutOn = false;
  float EaseInStart = 0, EaseInEnd = 0, EaseOutStart = 0, EaseOutEnd = 0;
  float EaseInFrom = 0;
  float EaseOutFrom = 1;
};

struct ModelInstance {
  const Model* Source = nullptr;
  const Skeleton* SourceSkeleton = nullptr;
  float Clock = 0;
  std::vector<Control*> Controls;
};

ModelInstance* InstantiateModel(const Model* model);
void FreeModelInstance(ModelInstance* instance);  // frees its controls too
const Skeleton* GetSourceSkeleton(const ModelInstance* instance);
// Index of the bone of that name (exact match) or -1.
int FindBoneByName(const Skeleton* skeleton, const char* name);
void SetModelClock(ModelInstance* instance, float seconds);
void FreeCompletedModelControls(ModelInstance* instance);
// Samples every active control into the local pose (weights blended, rest pose where nothing plays).
void SampleModelAnimations(ModelInstance* instance, int first, int count, LocalPose* pose);

// Begins an animation on the instance through its first track group; null for a missing animation.
Control* PlayControlledAnimation(float startTime, const Animation* animation, ModelInstance* instance,
                                 const TrackMask* mask = nullptr);
void FreeControl(Control* control);
void SetControlLoopCount(Control* control, int count);
int GetControlLoopIndex(const Control* control);
float GetControlSpeed(const Control* control);
void SetControlSpeed(Control* control, float speed);
void SetControlWeight(Control* control, float weight);
float GetControlRawLocalClock(const Control* control);
void SetControlRawLocalClock(Control* control, float clock);
float GetControlDuration(const Control* control);
// The local clock within the current loop (0 .. duration); the duration once the last loop ended.
float GetControlLocalClock(const Control* control);
float GetControlDurationLeft(const Control* control);  // huge for a control that loops for ever
bool ControlIsActive(const Control* control);
void EaseControlIn(Control* control, float duration, bool fromCurrent);
float EaseControlOut(Control* control, float duration);  // returns the end time
float GetControlEaseCurveMultiplier(const Control* control);
void CompleteControlAt(Control* control, float time);

// A ray against an oriented box: the box (min, max) in the frame of the row-major matrix; t is
// the ray parameter of the entry point (origin + t x direction). False when it misses.
bool RayHitsOrientedBox(const float matrix[16], const float boxMin[3], const float boxMax[3], const float origin[3],
                        const float direction[3], float* t);

// Vertex layouts.
#pragma pack(push, 1)
struct VertexPNT {
  float Position[3], Normal[3], TextureCoordinates0[2];
};
struct VertexPNGT {
  float Position[3], Normal[3], Tangent[3], TextureCoordinates0[2];
};
#pragma pack(pop)
static_assert(sizeof(VertexPNT) == 32);
static_assert(sizeof(VertexPNGT) == 44);
const MemberDescription* VertexPNTType();
const MemberDescription* VertexPNGTType();

// A skinned vertex as the project's writer stores it: up to four bones per vertex, their weights
// as bytes summing to 255 and their indices into the mesh's bone bindings.
#pragma pack(push, 1)
struct VertexPWNT {
  float Position[3];
  uint8_t BoneWeights[4], BoneIndices[4];
  float Normal[3], TextureCoordinates0[2];
};
#pragma pack(pop)
static_assert(sizeof(VertexPWNT) == 40);
const MemberDescription* VertexPWNTType();
// The same with each vertex's tangent (for normal-mapped skinned meshes).
#pragma pack(push, 1)
struct VertexPWNGT {
  float Position[3];
  uint8_t BoneWeights[4], BoneIndices[4];
  float Normal[3], Tangent[3], TextureCoordinates0[2];
};
#pragma pack(pop)
static_assert(sizeof(VertexPWNGT) == 52);
const MemberDescription* VertexPWNGTType();

int GetMeshVertexCount(const Mesh* mesh);
int GetMeshIndexCount(const Mesh* mesh);
// The first index (its position) that names no vertex below vertexCount, or -1 when all do.
int FindMeshIndexOutside(const Mesh* mesh, int vertexCount);
void CopyMeshIndices16(const Mesh* mesh, uint16_t* out);
void CopyMeshVertices(const Mesh* mesh, const MemberDescription* layout, void* out);
// Bound to a single bone: every vertex follows one bone.
bool MeshIsRigid(const Mesh* mesh);

// A mesh bound from its own skeleton to a target skeleton: per bone binding of the mesh, the index
// of the bone of that name in the target (-1 when the target has none).
struct MeshBinding {
  const Mesh* Source = nullptr;
  const Skeleton* From = nullptr;
  const Skeleton* To = nullptr;
  std::vector<int> ToBoneIndices;
};
MeshBinding* NewMeshBinding(const Mesh* mesh, const Skeleton* from, const Skeleton* to);
void FreeMeshBinding(MeshBinding* binding);
int GetMeshBindingBoneCount(const MeshBinding* binding);
const int* GetMeshBindingToBoneIndices(const MeshBinding* binding);
// Per bone binding, the composite 4x4 of its target bone in the world pose (identity for a bone
// the target lacks); out holds 16 floats per bone binding.
void BuildMeshBinding4x4Array(const MeshBinding* binding, WorldPose* pose, int first, int count, float* out);

// Skins vertices of a weighted vertex type into a plain layout: the position (and the normal and
// tangent when the target has them) is the weighted sum of the vertex transformed by its bones'
// matrices; the texture coordinates are copied.
struct MeshDeformer {
  const MemberDescription* SourceType = nullptr;
  const MemberDescription* TargetType = nullptr;
  uint32_t SourceSize = 0, TargetSize = 0;
  int Position = -1, Weights = -1, Indices = -1, Normal = -1, Tangent = -1, TexCoord = -1;  // source offsets
  int WeightCount = 0;
  bool WeightsAreBytes = true;
  int OutNormal = -1, OutTangent = -1, OutTexCoord = -1;  // target offsets
};
// Null when the source type has no position, bone weights or bone indices, or the target asks for
// a tangent the source lacks.
MeshDeformer* NewMeshDeformer(const MemberDescription* sourceVertexType, const MemberDescription* targetLayout);
void FreeMeshDeformer(MeshDeformer* deformer);
// matrices: 16 floats per bone binding (matrixCount of them); indices beyond it use the identity.
void DeformVertices(const MeshDeformer* deformer, const float* matrices, int matrixCount, int vertexCount,
                    const void* source, void* target);

}  // namespace gr2
