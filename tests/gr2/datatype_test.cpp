/*
 * Checks the run-time type descriptions and the text helpers that work beside them. A description
 * is an array of members closed by an end marker, and sizes, byte swapping, comparison, lookup,
 * defaults and iteration are all worked out by walking it. The tests pair hand-written
 * descriptions with packed structs or byte arrays of the same layout, then compare places, counts
 * and values. A table fixes the offsets of the stored layout with 32-bit pointers, whatever the
 * pointer size of the host. The text tests cover name comparison and number conversion, including
 * null names, bad bases and short buffers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/animkit/bytes.h"
#include "platform/animkit/datatype.h"
#include "platform/animkit/fileinfo.h"
#include "logcapture.h"

using namespace gr2;

// Fills in the trailing fields that these tests do not use. A width of 0 means a single element,
// the same as 1.
#define M(kind, name, ref, width) {kind, name, ref, width, {0, 0, 0}, 0}
// Each description must finish with this entry, since no length is stored and walks stop only
// here.
#define END {EndMember, nullptr, nullptr, 0, {0, 0, 0}, 0}

TEST(DataType, MemberAndTypeSizes) {
  const MemberDescription twoShorts[] = {M(Int16Member, "a", nullptr, 0), M(Int16Member, "b", nullptr, 0), END};
  const MemberDescription vec3 = M(Real32Member, "v", nullptr, 3);
  // An inline member counts its type once whatever its width: 2 + 2 = 4 bytes and not 8. The
  // Real32 member above does multiply, 3 × 4 = 12.
  const MemberDescription inl = M(InlineMember, "i", twoShorts, 2);
  EXPECT_EQ(GetMemberSize(vec3), 12u);
  EXPECT_EQ(GetMemberSize(inl), 4u);
  EXPECT_EQ(GetTypeSize(nullptr), 0u);
  // The file info layout: 92 bytes with 32-bit pointers, 148 natively.
  EXPECT_EQ(GetTypeSizeFor(FileInfoType(), 32), 92u);
  // Ties the description to the C++ struct. If a field were added to only one of them, reading by
  // description would drift away from the struct's fields.
  EXPECT_EQ(GetTypeSize(FileInfoType()), sizeof(FileInfo));
  EXPECT_EQ(GetTypeSizeFor(ModelType(), 32), 84u);
  EXPECT_EQ(GetTypeSizeFor(BoneType(), 32), 152u);
  EXPECT_EQ(GetTypeSize(ModelType()), sizeof(Model));
  EXPECT_EQ(GetTypeSize(BoneType()), sizeof(Bone));
  EXPECT_EQ(GetTypeSizeFor(TextureType(), 32), 76u);
  EXPECT_EQ(GetTypeSizeFor(TrackGroupType(), 32), 136u);
  // Natively Models lies at 96, while the 32-bit table below has 60. Both fit three pointers and
  // six counted arrays: 3 × 8 + 6 × 12 = 96 and 3 × 4 + 6 × 8 = 60.
  EXPECT_EQ(offsetof(FileInfo, Models), 96u);
  // Two 8-byte pointers and a 4-byte count, with no padding between them.
  EXPECT_EQ(GetKindSize(ReferenceToVariantArrayMember, 64), 20u);
  // A pointer width that is not supported gives size 0.
  EXPECT_EQ(GetKindSize(ReferenceMember, 16), 0u);
}

TEST(DataType, MarshalReversesByUnit) {
  const MemberDescription type[] = {M(Int16Member, "a", nullptr, 0), M(UInt8Member, "b", nullptr, 0),
                                    M(Int32Member, "c", nullptr, 0), END};
  uint8_t bytes[7] = {1, 2, 3, 4, 5, 6, 7};
  // Each member is reversed by its own unit: the short 1 2 becomes 2 1, the byte 3 stays and the
  // int 4 5 6 7 becomes 7 6 5 4. Nothing is aligned, so the int starts at byte 3.
  MarshalObjects(type, 1, bytes);
  const uint8_t expected[7] = {2, 1, 3, 7, 6, 5, 4};
  EXPECT_EQ(0, std::memcmp(bytes, expected, 7));
  EXPECT_EQ(GetMarshallingMask(type), 7u);

  const MemberDescription ref[] = {M(ReferenceMember, "r", type, 0), M(StringMember, "s", nullptr, 0), END};
  uint8_t two[16] = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8};
  MarshalObjects(ref, 1, two);
  // The reference keeps its bytes, while the string pointer is reversed in two 4-byte halves and
  // not as one 8-byte unit.
  const uint8_t expected2[16] = {1, 2, 3, 4, 5, 6, 7, 8, 4, 3, 2, 1, 8, 7, 6, 5};
  EXPECT_EQ(0, std::memcmp(two, expected2, 16));
}

TEST(DataType, TypeEqualityCases) {
  const MemberDescription a[] = {M(Int32Member, "Width", nullptr, 0), M(Real32Member, "Scale", nullptr, 3), END};
  const MemberDescription b[] = {M(Int32Member, "Height", nullptr, 0), M(Real32Member, "Offset", nullptr, 3), END};
  const MemberDescription c[] = {M(Int32Member, "width", nullptr, 0), M(Real32Member, "Scale", nullptr, 3), END};
  // Without a name comparer only the structure counts, so different names do not matter. With
  // CompareNames they do, and case matters as well: Width and width differ.
  EXPECT_TRUE(TypesEqual(a, b));
  EXPECT_FALSE(TypesEqual(a, b, CompareNames));
  EXPECT_FALSE(TypesEqual(a, c, CompareNames));
  EXPECT_TRUE(TypesEqual(a, a, CompareNames));
  // Passing the type itself as the last argument turns even a comparison of a type with itself
  // into false.
  EXPECT_FALSE(TypesEqual(a, a, nullptr, a));
  EXPECT_FALSE(TypesEqual(a, nullptr));
  EXPECT_TRUE(TypesEqual(nullptr, nullptr));

  // Self-referencing types compare equal to their copies.
  static MemberDescription self1[2], self2[2];
  // The entries are assigned after the arrays exist because each one holds the address of its own
  // array. Comparing them must end even though Next leads back to the start for ever.
  self1[0] = M(ReferenceMember, "Next", self1, 0);
  self1[1] = END;
  self2[0] = M(ReferenceMember, "Next", self2, 0);
  self2[1] = END;
  EXPECT_TRUE(TypesEqual(self1, self2, CompareNames));

  // Two arrays with the same contents have different addresses, so the members themselves are
  // compared. An unsupported kind is logged but does not make the types unequal.
  const MemberDescription old1[] = {M(UnsupportedMember, "x", nullptr, 0), END};
  const MemberDescription old2[] = {M(UnsupportedMember, "x", nullptr, 0), END};
  LogCapture log;
  EXPECT_TRUE(TypesEqual(old1, old2));
  EXPECT_TRUE(log.Has("Switchable types no longer supported in Granny 2.7+"));
}

TEST(DataType, FindMemberIgnoresCaseAndDefaultsAreIdentity) {
  Model model{};
  uint8_t* at = nullptr;
  const MemberDescription* m = FindMember(ModelType(), &model, "skeleton", &at);
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->Name, "Skeleton");
  // Skeleton follows the 8-byte Name pointer. The last argument of FindMember receives the place
  // in the object, and the result is the entry in the description.
  EXPECT_EQ(at, reinterpret_cast<uint8_t*>(&model) + 8);
  EXPECT_EQ(FindMember(ModelType(), &model, "Skeleton2"), nullptr);

  // Fills the model with a pattern that is neither 0 nor 1, so a field left out by the defaults
  // would show up below.
  std::memset(&model, 0x7F, sizeof model);
  InitObjectDefault(ModelType(), &model);
  Transform t = model.InitialPlacement;
  EXPECT_EQ(t.Flags, 0u);
  // The default placement is the identity: no flags, a quaternion with 1 in its last component,
  // and a scale matrix with ones on the diagonal only.
  EXPECT_EQ(t.Orientation[3], 1.0f);
  EXPECT_EQ(t.ScaleShear[1][1], 1.0f);
  EXPECT_EQ(t.ScaleShear[0][1], 0.0f);
  const char* name = model.Name;
  EXPECT_EQ(name, nullptr);
}

TEST(TextRoutines, NameComparisons) {
  EXPECT_TRUE(NamesEqual("Skeleton", "SKELETON"));
  EXPECT_FALSE(NamesEqual("Skeleton", "Skeleton2"));
  // Null is a name of its own: equal to null, but not to an empty string. In CompareNames it sorts
  // before any text.
  EXPECT_FALSE(NamesEqual(nullptr, ""));
  EXPECT_TRUE(NamesEqual(nullptr, nullptr));
  EXPECT_EQ(CompareNames(nullptr, nullptr), 0);
  EXPECT_EQ(CompareNames(nullptr, "a"), -1);
  EXPECT_EQ(CompareNames("a", nullptr), 1);
  // The result is the difference at the first unequal character, here 'b' minus the terminating 0.
  // Callers should rely only on its sign.
  EXPECT_EQ(CompareNames("ab", "a"), 'b');
  EXPECT_TRUE(NameStartsWith("TextureCoordinates0", "TextureCoordinates"));
  // The prefix test is case-sensitive, unlike NamesEqual.
  EXPECT_FALSE(NameStartsWith("textureCoordinates0", "TextureCoordinates"));
}

// Parsing stops at the first character that does not fit and keeps what it has so far. Without
// fractions the point already ends the number, giving -12; with them a second point does, giving
// 1.2. Text with no digits gives 0.
TEST(TextRoutines, TextToNumber) {
  struct Case {
    const char* text;
    bool fraction;
    double value;
  } cases[] = {{"-12.5x", true, -12.5}, {"-12.5x", false, -12}, {"+.5", true, 0.5}, {"abc", true, 0}, {"1.2.3", true, 1.2}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(TextToNumber(c.text, c.fraction), c.value) << c.text;
}

TEST(TextRoutines, NumbersToText) {
  char buffer[32];
  int n = IntegerToText(sizeof buffer, buffer, -305, 10, kDigits);
  // The string is made from the returned length, so the check does not depend on a terminator in
  // the buffer.
  EXPECT_EQ(std::string(buffer, n), "-305");
  n = RealToText(sizeof buffer, buffer, 2.5, 10, 6, kDigits);
  EXPECT_EQ(std::string(buffer, n), "2.500000");
  n = RealToText(sizeof buffer, buffer, 0, 10, 6, kDigits);
  // Zero still gets its leading digit and all six places: 1 + 1 + 6 = 8 characters.
  EXPECT_EQ(n, 8);
  EXPECT_EQ(std::string(buffer, n), "0.000000");
  n = RealToText(sizeof buffer, buffer, -0.25, 10, 6, kDigits);
  EXPECT_EQ(std::string(buffer, n), "-0.250000");
  n = IntegerToText(3, buffer, 12345, 10, kDigits);  // stops one short of the capacity
  EXPECT_EQ(n, 2);
}

namespace {
#pragma pack(push, 1)
// Packed because descriptions add up member sizes without padding, and the structs have to match
// that sum.
struct Pair {
  int16_t a, b;
};
// Has one member for most ways of reaching other data. next starts at 4 + 12 + 4 = 20; with normal
// alignment it would move to 24 and no longer fit the description.
struct Node {
  int32_t id;
  float v[3];
  Pair inlined;
  Node* next;
  ArrayRef<Pair> pairs;
  PointerArray<Pair> refs;
  VariantRef var;
  const char* name;
};
#pragma pack(pop)
extern const MemberDescription kPairType[];
const MemberDescription kPairType[] = {M(Int16Member, "a", nullptr, 0), M(Int16Member, "b", nullptr, 0), END};
extern const MemberDescription kNodeType[];
// Order, kinds and widths must mirror Node, because the iterator finds a member only by passing
// over those before it. next names this same array, so a Node can lead to further Nodes of the
// same type.
const MemberDescription kNodeType[] = {M(Int32Member, "id", nullptr, 0),
                                       M(Real32Member, "v", nullptr, 3),
                                       M(InlineMember, "inlined", kPairType, 0),
                                       M(ReferenceMember, "next", kNodeType, 0),
                                       M(ReferenceToArrayMember, "pairs", kPairType, 0),
                                       M(ArrayOfReferencesMember, "refs", kPairType, 0),
                                       M(VariantReferenceMember, "var", nullptr, 0),
                                       M(StringMember, "name", nullptr, 0),
                                       END};

// Sums every Int16 reachable from an iterator, following references (no cycles in the sample).
int SumShorts(MemberIterator it, int depth = 0) {
  int sum = 0;
  // The iterator is taken by value, so the caller's position does not move. The depth limit ends
  // the recursion even if an object were to refer back to itself.
  for (; !it.AtEnd() && depth < 8; it.Advance()) {
    switch (it.MemberKind()) {
      case Int16Member:
        // Load16 gives an unsigned value; the cast brings negative shorts back.
        sum += int16_t(Load16(it.Place()));
        break;
      case InlineMember:
      case ReferenceToArrayMember:
      case ArrayOfReferencesMember:
      case ReferenceMember:
      case VariantReferenceMember:
        // One call serves all five kinds: SubMembers works out what lies beneath, and a null
        // reference yields a walk that has already ended.
        sum += SumShorts(it.SubMembers(), depth + 1);
        break;
      default:
        break;
    }
  }
  return sum;
}
}  // namespace

TEST(DataType, MemberIteratorWalksMembersArraysAndReferences) {
  Pair pairs[2] = {{1, 2}, {3, 4}};
  // Reached through both refs and var, so its 300 enters the sum twice. pairs[1] is likewise met
  // through pairs and refs.
  Pair extra{100, 200};
  Pair* refs[2] = {&pairs[1], &extra};
  // Has no shorts set and null pointers, so the walk enters it through next and adds 0.
  Node tail{};
  tail.id = 9;
  Node head{};
  head.id = 7;
  head.inlined = {10, 20};
  head.next = &tail;
  head.pairs = {2, pairs};
  head.refs.Count = 2;
  head.refs.Items = refs;
  head.var = {kPairType, &extra};
  head.name = "head";

  // One row per member in description order. The type is null for plain values and strings, which
  // lead to no described object.
  struct Row {
    uint32_t kind;
    int64_t count;
    const MemberDescription* type;
    size_t offset;
  } rows[] = {
      {Int32Member, 1, nullptr, offsetof(Node, id)},
      {Real32Member, 3, nullptr, offsetof(Node, v)},
      {InlineMember, 1, kPairType, offsetof(Node, inlined)},
      {ReferenceMember, 1, kNodeType, offsetof(Node, next)},
      {ReferenceToArrayMember, 2, kPairType, offsetof(Node, pairs)},
      {ArrayOfReferencesMember, 2, kPairType, offsetof(Node, refs)},
      {VariantReferenceMember, 1, kPairType, offsetof(Node, var)},  // the type stored in the object
      {StringMember, 1, nullptr, offsetof(Node, name)},
  };
  uint8_t* base = reinterpret_cast<uint8_t*>(&head);
  MemberIterator it = MemberIterator::OverObject(kNodeType, &head);
  for (const Row& r : rows) {
    ASSERT_FALSE(it.AtEnd());
    EXPECT_EQ(it.MemberKind(), r.kind);
    const std::string name = it.Member()->Name;
    EXPECT_EQ(it.ElementCount(), r.count) << name;
    EXPECT_EQ(it.ReferencedType(), r.type) << name;
    EXPECT_EQ(it.Place(), base + r.offset);
    it.Advance();
  }
  EXPECT_TRUE(it.AtEnd());
  // Once the walk has ended there is no place to read, so loops must test AtEnd before using one.
  EXPECT_EQ(it.Place(), nullptr);

  // Places of counts and pointers inside the member.
  it = MemberIterator::OverObject(kNodeType, &head);
  while (it.MemberKind() != ReferenceToArrayMember) it.Advance();
  EXPECT_EQ(it.CountPlace(), base + offsetof(Node, pairs));
  // A counted array stores a 32-bit count and then the pointer, hence the 4 bytes between the two
  // places.
  EXPECT_EQ(it.ObjectPointerPlace(), base + offsetof(Node, pairs) + 4);
  MemberIterator items = it.SubMembers();
  EXPECT_EQ(items.IteratorKind(), MemberIterator::ArrayOfObjects);
  // Moves from {1, 2} to {3, 4}. ElementMembers then opens the current element, and its first
  // short is 3.
  items.Advance();
  MemberIterator second = items.ElementMembers();
  EXPECT_EQ(int16_t(Load16(second.Place())), 3);

  // Every Int16 reachable: inline 30, array 10, references 7 + 300, variant 300; the tail has none.
  EXPECT_EQ(SumShorts(MemberIterator::OverObject(kNodeType, &head)), 30 + 10 + 307 + 300);
}

TEST(DataType, MemberIteratorCountsArrayWidthTimesStoredCount) {
  // A member of ArrayWidth 2 holds two counted arrays; the first count is multiplied by the width.
  const MemberDescription type[] = {M(ReferenceToArrayMember, "pairs", kPairType, 2), END};
  ArrayRef<Pair> two[2] = {{3, nullptr}, {5, nullptr}};
  MemberIterator it = MemberIterator::OverObject(type, two);
  // 3 × 2 = 6, although the two stored counts add up to 8. The second count has no effect on the
  // result.
  EXPECT_EQ(it.ElementCount(), 6);
  // A single step passes both arrays, since they are one member. The null item pointers are never
  // needed for that.
  it.Advance();
  EXPECT_EQ(it.Place(), nullptr);
  EXPECT_TRUE(it.AtEnd());
}

TEST(DataType, MemberIteratorEmptyWalksAndIllegalSubIterators) {
  Pair pair{1, 2};
  // A null type, a null object, or a count of zero or less gives a walk that is over before it
  // starts, so callers need no checks of their own.
  EXPECT_TRUE(MemberIterator::OverObject(nullptr, &pair).AtEnd());
  EXPECT_TRUE(MemberIterator::OverObject(kPairType, nullptr).AtEnd());
  EXPECT_TRUE(MemberIterator::OverArray(kPairType, 0, &pair).AtEnd());
  EXPECT_TRUE(MemberIterator::OverArray(kPairType, -5, &pair).AtEnd());
  EXPECT_TRUE(MemberIterator::OverReferences(kPairType, 1, nullptr).AtEnd());
  Node node{};
  node.pairs = {-3, &pair};  // a negative stored count walks nothing
  MemberIterator it = MemberIterator::OverObject(kNodeType, &node);
  while (it.MemberKind() != ReferenceToArrayMember) it.Advance();
  EXPECT_EQ(it.ElementCount(), 0);
  EXPECT_TRUE(it.SubMembers().AtEnd());
  // Steps from pairs to refs, whose item pointer is still null from the zeroed node.
  it.Advance();
  EXPECT_TRUE(it.SubMembers().AtEnd());  // null array pointer
  LogCapture log;
  MemberIterator first = MemberIterator::OverObject(kPairType, &pair);
  // The iterator stands on a plain short, which has nothing beneath it. The call logs this and
  // returns an ended walk, so a loop over the result is harmless.
  EXPECT_TRUE(first.SubMembers().AtEnd());
  EXPECT_TRUE(log.Has("Illegal iterator type (15) in IterateOverSubMembers"));
  EXPECT_TRUE(first.ElementMembers().AtEnd());
}

namespace {
// Offset of a named member in the layout a type has with 32-bit pointers.
int64_t Offset32(const MemberDescription* type, const char* name) {
  // Adds up the sizes of the members before the wanted one, so the offset of the first member is
  // 0.
  uint32_t at = 0;
  for (const MemberDescription* m = type; m->Type != EndMember; ++m) {
    if (std::string(m->Name) == name) return at;
    // Follows the size rule of the library: an inline member counts once whatever its width, and
    // the others multiply, with 0 taken as 1.
    at += m->Type == InlineMember ? GetTypeSizeFor(m->ReferenceType, 32)
                                  : uint32_t(std::max(m->ArrayWidth, 1)) * GetKindSize(m->Type, 32);
  }
  // No real offset is negative, so a misspelled member name fails its row instead of matching by
  // chance.
  return -1;
}
const MemberDescription* Referenced(const MemberDescription* type, const char* name) {
  // No object is passed because only the description is wanted. An unknown name gives null, which
  // the table loop catches before it walks the type.
  const MemberDescription* m = FindMember(type, nullptr, name);
  return m ? m->ReferenceType : nullptr;
}
}  // namespace

TEST(FileInfoLayout, StoredOffsetsAndSizesWithThirtyTwoBitPointers) {
  const MemberDescription* mesh = MeshType();
  const MemberDescription* trackGroup = TrackGroupType();
  const MemberDescription* vertexData = VertexDataType();
  // Each row fixes one offset and the size of the whole type, so a change before or after the
  // member is noticed. For example, TriangleIndices at 28 is an 8-byte array that ends the 36-byte
  // type.
  struct Row {
    const MemberDescription* type;
    const char* member;
    int64_t offset;
    uint32_t typeSize;
  } rows[] = {
      {FileInfoType(), "Textures", 12, 92},
      {FileInfoType(), "Models", 60, 92},
      {FileInfoType(), "Animations", 76, 92},
      {FileInfoType(), "ExtendedData", 84, 92},
      {ArtToolInfoType(), "BackVector", 52, 72},
      {ExporterInfoType(), "ExtendedData", 20, 28},
      {TextureType(), "Layout", 24, 76},
      {TextureType(), "Images", 60, 76},
      {Referenced(TextureType(), "Layout"), "BitsForComponent", 20, 36},
      {Referenced(Referenced(TextureType(), "Images"), "MIPLevels"), "PixelBytes", 4, 12},
      {MaterialType(), "Texture", 12, 24},
      {SkeletonType(), "LODType", 12, 16},
      {BoneType(), "InverseWorldTransform", 76, 152},
      {BoneType(), "ExtendedData", 144, 152},
      {vertexData, "VertexAnnotationSets", 20, 28},
      {Referenced(vertexData, "VertexAnnotationSets"), "VertexAnnotationIndices", 20, 28},
      {Referenced(FileInfoType(), "TriTopologies"), "TriAnnotationSets", 64, 72},
      {mesh, "BoneBindings", 28, 44},
      {Referenced(mesh, "BoneBindings"), "TriangleIndices", 28, 36},
      {ModelType(), "MeshBindings", 76, 84},
      {trackGroup, "InitialPlacement", 36, 136},
      {trackGroup, "PeriodicLoop", 120, 136},
      {trackGroup, "ExtendedData", 128, 136},
      {Referenced(trackGroup, "PeriodicLoop"), "Axis", 36, 48},
      {TransformTrackType(), "ScaleShearCurve", 24, 32},
      {Referenced(trackGroup, "VectorTracks"), "ValueCurve", 8, 16},
      {Referenced(trackGroup, "TextTracks"), "Entries", 4, 12},
      {AnimationType(), "TrackGroups", 16, 24},
      {OldCurveType(), "Controls", 12, 20},
  };
  for (const Row& r : rows) {
    // Has to be an ASSERT, because Offset32 reads the first entry of the type straight away.
    ASSERT_NE(r.type, nullptr) << r.member;
    EXPECT_EQ(Offset32(r.type, r.member), r.offset) << r.member;
    EXPECT_EQ(GetTypeSizeFor(r.type, 32), r.typeSize) << r.member;
  }
}

TEST(TextRoutines, HostileArgumentsWriteNothingOrStayInBounds) {
  char buffer[16];
  // No number can be written by repeated division in a base below 2, and 37 is refused as too
  // large. Each of them must return length 0.
  for (int base : {-1, 0, 1, 37}) {
    EXPECT_EQ(IntegerToText(sizeof buffer, buffer, 1234, base, kDigits), 0) << base;
    EXPECT_EQ(RealToText(sizeof buffer, buffer, 12.5, base, 2, kDigits), 0) << base;
  }
  EXPECT_EQ(IntegerToText(0, buffer, 5, 10, kDigits), 0);
  int n = RealToText(sizeof buffer, buffer, 1e300, 10, 3, kDigits);  // beyond single precision
  // The buffer holds 16 characters and output stops one short of that, so a number with far more
  // digits yields 15.
  EXPECT_EQ(n, 15);
  n = RealToText(sizeof buffer, buffer, std::nan(""), 10, 3, kDigits);
  EXPECT_EQ(std::string(buffer, n), "(qnan)");
  n = RealToText(sizeof buffer, buffer, -INFINITY, 10, 3, kDigits);
  EXPECT_EQ(std::string(buffer, n), "(-infinity)");
  char wide[32];
  // The smallest value has no positive counterpart in 64 bits, so its magnitude must be handled as
  // unsigned: 2^63 is 8 followed by fifteen zeros in hex. With the sign that makes 17 characters,
  // more than the smaller buffer holds.
  n = IntegerToText(sizeof wide, wide, INT64_MIN, 16, kDigits);
  EXPECT_EQ(std::string(wide, n), "-8000000000000000");
  n = IntegerToText(sizeof buffer, buffer, 255, 16, kDigits);
  EXPECT_EQ(std::string(buffer, n), "ff");
}
