/*
 * Checks that a sample object tree written to an in-memory file image loads back unchanged, and
 * that damaged images are refused with a logged reason. Write and ThreeSectionImage build the
 * image, Read or a FileReader loads it, and GetFileRootInfo gives the root that ExpectSample
 * inspects. Unpatched turns section contents into a form free of load addresses, so files loaded
 * separately can be compared byte for byte. Many tests patch header or section table words at
 * fixed offsets in the image before loading it. A loaded file has to stay alive while its sections
 * or root are in use, and ReleaseFile ends that.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "fixtures.h"
#include "platform/animkit/bytes.h"
#include "platform/animkit/grannyfile.h"
#include "platform/animkit/kitlog.h"
#include "platform/animkit/treebuild.h"
#include "logcapture.h"

using namespace gr2;

namespace {

std::vector<uint8_t> Write(const SampleTree& t, WriteOptions o) {
  return WriteFile(FileInfoType(), &t.Info, o);
}

GrannyFile* Read(const std::vector<uint8_t>& image) {
  return ReadFileFromMemory(static_cast<int32_t>(image.size()), image.data());
}

// Options that spread the sample over three sections, the last one empty.
WriteOptions ThreeSections(const SampleTree& t) {
  // SectionOf yields only 0 or 1, which is why section 2 stays empty although three are asked for.
  // The pixels are recognised by address, so the options must be used with the same tree they were
  // made from.
  WriteOptions o;
  o.SectionCount = 3;
  const void* pixels = t.Pixels;
  o.SectionOf = [pixels](const void* p) { return p == pixels ? 1u : 0u; };
  return o;
}

// The sample in three sections, every section stored with one compression kind and byte order.
std::vector<uint8_t> ThreeSectionImage(const SampleTree& t, uint32_t kind, bool little = true) {
  WriteOptions o = ThreeSections(t);
  // One entry per section, matching the SectionCount of 3 set in ThreeSections.
  o.Compression = {kind, kind, kind};
  o.LittleEndian = little;
  return Write(t, o);
}

// Packed members are copied out before the checks bind references to them.
template <typename T>
T V(T value) {
  return value;
}

// Checks a loaded root against the values of an unmodified SampleTree. A failed ASSERT leaves only
// this helper, so the calling test carries on and still reaches its ReleaseFile.
void ExpectSample(const FileInfo* info) {
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(V(info->Models.Count), 2);
  const Model* m = info->Models.Get(0);
  EXPECT_STREQ(m->Name, "soldier");
  EXPECT_EQ(info->Models.Get(1), m);  // two references, one converted model
  EXPECT_EQ(V(m->InitialPlacement.Flags), 3u);
  EXPECT_EQ(V(m->InitialPlacement.Position[1]), 4.5f);
  const Skeleton* sk = m->Skeleton;
  ASSERT_NE(sk, nullptr);
  // The model's pointer and the skeleton list must lead to the same object, not to two equal
  // copies.
  EXPECT_EQ(sk, info->Skeletons.Get(0));
  ASSERT_EQ(V(sk->Bones.Count), 2);
  const Bone& spine = sk->Bones.Items[1];
  EXPECT_STREQ(spine.Name, "spine");
  EXPECT_EQ(V(spine.ParentIndex), 0);
  EXPECT_EQ(V(spine.InverseWorldTransform[15]), 15.0f);
  EXPECT_EQ(V(spine.LODError), 0.25f);
  EXPECT_STREQ(info->ArtToolInfo->FromArtToolName, "modeller");
  EXPECT_EQ(V(info->ArtToolInfo->UnitsPerMeter), 2.5f);
  const Texture* tex = info->Textures.Get(0);
  EXPECT_EQ(V(tex->Layout.BitsForComponent[2]), 8);
  ASSERT_EQ(V(tex->Images.Count), 1);
  const MIPLevel& level = tex->Images.Items[0].MIPLevels.Items[0];
  ASSERT_EQ(V(level.PixelBytes.Count), 12);
  // The last of the 12 pixel bytes is checked, so an array cut short or shifted shows up here.
  EXPECT_EQ(level.PixelBytes.Items[11], 12);
}

std::vector<std::vector<uint8_t>> SectionBytes(const GrannyFile* f) {
  std::vector<std::vector<uint8_t>> out;
  for (int i = 0; i < f->SectionCount; ++i) {
    const uint8_t* p = f->Sections[i];
    // A section without memory gives an empty vector: p is null and the length added to it is 0,
    // whatever the table says.
    out.emplace_back(p, p + (p ? f->SectionTable[i].ExpandedSize : 0));
  }
  return out;
}

// Section contents with every pointer slot blanked, so files loaded at different addresses compare.
std::vector<std::vector<uint8_t>> Unpatched(const GrannyFile* f) {
  // Works on a copy, but compares its contents with the addresses of the live sections, so the
  // file must not be released before this runs.
  auto bytes = SectionBytes(f);
  for (int i = 0; i < f->SectionCount; ++i)
    for (int k = 0; k < f->SectionCount; ++k) {
      uint8_t* base = f->Sections[k];
      if (!base) continue;
      // Pointers in packed structs may start at any byte, so the scan moves one byte at a time.
      // Writing the bound as at + 8 <= size keeps it right for sections under eight bytes, where
      // size - 8 would wrap around.
      for (size_t at = 0; at + 8 <= bytes[i].size(); ++at) {
        uint64_t v = Load64(bytes[i].data() + at);
        // The upper bound is inclusive, so a pointer just past a section's last byte counts as
        // well. A slot is replaced by the section index in the top byte and the offset below it: a
        // pointer 16 bytes into section 1 becomes 0x0100000000000010 wherever the section was
        // loaded.
        if (v >= uint64_t(reinterpret_cast<uintptr_t>(base)) &&
            v <= uint64_t(reinterpret_cast<uintptr_t>(base)) + f->SectionTable[k].ExpandedSize)
          Store64(bytes[i].data() + at, (uint64_t(k) << 56) | (v - reinterpret_cast<uintptr_t>(base)));
      }
    }
  return bytes;
}

}  // namespace

TEST(GrannyFile, ThreeSectionFileWithAnEmptySectionLoads) {
  SampleTree t;
  auto image = Write(t, ThreeSections(t));
  ASSERT_FALSE(image.empty());
  // Has to exist before Read, because the pointer size message is logged during the load.
  LogCapture log;
  GrannyFile* f = Read(image);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->SectionCount, 3);
  EXPECT_EQ(f->Sections[2], nullptr);
  EXPECT_NE(f->Sections[1], nullptr);
  EXPECT_TRUE(log.Has("Converting pointer size from 32 to 64"));
  FileInfo* info = GetFileRootInfo(f);
  ExpectSample(info);
  // The pixels are the only thing placed in section 1, so their array must start exactly at that
  // section's base.
  EXPECT_EQ(static_cast<void*>(info->Textures.Get(0)->Images.Items[0].MIPLevels.Items[0].PixelBytes.Items),
            static_cast<void*>(f->Sections[1]));
  ReleaseFile(f);
}

TEST(GrannyFile, EveryByteOrderAndPointerSizeLoadsToTheSameSections) {
  SampleTree t;
  WriteOptions base = ThreeSections(t);
  // The reference uses the default pointer size, byte order and magic. The cases below vary these,
  // and each must end in the same section contents once pointers are blanked.
  GrannyFile* reference = Read(Write(t, base));
  ASSERT_NE(reference, nullptr);
  auto expected = Unpatched(reference);
  struct Case {
    uint32_t pointerSize;
    bool little;
    bool legacy;
  } cases[] = {{32, false, false}, {64, true, false}, {64, false, false}, {32, true, true}, {32, false, true}};
  for (const Case& c : cases) {
    WriteOptions o = base;
    o.PointerSize = c.pointerSize;
    o.LittleEndian = c.little;
    o.LegacyMagic = c.legacy;
    LogCapture log;
    GrannyFile* f = Read(Write(t, o));
    ASSERT_NE(f, nullptr) << c.pointerSize << c.little;
    EXPECT_EQ(Unpatched(f), expected) << c.pointerSize << " " << c.little << " " << c.legacy;
    // The byte order message must appear for big-endian images and stay away for little-endian
    // ones, which ties the expectation to a little-endian host.
    EXPECT_EQ(log.Has("Endian mismatch"), !c.little);
    ExpectSample(GetFileRootInfo(f));
    ReleaseFile(f);
  }
  ReleaseFile(reference);
}

TEST(GrannyFile, MagicRowWithReversedGroupsIsAccepted) {
  uint8_t magic[16];
  // Reverses the bytes inside each group of four and leaves the groups in place: index 0 takes
  // byte 3, 1 takes 2, 4 takes 7 and 5 takes 6. This is how the row looks when its words are
  // stored in the other byte order.
  for (int i = 0; i < 16; ++i) magic[i] = kMagic64Big[(i & ~3) + 3 - (i & 3)];
  uint32_t size = 0;
  // Starts as true so that the false expected below has to come from DecodeMagicValue.
  bool little = true;
  ASSERT_TRUE(DecodeMagicValue(magic, size, little));
  EXPECT_EQ(size, 64u);
  EXPECT_FALSE(little);
  for (int i = 0; i < 16; ++i) magic[i] = kLegacyMagic[(i & ~3) + 3 - (i & 3)];
  ASSERT_TRUE(DecodeMagicValue(magic, size, little));
  // The legacy magic stands for 32-bit pointers, so size has to change from the 64 left by the
  // first call.
  EXPECT_EQ(size, 32u);
  EXPECT_FALSE(little);
}

TEST(GrannyFile, HeaderFaultsGiveNull) {
  SampleTree t;
  WriteOptions o;
  o.HeaderFormat = 1;
  {
    LogCapture log;
    EXPECT_EQ(Read(Write(t, o)), nullptr);
    EXPECT_TRUE(log.Has("File has an unrecognized header format (1)"));
  }
  auto good = Write(t, WriteOptions{});
  {
    LogCapture log;
    // The header begins at byte 32, so 31 bytes end one short of the block before it and the load
    // stops at the magic value.
    std::vector<uint8_t> shortImage(good.begin(), good.begin() + 31);
    EXPECT_EQ(Read(shortImage), nullptr);
    EXPECT_TRUE(log.Has("Unable to read magic value"));
  }
  {
    LogCapture log;
    // The section table starts at byte 88 with entries of 44 bytes, so a cut at 100 falls inside
    // the first entry. The magic is intact and the failure comes from the header read.
    std::vector<uint8_t> cut(good.begin(), good.begin() + 100);
    EXPECT_EQ(Read(cut), nullptr);
    EXPECT_TRUE(log.Has("Unable to read file header"));
  }
  {
    LogCapture log;
    auto bad = good;
    // Inverts one byte of the magic row, which then matches no known format in either byte order.
    bad[3] ^= 0xFF;
    EXPECT_EQ(Read(bad), nullptr);
    EXPECT_TRUE(log.Has("doesn't match any known file format"));
    EXPECT_TRUE(log.Has("File is not a Granny file"));
    EXPECT_TRUE(log.Lines[0].find("): ") != std::string::npos);
  }
  // An empty image without data is a plain failure, and ReleaseFile must accept null. Other tests
  // rely on that when they release the result of a failed load.
  EXPECT_EQ(ReadFileFromMemory(0, nullptr), nullptr);
  ReleaseFile(nullptr);
}

TEST(GrannyFile, LaterFormatRevisionOnlyWarns) {
  SampleTree t;
  WriteOptions o;
  // One above the current revision 6. Unlike an unknown header format, this must not stop the
  // load.
  o.FormatRevision = 7;
  LogCapture log;
  GrannyFile* f = Read(Write(t, o));
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(log.Has("File is file format revision 7 (current version is 6)"));
  ReleaseFile(f);
}

TEST(GrannyFile, CompressedSectionsLoadByteExact) {
  SampleTree t;
  // Kind 0 stores the bytes uncompressed and serves as the reference for kinds 1 and 2 in both
  // byte orders.
  GrannyFile* reference = Read(ThreeSectionImage(t, 0));
  ASSERT_NE(reference, nullptr);
  auto expected = Unpatched(reference);
  for (uint32_t kind : {1u, 2u})
    for (bool little : {true, false}) {
      GrannyFile* f = Read(ThreeSectionImage(t, kind, little));
      ASSERT_NE(f, nullptr) << kind << little;
      EXPECT_EQ(Unpatched(f), expected);
      ReleaseFile(f);
    }
  ReleaseFile(reference);
}

TEST(GrannyFile, UnknownCompressionKindFailsTheLoad) {
  SampleTree t;
  auto image = Write(t, WriteOptions{});
  // Section 0's Compression word is the first word of the section table.
  Store32(image.data() + 88, 3);
  LogCapture log;
  EXPECT_EQ(Read(image), nullptr);
  EXPECT_TRUE(log.Has("Unrecognized compression type 3"));
}

TEST(GrannyFile, ForeignTypeTagGivesOneConvertedCopy) {
  SampleTree t;
  WriteOptions o;
  o.TypeTag = 0x80000015;
  GrannyFile* f = Read(Write(t, o));
  ASSERT_NE(f, nullptr);
  // Created after the load, so the type tag message it catches must come from GetFileRootInfo,
  // which is where the conversion to the current types happens.
  LogCapture log;
  FileInfo* first = GetFileRootInfo(f);
  EXPECT_TRUE(log.Has("File has run-time type tag of 0x80000015"));
  ExpectSample(first);
  // The second call must return the copy made by the first. Converting again would give another
  // object and leave callers with two different roots.
  EXPECT_EQ(GetFileRootInfo(f), first);
  const MemberDescription* type;
  void* object;
  GetRootReference(f, &type, &object);
  // GetRootReference still gives the root as the file stores it, separate from the converted copy.
  EXPECT_NE(static_cast<void*>(first), object);
  ReleaseFile(f);
}

// Truncated images: FileReader.ReadersThatEndEarlyOrLieFailTheLoad.
TEST(GrannyFile, CorruptedImagesNeverCrash) {
  SampleTree t;
  for (uint32_t kind : {0u, 1u, 2u}) {
    auto image = ThreeSectionImage(t, kind);
    LogCapture log;
    // Starts at 32 to leave the magic block whole, so the damage reaches the later stages of the
    // load. The step of 13 visits each byte position of a word in turn: 32, 45, 58 and 71 leave
    // remainders 0, 1, 2 and 3 when divided by 4.
    for (size_t at = 32; at < image.size(); at += 13) {
      auto bad = image;
      bad[at] ^= static_cast<uint8_t>(0x5A + at);
      GrannyFile* f = Read(bad);
      // Either outcome of the load is accepted. When a file comes back, its root is fetched too,
      // so the type conversion also runs over the damaged data.
      if (f) GetFileRootInfo(f);
      ReleaseFile(f);
    }
  }
}

TEST(GrannyFile, EmptyRootTypeCannotBeConverted) {
  // A type made of nothing but its end marker. The writer accepts it and returns an image, so the
  // refusal must come from the conversion while loading.
  const MemberDescription empty[] = {{EndMember, nullptr, nullptr, 0, {0, 0, 0}, 0}};
  int32_t nothing = 0;
  auto image = WriteFile(empty, &nothing, WriteOptions{});
  ASSERT_FALSE(image.empty());
  LogCapture log;
  EXPECT_EQ(Read(image), nullptr);
  EXPECT_TRUE(log.Has("PlatformConversion: Cannot convert Raw File types (empty type as root object type detected)"));
  EXPECT_TRUE(log.Has("ReadRestOfFileFromReaderPointerSize: PlatformConversion failed"));
}

TEST(GrannyFile, StringsReferencedTwiceAreStoredOnce) {
  SampleTree t;
  static const char kShared[] = "sharedname42";
  // Both names hold the same address, so the writer meets one string through two references.
  t.Model.Name = kShared;
  t.Skeleton.Name = kShared;
  auto image = Write(t, WriteOptions{});
  std::string bytes(image.begin(), image.end());
  size_t first = bytes.find(kShared);
  ASSERT_NE(first, std::string::npos);
  // Searching from first + 1 finds a second copy anywhere later in the image.
  EXPECT_EQ(bytes.find(kShared, first + 1), std::string::npos);
  GrannyFile* f = Read(image);
  ASSERT_NE(f, nullptr);
  const Model* m = GetFileRootInfo(f)->Models.Get(0);
  const Skeleton* sk = m->Skeleton;
  // Both sides are char pointers, so this compares addresses: the loaded names must share one
  // string, not merely read alike.
  EXPECT_EQ(V(m->Name), V(sk->Name));
  ReleaseFile(f);
}

TEST(GrannyFile, BlocksFlattenAtAlignedStarts) {
  // A stub source with one section aligned to 4. It offers no bytes, references or strings,
  // because the tree below is filled by hand.
  struct Source : detail::TreeSource {
    const uint8_t* Bytes(detail::Loc, uint64_t) override { return nullptr; }
    bool Resolve(detail::Loc, detail::Loc&) override { return false; }
    uint64_t StringLength(detail::Loc) override { return 0; }
    uint32_t OutputSection(detail::Loc) override { return 0; }
    uint32_t SectionCount() override { return 1; }
    uint32_t Alignment(uint32_t) override { return 4; }
  } source;
  detail::TreeOutput tree;
  tree.Sections.resize(1);
  // Block 0 holds 10 bytes and is padded to 12, the WordBlockEnd. Block 1 is empty, so
  // HalfwordBlockEnd stays at 12. Block 2 then starts at offset 12, and its 3 bytes end at 15,
  // which is padded to 16.
  tree.Sections[0].Blocks[0].assign(10, 1);
  tree.Sections[0].Blocks[2].assign(3, 2);
  std::vector<detail::FlatSection> flat;
  Reference object{}, type{};
  ASSERT_TRUE(detail::FlattenTree(tree, source, flat, object, type));
  EXPECT_EQ(flat[0].WordBlockEnd, 12u);
  EXPECT_EQ(flat[0].HalfwordBlockEnd, 12u);
  EXPECT_EQ(flat[0].Bytes.size(), 16u);
  EXPECT_EQ(flat[0].Bytes[12], 2);
}

TEST(GrannyFile, AllocationFailuresGiveNullAndTheConversionRetries) {
  SampleTree t;
  WriteOptions o;
  o.TypeTag = 0x80000015;
  auto image = Write(t, o);
  // The first argument is how many allocations succeed first and the second how many then fail; 0,
  // 0 switches failures off. The setting has to be cleared before the next step that is meant to
  // succeed.
  SetAllocationFailure(0, 1);  // the memory reader itself cannot be allocated
  EXPECT_EQ(Read(image), nullptr);
  SetAllocationFailure(0, 0);
  GrannyFile* f = Read(image);
  ASSERT_NE(f, nullptr);
  SetAllocationFailure(0, 1);  // the converted root's block
  EXPECT_EQ(GetFileRootInfo(f), nullptr);
  SetAllocationFailure(0, 0);
  // The failed attempt must leave nothing behind that would be taken for a finished conversion, so
  // this call converts again and succeeds.
  ExpectSample(GetFileRootInfo(f));
  ReleaseFile(f);
}

TEST(GrannyFile, WholeFileCheckMatchesTheWrittenChecksum) {
  SampleTree t;
  for (bool little : {true, false}) {
    WriteOptions o;
    o.LittleEndian = little;
    auto image = Write(t, o);
    EXPECT_TRUE(CheckFileCrc(int32_t(image.size()), image.data()));
    // One flipped bit in the last byte must be enough to break the match, so the checksum has to
    // cover the image to its end.
    image.back() ^= 1;
    EXPECT_FALSE(CheckFileCrc(int32_t(image.size()), image.data()));
  }
  EXPECT_FALSE(CheckFileCrc(10, "short"));
}

namespace {
// A reader over an image that hands out at most Piece bytes per call, ends at End and, when
// Lie is set, claims one byte more than it was asked for.
struct PieceReader : FileReader {
  // Not owned: the image must outlive the reader and keep its place in memory.
  const std::vector<uint8_t>* Image = nullptr;
  size_t Piece = 7;
  size_t End = 0;
  bool Lie = false;
  // Counts callback calls, including those that return 0.
  int32_t Calls = 0;
  PieceReader(const std::vector<uint8_t>& image, size_t piece, size_t end) : Image(&image), Piece(piece), End(end) {
    SourceFileName = __FILE__;
    SourceLineNumber = __LINE__;
    ReadAtMostCallback = &PieceReader::Read;
  }
  // Static because the callback receives the base reader as its first argument. Copies the
  // smallest of the request, Piece and what is left before End: with Piece 7 and End 100, asking
  // for 44 bytes at position 96 gives 4. A negative count turns huge in the cast, so the other two
  // limits decide.
  static int32_t Read(FileReader* base, int32_t position, int32_t count, void* buffer) {
    auto* r = static_cast<PieceReader*>(base);
    ++r->Calls;
    size_t end = std::min(r->End, r->Image->size());
    if (position < 0 || size_t(position) >= end) return 0;
    size_t n = std::min({size_t(count), r->Piece, end - size_t(position)});
    std::memcpy(buffer, r->Image->data() + position, n);
    // Only the reported number is wrong; exactly n bytes were copied.
    return r->Lie ? int32_t(n) + 1 : int32_t(n);
  }
};

uint32_t Word(const std::vector<uint8_t>& image, size_t at) { return Load32(image.data() + at); }

// The end of the last byte the reader must read of a little-endian image: header and section
// table, every section's stored bytes and every pointer fixup array.
size_t BytesNeeded(const std::vector<uint8_t>& image) {
  // The word at byte 16 is the size of the header and section table, counted from byte 32.
  size_t needed = 32 + Word(image, 16);
  for (uint32_t i = 0; i < Word(image, 32 + 16); ++i) {
    // Table entries are 44 bytes from byte 88. The byte offsets used here are 0 for the
    // compression kind, 4 for DataOffset, 8 for DataSize, 12 for ExpandedSize, 28 for the start of
    // the pointer fixups and 32 for their count.
    size_t s = 88 + 44 * i;
    if (Word(image, s + 12)) {
      // Uncompressed data is read only up to the expanded size: with 40 bytes stored and 32
      // expanded, 32 are needed. Compressed data is needed in full.
      uint32_t stored = Word(image, s) == 0 ? std::min(Word(image, s + 8), Word(image, s + 12)) : Word(image, s + 8);
      needed = std::max<size_t>(needed, Word(image, s + 4) + stored);
    }
    // Each fixup takes 12 bytes, and 12ull keeps the product from wrapping at 32 bits. A section
    // without fixups still counts its array offset, so that offset has to lie within the image
    // too.
    needed = std::max<size_t>(needed, Word(image, s + 28) + 12ull * Word(image, s + 32));
  }
  return needed;
}
}  // namespace

TEST(FileReader, MemoryReaderCopiesOnlyInsideItsImage) {
  const uint8_t image[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  MemoryFileReader reader;
  // The 10 bytes sit at positions 100 to 109 of the reader. Reading 4 at 108 therefore gives only
  // 2 bytes, the first being 8, and 99 and 110 lie just outside. The largest int32 position checks
  // that position plus count cannot overflow into a valid range.
  InitMemoryFileReader(&reader, __FILE__, __LINE__, 100, 10, image);
  struct Case {
    int32_t position, count, expected;
    uint8_t first;
  } cases[] = {{99, 4, 0, 0}, {100, 4, 4, 0}, {108, 4, 2, 8}, {109, 1, 1, 9}, {110, 4, 0, 0},
               {104, 0, 0, 0}, {104, -3, 0, 0}, {-5, 4, 0, 0}, {0x7FFFFFFF, 4, 0, 0}};
  for (const Case& c : cases) {
    uint8_t out[8] = {0xEE};
    EXPECT_EQ(ReadAtMost(&reader, c.position, c.count, out), c.expected) << c.position << " " << c.count;
    if (c.expected) {
      EXPECT_EQ(out[0], c.first);
    }
  }
  CloseFileReader(&reader);  // set up in place: closing does nothing
  EXPECT_EQ(ReadAtMost(nullptr, 0, 4, nullptr), 0);
  FileReader* created = CreateMemoryFileReader(__FILE__, __LINE__, 0, -1, image);
  uint8_t byte;
  EXPECT_EQ(ReadAtMost(created, 0, 1, &byte), 0);  // a negative size is an empty image
  CloseFileReader(created);
}

TEST(FileReader, ReaderPathLoadsTheSameSectionsAsTheMemoryPath) {
  SampleTree t;
  for (uint32_t kind : {0u, 1u, 2u})
    for (bool little : {true, false}) {
      auto image = ThreeSectionImage(t, kind, little);
      GrannyFile* fromMemory = Read(image);
      ASSERT_NE(fromMemory, nullptr);
      PieceReader reader(image, 7, image.size());
      GrannyFile* fromReader = ReadFileFromReader(&reader);
      ASSERT_NE(fromReader, nullptr) << kind << little;
      // With at most 7 bytes a call, 1000 bytes need 143 calls, more than the 142 of the integer
      // division. The loader must keep asking after short reads.
      EXPECT_GT(reader.Calls, int32_t(image.size() / 7));
      EXPECT_EQ(Unpatched(fromReader), Unpatched(fromMemory)) << kind << little;
      ExpectSample(GetFileRootInfo(fromReader));
      ReleaseFile(fromReader);
      ReleaseFile(fromMemory);
    }
  LogCapture log;
  // A null reader fails at the same point as an image too short for its magic value.
  EXPECT_EQ(ReadFileFromReader(nullptr), nullptr);
  EXPECT_TRUE(log.Has("Unable to read magic value"));
}

TEST(FileReader, ReadersThatEndEarlyOrLieFailTheLoad) {
  SampleTree t;
  for (uint32_t kind : {0u, 1u, 2u}) {
    auto image = ThreeSectionImage(t, kind);
    const size_t needed = BytesNeeded(image);
    ASSERT_LE(needed, image.size());
    LogCapture log;
    // Far from the limit the end moves by 17 bytes, and from about 40 bytes before it by one, so
    // the exact limit is tested. If 1000 bytes are needed, 999 must fail and 1000 must load.
    for (size_t end = 0; end <= image.size(); end += (end + 40 < needed ? 17 : 1)) {
      PieceReader reader(image, 64, end);
      GrannyFile* f = ReadFileFromReader(&reader);
      EXPECT_EQ(f != nullptr, end >= needed) << "kind " << kind << " end " << end << " of " << needed;
      ReleaseFile(f);
    }
    // The log spans the whole sweep of ends, so each message has to turn up for at least one of
    // them.
    EXPECT_TRUE(log.Has("data lies outside the file"));
    EXPECT_TRUE(log.Has("PointerFixupArray of section 0 lies outside the file"));
    PieceReader liar(image, 64, image.size());
    liar.Lie = true;
    EXPECT_EQ(ReadFileFromReader(&liar), nullptr);
  }
}

TEST(FileReader, SectionsLoadOneAtATimeInPlatformByteOrder) {
  SampleTree t;
  auto referenceImage = ThreeSectionImage(t, 0);
  MemoryFileReader referenceReader;
  InitMemoryFileReader(&referenceReader, __FILE__, __LINE__, 0, int32_t(referenceImage.size()), referenceImage.data());
  GrannyFile* reference = ReadFileHeader(&referenceReader);
  ASSERT_NE(reference, nullptr);
  // ReadFileHeader loads no sections, so each is requested here. Section 2 is empty, and loading
  // it still counts as success.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(LoadSection(&referenceReader, reference, i));
  EXPECT_EQ(reference->Sections[2], nullptr);  // no memory for an empty section
  for (uint32_t kind : {0u, 1u, 2u})
    for (bool little : {true, false}) {
      auto image = ThreeSectionImage(t, kind, little);
      MemoryFileReader reader;
      InitMemoryFileReader(&reader, __FILE__, __LINE__, 0, int32_t(image.size()), image.data());
      GrannyFile* f = ReadFileHeader(&reader);
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->ByteReversed, !little);
      for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(LoadSection(&reader, f, i)) << kind << little << i;
        // A section in the host's byte order needs no further marshalling, while a reversed one
        // stays marked as unfinished after LoadSection.
        EXPECT_EQ(f->SectionMarshalled[i], little);
        // Word and halfword blocks read the same in either byte order; mixed objects wait for
        // their marshalling.
        uint32_t blocks = f->SectionTable[i].HalfwordBlockEnd;
        // The block ends have to agree before memcmp uses one length for both sections.
        ASSERT_EQ(blocks, reference->SectionTable[i].HalfwordBlockEnd);
        EXPECT_EQ(std::memcmp(f->Sections[i], reference->Sections[i], blocks), 0) << kind << little << i;
      }
      // Stored layout and unpatched pointers: there is no root to give.
      EXPECT_EQ(GetFileRootInfo(f), nullptr);
      ReleaseFile(f);
    }
  ReleaseFile(reference);
}

TEST(FileReader, LoadSectionChecksItsArguments) {
  SampleTree t;
  auto image = Write(t, ThreeSections(t));
  MemoryFileReader reader;
  InitMemoryFileReader(&reader, __FILE__, __LINE__, 0, int32_t(image.size()), image.data());
  GrannyFile* f = ReadFileHeader(&reader);
  ASSERT_NE(f, nullptr);
  LogCapture log;
  // With three sections, 3 is the first index past the end, and -1 tests the other side. A bad
  // index is refused with a log line, and FreeSection does the same.
  EXPECT_FALSE(LoadSection(&reader, f, 3));
  EXPECT_TRUE(log.Has("SectionIndex 3 is out of range [0, 3)"));
  EXPECT_FALSE(LoadSection(&reader, f, -1));
  FreeSection(f, 7);
  EXPECT_TRUE(log.Has("SectionIndex 7 is out of range [0, 3)"));

  // Caller's memory: too small is refused, enough is used and never freed by the reader.
  const uint32_t size = SectionMemorySize(f, 0);
  ASSERT_GT(size, 0u);
  // One four-byte step below the required size, the nearest smaller size on the section grid.
  std::vector<uint8_t> small(size - 4), memory(size);
  EXPECT_FALSE(LoadSection(&reader, f, 0, small.data(), uint32_t(small.size())));
  EXPECT_TRUE(log.Has("needs"));
  // A refused load must leave the section empty, so that the next call can still fill it.
  EXPECT_EQ(f->Sections[0], nullptr);
  ASSERT_TRUE(LoadSection(&reader, f, 0, memory.data(), size));
  EXPECT_EQ(f->Sections[0], memory.data());
  EXPECT_TRUE(f->SectionInUserMemory[0]);
  // Loading a filled section again reports success but does nothing, so the caller's memory stays
  // in place.
  EXPECT_TRUE(LoadSection(&reader, f, 0));
  EXPECT_TRUE(log.Has("Ignored request to read already populated file section 0"));
  EXPECT_EQ(f->Sections[0], memory.data());
  // For caller's memory this only drops the pointer and clears the flag. The section can then be
  // loaded into the same buffer again, as the next load does.
  FreeSection(f, 0);
  EXPECT_EQ(f->Sections[0], nullptr);
  EXPECT_FALSE(f->SectionInUserMemory[0]);
  EXPECT_TRUE(LoadSection(&reader, f, 0, memory.data(), size));
  ReleaseFile(f);  // leaves the caller's memory alone

  // A section of a loaded (converted) file cannot be read again from its stored bytes.
  GrannyFile* loaded = Read(image);
  ASSERT_NE(loaded, nullptr);
  FreeSection(loaded, 1);
  EXPECT_FALSE(LoadSection(&reader, loaded, 1));
  EXPECT_TRUE(log.Has("Section 1 of a converted file cannot be read again"));
  ReleaseFile(loaded);
}

// Memory a section is read into holds, after the read, the section's bytes and zeros up to its
// four-byte end, whatever it held before: also where the file stores fewer bytes than the
// section has, and past an expanded size off the four-byte grid.
TEST(FileReader, SectionReadIntoUsedMemoryHoldsOnlyItsBytesAndZeros) {
  SampleTree t;
  const auto plain = ThreeSectionImage(t, 0);
  const uint32_t offset = Word(plain, 88 + 4), expanded = Word(plain, 88 + 12);
  ASSERT_EQ(expanded % 4, 0u);
  // If a block end lay beyond the shortened ExpandedSize, the table would be refused as
  // inconsistent and the zero filling would go untested.
  ASSERT_LE(Word(plain, 88 + 24), expanded - 3);  // the halfword block ends before the cut
  // First each compression kind with an untouched table, then 8 stored bytes fewer than the
  // section has, then an ExpandedSize 3 bytes short.
  struct Case {
    uint32_t kind, dataCut, expandedCut;
  } cases[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 8, 0}, {0, 0, 3}};
  for (const Case& c : cases) {
    auto image = ThreeSectionImage(t, c.kind);
    if (c.dataCut) Store32(image.data() + 88 + 8, Word(image, 88 + 8) - c.dataCut);
    if (c.expandedCut) Store32(image.data() + 88 + 12, expanded - c.expandedCut);
    std::vector<uint8_t> expected(plain.begin() + offset, plain.begin() + offset + expanded);
    // The cut bytes must read as zero. With an expanded size of 64 and a cut of 3, the section has
    // 61 bytes and bytes 61 to 63 are zeros.
    std::fill(expected.end() - std::max(c.dataCut, c.expandedCut), expected.end(), 0);
    MemoryFileReader reader;
    InitMemoryFileReader(&reader, __FILE__, __LINE__, 0, int32_t(image.size()), image.data());
    GrannyFile* f = ReadFileHeader(&reader);
    ASSERT_NE(f, nullptr);
    // Cutting 3 bytes leaves the memory size unchanged, since it is rounded up to four: 61 still
    // needs 64.
    ASSERT_EQ(SectionMemorySize(f, 0), expanded);
    // Filled with a nonzero value so that a byte the load leaves untouched differs from the
    // expected zeros.
    std::vector<uint8_t> memory(expanded, 0xA5);
    ASSERT_TRUE(LoadSection(&reader, f, 0, memory.data(), expanded)) << c.kind;
    EXPECT_EQ(memory, expected) << "kind " << c.kind << " data cut " << c.dataCut << " expanded cut "
                                << c.expandedCut;
    ReleaseFile(f);
  }
}

TEST(FileReader, HostileSectionTablesAreRefusedBeforeAllocating) {
  SampleTree t;
  auto good = Write(t, WriteOptions{});
  struct Case {
    size_t word;  // word of section 0's table entry
    uint32_t value;
    const char* message;
    // Only the DataSize case needs compression. An uncompressed read is capped at ExpandedSize, so
    // there a huge DataSize would not reach past the file. The fixup count of 0x20000000 at 12
    // bytes each gives 0x180000000, which does not fit in 32 bits.
    uint32_t compression = 0;
  } cases[] = {
      {2, 0xFFFFFFF0u, "data lies outside the file", 1},  // DataSize of a compressed section
      {1, 0x7FFFFFF0u, "data lies outside the file"},   // DataOffset
      {3, 0xFFFFFFF0u, "is too large"},                 // ExpandedSize
      {4, 1u << 20, "has an alignment of"},             // Alignment
      {5, 0xFFFFFFF0u, "inconsistent block ends"},      // WordBlockEnd
      {8, 0x20000000u, "PointerFixupArray of section 0 lies outside the file"},  // PointerFixupCount
  };
  for (const Case& c : cases) {
    auto image = good;
    Store32(image.data() + 88 + 4 * c.word, c.value);
    // Written for every case, so the cases that leave compression at 0 run as uncompressed
    // sections.
    Store32(image.data() + 88, c.compression);
    LogCapture log;
    PieceReader reader(image, 1 << 16, image.size());
    EXPECT_EQ(ReadFileFromReader(&reader), nullptr) << c.word;
    EXPECT_TRUE(log.Has(c.message)) << c.word;
  }
}

TEST(GrannyFile, PointersIntoASectionWithoutMemoryAreNull) {
  SampleTree t;
  auto image = Write(t, ThreeSections(t));
  // Retarget every pointer fixup aimed at section 1 (the pixels) to the empty section 2.
  int retargeted = 0;
  for (uint32_t i = 0; i < 3; ++i) {
    const size_t entry = 88 + 44 * i;
    const uint32_t at = Word(image, entry + 28), count = Word(image, entry + 32);
    for (uint32_t k = 0; k < count; ++k)
      if (Word(image, at + 12 * k + 4) == 1) {
        // A fixup is three words, and the second is the index of the section it points into.
        Store32(image.data() + at + 12 * k + 4, 2);
        ++retargeted;
      }
  }
  // Only the pixel array points into section 1. Another count would mean the sample or its section
  // split has changed.
  ASSERT_EQ(retargeted, 1);
  GrannyFile* f = Read(image);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Sections[2], nullptr);
  FileInfo* info = GetFileRootInfo(f);
  ASSERT_NE(info, nullptr);
  const MIPLevel& level = info->Textures.Get(0)->Images.Items[0].MIPLevels.Items[0];
  EXPECT_EQ(V(level.PixelBytes.Items), nullptr);
  EXPECT_EQ(V(level.PixelBytes.Count), 0);  // no count without its array
  EXPECT_STREQ(info->Models.Get(0)->Name, "soldier");
  ReleaseFile(f);
}

TEST(GrannyFile, FlattenedSectionThatCannotBeAllocatedFailsTheLoad) {
  SampleTree t;
  auto image = Write(t, ThreeSections(t));
  LogCapture log;
  // The reader, then sections 0 and 1, then the first flattened section.
  SetAllocationFailure(3, 1);
  EXPECT_EQ(Read(image), nullptr);
  SetAllocationFailure(0, 0);
  EXPECT_TRUE(log.Has("WriteFixupsAndFlattenSections: Failed to create flattened array (attempting: "));
  EXPECT_TRUE(log.Has("PlatformConversion: Failed to write flattened sections and fixups"));
  EXPECT_TRUE(log.Has("ReadRestOfFileFromReaderPointerSize: PlatformConversion failed"));
}

TEST(GrannyFile, InlineNestingIsBounded) {
  // A chain of types, each embedding the next, with one Int32 at the bottom.
  auto chain = [](int levels) {
    // Each type points into the storage of the next one, so the returned vectors must stay alive
    // while the type is used. Filling from the last level upwards means that storage is final
    // before its address is taken.
    std::vector<std::vector<MemberDescription>> types(levels);
    types[levels - 1] = {{Int32Member, "Value", nullptr, 0, {0, 0, 0}, 0}, {EndMember, nullptr, nullptr, 0, {0, 0, 0}, 0}};
    for (int i = levels - 2; i >= 0; --i)
      types[i] = {{InlineMember, "Inner", types[i + 1].data(), 0, {0, 0, 0}, 0},
                  {EndMember, nullptr, nullptr, 0, {0, 0, 0}, 0}};
    return types;
  };
  int32_t value = 77;
  // 32 levels is the deepest nesting accepted; the 33 further down are refused by the writer with
  // an empty image.
  auto ok = chain(32);
  auto image = WriteFile(ok[0].data(), &value, WriteOptions{});
  ASSERT_FALSE(image.empty());
  GrannyFile* f = Read(image);
  ASSERT_NE(f, nullptr);
  const MemberDescription* type;
  void* object;
  GetRootReference(f, &type, &object);
  // Inline members add no bytes of their own, so all 32 levels together are as large as the single
  // Int32.
  EXPECT_EQ(GetTypeSize(type), 4u);
  EXPECT_EQ(int32_t(Load32(object)), 77);
  ReleaseFile(f);
  LogCapture log;
  auto deep = chain(33);
  EXPECT_TRUE(WriteFile(deep[0].data(), &value, WriteOptions{}).empty());
  EXPECT_TRUE(log.Has("inline members nest too deep"));
}

TEST(GrannyFile, NestedArraysAreBoundedWithoutExhaustingTheStack) {
  // A shallow chain converts; one far deeper than any real file is refused with a log line
  // instead of recursing once per level until the stack runs out.
  GrannyFile* shallow = Read(NestedArrayImage(100));
  ASSERT_NE(shallow, nullptr);
  const MemberDescription* type;
  void* object;
  GetRootReference(shallow, &type, &object);
  const NestedNode* node = static_cast<const NestedNode*>(object);
  int levels = 0;
  // Each node with Count 1 leads to one more, and the walk ends at the first node with another
  // count, so levels is the number of arrays followed.
  while (node && node->Count == 1) {
    node = node->Items;
    ++levels;
  }
  EXPECT_EQ(levels, 100);
  ReleaseFile(shallow);

  LogCapture log;
  // The image itself must be built successfully, so the refusal below comes from loading it.
  std::vector<uint8_t> deep = NestedArrayImage(200000);
  ASSERT_FALSE(deep.empty());
  EXPECT_EQ(Read(deep), nullptr);
  EXPECT_TRUE(log.Has("too deep"));
}
