/*
 * Converts objects from one member description to another and checks the resulting bytes. A
 * description is an array of members closed by an end marker; ConvertTree matches members by name,
 * converts their values and returns one block holding the new object with the strings and arrays
 * made for it. Parts whose layout does not change may still point into the source, so the source
 * has to outlive the result. The source structs are packed by hand to the layout that their
 * descriptions state. One test goes through a whole written file instead, and another converts
 * bare vertices.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/animkit/bytes.h"
#include "platform/animkit/curve.h"
#include "platform/animkit/fileinfo.h"
#include "platform/animkit/grannyfile.h"
#include "platform/animkit/kitlog.h"
#include "logcapture.h"

using namespace gr2;

// Expands to a braced list, so it works both as an initialiser and on the right of an assignment.
// A width of 0 stands for a single value, as the plain members below show.
#define M(kind, name, ref, width) {kind, name, ref, width, {0, 0, 0}, 0}
// Code that walks a description stops at this entry, so an array without it would be read past its
// end.
#define END {EndMember, nullptr, nullptr, 0, {0, 0, 0}, 0}

namespace {
// Owns the block that a conversion returned and frees it at the end of the scope, also when an
// assertion leaves the test early. It must not be copied, since both copies would free the same
// pointer.
struct Block {
  void* p;
  explicit Block(void* q) : p(q) {}
  ~Block() { Deallocate(p); }
  uint8_t* b() const { return static_cast<uint8_t*>(p); }
};

// Converts one member named "Value" of one kind, holding the given bits, into another kind;
// gives the bits of the target value.
uint32_t ConvertBits(uint32_t from, uint32_t to, uint32_t bits) {
  const MemberDescription src[] = {M(from, "Value", nullptr, 0), END};
  const MemberDescription dst[] = {M(to, "Value", nullptr, 0), END};
  uint8_t object[8] = {};
  // The bits are stored low byte first, so a narrower source kind finds its value at the start of
  // the object: 0xFF read as an Int8 is -1.
  Store32(object, bits);
  Block out(ConvertTree(src, object, dst));
  // A marker that matches none of the expected results, so a failed conversion shows up as a
  // mismatch.
  if (!out.p) return 0xDEADBEEF;
  uint32_t size = GetKindSize(to, 64);
  // Reads only as many bytes as the target kind has, because the converted object may be no larger
  // than that.
  return size == 1 ? out.b()[0] : size == 2 ? Load16(out.b()) : Load32(out.b());
}
}  // namespace

// Rounding adds one half and takes the floor: 2.5 gives 3, but -2.5 gives -2. Normalised kinds are
// scaled first: 16384 / 32767 is just above 0.5 and becomes 1, and 0.5 * 255 + 0.5 gives 128.
TEST(TreeConversion, NumbersConvertBetweenKinds) {
  struct Case {
    uint32_t from, to;
    uint32_t bits;  // source value bits
    double expected;
  } cases[] = {
      {Real32Member, Int32Member, 0x40200000u /* 2.5 */, 3},
      {Real32Member, Int32Member, 0xC0200000u /* -2.5 */, -2},
      {NormalUInt8Member, Real32Member, 200, 200.0f / 255.0f},
      {Int8Member, Real32Member, 0xFF, -1},
      {UInt32Member, Real32Member, 7, 7},
      {BinormalInt16Member, Int32Member, 16384, 1},
      {Real32Member, NormalUInt8Member, 0x3F000000u /* 0.5 */, 128},
  };
  for (const Case& c : cases) {
    uint32_t bits = ConvertBits(c.from, c.to, c.bits);
    float real;
    std::memcpy(&real, &bits, 4);
    // The same 32 bits are read as a float, a signed integer or a plain number, depending on the
    // target kind.
    double got = c.to == Real32Member ? double(real) : c.to == Int32Member ? double(int32_t(bits)) : double(bits);
    EXPECT_FLOAT_EQ(float(got), float(c.expected)) << c.from << "->" << c.to;
  }
}

TEST(TreeConversion, NumbersBecomeText) {
  const MemberDescription intSrc[] = {M(Int32Member, "Value", nullptr, 0), END};
  const MemberDescription realSrc[] = {M(Real32Member, "Value", nullptr, 0), END};
  const MemberDescription dst[] = {M(StringMember, "Value", nullptr, 0), END};
  int32_t fortyTwo = 42;
  Block a(ConvertTree(intSrc, &fortyTwo, dst));
  const char* text = LoadPtr<const char>(a.b());
  EXPECT_STREQ(text, "42");
  // The characters live in the same allocation as the object, so freeing the block frees the text
  // too.
  EXPECT_EQ(text, reinterpret_cast<const char*>(a.b() + 8));  // right after the 8-byte object
  float zero = 0;
  Block b(ConvertTree(realSrc, &zero, dst));
  EXPECT_STREQ(LoadPtr<const char>(b.b()), "0.000000");
}

TEST(TreeConversion, AddedMembersGetDefaultsAndDroppedOnesVanish) {
  const MemberDescription src[] = {M(Int32Member, "Keep", nullptr, 0), M(Int32Member, "Drop", nullptr, 0), END};
  // The new member comes first, so Keep moves from offset 0 to 68, behind the Transform, and is
  // found by name rather than by position.
  const MemberDescription dst[] = {M(TransformMember, "Added", nullptr, 0), M(Int32Member, "Keep", nullptr, 0), END};
  int32_t object[2] = {11, 22};
  Block out(ConvertTree(src, object, dst));
  Transform t;
  std::memcpy(&t, out.b(), sizeof t);
  // A Transform without a source becomes the identity, whose quaternion has 1 in its last
  // component; zeroed memory would fail here.
  EXPECT_EQ(t.Orientation[3], 1.0f);
  EXPECT_EQ(int32_t(Load32(out.b() + 68)), 11);
}

TEST(TreeConversion, SharedAndSelfReferencesStayShared) {
  static MemberDescription node[4], newNode[4];
  // Filled by assignment because the entries refer to the array they belong to: the type is
  // recursive.
  node[0] = M(ReferenceMember, "Self", node, 0);
  node[1] = M(ReferenceMember, "Other", node, 0);
  node[2] = M(Int16Member, "Value", nullptr, 0);
  node[3] = END;
  newNode[0] = M(ReferenceMember, "Self", newNode, 0);
  newNode[1] = M(ReferenceMember, "Other", newNode, 0);
  newNode[2] = M(Int32Member, "Value", nullptr, 0);
  newNode[3] = END;
#pragma pack(push, 1)
  struct Node {
    Node* Self;
    Node* Other;
    int16_t Value;
  };
#pragma pack(pop)
  Node leaf{nullptr, nullptr, 5};
  // The leaf refers to itself, so a converter that did not remember objects it had already started
  // on would recurse without end.
  leaf.Self = &leaf;
  Node root{nullptr, &leaf, 9};
  root.Self = &leaf;
  Block out(ConvertTree(node, &root, newNode));
  uint8_t* r = out.b();
  uint8_t* self = LoadPtr<uint8_t>(r);
  uint8_t* other = LoadPtr<uint8_t>(r + 8);
  EXPECT_EQ(self, other);
  EXPECT_EQ(LoadPtr<uint8_t>(self), self);  // the converted leaf refers to itself
  // Two 8-byte references precede the value, which grows from Int16 to Int32, so the converted
  // node takes 20 bytes instead of 18.
  EXPECT_EQ(int32_t(Load32(self + 16)), 5);
  EXPECT_EQ(int32_t(Load32(r + 16)), 9);
}

TEST(TreeConversion, UnchangedLayoutsAreSharedWithTheSource) {
  const MemberDescription leaf[] = {M(Int32Member, "X", nullptr, 0), END};
  const MemberDescription src[] = {M(ReferenceMember, "Leaf", leaf, 0), M(Int16Member, "Y", nullptr, 0), END};
  // Only Y changes its kind. That forces a new outer object, while the leaf has the same
  // description on both sides.
  const MemberDescription dst[] = {M(ReferenceMember, "Leaf", leaf, 0), M(Int32Member, "Y", nullptr, 0), END};
  int32_t x = 3;
  uint8_t object[10] = {};
  StorePtr(object, &x);
  Block out(ConvertTree(src, object, dst));
  // The reference still leads to the local x and no copy was made, so the result is usable only
  // while the source lives.
  EXPECT_EQ(LoadPtr<int32_t>(out.b()), &x);
}

TEST(TreeConversion, OldCurvesBecomeFullPrecisionCurves) {
  // The curve is an inline member, so its degree, knots and controls follow directly after
  // Dimension in the packed struct below.
  const MemberDescription oldTrack[] = {M(StringMember, "Name", nullptr, 0), M(Int32Member, "Dimension", nullptr, 0),
                                        M(InlineMember, "ValueCurve", OldCurveType(), 0), END};
  const MemberDescription* newTrack = TrackGroupType()[1].ReferenceType;  // VectorTrack
  float knots[4] = {0, 1, 2, 3};
  float controls[8] = {1, 2, 3, 4, 5, 6, 7, 8};
#pragma pack(push, 1)
  struct Old {
    const char* Name;
    int32_t Dimension;
    int32_t Degree;
    ArrayRef<float> Knots, Controls;
  } track{"wiggle", 2, 3, {4, knots}, {8, controls}};
#pragma pack(pop)
  Block out(ConvertTree(oldTrack, &track, newTrack));
  const VectorTrack* v = reinterpret_cast<const VectorTrack*>(out.b());
  EXPECT_STREQ(v->Name, "wiggle");
  const Curve* c = &v->ValueCurve;
  // This format holds knots and controls as 32-bit floats, so the old values can be compared
  // exactly.
  EXPECT_EQ(FindCurveFormat(c->CurveData.Type), DaK32fC32f);
  EXPECT_TRUE(CurveFormatIsValid(c));
  EXPECT_EQ(CurveDegree(c), 3);
  EXPECT_EQ(CurveKnotCount(c), 4);
  // The old layout has no dimension inside the curve; 8 controls over 4 knots give 2.
  EXPECT_EQ(CurveDimension(c), 2);
  float control[2];
  // Knot 2 owns controls 4 and 5, which are 5 and 6.
  EXPECT_EQ(DecodeKnot(c, 2, control, nullptr), 2.0f);
  EXPECT_EQ(control[1], 6.0f);
}

// These rules depend on the member names. A NormalUInt8 member called Value converts to v / 255 in
// the test above, but as Normal it is stretched to -1..1, and texture coordinates stored as Int16
// are divided by 4096.
TEST(TreeConversion, VerticesFixNormalsAndTextureCoordinates) {
  const MemberDescription src[] = {M(NormalUInt8Member, "Normal", nullptr, 3),
                                   M(Int16Member, "TextureCoordinates0", nullptr, 2), END};
  const MemberDescription dst[] = {M(Real32Member, "Normal", nullptr, 3),
                                   M(Real32Member, "TextureCoordinates0", nullptr, 2), END};
  // Three normal bytes followed by two 16-bit coordinates at the odd offsets 3 and 5.
  uint8_t vertex[7] = {0, 128, 255};
  Store16(vertex + 3, 4096);
  Store16(vertex + 5, static_cast<uint16_t>(-2048));
  float out[5];
  ConvertVertices(1, src, vertex, dst, out);
  EXPECT_FLOAT_EQ(out[0], -1);
  EXPECT_FLOAT_EQ(out[1], 128 * 2 / 255.0f - 1);
  EXPECT_FLOAT_EQ(out[2], 1);
  EXPECT_FLOAT_EQ(out[3], 1);
  EXPECT_FLOAT_EQ(out[4], -0.5f);
}

TEST(TreeConversion, FileWithAnOlderTextureLayoutConverts) {
  // A file info whose texture has no SubFormat member.
  static MemberDescription oldTexture[16];
  int n = 0;
  for (const MemberDescription* m = TextureType(); m->Type != EndMember; ++m)
    if (std::string(m->Name) != "SubFormat") oldTexture[n++] = *m;
  oldTexture[n] = END;
  static MemberDescription oldInfo[16];
  n = 0;
  for (const MemberDescription* m = FileInfoType(); m->Type != EndMember; ++m) {
    oldInfo[n] = *m;
    // Redirects just this member to the shortened texture type; the other entries are copied
    // unchanged.
    if (std::string(m->Name) == "Textures") oldInfo[n].ReferenceType = oldTexture;
    ++n;
  }
  oldInfo[n] = END;
#pragma pack(push, 1)
  struct OldTexture {
    const char* FromFileName;
    int32_t TextureType, Width, Height, Encoding;
    TextureLayout Layout;
    ArrayRef<TextureImage> Images;
    VariantRef ExtendedData;
  } tex{"old.tga", 0, 64, 32, 2, {4, {16, 8, 0, 24}, {8, 8, 8, 8}}, {0, nullptr}, {nullptr, nullptr}};
#pragma pack(pop)
  OldTexture* textures[1] = {&tex};
  FileInfo info{};
  info.FromFileName = "old.max";
  // The cast only satisfies the type of the field. The writer is given oldInfo, whose texture
  // description matches OldTexture.
  PointerArray<Texture> list{1, reinterpret_cast<Texture**>(textures)};
  std::memcpy(&info.Textures, &list, sizeof list);
  WriteOptions o;
  o.TypeTag = 0x80000010;
  auto image = WriteFile(oldInfo, &info, o);
  GrannyFile* f = ReadFileFromMemory(int32_t(image.size()), image.data());
  ASSERT_NE(f, nullptr);
  FileInfo* root = GetFileRootInfo(f);
  ASSERT_NE(root, nullptr);
  const Texture* t = root->Textures.Get(0);
  // EXPECT_EQ takes its arguments by reference, so plain local integers are handed to it whatever
  // the packing of Texture.
  int32_t sub = t->SubFormat, height = t->Height, shift = t->Layout.ShiftForComponent[0];
  // The written texture has no such member, so the converted one gets zero, while the values
  // around it keep their meaning.
  EXPECT_EQ(sub, 0);
  EXPECT_EQ(height, 32);
  EXPECT_EQ(shift, 16);
  EXPECT_STREQ(t->FromFileName, "old.tga");
  // Comes last because root and the texture belong to the file.
  ReleaseFile(f);
}

// Values beyond the target are cut to their low bits, not held at the target's limit: 1e30 gives
// 0xFFFF, not 0x7FFF. For 4000000000 the scaled value is 508000000000, whose low byte is 0. NaN
// becomes 0.
TEST(TreeConversion, OutOfRangeNumbersConvertWithoutOverflow) {
  struct Case {
    uint32_t from, to;
    uint32_t bits;
    uint32_t expected;  // the target's bits
  } cases[] = {
      {Real32Member, Int32Member, 0x7FC00000u /* NaN */, 0},
      {Real32Member, NormalUInt8Member, 0x7FC00000u /* NaN */, 0},
      {Real32Member, Int16Member, 0x7149F2CAu /* 1e30 */, 0xFFFF},
      {UInt32Member, BinormalInt8Member, 4000000000u, static_cast<uint8_t>(int64_t(4000000000.0 * 127 + 0.5))},
      {Real32Member, NormalUInt16Member, 0xF149F2CAu /* -1e30 */, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ConvertBits(c.from, c.to, c.bits), c.expected) << c.from << "->" << c.to;
}

TEST(TreeConversion, OldCurveArraysOfAnotherKindAreConverted) {
  // Knots stored as Int32 elements; the element member keeps the name the float type uses.
  const MemberDescription intKnot[] = {M(Int32Member, "Real32", nullptr, 0), END};
  // Differs from the current old curve type in two places: an Int16 degree and integer knots. The
  // controls keep their float element type, which matters for sharing below.
  const MemberDescription oldCurve[] = {M(Int16Member, "Degree", nullptr, 0),
                                        M(ReferenceToArrayMember, "Knots", intKnot, 0),
                                        M(ReferenceToArrayMember, "Controls", OldCurveType()[2].ReferenceType, 0), END};
  const MemberDescription oldTrack[] = {M(StringMember, "Name", nullptr, 0), M(Int32Member, "Dimension", nullptr, 0),
                                        M(InlineMember, "ValueCurve", oldCurve, 0), END};
  const MemberDescription* newTrack = FindMember(TrackGroupType(), nullptr, "VectorTracks")->ReferenceType;
  int32_t knots[3] = {0, 2, 4};
  float controls[3] = {10, 20, 30};
#pragma pack(push, 1)
  struct Old {
    const char* Name;
    int32_t Dimension;
    int16_t Degree;
    ArrayRef<int32_t> Knots;
    ArrayRef<float> Controls;
  } track{"steps", 1, 1, {3, knots}, {3, controls}};
#pragma pack(pop)
  Block out(ConvertTree(oldTrack, &track, newTrack));
  ASSERT_NE(out.p, nullptr);
  const Curve* c = &reinterpret_cast<const VectorTrack*>(out.b())->ValueCurve;
  EXPECT_TRUE(CurveFormatIsValid(c));
  EXPECT_EQ(CurveDegree(c), 1);
  EXPECT_EQ(CurveKnotCount(c), 3);
  EXPECT_EQ(CurveDimension(c), 1);
  const CurveDataDaK32fC32f* data = DaK32fC32fDataOf(c);
  ASSERT_NE(data, nullptr);
  const float* converted = data->Knots.Items;
  // The integer knots need new storage, so this array has to lie in the converted block, while the
  // controls can stay where they are.
  EXPECT_GE(reinterpret_cast<const uint8_t*>(converted), out.b());  // a float array of the block
  EXPECT_EQ(converted[2], 4.0f);
  EXPECT_EQ(static_cast<const void*>(data->Controls.Items), static_cast<const void*>(controls));  // shared
  float control = 0;
  // Knot 1 was the integer 2, and with one dimension its control is the second entry, 20.
  EXPECT_EQ(DecodeKnot(c, 1, &control, nullptr), 2.0f);
  EXPECT_EQ(control, 20.0f);
}

TEST(TreeConversion, VariantKeepsAnObjectOfItsOwnLayout) {
  // The leaf is converted through the typed reference; the variant names the leaf with the
  // source description, so it must keep pointing at the source object.
  static const MemberDescription leaf16[] = {M(Int16Member, "X", nullptr, 0), END};
  static const MemberDescription leaf32[] = {M(Int32Member, "X", nullptr, 0), END};
  const MemberDescription src[] = {M(ReferenceMember, "Leaf", leaf16, 0), M(VariantReferenceMember, "Var", nullptr, 0),
                                   END};
  const MemberDescription dst[] = {M(ReferenceMember, "Leaf", leaf32, 0), M(VariantReferenceMember, "Var", nullptr, 0),
                                   END};
  int16_t leaf = 12;
#pragma pack(push, 1)
  struct Object {
    int16_t* Leaf;
    VariantRef Var;
  } object{&leaf, {leaf16, &leaf}};
#pragma pack(pop)
  Block out(ConvertTree(src, &object, dst));
  ASSERT_NE(out.p, nullptr);
  const uint8_t* converted = LoadPtr<uint8_t>(out.b());
  EXPECT_NE(static_cast<const void*>(converted), static_cast<const void*>(&leaf));
  EXPECT_EQ(int32_t(Load32(converted)), 12);
  // The variant follows the 8-byte reference: its type is at offset 8 and its object at offset 16.
  // The two must stay a matching pair, since the Int16 description would misread the converted
  // 4-byte leaf.
  EXPECT_EQ(LoadPtr<const MemberDescription>(out.b() + 8), leaf16);
  EXPECT_EQ(LoadPtr<int16_t>(out.b() + 16), &leaf);
}

TEST(TreeConversion, TreesTooLargeToConvertGiveNull) {
  const MemberDescription small[] = {M(Int8Member, "V", nullptr, 0), END};
  const MemberDescription wide[] = {M(Int32Member, "V", nullptr, 0), END};
  const MemberDescription src[] = {M(ReferenceToArrayMember, "Items", small, 0), END};
  const MemberDescription dst[] = {M(ReferenceToArrayMember, "Items", wide, 0), END};
  uint8_t item = 1;
  struct Case {
    int32_t count;
    const char* message;
  } cases[] = {{0x7FFFFFFF, "Align32(Length) 8589934588 is out of range for an int32 AlignedLength"},
               {300000000, "Converted tree needs more than"}};
  for (const Case& c : cases) {
    // Only the count is hostile: the reservation fails before any element is read.
    ArrayRef<uint8_t> object{c.count, &item};
    LogCapture log;
    EXPECT_EQ(ConvertTree(src, &object, dst), nullptr) << c.count;
    EXPECT_TRUE(log.Has(c.message)) << c.count;
  }
  // A null source object also gives a null result.
  EXPECT_EQ(ConvertTree(src, nullptr, dst), nullptr);
}
