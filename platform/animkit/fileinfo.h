// The root layout of an animation file (native 64-bit form, members packed with no padding) and
// the conversion of object trees between type descriptions.
#pragma once
#include <cstdint>
#include <cstring>

#include "platform/animkit/datatype.h"

namespace gr2 {

#pragma pack(push, 1)
// A counted array: signed count, then a pointer (12 bytes).
template <typename T>
struct ArrayRef {
  int32_t Count;
  T* Items;
};

// A counted array of pointers; elements may be unaligned, so they are read through Get.
template <typename T>
struct PointerArray {
  int32_t Count;
  T** Items;
  T* Get(int32_t i) const {
    T* p;
    std::memcpy(&p, reinterpret_cast<const uint8_t*>(Items) + sizeof(T*) * i, sizeof p);
    return p;
  }
};

struct VariantRef {
  const MemberDescription* Type;
  void* Object;
};

struct VariantArray {
  const MemberDescription* Type;
  int32_t Count;
  void* Items;
};

struct Transform {
  uint32_t Flags;
  float Position[3];
  float Orientation[4];
  float ScaleShear[3][3];
};

struct ArtToolInfo {
  const char* FromArtToolName;
  int32_t ArtToolMajorRevision;
  int32_t ArtToolMinorRevision;
  float UnitsPerMeter;
  float Origin[3], RightVector[3], UpVector[3], BackVector[3];
  VariantRef ExtendedData;
};

struct ExporterInfo {
  const char* ExporterName;
  int32_t ExporterMajorRevision, ExporterMinorRevision, ExporterCustomization, ExporterBuildNumber;
  VariantRef ExtendedData;
};

struct TextureLayout {
  int32_t BytesPerPixel;
  int32_t ShiftForComponent[4];
  int32_t BitsForComponent[4];
};

struct MIPLevel {
  int32_t Stride;
  ArrayRef<uint8_t> PixelBytes;
};

struct TextureImage {
  ArrayRef<MIPLevel> MIPLevels;
};

struct Texture {
  const char* FromFileName;
  int32_t TextureType, Width, Height, Encoding, SubFormat;
  TextureLayout Layout;
  ArrayRef<TextureImage> Images;
  VariantRef ExtendedData;
};

struct Material;
struct MaterialMap {
  const char* Usage;
  Material* Map;
};

struct Material {
  const char* Name;
  ArrayRef<MaterialMap> Maps;
  gr2::Texture* Texture;
  VariantRef ExtendedData;
};

struct Bone {
  const char* Name;
  int32_t ParentIndex;
  gr2::Transform Transform;
  float InverseWorldTransform[16];
  float LODError;
  VariantRef ExtendedData;
};

struct Skeleton {
  const char* Name;
  ArrayRef<Bone> Bones;
  int32_t LODType;
};

struct Int32Element {
  int32_t Int32;
};
struct Int16Element {
  int16_t Int16;
};
struct StringElement {
  const char* String;
};

struct VertexAnnotationSet {
  const char* Name;
  VariantArray VertexAnnotations;
  int32_t IndicesMapFromVertexToAnnotation;
  ArrayRef<Int32Element> VertexAnnotationIndices;
};

struct VertexData {
  VariantArray Vertices;
  ArrayRef<StringElement> VertexComponentNames;
  ArrayRef<VertexAnnotationSet> VertexAnnotationSets;
};

struct TriTopologyGroup {
  int32_t MaterialIndex, TriFirst, TriCount;
};

struct TriAnnotationSet {
  const char* Name;
  VariantArray TriAnnotations;
  int32_t IndicesMapFromTriToAnnotation;
  ArrayRef<Int32Element> TriAnnotationIndices;
};

struct TriTopology {
  ArrayRef<TriTopologyGroup> Groups;
  ArrayRef<Int32Element> Indices;
  ArrayRef<Int16Element> Indices16;
  ArrayRef<Int32Element> VertexToVertexMap, VertexToTriangleMap, SideToNeighborMap, BonesForTriangle,
      TriangleToBoneIndices;
  ArrayRef<TriAnnotationSet> TriAnnotationSets;
};

struct MorphTarget {
  const char* ScalarName;
  gr2::VertexData* VertexData;
};

struct MaterialBinding {
  gr2::Material* Material;
};

struct BoneBinding {
  const char* BoneName;
  float OBBMin[3], OBBMax[3];
  ArrayRef<Int32Element> TriangleIndices;
};

struct Mesh {
  const char* Name;
  VertexData* PrimaryVertexData;
  ArrayRef<MorphTarget> MorphTargets;
  TriTopology* PrimaryTopology;
  ArrayRef<MaterialBinding> MaterialBindings;
  ArrayRef<BoneBinding> BoneBindings;
  VariantRef ExtendedData;
};

struct ModelMeshBinding {
  gr2::Mesh* Mesh;
};

struct Model {
  const char* Name;
  gr2::Skeleton* Skeleton;
  Transform InitialPlacement;
  ArrayRef<ModelMeshBinding> MeshBindings;
};

// A curve record: the variant reference to its format's data.
struct Curve {
  VariantRef CurveData;
};

struct VectorTrack {
  const char* Name;
  int32_t Dimension;
  Curve ValueCurve;
};

struct TransformTrack {
  const char* Name;
  int32_t Flags;
  Curve OrientationCurve, PositionCurve, ScaleShearCurve;
};

struct TextTrackEntry {
  float TimeStamp;
  const char* Text;
};

struct TextTrack {
  const char* Name;
  ArrayRef<TextTrackEntry> Entries;
};

struct Real32Element {
  float Real32;
};

struct PeriodicLoop {
  float Radius, dAngle, dZ;
  float BasisX[3], BasisY[3], Axis[3];
};

struct TrackGroup {
  const char* Name;
  ArrayRef<VectorTrack> VectorTracks;
  ArrayRef<TransformTrack> TransformTracks;
  ArrayRef<Real32Element> TransformLODErrors;
  ArrayRef<TextTrack> TextTracks;
  Transform InitialPlacement;
  int32_t AccumulationFlags;
  float LoopTranslation[3];
  gr2::PeriodicLoop* PeriodicLoop;
  TransformTrack* RootMotion;
  VariantRef ExtendedData;
};

struct Animation {
  const char* Name;
  float Duration, TimeStep, Oversampling;
  PointerArray<TrackGroup> TrackGroups;
};

struct FileInfo {
  gr2::ArtToolInfo* ArtToolInfo;
  gr2::ExporterInfo* ExporterInfo;
  const char* FromFileName;
  PointerArray<Texture> Textures;
  PointerArray<Material> Materials;
  PointerArray<Skeleton> Skeletons;
  PointerArray<VertexData> VertexDatas;
  PointerArray<TriTopology> TriTopologies;
  PointerArray<Mesh> Meshes;
  PointerArray<Model> Models;
  PointerArray<TrackGroup> TrackGroups;
  PointerArray<Animation> Animations;
  VariantRef ExtendedData;
};
#pragma pack(pop)

static_assert(sizeof(FileInfo) == 148, "native file info layout");
static_assert(sizeof(Model) == 96, "native model layout");
static_assert(sizeof(Bone) == 164, "native bone layout");

// Built-in type descriptions of the current layout.
const MemberDescription* FileInfoType();
const MemberDescription* ModelType();
const MemberDescription* SkeletonType();
const MemberDescription* BoneType();
const MemberDescription* TextureType();
const MemberDescription* MaterialType();
const MemberDescription* MeshType();
const MemberDescription* VertexDataType();
const MemberDescription* TrackGroupType();
const MemberDescription* TransformTrackType();
const MemberDescription* AnimationType();
const MemberDescription* ArtToolInfoType();
const MemberDescription* ExporterInfoType();
const MemberDescription* CurveType();     // one VariantReferenceMember "CurveData"
const MemberDescription* OldCurveType();  // Degree, Knots, Controls

// Converts the tree below a source object into one new block laid out by the target type (the
// root at its start); null when the block cannot be allocated. Free with Deallocate.
void* ConvertTree(const MemberDescription* sourceType, const void* source, const MemberDescription* targetType);
// The curve layer's name for the same conversion of stored data into the running layout.
inline void* ConvertStoredData(const MemberDescription* sourceType, const void* source,
                               const MemberDescription* targetType) {
  return ConvertTree(sourceType, source, targetType);
}

// Converts vertices member by member, with the kit's fix-ups of normals and texture coordinates.
void ConvertVertices(int32_t count, const MemberDescription* sourceType, const void* source,
                     const MemberDescription* targetType, void* target);

}  // namespace gr2
