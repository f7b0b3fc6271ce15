// The animation file container: reading a ".gr2" image from memory into sections with every
// pointer made a native address, and writing such images from object trees (the project's own
// writer, used for fixtures and tools).
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/animkit/datatype.h"

namespace gr2 {

struct FileInfo;

constexpr uint32_t kCurrentTypeTag = 0x80000020u;
constexpr uint32_t kCurrentFormatRevision = 6;

struct Reference {
  uint32_t SectionIndex;
  uint32_t Offset;
};

struct FileHeader {
  uint32_t FormatRevision;
  uint32_t FileSize;
  uint32_t Checksum;
  uint32_t SectionTableOffset;
  uint32_t SectionCount;
  Reference RootTypeReference;
  Reference RootObjectReference;
  uint32_t TypeTag;
  uint32_t UserTags[4];
};
static_assert(sizeof(FileHeader) == 56);

struct SectionHeader {
  uint32_t Compression;
  uint32_t DataOffset;
  uint32_t DataSize;
  uint32_t ExpandedSize;
  uint32_t Alignment;
  uint32_t WordBlockEnd;
  uint32_t HalfwordBlockEnd;
  uint32_t PointerFixupOffset;
  uint32_t PointerFixupCount;
  uint32_t MarshallingFixupOffset;
  uint32_t MarshallingFixupCount;
};
static_assert(sizeof(SectionHeader) == 44);

enum StandardSection : uint32_t {
  StandardMainSection = 0,
  StandardRigidVertexSection,
  StandardRigidIndexSection,
  StandardDeformableVertexSection,
  StandardDeformableIndexSection,
  StandardTextureSection,
  StandardDiscardableSection,
  StandardUnloadedSection,
};

// A loaded file: every section in native layout (64-bit pointers, little-endian).
struct GrannyFile {
  bool ByteReversed = false;       // byte order of the source differed from the platform's
  uint32_t SourcePointerSize = 0;  // pointer size of the source file
  FileHeader Header{};             // platform byte order, references rewritten for the converted sections
  std::vector<SectionHeader> SectionTable;
  uint8_t SourceMagic[32] = {};
  int32_t SectionCount = 0;
  std::vector<uint8_t*> Sections;  // each section's memory or null
  std::vector<bool> SectionMarshalled;
  std::vector<bool> SectionInUserMemory;
  void* ConvertedRoot = nullptr;
  // The sections were rebuilt in native layout; the stored bytes no longer match them.
  bool Converted = false;
};

// A source of file bytes read by position. The two operations are set by whoever creates the
// reader; SourceFileName and SourceLineNumber name the place that created it.
struct FileReader {
  const char* SourceFileName = nullptr;
  int32_t SourceLineNumber = 0;
  void (*CloseFileReaderCallback)(FileReader* reader) = nullptr;
  // Copies at most count bytes from position into buffer; returns the number copied (0 at the end).
  int32_t (*ReadAtMostCallback)(FileReader* reader, int32_t position, int32_t count, void* buffer) = nullptr;
};

// A reader over a memory image it does not own; stream position StartOffset is the image's first byte.
struct MemoryFileReader : FileReader {
  int32_t StartOffset = 0;
  int32_t Size = 0;
  const uint8_t* Memory = nullptr;
};

// The read operation of any reader; 0 for a null reader, a negative count or a reader that fails.
int32_t ReadAtMost(FileReader* reader, int32_t position, int32_t count, void* buffer);
// Runs the reader's close operation (which frees it); null does nothing.
void CloseFileReader(FileReader* reader);
// Sets up a memory reader in place (no allocation; close does nothing for it).
void InitMemoryFileReader(MemoryFileReader* reader, const char* sourceFile, int32_t sourceLine, int32_t startOffset,
                          int32_t size, const void* memory);
// A new memory reader from the reader's allocator, freed by CloseFileReader; null when that fails.
FileReader* CreateMemoryFileReader(const char* sourceFile, int32_t sourceLine, int32_t startOffset, int32_t size,
                                   const void* memory);
int32_t MemoryReadAtMost(FileReader* reader, int32_t position, int32_t count, void* buffer);

// Magic values (16 bytes in file order).
extern const uint8_t kMagic32Little[16];
extern const uint8_t kMagic32Big[16];
extern const uint8_t kMagic64Little[16];
extern const uint8_t kMagic64Big[16];
extern const uint8_t kLegacyMagic[16];

bool DecodeMagicValue(const uint8_t magic[16], uint32_t& pointerSize, bool& littleEndian);

// Reads a whole image; null (with a log line) when it is not a readable file.
GrannyFile* ReadFileFromMemory(int32_t size, const void* memory);
// Reads a whole file through a reader (the same path as ReadFileFromMemory); null on failure.
GrannyFile* ReadFileFromReader(FileReader* reader);
// Reads only the magic block, header and section table: a file with every section still unloaded.
GrannyFile* ReadFileHeader(FileReader* reader);

// Loads one section's stored bytes (expanded, its word and halfword blocks in platform byte order,
// pointers not yet patched) into new memory or into userMemory of userMemorySize bytes (at least
// SectionMemorySize). False with a log line for a bad index, a section of a converted file, bad
// stored positions or a short read; a section that already has memory is kept and gives true.
bool LoadSection(FileReader* reader, GrannyFile* file, int32_t index, void* userMemory = nullptr,
                 uint32_t userMemorySize = 0);
// Bytes a section's memory needs (its ExpandedSize rounded up to 4), 0 for a bad index.
uint32_t SectionMemorySize(const GrannyFile* file, int32_t index);
// Frees a section's memory unless the caller supplied it; other sections' pointers into it dangle.
void FreeSection(GrannyFile* file, int32_t index);
// The root as a file info of the current layout, or null.
FileInfo* GetFileRootInfo(GrannyFile* file);
void ReleaseFile(GrannyFile* file);
// The root's type description and object inside the loaded sections (null when absent, and for a
// file whose sections were only loaded one by one and so are not in native layout).
void GetRootReference(const GrannyFile* file, const MemberDescription** type, void** object);

// The whole-file check: CRC-32 of everything from the section table to the end, in 64 KB pieces,
// against the header's Checksum. False for an unreadable image.
bool CheckFileCrc(int32_t size, const void* memory);

// Largest section memory a file may ask for (bytes); larger sections fail the load.
void SetMaxSectionSize(uint32_t bytes);

// Section decompression: kind 0 copies, 1 and 2 decode; false for an unknown kind or bad data.
bool DecompressData(uint32_t kind, bool byteReversed, uint32_t dataSize, uint8_t* stored, uint32_t wordBlockEnd,
                    uint32_t halfwordBlockEnd, uint32_t expandedSize, uint8_t* destination);
uint32_t CompressionPadding(uint32_t kind);

// ---------------------------------------------------------------- writer
struct WriteOptions {
  uint32_t PointerSize = 32;
  bool LittleEndian = true;
  bool LegacyMagic = false;  // write the legacy magic value (32-bit pointers only)
  uint32_t SectionCount = 1;
  // Section of each object, string, array and type description reached from the root (default 0).
  std::function<uint32_t(const void* address)> SectionOf;
  std::vector<uint32_t> Compression;  // per section (default 0)
  uint32_t Alignment = 4;
  uint32_t TypeTag = kCurrentTypeTag;
  uint32_t FormatRevision = kCurrentFormatRevision;
  uint32_t HeaderFormat = 0;
};

// Writes the tree below a native root object as a file image; empty on failure.
std::vector<uint8_t> WriteFile(const MemberDescription* rootType, const void* rootObject, const WriteOptions& options);

// Section compressors (the writer's side of DecompressData); output is the stored bytes in
// platform byte order.
std::vector<uint8_t> Oodle0Compress(const uint8_t* data, uint32_t wordBlockEnd, uint32_t halfwordBlockEnd,
                                    uint32_t expandedSize);
std::vector<uint8_t> Oodle1Compress(const uint8_t* data, uint32_t wordBlockEnd, uint32_t halfwordBlockEnd,
                                    uint32_t expandedSize);

}  // namespace gr2
