// Rebuilding an object tree in another pointer size and byte order: the engine behind loading
// (file sections to native layout) and writing (native objects to a file's layout).
#pragma once
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "platform/animkit/grannyfile.h"

namespace gr2::detail {

struct Loc {
  uint32_t Section = 0;
  uint64_t Offset = 0;
};

// Where the tree is read from. Every read is bounds-checked by the source.
class TreeSource {
 public:
  virtual ~TreeSource() = default;
  uint32_t PointerSize = 32;
  bool LittleEndian = true;
  // count bytes at loc, or null when they are not all inside the source.
  virtual const uint8_t* Bytes(Loc loc, uint64_t count) = 0;
  // The target of the pointer stored at slot; false for a null pointer.
  virtual bool Resolve(Loc slot, Loc& target) = 0;
  // Length of the text at loc with its terminator; 0 when it is not terminated inside the source.
  virtual uint64_t StringLength(Loc loc) = 0;
  virtual uint32_t OutputSection(Loc loc) = 0;
  virtual uint32_t SectionCount() = 0;
  virtual uint32_t Alignment(uint32_t section) = 0;
};

struct OutRef {
  uint32_t Section = 0;
  uint32_t Block = 0;
  uint64_t Offset = 0;
};

struct OutFixup {
  OutRef From, To;
};

struct OutMarshal {
  OutRef Object, Type;
  uint32_t Count;
};

struct TreeOutput {
  struct Section {
    std::vector<uint8_t> Blocks[3];
  };
  std::vector<Section> Sections;
  std::vector<OutFixup> Fixups;
  std::vector<OutMarshal> Marshals;
  OutRef RootObject, RootType;
};

// Converts everything reachable from the root; false (with a log line) on any fault.
bool BuildTree(TreeSource& source, Loc rootObject, Loc rootType, uint32_t targetPointerSize, bool targetLittleEndian,
               uint64_t sizeLimit, TreeOutput& out);

struct FlatSection {
  std::vector<uint8_t> Bytes;  // ExpandedSize bytes
  uint32_t WordBlockEnd = 0, HalfwordBlockEnd = 0;
  std::vector<uint32_t> PointerFixups;      // FromOffset, SectionIndex, Offset per fixup
  std::vector<uint32_t> MarshallingFixups;  // Count, Offset, SectionIndex, Offset per fixup
};

// Lays out each section's three blocks at aligned starts and resolves the fixups to offsets.
bool FlattenTree(const TreeOutput& tree, TreeSource& source, std::vector<FlatSection>& sections, Reference& rootObject,
                 Reference& rootType);

// The writer's two halves: the tree below a native root flattened into sections of the options'
// pointer size and byte order (false when it cannot be converted), and the file image of
// flattened sections (empty when their number differs from the options' section count).
bool FlattenNative(const MemberDescription* rootType, const void* rootObject, const WriteOptions& options,
                   std::vector<FlatSection>& sections, Reference& rootObjectOut, Reference& rootTypeOut);
std::vector<uint8_t> WriteFlatFile(std::vector<FlatSection> sections, Reference rootObject, Reference rootType,
                                   const WriteOptions& options);

}  // namespace gr2::detail
