// Type descriptions of the animation file format: each stored structure is described by an
// array of member descriptions ended by an `EndMember` element. In memory the descriptions and
// the objects they describe use native 64-bit pointers, packed with no padding.
#pragma once
#include <cstddef>
#include <cstdint>

namespace gr2 {

enum MemberType : uint32_t {
  EndMember = 0,
  InlineMember = 1,
  ReferenceMember = 2,
  ReferenceToArrayMember = 3,
  ArrayOfReferencesMember = 4,
  VariantReferenceMember = 5,
  UnsupportedMember = 6,
  ReferenceToVariantArrayMember = 7,
  StringMember = 8,
  TransformMember = 9,
  Real32Member = 10,
  Int8Member = 11,
  UInt8Member = 12,
  BinormalInt8Member = 13,
  NormalUInt8Member = 14,
  Int16Member = 15,
  UInt16Member = 16,
  BinormalInt16Member = 17,
  NormalUInt16Member = 18,
  Int32Member = 19,
  UInt32Member = 20,
  MemberTypeCount = 21,
};

#pragma pack(push, 1)
// One member description in the native (64-bit) layout: 44 bytes.
struct MemberDescription {
  uint32_t Type;
  const char* Name;
  const MemberDescription* ReferenceType;
  int32_t ArrayWidth;
  uint32_t Extra[3];
  uint64_t Ignored;
};
#pragma pack(pop)
static_assert(sizeof(MemberDescription) == 44, "member descriptions are 44 bytes with 64-bit pointers");

// Layout numbers of a member description for a pointer size (32 or 64).
struct DescriptionLayout {
  uint32_t PointerBytes, Size, NameOffset, ReferenceOffset, WidthOffset;
};
const DescriptionLayout* LayoutForPointerSize(uint32_t pointerSize);

// Size of one value of a member kind for a pointer size (32 or 64); 0 for other sizes.
uint32_t GetKindSize(uint32_t kind, uint32_t pointerSize);
// Marshalling unit of a kind (0, 1, 2 or 4).
uint32_t GetKindUnit(uint32_t kind);
bool IsReferenceKind(uint32_t kind);

// Native sizes.
uint32_t GetMemberSize(const MemberDescription& member);
uint32_t GetTypeSize(const MemberDescription* type);
// Size of a type as it would be stored with the given pointer size.
uint32_t GetTypeSizeFor(const MemberDescription* type, uint32_t pointerSize);
bool TypeHasPointers(const MemberDescription* type);
uint32_t GetMarshallingMask(const MemberDescription* type);

// First member whose name equals `name` (ASCII case folded); sets *address to its place in object.
const MemberDescription* FindMember(const MemberDescription* type, void* object, const char* name,
                                    uint8_t** address = nullptr);

using NameCompare = int (*)(const char* a, const char* b);
// Structural equality; names compared with `compare` when given; `excluded` never equals.
bool TypesEqual(const MemberDescription* a, const MemberDescription* b, NameCompare compare = nullptr,
                const MemberDescription* excluded = nullptr);

// The curve layer's names for a stored type description and for type equality with names
// compared byte for byte.
using StoredTypeDefinition = MemberDescription;
int CompareNames(const char* a, const char* b);
inline bool StoredTypesEqual(const StoredTypeDefinition* a, const StoredTypeDefinition* b) {
  return TypesEqual(a, b, CompareNames);
}

void InitMemberDefault(const MemberDescription& member, void* place);
void InitObjectDefault(const MemberDescription* type, void* object);

// Reverses the byte order of count consecutive objects of a type in place (native layout).
void MarshalObjects(const MemberDescription* type, int32_t count, void* object);

// ---------------------------------------------------------------- member iterator
// Walks the members of one native object, the elements of an array of objects or the slots of an
// array of references. It only reads the object; counts below 1 and null types or objects give
// an empty walk.
class MemberIterator {
 public:
  enum Kind { Empty, MembersOfObject, ArrayOfObjects, ArrayOfReferences };

  MemberIterator() = default;
  static MemberIterator OverObject(const MemberDescription* type, void* object);
  static MemberIterator OverArray(const MemberDescription* type, int32_t count, void* items);
  static MemberIterator OverReferences(const MemberDescription* type, int32_t count, void* slots);

  Kind IteratorKind() const { return kind_; }
  bool AtEnd() const;
  void Advance();

  // The current member description (members of an object only, else null).
  const MemberDescription* Member() const { return kind_ == MembersOfObject && !AtEnd() ? member_ : nullptr; }
  // The current member kind; an element of an array is an InlineMember, a slot a ReferenceMember.
  uint32_t MemberKind() const;
  // ArrayWidth (at least 1) for plain members, stored count times that for array members.
  int64_t ElementCount() const;
  // The description of what the current member embeds or refers to (a variant's stored type).
  const MemberDescription* ReferencedType() const;
  // Where the current member, element or slot lies.
  uint8_t* Place() const { return AtEnd() ? nullptr : place_; }
  // Where the pointer to the referred object (or the array's first item) is stored, or null.
  uint8_t* ObjectPointerPlace() const;
  // Where an array member's count is stored, or null for other kinds.
  uint8_t* CountPlace() const;

  // Walks what the current member embeds or refers to; other kinds log and give an empty walk.
  MemberIterator SubMembers() const;
  // The members of the current element or referred object of an array walk.
  MemberIterator ElementMembers() const;

 private:
  Kind kind_ = Empty;
  const MemberDescription* type_ = nullptr;
  const MemberDescription* member_ = nullptr;
  uint8_t* place_ = nullptr;
  int32_t remaining_ = 0;
};

// ---------------------------------------------------------------- text routines
bool NamesEqual(const char* a, const char* b);
int CompareNames(const char* a, const char* b);
bool NamesEqualExactly(const char* a, const char* b);
bool NameStartsWith(const char* a, const char* prefix);
double TextToNumber(const char* text, bool allowFraction);
// Write text without a terminator, stopping one character short of capacity; return the count.
int IntegerToText(int capacity, char* buffer, int64_t value, int base, const char* digits);
int RealToText(int capacity, char* buffer, double value, int base, int fractionDigits, const char* digits);
extern const char kDigits[];

}  // namespace gr2
