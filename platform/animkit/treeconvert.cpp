// Conversion of an object tree into the layout of other type descriptions, member by member.
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "platform/animkit/bytes.h"
#include "platform/animkit/curve.h"
#include "platform/animkit/fileinfo.h"
#include "platform/animkit/kitlog.h"

namespace gr2 {

namespace {

constexpr int kMaxDepth = 400;  // nesting of references converted; deeper ones become null

constexpr uint64_t kMaxBlock = uint64_t(1) << 30;     // largest converted tree
constexpr uint64_t kMaxConverted = uint64_t(1) << 22;  // most objects converted in one pass

// A width of 0, 1 or below counts as one element, so loops over the result run at least once.
uint32_t Width(const MemberDescription& m) { return m.ArrayWidth > 1 ? uint32_t(m.ArrayWidth) : 1; }

// Truncation toward zero that saturates instead of overflowing; NaN gives 0.
int64_t Truncate(double v) {
  if (std::isnan(v)) return 0;
  // The limits lie just inside the int64 range (2^63 is about 9.223e18), because casting a double
  // outside that range is undefined.
  if (v >= 9.2e18) return INT64_MAX;
  if (v <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(v);
}

// Number value of one stored element of a kind.
double NumberValue(uint32_t kind, const uint8_t* p) {
  switch (kind) {
    case Real32Member: { float f; std::memcpy(&f, p, 4); return f; }
    case Int8Member: return static_cast<int8_t>(*p);
    case UInt8Member: return *p;
    case BinormalInt8Member: return static_cast<int8_t>(*p) / 127.0;
    case NormalUInt8Member: return *p / 255.0;
    case Int16Member: return static_cast<int16_t>(Load16(p));
    case UInt16Member: return Load16(p);
    case BinormalInt16Member: return static_cast<int16_t>(Load16(p)) / 32767.0;
    case NormalUInt16Member: return Load16(p) / 65535.0;
    case Int32Member: return static_cast<int32_t>(Load32(p));
    case UInt32Member: return Load32(p);
    case StringMember: return TextToNumber(LoadPtr<const char>(p), true);
    default: return 0;
  }
}

// Integer value of one stored element of a kind.
int64_t IntegerValue(uint32_t kind, const uint8_t* p) {
  switch (kind) {
    case Real32Member: { float f; std::memcpy(&f, p, 4); return Truncate(f + 0.5f); }
    case Int8Member: return static_cast<int8_t>(*p);
    case UInt8Member: return *p;
    // A normalized value becomes the integer -1, 0 or 1, with the cut at one half of full scale:
    // 64 / 127 is about 0.504 and gives 1, while 63 / 127 is about 0.496 and gives 0. The other
    // normalized kinds below cut at their own halves.
    case BinormalInt8Member: { int v = static_cast<int8_t>(*p); return v >= 64 ? 1 : v <= -64 ? -1 : 0; }
    case NormalUInt8Member: return *p >= 128 ? 1 : 0;
    case Int16Member: return static_cast<int16_t>(Load16(p));
    case UInt16Member: return Load16(p);
    case BinormalInt16Member: { int v = static_cast<int16_t>(Load16(p)); return v >= 16384 ? 1 : v <= -16384 ? -1 : 0; }
    case NormalUInt16Member: return Load16(p) >= 32768 ? 1 : 0;
    case Int32Member: return static_cast<int32_t>(Load32(p));
    case UInt32Member: return Load32(p);
    case StringMember: return Truncate(TextToNumber(LoadPtr<const char>(p), false) + 0.5);
    default: return 0;
  }
}

// Reads the source both ways, then picks by target kind: real and normalized targets take the
// number, integer targets the integer. A NormalUInt8 of 255 thus becomes 1.0 in a float and 1 in
// an Int32. Narrowing keeps the low bits and does not clamp, so 300 stored into a UInt8 leaves 44.
void StoreElement(uint32_t kind, uint8_t* d, uint32_t sourceKind, const uint8_t* s) {
  double number = NumberValue(sourceKind, s);
  int64_t integer = IntegerValue(sourceKind, s);
  switch (kind) {
    case Real32Member: { float f = static_cast<float>(number); std::memcpy(d, &f, 4); break; }
    case BinormalInt8Member: *d = static_cast<uint8_t>(Truncate(number * 127 + 0.5)); break;
    case NormalUInt8Member: *d = static_cast<uint8_t>(Truncate(number * 255 + 0.5)); break;
    case BinormalInt16Member: Store16(d, static_cast<uint16_t>(Truncate(number * 32767 + 0.5))); break;
    case NormalUInt16Member: Store16(d, static_cast<uint16_t>(Truncate(number * 65535 + 0.5))); break;
    case Int16Member:
    case UInt16Member: Store16(d, static_cast<uint16_t>(integer)); break;
    case Int32Member:
    case UInt32Member: Store32(d, static_cast<uint32_t>(integer)); break;
    case Int8Member:
    case UInt8Member: *d = static_cast<uint8_t>(integer); break;
    default: break;
  }
}

// A range test on the kind values, so it depends on the number kinds standing together in their
// enum, from Real32Member to UInt32Member.
bool IsNumberKind(uint32_t k) { return k >= Real32Member && k <= UInt32Member; }

// A pointer to a member also serves as the type made of the members from there on, so this can be
// asked in the middle of a target layout.
bool RestIsCurve(const MemberDescription* m) { return TypesEqual(m, CurveType(), CompareNames); }

// Runs the same walk twice, each time in a fresh instance: with Writing false it only adds up the
// space needed, with Writing true it fills a block of that size. Calls to Reserve must therefore
// not depend on Writing, or the two totals differ and the result is dropped. Members of equal
// layout are copied as they are, so the result may still point to source objects and texts, and
// the source must outlive it.
class Converter {
 public:
  bool Writing = false;
  bool Failed = false;  // a reservation was out of range: the whole conversion is dropped
  uint64_t Used = 0;
  uint64_t Capacity = 0;  // bytes of Block (writing pass)
  uint8_t* Block = nullptr;
  // Keyed by source and target type together, since one source object may be wanted in two
  // layouts. Shared objects are converted once per layout.
  std::map<std::pair<const void*, const MemberDescription*>, uint8_t*> Map;
  struct Converted {
    uint8_t* Place;
    const MemberDescription* Type;
  };
  std::map<const void*, Converted> FirstOf;  // source address -> first converted place, for the remap
  int Depth = 0;

  // Space for bytes more of the block, or null (the pass then fails) when it does not fit.
  uint8_t* Reserve(uint64_t bytes) {
    if (Failed) return nullptr;
    // Rounds up to a multiple of 4, so 5 bytes take 8. Places are aligned to 4 only, which is why
    // pointers in the block go through LoadPtr and StorePtr.
    uint64_t aligned = (bytes + 3) & ~uint64_t(3);
    if (aligned > 0x7FFFFFFF) {
      GR2_LOG(LogError, LogDataType, "Align32(Length) %lld is out of range for an int32 AlignedLength", (long long)aligned);
      Failed = true;
      return nullptr;
    }
    // Returns null without setting Failed, so the rest of the vertex is still converted and only
    // the text is left out.
    if (Writing && !Block) return nullptr;  // vertex conversion has no block for new texts
    if (Used + aligned > (Writing ? Capacity : kMaxBlock)) {
      GR2_LOG(LogError, LogDataType, "Converted tree needs more than %llu bytes", (unsigned long long)kMaxBlock);
      Failed = true;
      return nullptr;
    }
    // The sizing pass has no memory and hands out made-up addresses, which must not be
    // dereferenced. The offset of 16 keeps the first one from being null, which callers take as a
    // failure.
    uint8_t* place = Writing ? Block + Used : reinterpret_cast<uint8_t*>(uintptr_t(Used + 16));
    Used += aligned;
    return place;
  }

  // With a null place the object gets space of its own; otherwise place is an array element that
  // the caller has already reserved. A null result means a null source, a missing target type,
  // nesting too deep or a failed pass.
  uint8_t* ConvertObject(const MemberDescription* st, const uint8_t* src, const MemberDescription* tt, uint8_t* place) {
    if (!src || !tt || Failed) return nullptr;
    auto key = std::make_pair(static_cast<const void*>(src), tt);
    auto found = Map.find(key);
    if (found != Map.end()) return found->second;
    if (Depth > kMaxDepth) return nullptr;
    if (Map.size() >= kMaxConverted) {
      GR2_LOG(LogError, LogHash, "Out of space in pointer hash table");
      Failed = true;
      return nullptr;
    }
    if (!place) place = Reserve(GetTypeSize(tt));
    if (!place) return nullptr;
    ++Depth;
    // Entered before the members are converted, so that a cycle such as A to B to A finds A's
    // place here instead of recursing without end.
    Map[key] = place;
    FirstOf.emplace(src, Converted{place, tt});
    // Must run before ConvertReferences: it copies reference slots of the same kind with their
    // source pointers, and the second step then replaces those whose layout differs. In the other
    // order the source pointers would overwrite the converted ones.
    ConvertMembers(st, src, tt, place);
    ConvertReferences(st, src, tt, place);
    --Depth;
    return place;
  }

  // Copies plain values member by member; in the sizing pass only text reservations count.
  void ConvertMembers(const MemberDescription* st, const uint8_t* src, const MemberDescription* tt, uint8_t* place) {
    for (const MemberDescription* dm = tt; dm && dm->Type != EndMember; place += GetMemberSize(*dm), ++dm) {
      // The default comes first, so a member with no source, or one of a kind that cannot be
      // converted, keeps it.
      if (Writing) InitMemberDefault(*dm, place);
      uint8_t* s = nullptr;
      const MemberDescription* sm = FindMember(st, const_cast<uint8_t*>(src), dm->Name, &s);
      if (!sm) {
        // From here on the target is a curve that the source lacks under these names;
        // ConvertReferences meets the same member and builds it from the old form.
        if (RestIsCurve(dm)) return;
        continue;
      }
      if (sm->Type == InlineMember) {
        if (dm->Type == InlineMember) ConvertMembers(sm->ReferenceType, s, dm->ReferenceType, place);
        continue;
      }
      if (sm->Type == dm->Type) {
        // The smaller size wins: four floats into three copy 12 bytes, and three into four leave
        // the last at its default.
        if (Writing) std::memcpy(place, s, std::min(GetMemberSize(*dm), GetMemberSize(*sm)));
        continue;
      }
      if (IsReferenceKind(dm->Type) || dm->Type == TransformMember) continue;
      if (dm->Type == StringMember) {
        char text[64];
        int length = 0;
        // Only the first element of a wide member becomes text. A source that is no number leaves
        // length 0 and yields an empty text.
        if (sm->Type == Real32Member || sm->Type == BinormalInt8Member || sm->Type == NormalUInt8Member ||
            sm->Type == BinormalInt16Member || sm->Type == NormalUInt16Member)
          length = RealToText(sizeof text, text, NumberValue(sm->Type, s), 10, 6, kDigits);
        else if (IsNumberKind(sm->Type))
          length = IntegerToText(sizeof text, text, IntegerValue(sm->Type, s), 10, kDigits);
        // Reserved in both passes, outside the Writing test, so that the totals agree.
        uint8_t* str = Reserve(uint64_t(length) + 1);
        if (Writing && str) {
          std::memcpy(str, text, length);
          str[length] = 0;
          StorePtr(place, str);
        }
        continue;
      }
      if (IsNumberKind(dm->Type) && Writing) {
        uint32_t count = std::min(Width(*dm), Width(*sm));
        uint32_t ds = GetKindSize(dm->Type, 64), ss = GetKindSize(sm->Type, 64);
        for (uint32_t i = 0; i < count; ++i) StoreElement(dm->Type, place + ds * i, sm->Type, s + ss * i);
      }
    }
  }

  // Rebuilds a curve stored as Degree, Knots and Controls as a full-precision curve at place: the
  // source is first converted into an old-layout record, so knots and controls of other number
  // kinds become float arrays of the block.
  void ConvertOldCurve(const MemberDescription* st, const uint8_t* src, uint8_t* place) {
#pragma pack(push, 1)
    // Packed because the conversion steps through the record by member sizes, without padding: 4
    // bytes of degree and two 12-byte arrays make 28.
    struct OldCurve {
      int32_t Degree;
      ArrayRef<float> Knots, Controls;
    } old{};
#pragma pack(pop)
    static_assert(sizeof(OldCurve) == 28);
    // Taken before the early return below, so the sizing pass counts it too.
    auto* data = reinterpret_cast<CurveDataDaK32fC32f*>(Reserve(sizeof(CurveDataDaK32fC32f)));
    uint8_t* record = reinterpret_cast<uint8_t*>(&old);
    ConvertMembers(st, src, OldCurveType(), record);
    ConvertReferences(st, src, OldCurveType(), record);
    if (!Writing || !data || Failed) return;
    int32_t knotCount = old.Knots.Count, controlCount = old.Controls.Count;
    // A negative count or a missing array turns the whole curve into an empty one, which also
    // avoids dividing by zero in the next step.
    if (knotCount < 0 || controlCount < 0 || !old.Knots.Items || !old.Controls.Items) knotCount = controlCount = 0;
    // Controls are stored as one group per knot: 12 controls over 4 knots give dimension 3.
    int dimension = knotCount > 0 ? controlCount / knotCount : 0;
    BuildDaK32fC32fCurve(reinterpret_cast<Curve*>(place), data, knotCount, old.Degree, dimension,
                         knotCount ? old.Knots.Items : nullptr, dimension ? old.Controls.Items : nullptr);
  }

  void ConvertReferences(const MemberDescription* st, const uint8_t* src, const MemberDescription* tt, uint8_t* place) {
    uint8_t* start = place;
    for (const MemberDescription* dm = tt; dm && dm->Type != EndMember; place += GetMemberSize(*dm), ++dm) {
      uint8_t* s = nullptr;
      const MemberDescription* sm = FindMember(st, const_cast<uint8_t*>(src), dm->Name, &s);
      if (!sm || sm->Type != dm->Type) {
        if (RestIsCurve(dm)) {
          // The curve takes up all the remaining target members, so the walk ends here.
          ConvertOldCurve(st, src, place);
          return;
        }
        continue;
      }
      // When the layouts match, the pointer or array copied by ConvertMembers already serves and
      // stays pointed at the source.
      bool same = TypesEqual(sm->ReferenceType, dm->ReferenceType, nullptr, CurveType());
      switch (dm->Type) {
        case ReferenceMember:
          if (!same) {
            uint8_t* p = ConvertObject(sm->ReferenceType, LoadPtr<uint8_t>(s), dm->ReferenceType, nullptr);
            if (Writing) StorePtr(place, p);
          }
          break;
        case InlineMember:
          if (!same) ConvertReferences(sm->ReferenceType, s, dm->ReferenceType, place);
          break;
        case ReferenceToArrayMember: {
          int32_t count = static_cast<int32_t>(Load32(s));
          const uint8_t* array = LoadPtr<uint8_t>(s + 4);
          if (same || count <= 0 || !array) break;
          uint32_t dsize = GetTypeSize(dm->ReferenceType), ssize = GetTypeSize(sm->ReferenceType);
          // The elements lie side by side in one reservation, so each is converted with its place
          // given. A 31-bit count times a 32-bit size cannot overflow 64 bits.
          uint8_t* out = Reserve(uint64_t(count) * dsize);
          if (!out) break;
          if (Writing) {
            Store32(place, static_cast<uint32_t>(count));
            StorePtr(place + 4, out);
          }
          for (int32_t i = 0; i < count && dsize && !Failed; ++i)
            ConvertObject(sm->ReferenceType, array + uint64_t(ssize) * i, dm->ReferenceType, out + uint64_t(dsize) * i);
          break;
        }
        case ArrayOfReferencesMember: {
          int32_t count = static_cast<int32_t>(Load32(s));
          const uint8_t* array = LoadPtr<uint8_t>(s + 4);
          if (same || count <= 0 || !array) break;
          // A table of 8-byte pointers; the objects get places of their own, and entries may be
          // null or shared.
          uint8_t* out = Reserve(uint64_t(count) * 8);
          if (!out) break;
          if (Writing) {
            Store32(place, static_cast<uint32_t>(count));
            StorePtr(place + 4, out);
          }
          for (int32_t i = 0; i < count && !Failed; ++i) {
            uint8_t* p = ConvertObject(sm->ReferenceType, LoadPtr<uint8_t>(array + 8 * i), dm->ReferenceType, nullptr);
            if (Writing) StorePtr(out + 8 * i, p);
          }
          break;
        }
        default:
          break;
      }
    }
    if (Writing && RestIsCurve(tt)) SetCurveFormatByType(reinterpret_cast<Curve*>(start));
  }

  // The converted object for a pointer found in the block, when its layout is the one the slot
  // expects (a slot of another layout keeps pointing at the source object); else p itself.
  uint8_t* Mapped(uint8_t* p, const MemberDescription* expected) const {
    auto it = FirstOf.find(p);
    if (it == FirstOf.end() || !expected || !TypesEqual(it->second.Type, expected)) return p;
    return it->second.Place;
  }

  // Replaces pointers to converted source objects inside the converted block (each object once).
  void Remap(const MemberDescription* type, uint8_t* object, std::set<std::pair<uint8_t*, const void*>>& seen,
             int depth = 0) {
    // An object and its first inline member share an address, so the type is part of the key;
    // otherwise the inner one would be skipped.
    if (!object || !type || depth > kMaxDepth + 8 || !TypeHasPointers(type) || !seen.insert({object, type}).second)
      return;
    for (const MemberDescription* m = type; m->Type != EndMember; object += GetMemberSize(*m), ++m) {
      switch (m->Type) {
        case InlineMember:
          Remap(m->ReferenceType, object, seen, depth + 1);
          break;
        case ReferenceMember:
        case VariantReferenceMember: {
          // A variant slot holds its type pointer first and the object pointer 8 bytes later.
          uint8_t* slot = m->Type == ReferenceMember ? object : object + 8;
          const MemberDescription* t = m->Type == ReferenceMember ? m->ReferenceType : LoadPtr<MemberDescription>(object);
          uint8_t* p = Mapped(LoadPtr<uint8_t>(slot), t);
          StorePtr(slot, p);
          // Follows only pointers into the block. Anything outside belongs to the source, which
          // must not be modified.
          if (InBlock(p)) Remap(t, p, seen, depth + 1);
          break;
        }
        case ArrayOfReferencesMember: {
          int32_t count = static_cast<int32_t>(Load32(object));
          uint8_t* array = LoadPtr<uint8_t>(object + 4);
          if (!InBlock(array)) break;
          for (int32_t i = 0; i < count; ++i) {
            uint8_t* p = Mapped(LoadPtr<uint8_t>(array + 8 * i), m->ReferenceType);
            StorePtr(array + 8 * i, p);
            if (InBlock(p)) Remap(m->ReferenceType, p, seen, depth + 1);
          }
          break;
        }
        case ReferenceToArrayMember: {
          int32_t count = static_cast<int32_t>(Load32(object));
          uint8_t* array = LoadPtr<uint8_t>(object + 4);
          if (!InBlock(array)) break;
          uint32_t size = GetTypeSize(m->ReferenceType);
          for (int32_t i = 0; i < count; ++i) Remap(m->ReferenceType, array + uint64_t(size) * i, seen, depth + 1);
          break;
        }
        default:
          break;
      }
    }
  }

  bool InBlock(const uint8_t* p) const { return p && Block && p >= Block && p < Block + Used; }
};

}  // namespace

void* ConvertTree(const MemberDescription* sourceType, const void* source, const MemberDescription* targetType) {
  Converter sizing;
  if (!sizing.ConvertObject(sourceType, static_cast<const uint8_t*>(source), targetType, nullptr) || sizing.Failed)
    return nullptr;
  // A tree that needs no bytes still gets a small block, so success can be told from null.
  uint64_t size = sizing.Used ? sizing.Used : 4;
  uint8_t* block = static_cast<uint8_t*>(Allocate(size, 4));
  if (!block) return nullptr;
  std::memset(block, 0, size);
  Converter writing;
  writing.Writing = true;
  writing.Block = block;
  writing.Capacity = size;
  // The root makes the first reservation and so lies at the start of the block, which is why block
  // serves as the root below.
  writing.ConvertObject(sourceType, static_cast<const uint8_t*>(source), targetType, nullptr);
  // Both passes make the same reservations; a mismatch would leave the block half written.
  if (writing.Failed || writing.Used != sizing.Used) {
    Deallocate(block);
    return nullptr;
  }
  std::set<std::pair<uint8_t*, const void*>> seen;
  // Runs after the whole conversion, because a pointer copied early may lead to an object that was
  // converted only later.
  writing.Remap(targetType, block, seen);
  return block;
}

// Converts count packed records into target, which the caller provides with room for count times
// the target size. References are copied as they stand, since only ConvertMembers runs.
void ConvertVertices(int32_t count, const MemberDescription* sourceType, const void* source,
                     const MemberDescription* targetType, void* target) {
  Converter c;
  c.Writing = true;
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(target);
  uint32_t ssize = GetTypeSize(sourceType), dsize = GetTypeSize(targetType);
  for (int32_t v = 0; v < count; ++v, s += ssize, d += dsize) {
    c.ConvertMembers(sourceType, s, targetType, d);
    uint8_t* place = d;
    for (const MemberDescription* dm = targetType; dm->Type != EndMember; place += GetMemberSize(*dm), ++dm) {
      if (dm->Type != Real32Member) continue;
      // The source address is null because only the stored kind is wanted here, not a value.
      const MemberDescription* sm = FindMember(sourceType, nullptr, dm->Name);
      if (!sm) continue;
      bool normal = sm->Type == NormalUInt8Member &&
                    (NamesEqualExactly(dm->Name, "Normal") || NamesEqualExactly(dm->Name, "Tangent") ||
                     NamesEqualExactly(dm->Name, "Binormal"));
      bool texture = (sm->Type == NormalUInt8Member || sm->Type == Int16Member) &&
                     NameStartsWith(dm->Name, "TextureCoordinates");
      for (uint32_t i = 0; i < Width(*dm) && (normal || texture); ++i) {
        float f;
        std::memcpy(&f, place + 4 * i, 4);
        // Normal bytes arrive as 0 to 1 and are spread over -1 to 1, so 255 gives 1 and 0 gives
        // -1. Texture coordinates are divided by 4096, so an Int16 of 2048 gives 0.5.
        f = normal ? 2 * f - 1 : f * (1.0f / 4096.0f);
        std::memcpy(place + 4 * i, &f, 4);
      }
    }
  }
}

}  // namespace gr2
