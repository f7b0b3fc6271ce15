// Built-in type descriptions of the file info layout.
#include "platform/animkit/fileinfo.h"

namespace gr2 {

namespace {
// Fills one table entry. A width of 0 stands for a single value, while 3, 4 or 16 stands for a
// fixed array stored in place: "Origin" with width 3 describes float Origin[3], 12 bytes. The ref
// names the table of the record that the member points to or contains, and is null for plain
// values and for variants.
#define MEMBER(kind, name, ref, width) {kind, name, ref, width, {0, 0, 0}, 0}
// Tables carry no length, so this entry is the only mark of where one stops. A table without it
// would send a reader on into whatever memory follows.
#define END_MEMBER {EndMember, nullptr, nullptr, 0, {0, 0, 0}, 0}

// The tables name each other before they are defined, and kMaterial and kMaterialMap even form a
// cycle, so no order of definitions would do without these declarations. The extern is required
// because a const array without an initializer could not be declared otherwise; the unnamed
// namespace still keeps the names local.
extern const MemberDescription kArtToolInfo[], kExporterInfo[], kTexture[], kTextureLayout[], kTextureImage[],
    kMIPLevel[], kMaterial[], kMaterialMap[], kSkeleton[], kBone[], kVertexData[], kVertexAnnotationSet[],
    kTriTopology[], kTriTopologyGroup[], kTriAnnotationSet[], kMesh[], kMorphTarget[], kMaterialBinding[],
    kBoneBinding[], kModel[], kModelMeshBinding[], kTrackGroup[], kVectorTrack[], kCurve[], kTransformTrack[],
    kTextTrack[], kTextTrackEntry[], kPeriodicLoop[], kAnimation[], kFileInfo[], kInt32[], kInt16[], kUInt8[],
    kReal32[], kString[], kOldCurve[];

// An array member needs a record type for its elements, so plain numbers and strings are wrapped
// in records of one member. The wrapper adds no bytes: an Int32Element is 4 bytes, so an ArrayRef
// of it is still a tight run of integers.
const MemberDescription kInt32[] = {MEMBER(Int32Member, "Int32", nullptr, 0), END_MEMBER};
const MemberDescription kInt16[] = {MEMBER(Int16Member, "Int16", nullptr, 0), END_MEMBER};
const MemberDescription kUInt8[] = {MEMBER(UInt8Member, "UInt8", nullptr, 0), END_MEMBER};
const MemberDescription kReal32[] = {MEMBER(Real32Member, "Real32", nullptr, 0), END_MEMBER};
const MemberDescription kString[] = {MEMBER(StringMember, "String", nullptr, 0), END_MEMBER};

// The entries must follow struct FileInfo in order and kind, since GetFileRootInfo casts a file's
// root object to FileInfo* when its type equals this table. The packed size adds up as 3 pointers
// (24 bytes), 9 counted pointer arrays (9 * 12 = 108) and a variant reference (16), which gives
// the 148 bytes asserted in the header.
const MemberDescription kFileInfo[] = {
    MEMBER(ReferenceMember, "ArtToolInfo", kArtToolInfo, 0),
    MEMBER(ReferenceMember, "ExporterInfo", kExporterInfo, 0),
    MEMBER(StringMember, "FromFileName", nullptr, 0),
    MEMBER(ArrayOfReferencesMember, "Textures", kTexture, 0),
    MEMBER(ArrayOfReferencesMember, "Materials", kMaterial, 0),
    MEMBER(ArrayOfReferencesMember, "Skeletons", kSkeleton, 0),
    MEMBER(ArrayOfReferencesMember, "VertexDatas", kVertexData, 0),
    MEMBER(ArrayOfReferencesMember, "TriTopologies", kTriTopology, 0),
    MEMBER(ArrayOfReferencesMember, "Meshes", kMesh, 0),
    MEMBER(ArrayOfReferencesMember, "Models", kModel, 0),
    MEMBER(ArrayOfReferencesMember, "TrackGroups", kTrackGroup, 0),
    MEMBER(ArrayOfReferencesMember, "Animations", kAnimation, 0),
    MEMBER(VariantReferenceMember, "ExtendedData", nullptr, 0),
    END_MEMBER};

// The four entries of width 3 take 12 bytes each, so the packed record is 8 + 4 + 4 + 4 + 48 + 16
// = 84 bytes, the same as struct ArtToolInfo.
const MemberDescription kArtToolInfo[] = {
    MEMBER(StringMember, "FromArtToolName", nullptr, 0),   MEMBER(Int32Member, "ArtToolMajorRevision", nullptr, 0),
    MEMBER(Int32Member, "ArtToolMinorRevision", nullptr, 0), MEMBER(Real32Member, "UnitsPerMeter", nullptr, 0),
    MEMBER(Real32Member, "Origin", nullptr, 3),            MEMBER(Real32Member, "RightVector", nullptr, 3),
    MEMBER(Real32Member, "UpVector", nullptr, 3),          MEMBER(Real32Member, "BackVector", nullptr, 3),
    MEMBER(VariantReferenceMember, "ExtendedData", nullptr, 0), END_MEMBER};

const MemberDescription kExporterInfo[] = {
    MEMBER(StringMember, "ExporterName", nullptr, 0),         MEMBER(Int32Member, "ExporterMajorRevision", nullptr, 0),
    MEMBER(Int32Member, "ExporterMinorRevision", nullptr, 0), MEMBER(Int32Member, "ExporterCustomization", nullptr, 0),
    MEMBER(Int32Member, "ExporterBuildNumber", nullptr, 0),   MEMBER(VariantReferenceMember, "ExtendedData", nullptr, 0),
    END_MEMBER};

// Layout is an inline member: its 36 bytes sit inside the texture record at offset 28 (8 for the
// name, 5 * 4 for the integers) and are not reached through a pointer. Changing kTextureLayout
// therefore moves Images and ExtendedData as well.
const MemberDescription kTexture[] = {
    MEMBER(StringMember, "FromFileName", nullptr, 0), MEMBER(Int32Member, "TextureType", nullptr, 0),
    MEMBER(Int32Member, "Width", nullptr, 0),         MEMBER(Int32Member, "Height", nullptr, 0),
    MEMBER(Int32Member, "Encoding", nullptr, 0),      MEMBER(Int32Member, "SubFormat", nullptr, 0),
    MEMBER(InlineMember, "Layout", kTextureLayout, 0), MEMBER(ReferenceToArrayMember, "Images", kTextureImage, 0),
    MEMBER(VariantReferenceMember, "ExtendedData", nullptr, 0), END_MEMBER};

const MemberDescription kTextureLayout[] = {MEMBER(Int32Member, "BytesPerPixel", nullptr, 0),
                                            MEMBER(Int32Member, "ShiftForComponent", nullptr, 4),
                                            MEMBER(Int32Member, "BitsForComponent", nullptr, 4), END_MEMBER};

// Pixels are nested two arrays deep: a texture has images, an image has levels, and each level
// holds its own stride and a counted byte array.
const MemberDescription kTextureImage[] = {MEMBER(ReferenceToArrayMember, "MIPLevels", kMIPLevel, 0), END_MEMBER};

const MemberDescription kMIPLevel[] = {MEMBER(Int32Member, "Stride", nullptr, 0),
                                       MEMBER(ReferenceToArrayMember, "PixelBytes", kUInt8, 0), END_MEMBER};

// Maps leads to kMaterialMap, whose Map leads back to a material, so the type graph is cyclic
// here. Code that follows every ref of a type has to remember which tables it has visited, or it
// will not end.
const MemberDescription kMaterial[] = {
    MEMBER(StringMember, "Name", nullptr, 0), MEMBER(ReferenceToArrayMember, "Maps", kMaterialMap, 0),
    MEMBER(ReferenceMember, "Texture", kTexture, 0), MEMBER(VariantReferenceMember, "ExtendedData", nullptr, 0),
    END_MEMBER};

const MemberDescription kMaterialMap[] = {MEMBER(StringMember, "Usage", nullptr, 0),
                                          MEMBER(ReferenceMember, "Map", kMaterial, 0), END_MEMBER};

// Bones is a reference to one array of whole records, so bones lie 164 bytes apart. The lists in
// kFileInfo are arrays of references instead, with a pointer for each element.
const MemberDescription kSkeleton[] = {MEMBER(StringMember, "Name", nullptr, 0),
                                       MEMBER(ReferenceToArrayMember, "Bones", kBone, 0),
                                       MEMBER(Int32Member, "LODType", nullptr, 0), END_MEMBER};

// The packed size is 8 + 4 + 68 + 64 + 4 + 16 = 164 bytes, which the header asserts for struct
// Bone. The 68 is the transform: flags 4, position 12, orientation 16 and scale/shear 36.
const MemberDescription kBone[] = {
    MEMBER(StringMember, "Name", nullptr, 0),       MEMBER(Int32Member, "ParentIndex", nullptr, 0),
    MEMBER(TransformMember, "Transform", nullptr, 0), MEMBER(Real32Member, "InverseWorldTransform", nullptr, 16),
    MEMBER(Real32Member, "LODError", nullptr, 0),   MEMBER(VariantReferenceMember, "ExtendedData", nullptr, 0),
    END_MEMBER};

// Vertices has no ref because the vertex format is chosen per object: the stored member is a type
// pointer, a count and a data pointer (8 + 4 + 8 = 20 bytes), and the type is read from the data.
const MemberDescription kVertexData[] = {
    MEMBER(ReferenceToVariantArrayMember, "Vertices", nullptr, 0),
    MEMBER(ReferenceToArrayMember, "VertexComponentNames", kString, 0),
    MEMBER(ReferenceToArrayMember, "VertexAnnotationSets", kVertexAnnotationSet, 0), END_MEMBER};

const MemberDescription kVertexAnnotationSet[] = {
    MEMBER(StringMember, "Name", nullptr, 0), MEMBER(ReferenceToVariantArrayMember, "VertexAnnotations", nullptr, 0),
    MEMBER(Int32Member, "IndicesMapFromVertexToAnnotation", nullptr, 0),
    MEMBER(ReferenceToArrayMember, "VertexAnnotationIndices", kInt32, 0), END_MEMBER};

// Nine counted arrays in a row, 9 * 12 = 108 bytes. Indices and Indices16 are separate members
// with their own counts, so a reader must look at both to find the triangle indices.
const MemberDescription kTriTopology[] = {
    MEMBER(ReferenceToArrayMember, "Groups", kTriTopologyGroup, 0),
    MEMBER(ReferenceToArrayMember, "Indices", kInt32, 0),
    MEMBER(ReferenceToArrayMember, "Indices16", kInt16, 0),
    MEMBER(ReferenceToArrayMember, "VertexToVertexMap", kInt32, 0),
    MEMBER(ReferenceToArrayMember, "VertexToTriangleMap", kInt32, 0),
    MEMBER(ReferenceToArrayMember, "SideToNeighborMap", kInt32, 0),
    MEMBER(ReferenceToArrayMember, "BonesForTriangle", kInt32, 0),
    MEMBER(ReferenceToArrayMember, "TriangleToBoneIndices", kInt32, 0),
    MEMBER(ReferenceToArrayMember, "TriAnnotationSets", kTriAnnotationSet, 0), END_MEMBER};

const MemberDescription kTriTopologyGroup[] = {MEMBER(Int32Member, "MaterialIndex", nullptr, 0),
                                               MEMBER(Int32Member, "TriFirst", nullptr, 0),
                                               MEMBER(Int32Member, "TriCount", nullptr, 0), END_MEMBER};

const MemberDescription kTriAnnotationSet[] = {
    MEMBER(StringMember, "Name", nullptr, 0), MEMBER(ReferenceToVariantArrayMember, "TriAnnotations", nullptr, 0),
    MEMBER(Int32Member, "IndicesMapFromTriToAnnotation", nullptr, 0),
    MEMBER(ReferenceToArrayMember, "TriAnnotationIndices", kInt32, 0), END_MEMBER};

// The vertex data and the topology are single references, while morph targets and bindings are
// arrays of records. A morph target points to the same kVertexData type as the mesh itself.
const MemberDescription kMesh[] = {
    MEMBER(StringMember, "Name", nullptr, 0),
    MEMBER(ReferenceMember, "PrimaryVertexData", kVertexData, 0),
    MEMBER(ReferenceToArrayMember, "MorphTargets", kMorphTarget, 0),
    MEMBER(ReferenceMember, "PrimaryTopology", kTriTopology, 0),
    MEMBER(ReferenceToArrayMember, "MaterialBindings", kMaterialBinding, 0),
    MEMBER(ReferenceToArrayMember, "BoneBindings", kBoneBinding, 0),
    MEMBER(VariantReferenceMember, "ExtendedData", nullptr, 0), END_MEMBER};

const MemberDescription kMorphTarget[] = {MEMBER(StringMember, "ScalarName", nullptr, 0),
                                          MEMBER(ReferenceMember, "VertexData", kVertexData, 0), END_MEMBER};

const MemberDescription kMaterialBinding[] = {MEMBER(ReferenceMember, "Material", kMaterial, 0), END_MEMBER};

const MemberDescription kBoneBinding[] = {
    MEMBER(StringMember, "BoneName", nullptr, 0), MEMBER(Real32Member, "OBBMin", nullptr, 3),
    MEMBER(Real32Member, "OBBMax", nullptr, 3), MEMBER(ReferenceToArrayMember, "TriangleIndices", kInt32, 0),
    END_MEMBER};

// Packed size 8 + 8 + 68 + 12 = 96 bytes, as asserted for struct Model; the initial placement is
// stored in place.
const MemberDescription kModel[] = {
    MEMBER(StringMember, "Name", nullptr, 0), MEMBER(ReferenceMember, "Skeleton", kSkeleton, 0),
    MEMBER(TransformMember, "InitialPlacement", nullptr, 0),
    MEMBER(ReferenceToArrayMember, "MeshBindings", kModelMeshBinding, 0), END_MEMBER};

const MemberDescription kModelMeshBinding[] = {MEMBER(ReferenceMember, "Mesh", kMesh, 0), END_MEMBER};

// RootMotion refers to a single record of the type that also makes up TransformTracks, so a change
// to kTransformTrack reaches both.
const MemberDescription kTrackGroup[] = {
    MEMBER(StringMember, "Name", nullptr, 0),
    MEMBER(ReferenceToArrayMember, "VectorTracks", kVectorTrack, 0),
    MEMBER(ReferenceToArrayMember, "TransformTracks", kTransformTrack, 0),
    MEMBER(ReferenceToArrayMember, "TransformLODErrors", kReal32, 0),
    MEMBER(ReferenceToArrayMember, "TextTracks", kTextTrack, 0),
    MEMBER(TransformMember, "InitialPlacement", nullptr, 0),
    MEMBER(Int32Member, "AccumulationFlags", nullptr, 0),
    MEMBER(Real32Member, "LoopTranslation", nullptr, 3),
    MEMBER(ReferenceMember, "PeriodicLoop", kPeriodicLoop, 0),
    MEMBER(ReferenceMember, "RootMotion", kTransformTrack, 0),
    MEMBER(VariantReferenceMember, "ExtendedData", nullptr, 0), END_MEMBER};

const MemberDescription kVectorTrack[] = {MEMBER(StringMember, "Name", nullptr, 0),
                                          MEMBER(Int32Member, "Dimension", nullptr, 0),
                                          MEMBER(InlineMember, "ValueCurve", kCurve, 0), END_MEMBER};

// A curve is just a 16-byte variant reference, so each curve brings the type of its own data.
// Tracks hold this record inline: a transform track is 8 + 4 + 3 * 16 = 60 bytes.
const MemberDescription kCurve[] = {MEMBER(VariantReferenceMember, "CurveData", nullptr, 0), END_MEMBER};

const MemberDescription kTransformTrack[] = {
    MEMBER(StringMember, "Name", nullptr, 0), MEMBER(Int32Member, "Flags", nullptr, 0),
    MEMBER(InlineMember, "OrientationCurve", kCurve, 0), MEMBER(InlineMember, "PositionCurve", kCurve, 0),
    MEMBER(InlineMember, "ScaleShearCurve", kCurve, 0), END_MEMBER};

const MemberDescription kTextTrack[] = {MEMBER(StringMember, "Name", nullptr, 0),
                                        MEMBER(ReferenceToArrayMember, "Entries", kTextTrackEntry, 0), END_MEMBER};

const MemberDescription kTextTrackEntry[] = {MEMBER(Real32Member, "TimeStamp", nullptr, 0),
                                             MEMBER(StringMember, "Text", nullptr, 0), END_MEMBER};

const MemberDescription kPeriodicLoop[] = {
    MEMBER(Real32Member, "Radius", nullptr, 0), MEMBER(Real32Member, "dAngle", nullptr, 0),
    MEMBER(Real32Member, "dZ", nullptr, 0),     MEMBER(Real32Member, "BasisX", nullptr, 3),
    MEMBER(Real32Member, "BasisY", nullptr, 3), MEMBER(Real32Member, "Axis", nullptr, 3), END_MEMBER};

// TrackGroups holds pointers to track groups and not the records themselves, the same form that
// kFileInfo uses for its own list of them.
const MemberDescription kAnimation[] = {
    MEMBER(StringMember, "Name", nullptr, 0),         MEMBER(Real32Member, "Duration", nullptr, 0),
    MEMBER(Real32Member, "TimeStep", nullptr, 0),     MEMBER(Real32Member, "Oversampling", nullptr, 0),
    MEMBER(ArrayOfReferencesMember, "TrackGroups", kTrackGroup, 0), END_MEMBER};

// Here the curve data is part of the record, a degree and two separately counted float arrays (4 +
// 12 + 12 = 28 bytes), where kCurve reaches its data through a variant.
const MemberDescription kOldCurve[] = {MEMBER(Int32Member, "Degree", nullptr, 0),
                                       MEMBER(ReferenceToArrayMember, "Knots", kReal32, 0),
                                       MEMBER(ReferenceToArrayMember, "Controls", kReal32, 0), END_MEMBER};
}  // namespace

// The tables are local to this source, and these accessors are the way to reach them from outside.
// Each returns the same static address on every call, so callers must not free the result and may
// keep it.
const MemberDescription* FileInfoType() { return kFileInfo; }
const MemberDescription* ModelType() { return kModel; }
const MemberDescription* SkeletonType() { return kSkeleton; }
const MemberDescription* BoneType() { return kBone; }
const MemberDescription* TextureType() { return kTexture; }
const MemberDescription* MaterialType() { return kMaterial; }
const MemberDescription* MeshType() { return kMesh; }
const MemberDescription* VertexDataType() { return kVertexData; }
const MemberDescription* TrackGroupType() { return kTrackGroup; }
const MemberDescription* TransformTrackType() { return kTransformTrack; }
const MemberDescription* AnimationType() { return kAnimation; }
const MemberDescription* ArtToolInfoType() { return kArtToolInfo; }
const MemberDescription* ExporterInfoType() { return kExporterInfo; }
const MemberDescription* CurveType() { return kCurve; }
const MemberDescription* OldCurveType() { return kOldCurve; }

}  // namespace gr2
