// The animation file container: reading a ".gr2" image from memory into sections with every
// pointer made a native address, and writing such images from object trees (the project's own
// writer, used for fixtures and tools).
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "gr2/datatype.h"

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
};

// Magic values (16 bytes in file order).
extern const uint8_t kMagic32Little[16];
extern const uint8_t kMagic32Big[16];
extern const uint8_t kMagic64Little[16];
extern const uint8_t kMagic64Big[16];
extern const uint8_t kLegacyMagic[16];

bool DecodeMagicValue(const uint8_t magic[16], uint32_t& pointerSize, bool& littleEndian);

// Reads a whole image; null (with a log line) when it is not a readable file.
GrannyFile* ReadFileFromMemory(int32_t size, const void* memory);
// The root as a file info of the current layout, or null.
FileInfo* GetFileRootInfo(GrannyFile* file);
void ReleaseFile(GrannyFile* file);
// The root's type description and object inside the loaded sections (null when absent).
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
