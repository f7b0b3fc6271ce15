/*
 * Reads sectioned object files into native memory and writes object trees back out in a chosen
 * pointer size and byte order. Reading goes from the magic and header to the section bytes and
 * pointer fixups, then rebuilds the object tree as 64-bit little-endian sections whose pointers
 * are real addresses; this rebuild runs even for files that are already native. Loading sections
 * one by one skips the rebuild, so no root is available afterwards. Writing feeds live objects
 * through the same tree builder, then lays out header, section table, data and fixups, with the
 * checksum last. The GrannyFile owns its section memory until ReleaseFile, apart from memory lent
 * by the caller.
 */
#include "platform/animkit/grannyfile.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/animkit/bytes.h"
#include "platform/animkit/coder.h"
#include "platform/animkit/fileinfo.h"
#include "platform/animkit/kept.h"
#include "platform/animkit/kitlog.h"
#include "platform/animkit/treebuild.h"

namespace gr2 {

// Each of these four values fixes both the pointer size and the byte order of a file.
// DecodeMagicValue reads them and WriteFlatFile writes them, so both must use the same bytes.
const uint8_t kMagic32Little[16] = {0x29, 0xDE, 0x6C, 0xC0, 0xBA, 0xA4, 0x53, 0x2B,
                                    0x25, 0xF5, 0xB7, 0xA5, 0xF6, 0x66, 0xE2, 0xEE};
const uint8_t kMagic32Big[16] = {0x0E, 0x11, 0x95, 0xB5, 0x6A, 0xA5, 0xB5, 0x4B,
                                 0xEB, 0x28, 0x28, 0x50, 0x25, 0x78, 0xB3, 0x04};
const uint8_t kMagic64Little[16] = {0xE5, 0x9B, 0x49, 0x5E, 0x6F, 0x63, 0x1F, 0x14,
                                    0x1E, 0x13, 0xEB, 0xA9, 0x90, 0xBE, 0xED, 0xC4};
const uint8_t kMagic64Big[16] = {0x31, 0x95, 0xD4, 0xE3, 0x20, 0xDC, 0x4F, 0x62,
                                 0xCC, 0x36, 0xD0, 0x3A, 0xB1, 0x82, 0xFF, 0x89};
// The legacy value means 32-bit pointers, and the byte order follows from how it is stored: as
// listed for little-endian, with each 4-byte group reversed for big-endian.
const uint8_t kLegacyMagic[16] = {0xB8, 0x67, 0xB0, 0xCA, 0xF8, 0x6D, 0xB1, 0x0F,
                                  0x84, 0x72, 0x8C, 0x7E, 0x5E, 0x19, 0x00, 0x1E};

namespace {

// Upper limit for a section's expanded size, 256 MB unless SetMaxSectionSize changes it. A size
// equal to the limit is still accepted. It is tested before memory is allocated, as the size comes
// straight from the file.
uint32_t gMaxSectionSize = 256u << 20;
constexpr uint32_t kMaxSections = 4096;
constexpr uint32_t kMaxAlignment = 4096;
constexpr uint32_t kPlatformPointerSize = 64;

// Compares a with b after turning round each group of four bytes. For i = 5 the index is 4 + 3 - 1
// = 6, so byte 5 of a must equal byte 6 of b.
bool MatchesReversed(const uint8_t* a, const uint8_t* b) {
  for (int i = 0; i < 16; ++i)
    if (a[i] != b[(i & ~3) + 3 - (i & 3)]) return false;
  return true;
}

// Bounds-checked view of the image being read.
struct Image {
  const uint8_t* Bytes;
  uint64_t Size;
  // Comparing count with Size - offset avoids the sum offset + count, which could wrap. With Size
  // 100, offset 90 and count 20, the test 20 > 10 gives null.
  const uint8_t* At(uint64_t offset, uint64_t count) const {
    if (offset > Size || count > Size - offset) return nullptr;
    return Bytes + offset;
  }
};

// The loaded sections of a file in its own byte order and pointer size, read through its fixups.
class FileSource : public detail::TreeSource {
 public:
  // From is the byte offset of a pointer slot within its own section; To is the section and offset
  // the pointer leads to.
  struct Fixup {
    uint32_t From;
    Reference To;
  };
  struct Span {
    const uint8_t* Bytes = nullptr;
    uint64_t Size = 0;
  };
  // The spans borrow the memory held in GrannyFile::Sections, so they must not be read once
  // FreeSection has run on those sections.
  std::vector<Span> Data;
  // One list per section, and each must be sorted by From, because Resolve uses a binary search.
  std::vector<std::vector<Fixup>> Fixups;
  std::vector<uint32_t> Alignments;

  // Returns null for an unknown section, a section without memory or a range that runs past its
  // end. A count of 0 exactly at the end is allowed, and StringLength relies on being able to ask
  // for 0 bytes.
  const uint8_t* Bytes(detail::Loc loc, uint64_t count) override {
    if (loc.Section >= Data.size()) return nullptr;
    const Span& d = Data[loc.Section];
    if (!d.Bytes || loc.Offset > d.Size || count > d.Size - loc.Offset) return nullptr;
    return d.Bytes + loc.Offset;
  }
  // Finds where a pointer slot leads by looking up its offset in the fixups; the bytes stored in
  // the slot itself are not consulted. False stands for a null pointer. The target offset is not
  // checked here but when Bytes is asked for it.
  bool Resolve(detail::Loc slot, detail::Loc& target) override {
    // Fixup offsets have 32 bits. Without this test a larger slot offset would be cut down by the
    // cast below and could match an unrelated fixup.
    if (slot.Section >= Fixups.size() || slot.Offset > 0xFFFFFFFFull) return false;
    const auto& list = Fixups[slot.Section];
    auto it = std::lower_bound(list.begin(), list.end(), uint32_t(slot.Offset),
                               [](const Fixup& f, uint32_t v) { return f.From < v; });
    // The search stops at the first entry not below the slot, so an exact match is still needed.
    // If two fixups share a slot, the first in file order wins, since the sort in
    // ReadFileFromReader is stable.
    if (it == list.end() || it->From != slot.Offset) return false;
    // Pointers into a section without memory are null.
    if (it->To.SectionIndex >= Data.size() || !Data[it->To.SectionIndex].Bytes) return false;
    target = {it->To.SectionIndex, it->To.Offset};
    return true;
  }
  // The length includes the terminator, so "abc" gives 4. A result of 0 means that no terminator
  // was found before the end of the section.
  uint64_t StringLength(detail::Loc loc) override {
    const uint8_t* p = Bytes(loc, 0);
    if (!p) return 0;
    const void* end = std::memchr(p, 0, Data[loc.Section].Size - loc.Offset);
    return end ? static_cast<const uint8_t*>(end) - p + 1 : 0;
  }
  // Objects stay in the section they came from. PlatformConversion depends on this, as it installs
  // result i as section i of the same file.
  uint32_t OutputSection(detail::Loc loc) override { return loc.Section; }
  uint32_t SectionCount() override { return static_cast<uint32_t>(Data.size()); }
  uint32_t Alignment(uint32_t section) override { return section < Alignments.size() ? Alignments[section] : 4; }
};

// Reader callbacks take signed 32-bit positions, so nothing can be read from beyond this one.
constexpr int32_t kMaxReadPosition = 0x7FFFFFFF;
constexpr uint64_t kFirstReadPiece = 1u << 12;
constexpr uint64_t kReadPiece = 1u << 20;
// Largest capacity of the per-thread buffer for stored bytes that is kept between sections, 4 MB.
constexpr size_t kKeptStoredBytes = 4u << 20;

// Reads exactly count bytes at position into buffer, asking the reader as often as it needs.
bool ReadInto(FileReader* reader, uint64_t position, uint64_t count, uint8_t* buffer) {
  // A reader may return fewer bytes than asked for, so the loop goes on from where it stopped. A
  // count of 0 succeeds without calling the reader at all.
  for (uint64_t done = 0; done < count;) {
    uint64_t at = position + done;
    if (at > uint64_t(kMaxReadPosition)) return false;
    int32_t piece = static_cast<int32_t>(std::min<uint64_t>(count - done, uint64_t(kMaxReadPosition)));
    int32_t got = ReadAtMost(reader, static_cast<int32_t>(at), piece, buffer + done);
    // Zero means the end of the data or a failure; carrying on would loop forever.
    if (got <= 0) return false;
    done += uint64_t(got);
  }
  return true;
}

// Reads exactly count bytes at position into out (followed by padding zero bytes); out grows
// piece by piece, from 4 KB and doubling up to 1 MB a piece, so a count the reader cannot back
// costs no more memory, and no more zeroing, than about twice the bytes it has.
bool ReadBlock(FileReader* reader, uint64_t position, uint64_t count, std::vector<uint8_t>& out, uint64_t padding = 0) {
  out.clear();
  for (uint64_t done = 0; done < count;) {
    // Each piece is as large as what has been read so far, within the two limits. A count of 10000
    // is read as 4096, 4096 and 1808 bytes.
    uint64_t piece = std::min(std::clamp(done, kFirstReadPiece, kReadPiece), count - done);
    out.resize(done + piece);
    if (!ReadInto(reader, position + done, piece, out.data() + done)) return false;
    done += piece;
  }
  out.resize(count + padding, 0);
  return true;
}

// Reads and expands a section's stored bytes into memory of at least Align4(ExpandedSize) bytes;
// the result is in the file's byte order, and the memory past the bytes it holds up to
// Align4(ExpandedSize) is zero. Only that tail is zeroed, after the read: the memory may be
// the caller's and used before, and a section whose bytes the file does not hold costs no
// zeroing of memory the read never fills.
bool ReadSectionData(FileReader* reader, const SectionHeader& s, int index, bool reversed, uint8_t* memory) {
  const uint32_t end = Align4(s.ExpandedSize);
  if (s.Compression == 0) {
    // An uncompressed section may store fewer bytes than it expands to, and the rest becomes zero:
    // DataSize 10 with ExpandedSize 16 reads 10 bytes and clears 6. Taking the smaller value also
    // keeps a larger DataSize from running past the memory.
    const uint32_t stored = std::min(s.DataSize, s.ExpandedSize);
    if (!ReadInto(reader, s.DataOffset, stored, memory)) {
      GR2_LOG(LogError, LogFileReading, "Section %d data lies outside the file", index);
      return false;
    }
    std::memset(memory + stored, 0, end - stored);
    return true;
  }
  // The stored bytes go to a buffer the thread keeps for the next section, unless it grew past
  // kKeptStoredBytes (a file's sections are read one after another, most of them small).
  thread_local std::vector<uint8_t> scratch;
  ReclaimSpare(scratch);
  const bool read = ReadBlock(reader, s.DataOffset, s.DataSize, scratch, CompressionPadding(s.Compression));
  HideSpare(scratch);
  // The decoded bytes stay in the file's byte order.
  const bool decoded = read && DecompressData(s.Compression, reversed, s.DataSize, scratch.data(), s.WordBlockEnd,
                                              s.HalfwordBlockEnd, s.ExpandedSize, memory);
  // Done only after decoding, which still reads the buffer, but before the failure returns, so an
  // oversized buffer is dropped on those paths too. The swap is needed because clearing a vector
  // keeps its capacity.
  if (scratch.capacity() > kKeptStoredBytes) std::vector<uint8_t>().swap(scratch);
  if (!read) {
    GR2_LOG(LogError, LogFileReading, "Section %d data lies outside the file", index);
    return false;
  }
  if (!decoded) {
    GR2_LOG(LogError, LogFileReading, "Section %d could not be decompressed", index);
    return false;
  }
  // A decoded section fills every byte up to ExpandedSize.
  std::memset(memory + s.ExpandedSize, 0, end - s.ExpandedSize);
  return true;
}

// Loads one section; platformOrder reverses its word and halfword blocks of a byte-reversed file.
bool LoadSectionAt(FileReader* reader, GrannyFile* file, int32_t index, void* userMemory, uint32_t userMemorySize,
                   bool platformOrder) {
  if (!file) return false;
  if (index < 0 || index >= file->SectionCount) {
    GR2_LOG(LogError, LogFileReading, "SectionIndex %d is out of range [0, %d)", index, file->SectionCount);
    return false;
  }
  // A loaded section counts as success, but any memory the caller passed in is left unused;
  // FreeSection has to come first to load it elsewhere.
  if (file->Sections[index]) {
    GR2_LOG(LogWarning, LogFileReading, "Ignored request to read already populated file section %d", index);
    return true;
  }
  // Conversion overwrites the sizes and block ends in the section table with those of the rebuilt
  // data, so they no longer describe the stored bytes.
  if (file->Converted) {
    GR2_LOG(LogError, LogFileReading, "Section %d of a converted file cannot be read again from its stored bytes",
            index);
    return false;
  }
  const SectionHeader& s = file->SectionTable[index];
  // An empty section succeeds and its entry in Sections stays null, so callers must not take null
  // as proof of a failed load.
  if (s.ExpandedSize == 0) return true;
  if (s.ExpandedSize > gMaxSectionSize) {
    GR2_LOG(LogError, LogFileReading, "Section %d is too large (%u bytes)", index, s.ExpandedSize);
    return false;
  }
  // A section is laid out as 32-bit words up to WordBlockEnd, 16-bit halves up to
  // HalfwordBlockEnd, then plain bytes. The reversal below subtracts these ends, so they must be
  // in order and inside the section.
  if (s.WordBlockEnd > s.HalfwordBlockEnd || s.HalfwordBlockEnd > s.ExpandedSize) {
    GR2_LOG(LogError, LogFileReading, "Section %d has inconsistent block ends", index);
    return false;
  }
  // A zero alignment is logged but does not stop the load; 4 is used in its place.
  if (s.Alignment == 0) GR2_LOG(LogError, LogMemory, "Alignment > 0 was not true");
  uint32_t alignment = s.Alignment ? s.Alignment : 4;
  if (alignment > kMaxAlignment) {
    GR2_LOG(LogError, LogFileReading, "Section %d has an alignment of %u", index, s.Alignment);
    return false;
  }
  const uint32_t needed = Align4(s.ExpandedSize);
  if (userMemory && userMemorySize < needed) {
    GR2_LOG(LogError, LogFileReading, "Section %d needs %u bytes of memory, %u were given", index, needed,
            userMemorySize);
    return false;
  }
  uint8_t* memory = static_cast<uint8_t*>(userMemory ? userMemory : Allocate(needed, alignment));
  if (!memory) {
    GR2_LOG(LogError, LogMemory, "Unable to allocate %u bytes for section %d", needed, index);
    return false;
  }
  // On failure only memory allocated here is released. The caller's memory stays the caller's,
  // though part of it may have been overwritten.
  if (!ReadSectionData(reader, s, index, file->ByteReversed, memory)) {
    if (!userMemory) Deallocate(memory);
    return false;
  }
  // With WordBlockEnd 8 and HalfwordBlockEnd 12, two words and two halves are reversed and the
  // bytes from 12 on are left alone. ReadFileFromReader passes false for platformOrder, since its
  // tree builder expects the file's own order.
  if (platformOrder && file->ByteReversed) {
    ReverseWords(memory, s.WordBlockEnd);
    ReverseHalves(memory + s.WordBlockEnd, s.HalfwordBlockEnd - s.WordBlockEnd);
  }
  file->Sections[index] = memory;
  // Records who owns the memory; FreeSection deallocates only when this is false.
  file->SectionInUserMemory[index] = userMemory != nullptr;
  file->SectionMarshalled[index] = !file->ByteReversed;
  return true;
}

// Reads count entries of the given number of 32-bit words and returns them as one flat list in
// native order: 2 entries of 3 words are 24 bytes and give 6 values. The size is computed in 64
// bits because count comes from the file.
bool ReadFixups(FileReader* reader, uint32_t offset, uint32_t count, uint32_t words, bool reversed,
                std::vector<uint32_t>& out) {
  out.clear();
  std::vector<uint8_t> bytes;
  if (!ReadBlock(reader, offset, uint64_t(count) * words * 4, bytes)) return false;
  out.resize(uint64_t(count) * words);
  for (size_t i = 0; i < out.size(); ++i) {
    uint32_t v = Load32(bytes.data() + 4 * i);
    out[i] = reversed ? Swap32(v) : v;
  }
  return true;
}

// Builds native sections from the loaded source sections and installs them in the file.
bool PlatformConversion(GrannyFile* file, FileSource& source) {
  FileHeader& h = file->Header;
  detail::Loc rootType{h.RootTypeReference.SectionIndex, h.RootTypeReference.Offset};
  detail::Loc rootObject{h.RootObjectReference.SectionIndex, h.RootObjectReference.Offset};
  // The first four bytes of a type are the kind of its first member, and 0 there means an empty
  // type. Zero reads the same in either byte order, so no swap is needed before the test.
  const uint8_t* first = source.Bytes(rootType, 4);
  if (!first || Load32(first) == 0) {
    GR2_LOG(LogError, LogDataType,
            "PlatformConversion: Cannot convert Raw File types (empty type as root object type detected)");
    return false;
  }
  uint64_t total = 0;
  for (const auto& d : source.Data) total += d.Size;
  // Caps how far the tree may grow, as the result can be larger than its source: 1 MB of sections
  // allows 32 MB, and 100 KB still gets the minimum of 16 MB.
  uint64_t limit = std::max<uint64_t>(16u << 20, total * 32);
  detail::TreeOutput tree;
  if (!detail::BuildTree(source, rootObject, rootType, kPlatformPointerSize, true, limit, tree)) {
    GR2_LOG(LogError, LogDataType, "PlatformConversion: Initial tree traversal failed");
    return false;
  }
  std::vector<detail::FlatSection> flat;
  Reference newObject, newType;
  if (!detail::FlattenTree(tree, source, flat, newObject, newType)) {
    GR2_LOG(LogError, LogDataType, "PlatformConversion: Failed to write flattened sections and fixups");
    return false;
  }
  // All new memory is obtained before the file is touched, so a failed allocation leaves the file
  // with its old sections. Entries of empty sections stay null.
  std::vector<uint8_t*> memory(flat.size(), nullptr);
  for (size_t i = 0; i < flat.size(); ++i) {
    if (flat[i].Bytes.empty()) continue;
    memory[i] = static_cast<uint8_t*>(Allocate(flat[i].Bytes.size() + 16, source.Alignment(uint32_t(i))));
    if (!memory[i]) {
      GR2_LOG(LogError, LogDataType, "WriteFixupsAndFlattenSections: Failed to create flattened array (attempting: %d",
              int(flat[i].Bytes.size() + 16));
      GR2_LOG(LogError, LogDataType, "PlatformConversion: Failed to write flattened sections and fixups");
      for (uint8_t* m : memory) Deallocate(m);
      return false;
    }
    std::memcpy(memory[i], flat[i].Bytes.data(), flat[i].Bytes.size());
    std::memset(memory[i] + flat[i].Bytes.size(), 0, 16);
  }
  // Patch every pointer with its native address.
  for (size_t i = 0; i < flat.size(); ++i) {
    // Each fixup is three words: slot offset, target section, target offset. The triple 16, 2, 64
    // in section 0 writes the address memory[2] + 64 at byte 16 of section 0. This needs a second
    // loop because a pointer may lead to a section that comes later.
    const auto& list = flat[i].PointerFixups;
    for (size_t k = 0; k + 2 < list.size(); k += 3) {
      uint32_t from = list[k], toSection = list[k + 1], toOffset = list[k + 2];
      // Skips slots whose 8 bytes would not fit in the section, and targets in sections that do
      // not exist.
      if (!memory[i] || uint64_t(from) + 8 > flat[i].Bytes.size() || toSection >= flat.size()) continue;
      uint8_t* target = memory[toSection] ? memory[toSection] + toOffset : nullptr;
      StorePtr(memory[i] + from, target);
    }
  }
  // The source sections can go now, since the flattened copies no longer refer to them. The loop
  // expects flat to hold one entry for each section of the file.
  for (int32_t i = 0; i < file->SectionCount; ++i) {
    FreeSection(file, i);
    SectionHeader& s = file->SectionTable[i];
    s.ExpandedSize = static_cast<uint32_t>(flat[i].Bytes.size());
    s.WordBlockEnd = flat[i].WordBlockEnd;
    s.HalfwordBlockEnd = flat[i].HalfwordBlockEnd;
    // The flat lists hold plain words, 3 to a pointer fixup and 4 to a marshalling fixup, while
    // the table counts whole entries.
    s.PointerFixupCount = static_cast<uint32_t>(flat[i].PointerFixups.size() / 3);
    s.MarshallingFixupCount = static_cast<uint32_t>(flat[i].MarshallingFixups.size() / 4);
    file->Sections[i] = memory[i];
    file->SectionInUserMemory[i] = false;
    file->SectionMarshalled[i] = true;
  }
  // The root objects have moved during the rebuild, so the references from the file would now lead
  // to the wrong places.
  h.RootObjectReference = newObject;
  h.RootTypeReference = newType;
  file->ByteReversed = false;
  // From here on GetRootReference gives out pointers, and LoadSection refuses to load from the
  // stored bytes.
  file->Converted = true;
  return true;
}

}  // namespace

void SetMaxSectionSize(uint32_t bytes) { gMaxSectionSize = bytes; }

// Sets both outputs on a match and leaves them untouched when it returns false. The legacy value
// is tried first; there the way it matched decides the byte order.
bool DecodeMagicValue(const uint8_t magic[16], uint32_t& pointerSize, bool& littleEndian) {
  if (std::memcmp(magic, kLegacyMagic, 16) == 0 || MatchesReversed(magic, kLegacyMagic)) {
    pointerSize = 32;
    littleEndian = std::memcmp(magic, kLegacyMagic, 16) == 0;
    return true;
  }
  struct Row {
    const uint8_t* Bytes;
    uint32_t PointerSize;
    bool Little;
  };
  // For these values the byte order comes from the row, whether the bytes matched directly or with
  // their groups reversed.
  const Row rows[4] = {{kMagic32Little, 32, true}, {kMagic32Big, 32, false}, {kMagic64Little, 64, true}, {kMagic64Big, 64, false}};
  for (const Row& r : rows) {
    if (std::memcmp(magic, r.Bytes, 16) == 0 || MatchesReversed(magic, r.Bytes)) {
      pointerSize = r.PointerSize;
      littleEndian = r.Little;
      return true;
    }
  }
  GR2_LOG(LogWarning, LogFileReading, "Magic value (0x%x, 0x%x, 0x%x, 0x%x) doesn't match any known file format",
          Load32(magic), Load32(magic + 4), Load32(magic + 8), Load32(magic + 12));
  return false;
}

// Wraps the callback so that every failure, including a missing reader or callback, comes back as
// 0, which ReadInto treats as the end of the data.
int32_t ReadAtMost(FileReader* reader, int32_t position, int32_t count, void* buffer) {
  if (!reader || !reader->ReadAtMostCallback || !buffer || count <= 0) return 0;
  int32_t got = reader->ReadAtMostCallback(reader, position, count, buffer);
  // A reader that claims more than it was asked for has failed.
  return got < 0 || got > count ? 0 : got;
}

// A reader from CreateMemoryFileReader is freed by this call and must not be used again. One set
// up by InitMemoryFileReader has no close callback, so nothing happens to it.
void CloseFileReader(FileReader* reader) {
  if (reader && reader->CloseFileReaderCallback) reader->CloseFileReaderCallback(reader);
}

int32_t MemoryReadAtMost(FileReader* reader, int32_t position, int32_t count, void* buffer) {
  auto* m = static_cast<MemoryFileReader*>(reader);
  if (!m || !m->Memory || !buffer || count <= 0 || m->Size <= 0) return 0;
  // The block stands for file positions from StartOffset up to StartOffset + Size, added in 64
  // bits so the end cannot overflow. With StartOffset 100 and Size 50, a request for 20 bytes at
  // 140 copies the last 10, from Memory + 40.
  const int64_t start = m->StartOffset, end = start + m->Size;
  if (position < start || position >= end) return 0;
  const int64_t n = std::min<int64_t>(count, end - position);
  std::memcpy(buffer, m->Memory + (position - start), static_cast<size_t>(n));
  return static_cast<int32_t>(n);
}

// The reader keeps the memory pointer without copying the data, so the block must outlive it. Null
// memory or a negative size makes an empty reader.
void InitMemoryFileReader(MemoryFileReader* reader, const char* sourceFile, int32_t sourceLine, int32_t startOffset,
                          int32_t size, const void* memory) {
  if (!reader) return;
  reader->SourceFileName = sourceFile;
  reader->SourceLineNumber = sourceLine;
  reader->CloseFileReaderCallback = nullptr;
  reader->ReadAtMostCallback = MemoryReadAtMost;
  reader->StartOffset = startOffset;
  reader->Size = memory && size > 0 ? size : 0;
  reader->Memory = static_cast<const uint8_t*>(memory);
}

FileReader* CreateMemoryFileReader(const char* sourceFile, int32_t sourceLine, int32_t startOffset, int32_t size,
                                   const void* memory) {
  void* block = Allocate(sizeof(MemoryFileReader), alignof(MemoryFileReader));
  if (!block) return nullptr;
  auto* reader = new (block) MemoryFileReader;
  InitMemoryFileReader(reader, sourceFile, sourceLine, startOffset, size, memory);
  // Must come after InitMemoryFileReader, which sets this callback to null; otherwise closing the
  // reader would not free its block.
  reader->CloseFileReaderCallback = [](FileReader* r) { Deallocate(r); };
  return reader;
}

// Checks the fixed 32-byte start, then the header with its section table, and returns a file with
// no sections loaded. The header size is at byte 16 and the header format at byte 20. The caller
// releases the result with ReleaseFile.
GrannyFile* ReadFileHeader(FileReader* reader) {
  uint8_t magic[32];
  if (!ReadInto(reader, 0, 32, magic)) {
    GR2_LOG(LogError, LogFileReading, "Unable to read magic value");
    return nullptr;
  }
  uint32_t pointerSize = 0;
  bool little = true;
  if (!DecodeMagicValue(magic, pointerSize, little)) {
    GR2_LOG(LogError, LogFileReading, "File is not a Granny file");
    return nullptr;
  }
  // Read without a swap: the only accepted value is 0, which is the same in both byte orders.
  uint32_t headerFormat = Load32(magic + 20);
  if (headerFormat != 0) {
    GR2_LOG(LogError, LogFileReading, "File has an unrecognized header format (%d)", int(headerFormat));
    return nullptr;
  }
  bool reversed = !little;
  uint32_t headerSize = reversed ? Swap32(Load32(magic + 16)) : Load32(magic + 16);
  std::vector<uint8_t> headerBytes;
  if (headerSize < sizeof(FileHeader) || !ReadBlock(reader, 32, headerSize, headerBytes)) {
    GR2_LOG(LogError, LogFileReading, "Unable to read file header");
    return nullptr;
  }
  // Everything from the header on is 32-bit words, so one pass puts the header and section table
  // in native order and both can then be copied straight into their structs.
  std::vector<uint32_t> header(headerSize / 4);
  for (size_t i = 0; i < header.size(); ++i)
    header[i] = reversed ? Swap32(Load32(headerBytes.data() + 4 * i)) : Load32(headerBytes.data() + 4 * i);
  FileHeader h;
  std::memcpy(&h, header.data(), sizeof h);
  // A different revision is only reported; reading goes on with the current header layout.
  if (h.FormatRevision != kCurrentFormatRevision)
    GR2_LOG(LogWarning, LogFileReading, "File is file format revision %d (current version is %d)", int(h.FormatRevision),
            int(kCurrentFormatRevision));
  // The table offset counts from the start of the header, not of the file. With offset 56 and two
  // sections of 44 bytes, the header must hold at least 144 bytes. The offset must be a multiple
  // of 4 because the table is copied from an array of words.
  if (h.SectionCount > kMaxSections || h.SectionTableOffset % 4 != 0 ||
      uint64_t(h.SectionTableOffset) + uint64_t(h.SectionCount) * sizeof(SectionHeader) > header.size() * 4ull) {
    GR2_LOG(LogError, LogFileReading, "Section table (%u sections at %u) does not fit the header of %u bytes",
            h.SectionCount, h.SectionTableOffset, headerSize);
    return nullptr;
  }
  GrannyFile* file = new GrannyFile;
  file->ByteReversed = reversed;
  file->SourcePointerSize = pointerSize;
  file->Header = h;
  std::memcpy(file->SourceMagic, magic, 32);
  file->SectionCount = static_cast<int32_t>(h.SectionCount);
  file->SectionTable.resize(h.SectionCount);
  if (h.SectionCount)
    std::memcpy(file->SectionTable.data(), header.data() + h.SectionTableOffset / 4, h.SectionCount * sizeof(SectionHeader));
  file->Sections.assign(h.SectionCount, nullptr);
  file->SectionMarshalled.assign(h.SectionCount, false);
  file->SectionInUserMemory.assign(h.SectionCount, false);
  return file;
}

// Puts words and halves in native order but leaves pointers as stored, so the section is raw data
// and not usable objects. Memory passed in must hold SectionMemorySize bytes and outlive its use
// by the file.
bool LoadSection(FileReader* reader, GrannyFile* file, int32_t index, void* userMemory, uint32_t userMemorySize) {
  return LoadSectionAt(reader, file, index, userMemory, userMemorySize, true);
}

uint32_t SectionMemorySize(const GrannyFile* file, int32_t index) {
  if (!file || index < 0 || index >= file->SectionCount) return 0;
  return Align4(file->SectionTable[index].ExpandedSize);
}

// Memory lent by the caller is only forgotten, not freed. Calling this again for the same section
// does nothing more.
void FreeSection(GrannyFile* file, int32_t index) {
  if (!file) return;
  if (index < 0 || index >= file->SectionCount) {
    GR2_LOG(LogError, LogFileReading, "SectionIndex %d is out of range [0, %d)", index, file->SectionCount);
    return;
  }
  if (file->Sections[index] && !file->SectionInUserMemory[index]) Deallocate(file->Sections[index]);
  file->Sections[index] = nullptr;
  file->SectionMarshalled[index] = false;
  file->SectionInUserMemory[index] = false;
}

// Loads every section with its pointer fixups, then rebuilds them all as native objects. Any
// failure releases the whole file and returns null. The reader stays open, and closing it is up to
// the caller.
GrannyFile* ReadFileFromReader(FileReader* reader) {
  GrannyFile* file = ReadFileHeader(reader);
  if (!file) return nullptr;
  if (file->ByteReversed)
    GR2_LOG(LogWarning, LogFileReading, "Endian mismatch between current platform and source.  File will be endian marshalled.");
  if (file->SourcePointerSize != kPlatformPointerSize)
    GR2_LOG(LogWarning, LogFileReading, "Converting pointer size from %d to %d.  This is EXTREMELY SLOW!",
            int(file->SourcePointerSize), int(kPlatformPointerSize));

  const uint32_t count = static_cast<uint32_t>(file->SectionCount);
  FileSource source;
  source.PointerSize = file->SourcePointerSize;
  source.LittleEndian = !file->ByteReversed;
  source.Data.resize(count);
  source.Fixups.resize(count);
  source.Alignments.resize(count);
  bool ok = true;
  for (uint32_t i = 0; i < count && ok; ++i) {
    const SectionHeader& s = file->SectionTable[i];
    // The conversion reads the sections in the file's own byte order.
    ok = LoadSectionAt(reader, file, int32_t(i), nullptr, 0, false);
    // The span uses ExpandedSize without the alignment padding, so bounds checks end at the real
    // data. A section that is empty or failed to load gets an empty span.
    source.Data[i] = {file->Sections[i], file->Sections[i] ? s.ExpandedSize : 0};
    source.Alignments[i] = s.Alignment ? s.Alignment : 4;
    std::vector<uint32_t> words;
    if (ok && !ReadFixups(reader, s.PointerFixupOffset, s.PointerFixupCount, 3, file->ByteReversed, words)) {
      GR2_LOG(LogError, LogFileReading, "PointerFixupArray of section %u lies outside the file", i);
      ok = false;
    }
    source.Fixups[i].reserve(words.size() / 3);
    for (size_t k = 0; ok && k + 2 < words.size(); k += 3)
      source.Fixups[i].push_back({words[k], {words[k + 1], words[k + 2]}});
    // Writers put the fixups in order: the sort (and its buffer) is left for those that did not.
    const auto byFrom = [](const FileSource::Fixup& a, const FileSource::Fixup& b) { return a.From < b.From; };
    if (!std::is_sorted(source.Fixups[i].begin(), source.Fixups[i].end(), byFrom))
      std::stable_sort(source.Fixups[i].begin(), source.Fixups[i].end(), byFrom);
  }
  if (ok && !PlatformConversion(file, source)) {
    GR2_LOG(LogError, LogFileReading, "ReadRestOfFileFromReaderPointerSize: PlatformConversion failed");
    ok = false;
  }
  if (!ok) {
    ReleaseFile(file);
    return nullptr;
  }
  return file;
}

// The resulting file has its own section memory, so the caller may release the input block once
// this returns.
GrannyFile* ReadFileFromMemory(int32_t size, const void* memory) {
  FileReader* reader = CreateMemoryFileReader(__FILE__, __LINE__, 0, size, memory);
  if (!reader) return nullptr;
  GrannyFile* file = ReadFileFromReader(reader);
  CloseFileReader(reader);
  return file;
}

bool CheckFileCrc(int32_t size, const void* memory) {
  Image image{static_cast<const uint8_t*>(memory), size > 0 && memory ? uint64_t(size) : 0};
  // Asks for 32 + 56 = 88 bytes at once, enough for the magic and every header word read below.
  const uint8_t* magic = image.At(0, 32 + sizeof(FileHeader));
  uint32_t pointerSize;
  bool little;
  if (!magic || !DecodeMagicValue(magic, pointerSize, little)) return false;
  auto word = [&](uint32_t at) { return little ? Load32(magic + at) : Swap32(Load32(magic + at)); };
  // The checksum covers everything from the section table to the end of the file. The header lies
  // before that range, so the stored checksum, at byte 8 of the header, is not part of its own
  // sum.
  uint64_t start = 32 + uint64_t(word(32 + 12));  // the section table
  if (start > image.Size) return false;
  uint32_t crc = Crc32Start();
  for (uint64_t at = start; at < image.Size; at += 65536) {
    uint64_t piece = std::min<uint64_t>(65536, image.Size - at);
    crc = Crc32Update(crc, piece, image.Bytes + at);
  }
  return Crc32Finish(crc) == word(32 + 8);
}

void GetRootReference(const GrannyFile* file, const MemberDescription** type, void** object) {
  *type = nullptr;
  *object = nullptr;
  // Sections loaded one by one keep their stored layout and unpatched pointers: no root yet.
  if (!file || !file->Converted) return;
  const Reference& t = file->Header.RootTypeReference;
  const Reference& o = file->Header.RootObjectReference;
  // Type and object are looked up separately, so one may be set while the other stays null;
  // GetFileRootInfo requires both.
  if (t.SectionIndex < file->Sections.size() && file->Sections[t.SectionIndex])
    *type = reinterpret_cast<const MemberDescription*>(file->Sections[t.SectionIndex] + t.Offset);
  if (o.SectionIndex < file->Sections.size() && file->Sections[o.SectionIndex])
    *object = file->Sections[o.SectionIndex] + o.Offset;
}

// Returns the root in the current layout: the file's own object if its type already matches, or
// else a converted copy. Either way the memory belongs to the file and ends with ReleaseFile.
FileInfo* GetFileRootInfo(GrannyFile* file) {
  if (!file) return nullptr;
  const MemberDescription* type;
  void* object;
  GetRootReference(file, &type, &object);
  if (!type || !object) return nullptr;
  // The tag promises the current layout; the promise is checked so a lying file is converted instead.
  if (file->Header.TypeTag == kCurrentTypeTag && TypesEqual(type, FileInfoType())) return static_cast<FileInfo*>(object);
  // The copy is made once and kept, so repeated calls return the same pointer. If the conversion
  // gave null, the next call tries again.
  if (file->ConvertedRoot) return static_cast<FileInfo*>(file->ConvertedRoot);
  GR2_LOG(LogWarning, LogFileReading,
          "File has run-time type tag of 0x%x, which doesn't match this version of Granny (0x%x).  Automatic conversion "
          "will be attempted.",
          file->Header.TypeTag, kCurrentTypeTag);
  file->ConvertedRoot = ConvertTree(type, object, FileInfoType());
  return static_cast<FileInfo*>(file->ConvertedRoot);
}

// Ends the life of every pointer into the file's own sections and into the converted root. Section
// memory lent by the caller is left to the caller.
void ReleaseFile(GrannyFile* file) {
  if (!file) return;
  for (int32_t i = 0; i < file->SectionCount; ++i) FreeSection(file, i);
  Deallocate(file->ConvertedRoot);
  delete file;
}

// ---------------------------------------------------------------- writer

namespace {
// Native objects in memory as the source of a written file.
class NativeSource : public detail::TreeSource {
 public:
  const WriteOptions* Options;
  // A location here is a live address held in Offset, with Section always 0. There is no size to
  // check against, so the type description must match the object exactly.
  const uint8_t* Bytes(detail::Loc loc, uint64_t) override { return reinterpret_cast<const uint8_t*>(loc.Offset); }
  // Live objects hold real pointers, so the slot itself is read, where FileSource has to consult
  // the fixups.
  bool Resolve(detail::Loc slot, detail::Loc& target) override {
    const uint8_t* p = LoadPtr<const uint8_t>(reinterpret_cast<const uint8_t*>(slot.Offset));
    if (!p) return false;
    target = {0, reinterpret_cast<uint64_t>(p)};
    return true;
  }
  uint64_t StringLength(detail::Loc loc) override { return std::strlen(reinterpret_cast<const char*>(loc.Offset)) + 1; }
  uint32_t OutputSection(detail::Loc loc) override {
    // Without a SectionOf callback everything goes to section 0, and so does an answer outside the
    // range: with 3 sections, an answer of 5 becomes 0.
    uint32_t s = Options->SectionOf ? Options->SectionOf(reinterpret_cast<const void*>(loc.Offset)) : 0;
    return s < Options->SectionCount ? s : 0;
  }
  uint32_t SectionCount() override { return Options->SectionCount; }
  uint32_t Alignment(uint32_t) override { return Options->Alignment ? Options->Alignment : 4; }
};

// Overwrites four bytes that must already exist in out; callers resize first.
void PutWord(std::vector<uint8_t>& out, size_t at, uint32_t v, bool little) { Store32(out.data() + at, little ? v : Swap32(v)); }
}  // namespace

namespace detail {

bool FlattenNative(const MemberDescription* rootType, const void* rootObject, const WriteOptions& options,
                   std::vector<FlatSection>& flat, Reference& rootObj, Reference& rootTy) {
  NativeSource source;
  source.Options = &options;
  // These two describe the source, which is the running process. The pointer size and byte order
  // of the written file come from the options handed to BuildTree.
  source.PointerSize = 64;
  source.LittleEndian = true;
  if (options.SectionCount == 0 || !rootType || !rootObject) return false;
  TreeOutput tree;
  if (!BuildTree(source, {0, reinterpret_cast<uint64_t>(rootObject)}, {0, reinterpret_cast<uint64_t>(rootType)},
                 options.PointerSize, options.LittleEndian, uint64_t(1) << 31, tree))
    return false;
  return FlattenTree(tree, source, flat, rootObj, rootTy);
}

std::vector<uint8_t> WriteFlatFile(std::vector<FlatSection> flat, Reference rootObj, Reference rootTy,
                                   const WriteOptions& options) {
  const bool little = options.LittleEndian;
  const uint32_t n = options.SectionCount;
  if (n == 0 || flat.size() != n) return {};
  // The magic block takes 32 bytes, the header 56 and each section entry 44, so two sections put
  // the first data at 88 + 88 = 176.
  const uint32_t tableEnd = 88 + 44 * n;
  std::vector<uint8_t> out(tableEnd, 0);
  std::vector<SectionHeader> table(n);
  // Section data.
  for (uint32_t i = 0; i < n; ++i) {
    detail::FlatSection& f = flat[i];
    SectionHeader& s = table[i];
    s.Compression = i < options.Compression.size() ? options.Compression[i] : 0;
    s.ExpandedSize = static_cast<uint32_t>(f.Bytes.size());
    s.Alignment = options.Alignment ? options.Alignment : 4;
    s.WordBlockEnd = f.WordBlockEnd;
    s.HalfwordBlockEnd = f.HalfwordBlockEnd;
    std::vector<uint8_t> stored;
    if (s.Compression == 1 && !f.Bytes.empty()) {
      stored = Oodle0Compress(f.Bytes.data(), f.WordBlockEnd, f.HalfwordBlockEnd, s.ExpandedSize);
      // For a big-endian file the whole stream of kind 1 is reversed word by word, but only the
      // first 36 bytes of kind 2 are.
      if (!little) ReverseWords(stored.data(), stored.size());
    } else if (s.Compression == 2 && !f.Bytes.empty()) {
      stored = Oodle1Compress(f.Bytes.data(), f.WordBlockEnd, f.HalfwordBlockEnd, s.ExpandedSize);
      if (!little) ReverseWords(stored.data(), 36);
    } else {
      stored = f.Bytes;
      // The bytes were stored as they are, so the entry must say so, or a reader would try to
      // expand them.
      if (!f.Bytes.empty() && s.Compression != 0) s.Compression = 0;
    }
    s.DataOffset = static_cast<uint32_t>(out.size());
    s.DataSize = static_cast<uint32_t>(stored.size());
    out.insert(out.end(), stored.begin(), stored.end());
    // Padding keeps the next section and the fixup arrays on multiples of 4; DataSize was taken
    // before it and leaves it out.
    out.resize(Align4(out.size()), 0);
  }
  // Fixup arrays: every section's pointer fixups, then every section's marshalling fixups.
  auto appendWords = [&](const std::vector<uint32_t>& words) {
    for (uint32_t w : words) {
      out.resize(out.size() + 4);
      PutWord(out, out.size() - 4, w, little);
    }
  };
  for (uint32_t i = 0; i < n; ++i) {
    table[i].PointerFixupOffset = static_cast<uint32_t>(out.size());
    table[i].PointerFixupCount = static_cast<uint32_t>(flat[i].PointerFixups.size() / 3);
    appendWords(flat[i].PointerFixups);
  }
  for (uint32_t i = 0; i < n; ++i) {
    table[i].MarshallingFixupOffset = static_cast<uint32_t>(out.size());
    table[i].MarshallingFixupCount = static_cast<uint32_t>(flat[i].MarshallingFixups.size() / 4);
    appendWords(flat[i].MarshallingFixups);
  }
  // The header size covers 32 bytes past the section table; make sure they exist.
  if (out.size() < tableEnd + 32) out.resize(tableEnd + 32, 0);

  const uint8_t* magic = options.LegacyMagic ? kLegacyMagic
                         : options.PointerSize == 64 ? (little ? kMagic64Little : kMagic64Big)
                                                     : (little ? kMagic32Little : kMagic32Big);
  // Writes each 4-byte group reversed, the form that DecodeMagicValue takes as big-endian.
  if (options.LegacyMagic && !little) {
    for (int i = 0; i < 16; ++i) out[i] = kLegacyMagic[(i & ~3) + 3 - (i & 3)];
  } else {
    std::memcpy(out.data(), magic, 16);
  }
  // The size is counted from byte 32 but given as the table's end in the file. With one section it
  // is 132, so a reader asks for bytes up to 164, which is why the output was extended above.
  PutWord(out, 16, tableEnd, little);
  PutWord(out, 20, options.HeaderFormat, little);
  FileHeader h{};
  h.FormatRevision = options.FormatRevision;
  // Taken after the last resize, so it covers the fixups and any padding. The checksum field stays
  // zero until the end.
  h.FileSize = static_cast<uint32_t>(out.size());
  h.SectionTableOffset = 56;
  h.SectionCount = n;
  h.RootTypeReference = rootTy;
  h.RootObjectReference = rootObj;
  h.TypeTag = options.TypeTag;
  uint32_t words[14];
  std::memcpy(words, &h, sizeof h);
  for (int i = 0; i < 14; ++i) PutWord(out, 32 + 4 * i, words[i], little);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t sw[11];
    std::memcpy(sw, &table[i], sizeof sw);
    for (int k = 0; k < 11; ++k) PutWord(out, 88 + 44 * i + 4 * k, sw[k], little);
  }
  // Must come after the section table is written, as the sum starts at byte 88 where the table
  // begins. Its own slot at byte 40 lies before that, so storing it does not change the sum.
  uint32_t crc = Crc32(out.data() + 88, out.size() - 88);
  PutWord(out, 32 + 8, crc, little);
  return out;
}

}  // namespace detail

// Flattens the live objects into sections, then lays these out as a file. An empty vector means
// failure, for example a null root or a section count of 0.
std::vector<uint8_t> WriteFile(const MemberDescription* rootType, const void* rootObject, const WriteOptions& options) {
  std::vector<detail::FlatSection> flat;
  Reference rootObj, rootTy;
  if (!detail::FlattenNative(rootType, rootObject, options, flat, rootObj, rootTy)) return {};
  return detail::WriteFlatFile(std::move(flat), rootObj, rootTy, options);
}

}  // namespace gr2
