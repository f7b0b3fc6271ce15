/*
 * Copies an object tree out of a source into growable output blocks in another pointer size and
 * byte order, then packs those blocks into flat sections. The builder parses and measures source
 * type descriptions, copies an object's plain values, then follows its pointers depth first,
 * recording them as fixups instead of writing addresses. A shared table of places already copied
 * lets repeated references reuse earlier output and makes cycles end. A fault returns false
 * through the whole recursion, leaving the output incomplete. Flattening has to wait for a
 * finished tree, because only final block sizes turn block offsets into section offsets.
 */
#include "platform/animkit/treebuild.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

#include "platform/animkit/bytes.h"
#include "platform/animkit/kitlog.h"

namespace gr2::detail {

namespace {

// Both tags stand in the type slot of an object key, so a string, a type description and an
// ordinary object read from the same location get separate entries.
constexpr uint64_t kStringTag = ~uint64_t(0);
constexpr uint64_t kTypeTag = ~uint64_t(1);
constexpr int kMaxDepth = 400;  // nesting of references; deeper trees are rejected
constexpr uint32_t kMaxMembers = 4096;
constexpr int kMaxInlineNesting = 32;  // types embedded in types; deeper descriptions are rejected

// Ref has meaning only when HasRef is set. NameSlot is the place of the name pointer, not of the
// text; the pointer is resolved when the name is copied.
struct SrcMember {
  uint32_t Kind = 0;
  int32_t Width = 0;
  bool HasRef = false;
  Loc Ref;
  Loc NameSlot;
};

// The sizes and Mask may be read only once SizeState is 2. Mask is the OR of the unit sizes of all
// members, inline ones included, and decides the output block.
struct SrcType {
  Loc Where;
  std::vector<SrcMember> Members;
  int SizeState = 0;  // 0 unknown, 1 computing, 2 known
  uint64_t SrcSize = 0, DstSize = 0;
  uint32_t Mask = 0;
};

// Packs a location into one number: section 2, offset 0x10 gives 0x200000000010. Keys stay
// distinct while offsets are below 2^44.
uint64_t KeyOf(Loc loc) { return (uint64_t(loc.Section) << 44) ^ loc.Offset; }

// Divides rather than masks, so the alignment need not be a power of two; 0 and 1 leave the value
// alone. 13 aligned to 4 gives (13 + 3) / 4 * 4 = 16.
uint64_t AlignUp(uint64_t v, uint32_t a) { return a > 1 ? (v + a - 1) / a * a : v; }

class Builder {
 public:
  Builder(TreeSource& src, uint32_t targetPointerSize, bool targetLittle, uint64_t limit, TreeOutput& out)
      : src_(src), out_(out), limit_(limit), swap_(src.LittleEndian != targetLittle) {
    srcLayout_ = LayoutForPointerSize(src.PointerSize);
    dstLayout_ = LayoutForPointerSize(targetPointerSize);
    targetLittle_ = targetLittle;
    out_.Sections.assign(src.SectionCount(), {});
    // Blocks keep a buffer from the start, so places in empty blocks are never null.
    for (auto& section : out_.Sections)
      for (auto& block : section.Blocks) block.reserve(64);
  }

  // Must be checked before any traversal, since the other methods use both layouts without testing
  // them for null.
  bool Ready() const { return srcLayout_ && dstLayout_; }

  // The depth counter is shared with nested arrays and type descriptions, so a mixture of all
  // three is held to one limit.
  bool TraverseTree(Loc object, Loc type, OutRef& objectOut, OutRef& typeOut) {
    if (++depth_ > kMaxDepth) return Fail("PlatformConversion::TraverseTree: tree too deep");
    bool ok = TraverseInner(object, type, objectOut, typeOut);
    --depth_;
    return ok;
  }

 private:
  TreeSource& src_;
  TreeOutput& out_;
  uint64_t limit_;
  // Running total of output over all sections and blocks, alignment padding included; this is what
  // the size limit applies to.
  uint64_t produced_ = 0;
  // True when source and target byte orders differ; the order of the machine running the code
  // plays no part.
  bool swap_;
  bool targetLittle_ = true;
  const DescriptionLayout* srcLayout_;
  const DescriptionLayout* dstLayout_;
  int depth_ = 0;
  int inlineDepth_ = 0;
  // The unique_ptr keeps each parsed type at a fixed address, so SrcType pointers held by callers
  // survive later parses.
  std::map<uint64_t, std::unique_ptr<SrcType>> types_;
  // The type belongs to the key because an object and its first inline member share an address yet
  // differ in type. Single objects, strings and types use count 0, arrays their element count.
  std::map<std::tuple<uint64_t, uint64_t, uint64_t>, OutRef> objects_;  // (location, type, count)

  bool Fail(const char* text) {
    GR2_LOG(LogError, LogDataType, "%s", text);
    return false;
  }

  // Only ever clears ok, so the caller must start it as true; a failed read yields 0.
  uint32_t Read32(Loc loc, bool& ok) {
    const uint8_t* p = src_.Bytes(loc, 4);
    if (!p) {
      ok = false;
      return 0;
    }
    uint32_t v = Load32(p);
    return src_.LittleEndian ? v : Swap32(v);
  }

  void Write32(uint8_t* p, uint32_t v) { Store32(p, targetLittle_ ? v : Swap32(v)); }

  std::vector<uint8_t>& Block(const OutRef& r) { return out_.Sections[r.Section].Blocks[r.Block]; }
  // The pointer lasts only until the next Reserve on the same block, which may move the buffer.
  // Code that recurses keeps the OutRef and asks again.
  uint8_t* At(const OutRef& r, uint64_t extra = 0) { return Block(r).data() + r.Offset + extra; }

  // Appends zeroed bytes to a block (aligned first when asked); false past the size limit.
  bool Reserve(uint32_t section, uint32_t block, uint64_t bytes, bool align, OutRef& ref) {
    if (section >= out_.Sections.size()) return Fail("PlatformConversion: section index out of range");
    std::vector<uint8_t>& b = out_.Sections[section].Blocks[block];
    uint64_t start = align ? AlignUp(b.size(), src_.Alignment(section)) : b.size();
    // With 10 bytes in the block, alignment 4 and 8 bytes wanted, start is 12, the total grows by
    // 2 + 8 and the block ends at 20. Both limits are tested before the resize, and the second
    // keeps offsets within 32 bits for flattening.
    produced_ += (start - b.size()) + bytes;
    if (produced_ > limit_ || start + bytes > 0xFFFFFFF0ull) return Fail("PlatformConversion: converted file is too large");
    b.resize(start + bytes, 0);
    ref = {section, block, start};
    return true;
  }

  void AddFixup(const OutRef& from, uint64_t extra, const OutRef& to) {
    OutRef f = from;
    f.Offset += extra;
    out_.Fixups.push_back({f, to});
  }

  // Reads and caches a source type description.
  SrcType* Parse(Loc where) {
    auto found = types_.find(KeyOf(where));
    if (found != types_.end()) return found->second.get();
    auto type = std::make_unique<SrcType>();
    type->Where = where;
    for (uint32_t i = 0;; ++i) {
      if (i > kMaxMembers) {
        Fail("PlatformConversion: type description without an end");
        return nullptr;
      }
      Loc at{where.Section, where.Offset + uint64_t(i) * srcLayout_->Size};
      // Checks the whole entry, the closing one too, before any of its fields is read.
      if (!src_.Bytes(at, srcLayout_->Size)) {
        Fail("PlatformConversion: type description outside its section");
        return nullptr;
      }
      bool ok = true;
      SrcMember m;
      m.Kind = Read32(at, ok);
      if (m.Kind >= MemberTypeCount) {
        Fail("PlatformConversion: unknown member type");
        return nullptr;
      }
      if (m.Kind == EndMember) break;
      m.Width = static_cast<int32_t>(Read32({at.Section, at.Offset + srcLayout_->WidthOffset}, ok));
      if (m.Width < 0 || m.Width > 0x100000) {
        Fail("PlatformConversion: bad array width");
        return nullptr;
      }
      m.NameSlot = {at.Section, at.Offset + srcLayout_->NameOffset};
      m.HasRef = src_.Resolve({at.Section, at.Offset + srcLayout_->ReferenceOffset}, m.Ref);
      // An inline member's size comes from its referenced type, so without one the enclosing type
      // could not be measured. Other kinds may lack a reference and are then treated as empty when
      // copied.
      if (m.Kind == InlineMember && !m.HasRef) {
        Fail("PlatformConversion: inline member without a type");
        return nullptr;
      }
      type->Members.push_back(m);
    }
    SrcType* raw = type.get();
    // Stored before measuring, so an inline member leading back here finds this entry in state 1
    // and is reported as a cycle instead of being parsed forever.
    types_[KeyOf(where)] = std::move(type);
    if (!Measure(raw)) return nullptr;
    return raw;
  }

  // Widths 0 and 1 both mean a single value.
  static uint32_t Width(const SrcMember& m) { return m.Width > 1 ? uint32_t(m.Width) : 1; }

  // Source and target sizes and the marshalling mask; inline cycles and deep nesting are rejected.
  bool Measure(SrcType* t) {
    if (t->SizeState == 2) return true;
    if (inlineDepth_ >= kMaxInlineNesting) return Fail("PlatformConversion: inline members nest too deep");
    ++inlineDepth_;
    bool ok = MeasureInner(t);
    --inlineDepth_;
    return ok;
  }

  // Adds up member sizes with no padding between them, once per pointer size. An inline type is
  // parsed and measured first, which is why this recursion passes through the nesting limit in
  // Measure.
  bool MeasureInner(SrcType* t) {
    if (t->SizeState == 1) return Fail("PlatformConversion: type includes itself inline");
    t->SizeState = 1;
    uint64_t s = 0, d = 0;
    uint32_t mask = 0;
    for (const SrcMember& m : t->Members) {
      if (m.Kind == InlineMember) {
        SrcType* sub = Parse(m.Ref);
        if (!sub || !Measure(sub)) return false;
        s += sub->SrcSize;
        d += sub->DstSize;
        mask |= sub->Mask;
      } else {
        s += uint64_t(Width(m)) * GetKindSize(m.Kind, src_.PointerSize);
        d += uint64_t(Width(m)) * GetKindSize(m.Kind, dstLayout_->PointerBytes * 8);
        mask |= GetKindUnit(m.Kind);
      }
    }
    // Capping each type at 2^28 bytes also keeps later products in range: with a 31-bit element
    // count they stay below 2^59 and cannot overflow 64 bits.
    if (s > 0x10000000 || d > 0x10000000) return Fail("PlatformConversion: type too large");
    t->SrcSize = s;
    t->DstSize = d;
    t->Mask = mask;
    t->SizeState = 2;
    return true;
  }

  // Block 0 takes objects made only of 4-byte units and block 1 those made only of 2-byte units.
  // The rest go to block 2: a mask of 4 | 2 = 6, for example, or an empty type with mask 0.
  static uint32_t BlockForMask(uint32_t mask) { return mask == 4 ? 0 : mask == 2 ? 1 : 2; }

  // A null pointer is not a fault: the result is true with present false, and the caller adds no
  // fixup. An unterminated string has length 0, which leaves bytes null and fails.
  bool CopyString(Loc slot, OutRef& ref, bool& present) {
    Loc target;
    present = src_.Resolve(slot, target);
    if (!present) return true;
    auto key = std::make_tuple(KeyOf(target), kStringTag, uint64_t(0));
    auto found = objects_.find(key);
    if (found != objects_.end()) {
      ref = found->second;
      return true;
    }
    uint64_t length = src_.StringLength(target);
    const uint8_t* bytes = length ? src_.Bytes(target, length) : nullptr;
    if (!bytes) return Fail("PlatformConversion: string outside its section");
    if (!Reserve(src_.OutputSection(target), 2, length, false, ref)) return false;
    std::memcpy(At(ref), bytes, length);
    objects_[key] = ref;
    return true;
  }

  // Works in two passes: the first writes kinds and widths, the second copies names and referenced
  // types and links them by fixups. The entry after the last member is left zeroed to close the
  // list.
  bool CopyType(Loc where, OutRef& ref) {
    auto key = std::make_tuple(KeyOf(where), kTypeTag, uint64_t(0));
    auto found = objects_.find(key);
    if (found != objects_.end()) {
      ref = found->second;
      return true;
    }
    SrcType* t = Parse(where);
    if (!t) return Fail("PlatformConversion::TraverseTree: Failed to copy type");
    uint64_t count = t->Members.size() + 1;
    if (!Reserve(src_.OutputSection(where), 0, count * dstLayout_->Size, false, ref)) return false;
    for (size_t i = 0; i < t->Members.size(); ++i) {
      uint8_t* p = At(ref, i * dstLayout_->Size);
      Write32(p, t->Members[i].Kind);
      Write32(p + dstLayout_->WidthOffset, static_cast<uint32_t>(t->Members[i].Width));
    }
    // Registered before the second pass, so a type that refers to itself, such as a tree node with
    // child nodes, finds its own entry and the recursion stops.
    objects_[key] = ref;
    if (++depth_ > kMaxDepth) return Fail("PlatformConversion: type nesting too deep");
    for (size_t i = 0; i < t->Members.size(); ++i) {
      const SrcMember m = t->Members[i];
      OutRef name;
      bool present = false;
      if (!CopyString(m.NameSlot, name, present)) return false;
      if (present) AddFixup(ref, i * dstLayout_->Size + dstLayout_->NameOffset, name);
      // Variant kinds are absent here because their type is named by a pointer in each object, not
      // by the description; CopySubObjects copies those types.
      bool refers = m.Kind == InlineMember || m.Kind == ReferenceMember || m.Kind == ReferenceToArrayMember ||
                    m.Kind == ArrayOfReferencesMember;
      if (refers && m.HasRef) {
        OutRef sub;
        if (!CopyType(m.Ref, sub)) return false;
        AddFixup(ref, i * dstLayout_->Size + dstLayout_->ReferenceOffset, sub);
      }
    }
    --depth_;
    return true;
  }

  // Copies the plain values of one object; pointers are left zero for the fixups.
  bool CopyData(SrcType* t, const uint8_t* s, uint8_t* d) {
    const uint32_t sp = srcLayout_->PointerBytes, dp = dstLayout_->PointerBytes;
    for (const SrcMember& m : t->Members) {
      uint32_t w = Width(m);
      uint64_t sSize, dSize;
      if (m.Kind == InlineMember) {
        SrcType* sub = Parse(m.Ref);
        if (!sub || !CopyData(sub, s, d)) return false;
        sSize = sub->SrcSize;
        dSize = sub->DstSize;
      } else {
        sSize = uint64_t(w) * GetKindSize(m.Kind, src_.PointerSize);
        dSize = uint64_t(w) * GetKindSize(m.Kind, dp * 8);
        switch (m.Kind) {
          case Int8Member:
          case UInt8Member:
          case BinormalInt8Member:
          case NormalUInt8Member:
            std::memcpy(d, s, w);
            break;
          case Int16Member:
          case UInt16Member:
          case BinormalInt16Member:
          case NormalUInt16Member:
            std::memcpy(d, s, 2 * w);
            if (swap_) ReverseHalves(d, 2 * w);
            break;
          case Real32Member:
          case Int32Member:
          case UInt32Member:
          case TransformMember:
            std::memcpy(d, s, sSize);
            if (swap_) ReverseWords(d, sSize);
            break;
          // Only the leading count is plain data. A count of 3 going from little to big endian is
          // stored as 00 00 00 03. CopySubObjects may later reset it to zero, so it has to run
          // after this.
          case ReferenceToArrayMember:
          case ArrayOfReferencesMember: {
            uint32_t c = Load32(s);
            Store32(d, swap_ ? Swap32(c) : c);
            break;
          }
          case ReferenceToVariantArrayMember: {
            // Here the count sits behind the type pointer, at byte 4 with 32-bit pointers and byte
            // 8 with 64-bit ones, so its offset differs between source and target.
            uint32_t c = Load32(s + sp);
            Store32(d + dp, swap_ ? Swap32(c) : c);
            break;
          }
          default:
            break;
        }
      }
      s += sSize;
      d += dSize;
    }
    return true;
  }

  // Read as signed so that a value such as 0xFFFFFFFF becomes -1, fails the count > 0 tests and is
  // handled as an empty array.
  int32_t SourceCount(Loc at, bool& ok) { return static_cast<int32_t>(Read32(at, ok)); }

  // Keeps a count from standing beside a null pointer in the output. Zero has the same bytes in
  // either order, so no swap is needed.
  void ZeroCount(const OutRef& obj, uint64_t offset) { Store32(At(obj, offset), 0); }

  // Arrays of arrays nest like references and count against the same depth.
  bool ConvertArray(Loc array, Loc type, int32_t count, OutRef& ref) {
    if (++depth_ > kMaxDepth) return Fail("PlatformConversion::CopySubObjects: arrays nest too deep");
    bool ok = ConvertArrayInner(array, type, count, ref);
    --depth_;
    return ok;
  }

  bool ConvertArrayInner(Loc array, Loc type, int32_t count, OutRef& ref) {
    OutRef typeRef;
    if (!CopyType(type, typeRef)) return false;
    // An exact count is required for reuse: a 3-element array does not satisfy a later request for
    // 5 elements at the same place.
    auto key = std::make_tuple(KeyOf(array), KeyOf(type), uint64_t(count));
    auto found = objects_.find(key);
    if (found != objects_.end()) {
      ref = found->second;
      return true;
    }
    SrcType* t = Parse(type);
    if (!t) return false;
    const uint8_t* s = src_.Bytes(array, t->SrcSize * uint64_t(count));
    if (!s) return Fail("PlatformConversion::CopySubObjects: Failed to copy ReferenceToArrayMember object data");
    if (!Reserve(src_.OutputSection(array), BlockForMask(t->Mask), t->DstSize * uint64_t(count), true, ref)) return false;
    // Entered before the elements are followed, so an element that points back to this array finds
    // it.
    objects_[key] = ref;
    // Objects mixing unit sizes cannot be swapped as one run of equal units, so their place, type
    // and count are recorded. A mask of 6 has two bits set and is recorded; a mask of 4 is not.
    if (std::popcount(t->Mask) > 1) out_.Marshals.push_back({ref, typeRef, static_cast<uint32_t>(count)});
    // Elements without data pass the bounds check at any count, so leaving here avoids looping up
    // to 2^31 - 1 times over nothing.
    if (t->SrcSize == 0) return true;
    for (int32_t i = 0; i < count; ++i)
      if (!CopyData(t, s + t->SrcSize * i, At(ref, t->DstSize * i))) return false;
    for (int32_t i = 0; i < count; ++i) {
      OutRef element = ref;
      element.Offset += t->DstSize * i;
      if (!CopySubObjects(t, {array.Section, array.Offset + t->SrcSize * i}, element))
        return Fail("PlatformConversion::CopySubObjects: Failed to copy ReferenceToArrayMember SubObjects");
    }
    return true;
  }

  // Follows the pointers of one object whose plain values are already copied. The target is held
  // as an OutRef because the recursion may grow and move the very block it lies in; both positions
  // are passed by value, so stepping through an inline type leaves the caller's unchanged.
  bool CopySubObjects(SrcType* t, Loc s, OutRef d) {
    const uint32_t sp = srcLayout_->PointerBytes, dp = dstLayout_->PointerBytes;
    for (const SrcMember& m : t->Members) {
      uint64_t sSize, dSize;
      bool ok = true;
      if (m.Kind == InlineMember) {
        SrcType* sub = Parse(m.Ref);
        if (!sub || !CopySubObjects(sub, s, d)) return false;
        sSize = sub->SrcSize;
        dSize = sub->DstSize;
      } else {
        sSize = uint64_t(Width(m)) * GetKindSize(m.Kind, src_.PointerSize);
        dSize = uint64_t(Width(m)) * GetKindSize(m.Kind, dp * 8);
        Loc target;
        switch (m.Kind) {
          case ReferenceMember:
            // A null or untyped reference gets no fixup and stays zero. The returned type place is
            // not needed, as this member's type is linked from the description.
            if (m.HasRef && src_.Resolve(s, target)) {
              OutRef o, ty;
              if (!TraverseTree(target, m.Ref, o, ty)) return false;
              AddFixup(d, 0, o);
            }
            break;
          case ReferenceToArrayMember: {
            int32_t count = SourceCount(s, ok);
            if (!ok) return false;
            // The pointer follows the 4-byte count directly, at offset 4 in source and target
            // alike, even when pointers are 8 bytes wide.
            if (count > 0 && m.HasRef && src_.Resolve({s.Section, s.Offset + 4}, target)) {
              OutRef a;
              if (!ConvertArray(target, m.Ref, count, a)) return false;
              AddFixup(d, 4, a);
            } else {
              ZeroCount(d, 0);
            }
            break;
          }
          case ArrayOfReferencesMember: {
            int32_t count = SourceCount(s, ok);
            if (!ok) return false;
            if (count > 0 && m.HasRef && src_.Resolve({s.Section, s.Offset + 4}, target)) {
              // The source range is checked before space is taken, so a count larger than the
              // source can back fails without a big allocation.
              if (!src_.Bytes(target, uint64_t(count) * sp)) return Fail("PlatformConversion: reference array outside its section");
              OutRef a;
              if (!Reserve(src_.OutputSection(target), 2, uint64_t(count) * dp, false, a)) return false;
              for (int32_t i = 0; i < count; ++i) {
                Loc element;
                // A null element keeps its zeroed slot, so the positions of the others and the
                // count stay valid.
                if (!src_.Resolve({target.Section, target.Offset + uint64_t(i) * sp}, element)) continue;
                OutRef o, ty;
                if (!TraverseTree(element, m.Ref, o, ty)) return false;
                AddFixup(a, uint64_t(i) * dp, o);
              }
              AddFixup(d, 4, a);
            } else {
              ZeroCount(d, 0);
            }
            break;
          }
          case VariantReferenceMember: {
            Loc type;
            // The type has to resolve first, because without it the object's bytes cannot be
            // interpreted; both pointers then stay null. A known type with a null object still
            // keeps its type pointer.
            if (src_.Resolve(s, type)) {
              OutRef ty;
              if (!CopyType(type, ty)) return false;
              AddFixup(d, 0, ty);
              if (src_.Resolve({s.Section, s.Offset + sp}, target)) {
                OutRef o;
                if (!TraverseTree(target, type, o, ty)) return false;
                AddFixup(d, dp, o);
              }
            }
            break;
          }
          case ReferenceToVariantArrayMember: {
            Loc type;
            int32_t count = SourceCount({s.Section, s.Offset + sp}, ok);
            if (!ok) return false;
            bool hasType = src_.Resolve(s, type);
            if (hasType) {
              OutRef ty;
              if (!CopyType(type, ty)) return false;
              AddFixup(d, 0, ty);
            }
            // An empty array keeps the type pointer added above and only loses its count. For
            // 64-bit targets the count is at byte 8 and the data pointer at byte 12.
            if (hasType && count > 0 && src_.Resolve({s.Section, s.Offset + sp + 4}, target)) {
              OutRef a;
              if (!ConvertArray(target, type, count, a))
                return Fail("PlatformConversion::CopySubObjects: Failed to copy ReferenceToVariantArrayMember object data");
              AddFixup(d, dp + 4, a);
            } else {
              ZeroCount(d, dp);
            }
            break;
          }
          case StringMember: {
            OutRef str;
            bool present = false;
            if (!CopyString(s, str, present)) return false;
            if (present) AddFixup(d, 0, str);
            break;
          }
          default:
            break;
        }
      }
      s.Offset += sSize;
      d.Offset += dSize;
    }
    return true;
  }

  // Copies a single object and reports where it and its type ended up, reusing an earlier copy of
  // the same place and type.
  bool TraverseInner(Loc object, Loc type, OutRef& objectOut, OutRef& typeOut) {
    if (!CopyType(type, typeOut)) return Fail("PlatformConversion::TraverseTree: Failed to copy type");
    auto key = std::make_tuple(KeyOf(object), KeyOf(type), uint64_t(0));
    // Count sorts last in the key, so searching from count 0 finds any entry for this place and
    // type. If the object was already copied as the start of a 3-element array, the reference
    // points at that array's first element.
    auto found = objects_.lower_bound(key);
    if (found != objects_.end() && std::get<0>(found->first) == KeyOf(object) &&
        std::get<1>(found->first) == KeyOf(type)) {
      objectOut = found->second;
      return true;
    }
    SrcType* t = Parse(type);
    if (!t) return false;
    const uint8_t* s = src_.Bytes(object, t->SrcSize);
    if (!s) return Fail("PlatformConversion::TraverseTree: Failed to ObjectData");
    if (!Reserve(src_.OutputSection(object), BlockForMask(t->Mask), t->DstSize, true, objectOut)) return false;
    // Must precede CopySubObjects: a child pointing back to its parent then gets this place
    // instead of starting another copy.
    objects_[key] = objectOut;
    if (std::popcount(t->Mask) > 1) out_.Marshals.push_back({objectOut, typeOut, 1});
    if (!CopyData(t, s, At(objectOut))) return Fail("PlatformConversion::TraverseTree: Failed to ObjectData");
    if (!CopySubObjects(t, object, objectOut)) return Fail("PlatformConversion::TraverseTree: Failed to CopySubObjects");
    return true;
  }
};

}  // namespace

bool BuildTree(TreeSource& source, Loc rootObject, Loc rootType, uint32_t targetPointerSize, bool targetLittleEndian,
               uint64_t sizeLimit, TreeOutput& out) {
  // Clears earlier results, as the builder only appends to the fixup and marshalling lists.
  out = {};
  Builder builder(source, targetPointerSize, targetLittleEndian, sizeLimit, out);
  if (!builder.Ready()) return false;
  return builder.TraverseTree(rootObject, rootType, out.RootObject, out.RootType);
}

bool FlattenTree(const TreeOutput& tree, TreeSource& source, std::vector<FlatSection>& sections, Reference& rootObject,
                 Reference& rootType) {
  size_t count = tree.Sections.size();
  sections.assign(count, {});
  std::vector<std::array<uint64_t, 3>> starts(count);
  for (size_t i = 0; i < count; ++i) {
    uint32_t a = source.Alignment(static_cast<uint32_t>(i));
    const auto& b = tree.Sections[i].Blocks;
    // With block sizes 10, 6 and 3 and alignment 4, the blocks start at 0, 12 and 20 and the
    // section is 24 bytes long. Aligned starts preserve the alignment that Reserve gave objects
    // relative to their block.
    uint64_t s1 = AlignUp(b[0].size(), a);
    uint64_t s2 = AlignUp(s1 + b[1].size(), a);
    uint64_t total = AlignUp(s2 + b[2].size(), a);
    if (total > 0xFFFFFFF0ull) return false;
    starts[i] = {0, s1, s2};
    FlatSection& f = sections[i];
    f.Bytes.assign(total, 0);
    for (int k = 0; k < 3; ++k)
      if (!b[k].empty()) std::memcpy(f.Bytes.data() + starts[i][k], b[k].data(), b[k].size());
    // Both ends include the padding before the next block, so they equal the starts of blocks 1
    // and 2.
    f.WordBlockEnd = static_cast<uint32_t>(s1);
    f.HalfwordBlockEnd = static_cast<uint32_t>(s2);
  }
  // Usable only after the loop above has filled starts for every section, because a fixup may
  // point into a later one. The cast loses nothing, as section totals were limited to 32 bits.
  auto flat = [&](const OutRef& r) { return static_cast<uint32_t>(starts[r.Section][r.Block] + r.Offset); };
  for (const OutFixup& f : tree.Fixups) {
    // A fixup is listed under the section holding the pointer, not the one it points to; the
    // target section is stored as the middle number.
    auto& list = sections[f.From.Section].PointerFixups;
    list.push_back(flat(f.From));
    list.push_back(f.To.Section);
    list.push_back(flat(f.To));
  }
  for (const OutMarshal& m : tree.Marshals) {
    // Grouped by the section of the object to be marshalled; its type may lie in another section
    // and so carries its own section index.
    auto& list = sections[m.Object.Section].MarshallingFixups;
    list.push_back(m.Count);
    list.push_back(flat(m.Object));
    list.push_back(m.Type.Section);
    list.push_back(flat(m.Type));
  }
  rootObject = {tree.RootObject.Section, flat(tree.RootObject)};
  rootType = {tree.RootType.Section, flat(tree.RootType)};
  return true;
}

}  // namespace gr2::detail
