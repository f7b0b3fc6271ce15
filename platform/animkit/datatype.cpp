/*
 * Computes sizes, pointer content, byte-swap units, equality and default values of packed data
 * from type descriptions, which are member arrays closed by an EndMember entry. The private
 * functions ending in At recurse through nested types and carry a depth; most of the public
 * functions start them at depth 0 with 64-bit pointers. MemberIterator uses the same sizes to step
 * through live objects, and SubMembers opens a further iterator on what the current member holds
 * or points to. A separate set of text routines compares names and converts numbers to and from
 * text.
 */
#include "platform/animkit/datatype.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/animkit/bytes.h"
#include "platform/animkit/kitlog.h"

namespace gr2 {

namespace {
// Size of one value per kind for 32-bit and 64-bit pointers (inline members: their type).
constexpr uint32_t kKindSize32[MemberTypeCount] = {0, 0, 4, 8, 8, 8, 0, 12, 4, 68, 4, 1, 1, 1, 1, 2, 2, 2, 2, 4, 4};
// Each entry is the packed sum of its parts: a count and a pointer take 4 + 8 = 12 bytes, a type
// pointer, count and object pointer 8 + 4 + 8 = 20. MemberIterator's place offsets must agree with
// these.
constexpr uint32_t kKindSize64[MemberTypeCount] = {0, 0, 8, 12, 12, 16, 0, 20, 8, 68, 4, 1, 1, 1, 1, 2, 2, 2, 2, 4, 4};
// Width in bytes of the units whose byte order gets reversed; MarshalAt leaves kinds with 0 or 1
// as they are.
constexpr uint32_t kKindUnit[MemberTypeCount] = {0, 0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 1, 1, 1, 1, 2, 2, 2, 2, 4, 4};
constexpr DescriptionLayout kLayout32 = {4, 32, 4, 8, 12};
constexpr DescriptionLayout kLayout64 = {8, 44, 4, 12, 20};
// Inline members nest at most this deep; deeper (or cyclic) descriptions count as empty.
constexpr int kMaxInlineDepth = 32;

// Declared ahead because it and MemberSizeAt call each other for nested inline types.
uint32_t TypeSizeAt(const MemberDescription* type, uint32_t pointerSize, int depth);

// Width 0 or 1 both mean a single value, so a 4-byte kind takes 4 bytes, and 12 with width 3. For
// an inline member the size comes from its type alone.
uint32_t MemberSizeAt(const MemberDescription& m, uint32_t pointerSize, int depth) {
  if (m.Type == InlineMember) return TypeSizeAt(m.ReferenceType, pointerSize, depth + 1);
  uint32_t width = m.ArrayWidth > 1 ? static_cast<uint32_t>(m.ArrayWidth) : 1;
  return width * GetKindSize(m.Type, pointerSize);
}

// Adds member sizes with no alignment padding, so native structs must be packed to match. A null
// type has size 0, which also lets inline members without a type pass as empty.
uint32_t TypeSizeAt(const MemberDescription* type, uint32_t pointerSize, int depth) {
  if (!type || depth > kMaxInlineDepth) return 0;
  uint32_t size = 0;
  for (const MemberDescription* m = type; m->Type != EndMember; ++m) size += MemberSizeAt(*m, pointerSize, depth);
  return size;
}

// Strings and variant kinds hold pointers whatever their description says, so they are settled by
// kind. Other kinds count when a ReferenceType is set, while inline members count only if
// something inside them does.
bool HasPointersAt(const MemberDescription* type, int depth) {
  if (!type || depth > kMaxInlineDepth) return false;
  for (const MemberDescription* m = type; m->Type != EndMember; ++m) {
    switch (m->Type) {
      case StringMember:
      case VariantReferenceMember:
      case ReferenceToVariantArrayMember:
        return true;
      case InlineMember:
        if (HasPointersAt(m->ReferenceType, depth + 1)) return true;
        break;
      default:
        if (m->ReferenceType) return true;
    }
  }
  return false;
}

// The units 1, 2 and 4 are separate bits, so OR-ing them records which widths occur: a type with
// 16-bit and 32-bit members gives 2 | 4 = 6.
uint32_t MaskAt(const MemberDescription* type, int depth) {
  if (!type || depth > kMaxInlineDepth) return 0;
  uint32_t mask = 0;
  for (const MemberDescription* m = type; m->Type != EndMember; ++m)
    mask |= m->Type == InlineMember ? MaskAt(m->ReferenceType, depth + 1) : GetKindUnit(m->Type);
  return mask;
}

// One entry per comparison in progress, linked to its caller's entry. The entries live in the
// stack frames of TypesEqualAt, so a pointer to one must not outlive that call.
struct ComparePair {
  const MemberDescription* a;
  const MemberDescription* b;
  const ComparePair* up;
};

bool TypesEqualAt(const MemberDescription* a, const MemberDescription* b, NameCompare compare,
                  const MemberDescription* excluded, const ComparePair* up, int depth) {
  // Must come before the identity test: otherwise an excluded type compared with itself would
  // count as equal.
  if (excluded && b == excluded) return false;
  if (a == b) return true;
  if (!a || !b) return false;
  // Types may refer back to themselves. A pair already being compared further up is taken as
  // equal, in either order, which ends the recursion; a real difference is still found by the
  // comparison in progress.
  for (const ComparePair* p = up; p; p = p->up)
    if ((p->a == a && p->b == b) || (p->a == b && p->b == a)) return true;
  // Bounds the recursion for long chains of distinct types; beyond it the types count as
  // different.
  if (depth > 256) return false;
  ComparePair here{a, b, up};
  for (;; ++a, ++b) {
    // Both lists must end at the same entry, so a type that merely begins like the other is not
    // equal.
    if (a->Type == EndMember || b->Type == EndMember) return a->Type == EndMember && b->Type == EndMember;
    if (a->Type != b->Type || a->ArrayWidth != b->ArrayWidth) return false;
    // Without a compare function names are ignored and only the structure has to match.
    if (compare && compare(a->Name, b->Name) != 0) return false;
    if (a->Type == UnsupportedMember) {
      GR2_LOG(LogWarning, LogNotImplemented, "Switchable types no longer supported in Granny 2.7+");
      // Kind, width and name have been compared by now; only the referenced types are skipped.
      continue;
    }
    if (!TypesEqualAt(a->ReferenceType, b->ReferenceType, compare, excluded, &here, depth + 1)) return false;
  }
}

// Works in place on the objects' own bytes and follows no pointers; referenced objects need calls
// of their own. A count of 0 or less does nothing.
void MarshalAt(const MemberDescription* type, int32_t count, uint8_t* object, int depth) {
  if (!type || depth > kMaxInlineDepth) return;
  for (int32_t i = 0; i < count; ++i) {
    for (const MemberDescription* m = type; m->Type != EndMember; ++m) {
      uint32_t size = MemberSizeAt(*m, 64, depth);
      if (m->Type == InlineMember) {
        // The nested call moves only its own copy of the pointer, so the shared advance below
        // still has to step over the inline member.
        MarshalAt(m->ReferenceType, 1, object, depth + 1);
      } else {
        uint32_t unit = GetKindUnit(m->Type);
        if (unit == 4) ReverseWords(object, size);
        if (unit == 2) ReverseHalves(object, size);
      }
      object += size;
    }
  }
}

// Clears a member to zero, except that transforms become the identity. Inline members are expanded
// in place, so a transform nested inside one gets its identity values too.
void DefaultAt(const MemberDescription& m, uint8_t* place, int depth) {
  if (m.Type == InlineMember) {
    if (depth > kMaxInlineDepth || !m.ReferenceType) return;
    for (const MemberDescription* s = m.ReferenceType; s->Type != EndMember; ++s) {
      DefaultAt(*s, place, depth + 1);
      // Steps with the depth the nested call received, so a type cut off by the nesting limit gets
      // size 0 and is not written either.
      place += MemberSizeAt(*s, 64, depth + 1);
    }
    return;
  }
  uint32_t size = MemberSizeAt(m, 64, depth);
  std::memset(place, 0, size);
  if (m.Type == TransformMember) {
    uint32_t width = m.ArrayWidth > 1 ? static_cast<uint32_t>(m.ArrayWidth) : 1;
    const float one = 1.0f;
    // Each 68-byte transform has 4 leading bytes, 12 before the orientation, 16 of orientation and
    // 36 of scale-shear. The ones land at bytes 28, 32, 48 and 64; memcpy is used because packed
    // places may be unaligned for a float.
    for (uint32_t i = 0; i < width; ++i) {
      uint8_t* t = place + 68 * i;
      std::memcpy(t + 4 + 12 + 12, &one, 4);        // orientation w
      std::memcpy(t + 4 + 28 + 0, &one, 4);         // scale-shear [0][0]
      std::memcpy(t + 4 + 28 + 16, &one, 4);        // [1][1]
      std::memcpy(t + 4 + 28 + 32, &one, 4);        // [2][2]
    }
  }
}
}  // namespace

// Pointer sizes are given in bits here and in the size functions; values other than 32 and 64 give
// null.
const DescriptionLayout* LayoutForPointerSize(uint32_t pointerSize) {
  if (pointerSize == 32) return &kLayout32;
  if (pointerSize == 64) return &kLayout64;
  return nullptr;
}

// Unknown kinds and pointer sizes give 0. Inline members also give 0 here, since their size
// depends on their type; use GetMemberSize for them.
uint32_t GetKindSize(uint32_t kind, uint32_t pointerSize) {
  if (kind >= MemberTypeCount) return 0;
  if (pointerSize == 32) return kKindSize32[kind];
  if (pointerSize == 64) return kKindSize64[kind];
  return 0;
}

uint32_t GetKindUnit(uint32_t kind) { return kind < MemberTypeCount ? kKindUnit[kind] : 0; }

// Strings are left out although they hold a pointer, so this is not a per-kind version of
// TypeHasPointers.
bool IsReferenceKind(uint32_t kind) {
  return kind == ReferenceMember || kind == ReferenceToArrayMember || kind == ArrayOfReferencesMember ||
         kind == VariantReferenceMember || kind == ReferenceToVariantArrayMember;
}

uint32_t GetMemberSize(const MemberDescription& member) { return MemberSizeAt(member, 64, 0); }
uint32_t GetTypeSize(const MemberDescription* type) { return TypeSizeAt(type, 64, 0); }
uint32_t GetTypeSizeFor(const MemberDescription* type, uint32_t pointerSize) { return TypeSizeAt(type, pointerSize, 0); }
bool TypeHasPointers(const MemberDescription* type) { return HasPointersAt(type, 0); }
uint32_t GetMarshallingMask(const MemberDescription* type) { return MaskAt(type, 0); }

// Returns the first member whose name matches without regard to case, looking at the top level
// only and not inside inline members. The address is left untouched when nothing matches.
const MemberDescription* FindMember(const MemberDescription* type, void* object, const char* name, uint8_t** address) {
  if (!type) return nullptr;
  uint8_t* place = static_cast<uint8_t*>(object);
  for (const MemberDescription* m = type; m->Type != EndMember; ++m) {
    if (NamesEqual(m->Name, name)) {
      if (address) *address = place;
      return m;
    }
    // A null object stays null, so the type can be searched without an instance; a match then
    // reports a null address.
    if (place) place += GetMemberSize(*m);
  }
  return nullptr;
}

bool TypesEqual(const MemberDescription* a, const MemberDescription* b, NameCompare compare,
                const MemberDescription* excluded) {
  return TypesEqualAt(a, b, compare, excluded, nullptr, 0);
}

void InitMemberDefault(const MemberDescription& member, void* place) {
  DefaultAt(member, static_cast<uint8_t*>(place), 0);
}

// The object must have room for GetTypeSize(type) bytes. Pointers and counts become zero, so old
// pointers are overwritten without being released.
void InitObjectDefault(const MemberDescription* type, void* object) {
  uint8_t* place = static_cast<uint8_t*>(object);
  for (const MemberDescription* m = type; m && m->Type != EndMember; ++m) {
    InitMemberDefault(*m, place);
    place += GetMemberSize(*m);
  }
}

void MarshalObjects(const MemberDescription* type, int32_t count, void* object) {
  MarshalAt(type, count, static_cast<uint8_t*>(object), 0);
}

// ---------------------------------------------------------------- member iterator

namespace {
// Places of the parts of a member in its native layout.
constexpr uint32_t kPointerBytes = 8;
// Read as signed, so a damaged or negative count shows up below 1 and is treated as empty by
// OverArray and ElementCount.
int32_t StoredCount(const uint8_t* place) { return static_cast<int32_t>(Load32(place)); }
}  // namespace

// A null type or object yields a default-constructed iterator, which lets SubMembers pass on null
// pointers without checking them.
MemberIterator MemberIterator::OverObject(const MemberDescription* type, void* object) {
  MemberIterator it;
  if (!type || !object) return it;
  it.kind_ = MembersOfObject;
  it.type_ = type;
  it.member_ = type;
  it.place_ = static_cast<uint8_t*>(object);
  return it;
}

MemberIterator MemberIterator::OverArray(const MemberDescription* type, int32_t count, void* items) {
  MemberIterator it;
  if (!type || !items || count < 1) return it;
  it.kind_ = ArrayOfObjects;
  it.type_ = type;
  it.place_ = static_cast<uint8_t*>(items);
  it.remaining_ = count;
  return it;
}

// Takes over OverArray's argument checks. The kind changes only if they passed, so an empty
// iterator stays empty.
MemberIterator MemberIterator::OverReferences(const MemberDescription* type, int32_t count, void* slots) {
  MemberIterator it = OverArray(type, count, slots);
  if (it.kind_ == ArrayOfObjects) it.kind_ = ArrayOfReferences;
  return it;
}

bool MemberIterator::AtEnd() const {
  switch (kind_) {
    case MembersOfObject: return member_->Type == EndMember;
    case ArrayOfObjects:
    case ArrayOfReferences: return remaining_ < 1;
    default: return true;
  }
}

// The stride depends on what is walked: the member's size, the whole element's size, or one 8-byte
// slot for arrays of references. At the end it does nothing, so member_ never moves past
// EndMember.
void MemberIterator::Advance() {
  if (AtEnd()) return;
  if (kind_ == MembersOfObject) {
    place_ += GetMemberSize(*member_);
    ++member_;
  } else {
    place_ += kind_ == ArrayOfObjects ? GetTypeSize(type_) : kPointerBytes;
    --remaining_;
  }
}

// Array elements are reported as inline or reference members, so a caller can handle them like the
// members of an object.
uint32_t MemberIterator::MemberKind() const {
  if (AtEnd()) return EndMember;
  if (kind_ == ArrayOfObjects) return InlineMember;
  if (kind_ == ArrayOfReferences) return ReferenceMember;
  return member_->Type;
}

int64_t MemberIterator::ElementCount() const {
  if (AtEnd()) return 0;
  if (kind_ != MembersOfObject) return 1;
  int64_t width = member_->ArrayWidth > 1 ? member_->ArrayWidth : 1;
  const uint8_t* count = CountPlace();
  // A stored count of 5 with width 3 gives 15. Negative counts become 0, and the 64-bit product
  // cannot overflow.
  return count ? std::max<int32_t>(StoredCount(count), 0) * width : width;
}

const MemberDescription* MemberIterator::ReferencedType() const {
  if (AtEnd()) return nullptr;
  if (kind_ != MembersOfObject) return type_;
  // Variant members carry their type in the data: the first 8 bytes of the member are the type
  // pointer, and the description's ReferenceType is not used.
  if (member_->Type == VariantReferenceMember || member_->Type == ReferenceToVariantArrayMember)
    return LoadPtr<const MemberDescription>(place_);
  return member_->ReferenceType;
}

// Gives the address of the pointer itself, not of the object, so a caller can also replace it.
// Arrays store the 4-byte count first; variants store the type pointer first, which puts a variant
// array's object pointer at 8 + 4 = 12.
uint8_t* MemberIterator::ObjectPointerPlace() const {
  if (AtEnd()) return nullptr;
  if (kind_ == ArrayOfObjects) return nullptr;
  if (kind_ == ArrayOfReferences) return place_;
  switch (member_->Type) {
    case ReferenceMember:
    case StringMember: return place_;
    case ReferenceToArrayMember:
    case ArrayOfReferencesMember: return place_ + 4;
    case VariantReferenceMember: return place_ + kPointerBytes;
    case ReferenceToVariantArrayMember: return place_ + kPointerBytes + 4;
    default: return nullptr;
  }
}

uint8_t* MemberIterator::CountPlace() const {
  if (AtEnd() || kind_ != MembersOfObject) return nullptr;
  switch (member_->Type) {
    case ReferenceToArrayMember:
    case ArrayOfReferencesMember: return place_;
    case ReferenceToVariantArrayMember: return place_ + kPointerBytes;
    default: return nullptr;
  }
}

// The iterator's own position does not change. Null references and empty arrays give an empty
// iterator, while kinds with nothing to descend into are logged as errors.
MemberIterator MemberIterator::SubMembers() const {
  if (AtEnd()) return {};
  if (kind_ != MembersOfObject) return ElementMembers();
  const MemberDescription* type = ReferencedType();
  uint8_t* pointer = ObjectPointerPlace();
  switch (member_->Type) {
    case InlineMember: return OverObject(type, place_);
    case ReferenceMember:
    case VariantReferenceMember: return OverObject(type, LoadPtr<uint8_t>(pointer));
    case ReferenceToArrayMember:
    case ReferenceToVariantArrayMember: return OverArray(type, StoredCount(CountPlace()), LoadPtr<uint8_t>(pointer));
    case ArrayOfReferencesMember: return OverReferences(type, StoredCount(CountPlace()), LoadPtr<uint8_t>(pointer));
    default:
      GR2_LOG(LogError, LogDataType, "Illegal iterator type (%d) in IterateOverSubMembers", int(member_->Type));
      return {};
  }
}

// Opens the members of the current array element. For references the slot is loaded first, and a
// null slot gives an empty iterator. Calling it on an object's member iterator is logged as an
// error.
MemberIterator MemberIterator::ElementMembers() const {
  if (AtEnd()) return {};
  if (kind_ == ArrayOfObjects) return OverObject(type_, place_);
  if (kind_ == ArrayOfReferences) return OverObject(type_, LoadPtr<uint8_t>(place_));
  GR2_LOG(LogError, LogDataType, "Illegal iterator type (%d) in IterateOverSubMembers", int(kind_));
  return {};
}

// ---------------------------------------------------------------- text routines

const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

namespace {
// Folds ASCII letters only, so the result does not depend on the locale.
char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool NamesEqual(const char* a, const char* b) {
  if (!a || !b) return a == b;
  for (; *a && *b; ++a, ++b)
    if (Fold(*a) != Fold(*b)) return false;
  // The loop ends when either name does, so this is true only if both ended together: "Bone"
  // equals "bone" but not "bones".
  return *a == *b;
}

// Case matters here, unlike in NamesEqual. Bytes compare as unsigned, so "B" (66) sorts before "a"
// (97), and null sorts before any string.
int CompareNames(const char* a, const char* b) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  for (;; ++a, ++b) {
    int d = static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
    if (d != 0 || !*a) return d;
  }
}

bool NamesEqualExactly(const char* a, const char* b) { return CompareNames(a, b) == 0; }

bool NameStartsWith(const char* a, const char* prefix) {
  if (!a || !prefix) return a == prefix;
  return std::strncmp(a, prefix, std::strlen(prefix)) == 0;
}

// Reads an optional sign and decimal digits and stops at the first other character, with no
// exponents or leading spaces. "-12.5x" gives -12.5 with fractions allowed and -12 without.
double TextToNumber(const char* text, bool allowFraction) {
  if (!text) return 0;
  double sign = 1, value = 0, place = 0.1;
  if (*text == '-') {
    sign = -1;
    ++text;
  } else if (*text == '+') {
    ++text;
  }
  bool fraction = false;
  for (; *text; ++text) {
    char c = *text;
    if (c >= '0' && c <= '9') {
      if (fraction) {
        // place is the weight of the next fraction digit: 0.1, then 0.01, and so on.
        value += (c - '0') * place;
        place *= 0.1;
      } else {
        value = value * 10 + (c - '0');
      }
    } else if (c == '.' && allowFraction && !fraction) {
      fraction = true;
    } else {
      break;
    }
  }
  return sign * value;
}

namespace {
struct TextOut {
  int capacity;
  char* buffer;
  int used = 0;
  void Put(char c) {
    // Characters that do not fit are dropped silently and the buffer's last byte is never written.
    // With a capacity of 1 or less nothing is stored.
    if (used < capacity - 1) buffer[used++] = c;
  }
  void Reverse(int from) {
    for (int i = from, j = used - 1; i < j; ++i, --j) std::swap(buffer[i], buffer[j]);
  }
};
}  // namespace

// Returns the number of characters written, or 0 for a base outside 2 to 36. The digits string
// needs at least base characters.
int IntegerToText(int capacity, char* buffer, int64_t value, int base, const char* digits) {
  TextOut out{capacity, buffer};
  if (base < 2 || base > 36) return 0;
  uint64_t magnitude = static_cast<uint64_t>(value);
  if (value < 0) {
    out.Put('-');
    // Negating as unsigned also works for the lowest int64_t, whose positive value does not fit
    // the signed type.
    magnitude = 0 - magnitude;
  }
  if (magnitude == 0) {
    out.Put(digits[0]);
    return out.used;
  }
  int from = out.used;
  // Digits come out lowest first and are reversed afterwards: 26 in base 16 gives "a1", then "1a".
  // The reversal starts at from so that a minus sign stays in front.
  for (; magnitude; magnitude /= static_cast<uint64_t>(base)) out.Put(digits[magnitude % static_cast<uint64_t>(base)]);
  out.Reverse(from);
  return out.used;
}

int RealToText(int capacity, char* buffer, double value, int base, int fractionDigits, const char* digits) {
  TextOut out{capacity, buffer};
  if (base < 2 || base > 36) return 0;
  // A digit from a single-precision remainder; a value beyond single precision gives 0.
  auto digit = [&](float d) { return digits[d >= 0 && d < static_cast<float>(base) ? static_cast<int>(d) : 0]; };
  auto puts = [&](const char* s) {
    for (; *s; ++s) out.Put(*s);
  };
  // Infinity must be caught before the digit loop, since dividing it by the base never brings it
  // below 1.
  if (std::isinf(value)) {
    puts(value > 0 ? "(infinity)" : "(-infinity)");
    return out.used;
  }
  if (std::isnan(value)) {
    puts("(qnan)");
    return out.used;
  }
  if (value == 0) {
    out.Put(digits[0]);
    out.Put('.');
    for (int i = 0; i < fractionDigits; ++i) out.Put(digits[0]);
    return out.used;
  }
  double m = value;
  if (m < 0) {
    out.Put('-');
    m = -m;
  }
  if (m >= 1) {
    int from = out.used;
    // Takes the lowest whole digit, then divides: 12.5 in base 10 gives 2, then 1 from 1.25, and
    // stops at 0.125. The reversal turns "21" into "12".
    while (m >= 1) {
      out.Put(digit(std::fmod(static_cast<float>(m), static_cast<float>(base))));
      m /= base;
    }
    out.Reverse(from);
  } else {
    out.Put(digits[0]);
  }
  out.Put('.');
  // fmod keeps the sign of the value, so fabs removes it; the minus sign is already written.
  float f = std::fabs(std::fmod(static_cast<float>(value), 1.0f));
  for (int i = 0; i < fractionDigits; ++i) {
    // f keeps growing and fmod picks out its lowest whole digit: 0.5 becomes 5, then 50, giving
    // "50" for two digits. Later digits are cut off, not rounded.
    f *= static_cast<float>(base);
    out.Put(digit(std::fmod(f, static_cast<float>(base))));
  }
  return out.used;
}

}  // namespace gr2
