#include <gtest/gtest.h>

#include <cstring>

#include "fixtures.h"
#include "gr2/bytes.h"
#include "gr2/grannyfile.h"
#include "gr2/kitlog.h"
#include "gr2/treebuild.h"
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
  WriteOptions o;
  o.SectionCount = 3;
  const void* pixels = t.Pixels;
  o.SectionOf = [pixels](const void* p) { return p == pixels ? 1u : 0u; };
  return o;
}

// Packed members are copied out before the checks bind references to them.
template <typename T>
T V(T value) {
  return value;
}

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
  EXPECT_EQ(level.PixelBytes.Items[11], 12);
}

std::vector<std::vector<uint8_t>> SectionBytes(const GrannyFile* f) {
  std::vector<std::vector<uint8_t>> out;
  for (int i = 0; i < f->SectionCount; ++i) {
    const uint8_t* p = f->Sections[i];
    out.emplace_back(p, p + (p ? f->SectionTable[i].ExpandedSize : 0));
  }
  return out;
}

// Section contents with every pointer slot blanked, so files loaded at different addresses compare.
std::vector<std::vector<uint8_t>> Unpatched(const GrannyFile* f) {
  auto bytes = SectionBytes(f);
  for (int i = 0; i < f->SectionCount; ++i)
    for (int k = 0; k < f->SectionCount; ++k) {
      uint8_t* base = f->Sections[k];
      if (!base) continue;
      for (size_t at = 0; at + 8 <= bytes[i].size(); ++at) {
        uint64_t v = Load64(bytes[i].data() + at);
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
  LogCapture log;
  GrannyFile* f = Read(image);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->SectionCount, 3);
  EXPECT_EQ(f->Sections[2], nullptr);
  EXPECT_NE(f->Sections[1], nullptr);
  EXPECT_TRUE(log.Has("Converting pointer size from 32 to 64"));
  FileInfo* info = GetFileRootInfo(f);
  ExpectSample(info);
  EXPECT_EQ(static_cast<void*>(info->Textures.Get(0)->Images.Items[0].MIPLevels.Items[0].PixelBytes.Items),
            static_cast<void*>(f->Sections[1]));
  ReleaseFile(f);
}

TEST(GrannyFile, EveryByteOrderAndPointerSizeLoadsToTheSameSections) {
  SampleTree t;
  WriteOptions base = ThreeSections(t);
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
    EXPECT_EQ(log.Has("Endian mismatch"), !c.little);
    ExpectSample(GetFileRootInfo(f));
    ReleaseFile(f);
  }
  ReleaseFile(reference);
}

TEST(GrannyFile, MagicRowWithReversedGroupsIsAccepted) {
  uint8_t magic[16];
  for (int i = 0; i < 16; ++i) magic[i] = kMagic64Big[(i & ~3) + 3 - (i & 3)];
  uint32_t size = 0;
  bool little = true;
  ASSERT_TRUE(DecodeMagicValue(magic, size, little));
  EXPECT_EQ(size, 64u);
  EXPECT_FALSE(little);
  for (int i = 0; i < 16; ++i) magic[i] = kLegacyMagic[(i & ~3) + 3 - (i & 3)];
  ASSERT_TRUE(DecodeMagicValue(magic, size, little));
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
    std::vector<uint8_t> shortImage(good.begin(), good.begin() + 31);
    EXPECT_EQ(Read(shortImage), nullptr);
    EXPECT_TRUE(log.Has("Unable to read magic value"));
  }
  {
    LogCapture log;
    std::vector<uint8_t> cut(good.begin(), good.begin() + 100);
    EXPECT_EQ(Read(cut), nullptr);
    EXPECT_TRUE(log.Has("Unable to read file header"));
  }
  {
    LogCapture log;
    auto bad = good;
    bad[3] ^= 0xFF;
    EXPECT_EQ(Read(bad), nullptr);
    EXPECT_TRUE(log.Has("doesn't match any known file format"));
    EXPECT_TRUE(log.Has("File is not a Granny file"));
    EXPECT_TRUE(log.Lines[0].find("): ") != std::string::npos);
  }
  EXPECT_EQ(ReadFileFromMemory(0, nullptr), nullptr);
  ReleaseFile(nullptr);
}

TEST(GrannyFile, LaterFormatRevisionOnlyWarns) {
  SampleTree t;
  WriteOptions o;
  o.FormatRevision = 7;
  LogCapture log;
  GrannyFile* f = Read(Write(t, o));
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(log.Has("File is file format revision 7 (current version is 6)"));
  ReleaseFile(f);
}

TEST(GrannyFile, CompressedSectionsLoadByteExact) {
  SampleTree t;
  WriteOptions plain = ThreeSections(t);
  GrannyFile* reference = Read(Write(t, plain));
  ASSERT_NE(reference, nullptr);
  auto expected = Unpatched(reference);
  for (uint32_t kind : {1u, 2u})
    for (bool little : {true, false}) {
      WriteOptions o = plain;
      o.Compression = {kind, kind, kind};
      o.LittleEndian = little;
      auto image = Write(t, o);
      GrannyFile* f = Read(image);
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
  LogCapture log;
  FileInfo* first = GetFileRootInfo(f);
  EXPECT_TRUE(log.Has("File has run-time type tag of 0x80000015"));
  ExpectSample(first);
  EXPECT_EQ(GetFileRootInfo(f), first);
  const MemberDescription* type;
  void* object;
  GetRootReference(f, &type, &object);
  EXPECT_NE(static_cast<void*>(first), object);
  ReleaseFile(f);
}

TEST(GrannyFile, TruncatedAndCorruptedImagesNeverCrash) {
  SampleTree t;
  for (uint32_t kind : {0u, 1u, 2u}) {
    WriteOptions o = ThreeSections(t);
    o.Compression = {kind, kind, kind};
    auto image = Write(t, o);
    LogCapture log;
    for (size_t cut = 0; cut < image.size(); cut += 23) {
      std::vector<uint8_t> part(image.begin(), image.begin() + cut);
      GrannyFile* f = Read(part);
      if (f) GetFileRootInfo(f);
      ReleaseFile(f);
    }
    for (size_t at = 32; at < image.size(); at += 13) {
      auto bad = image;
      bad[at] ^= static_cast<uint8_t>(0x5A + at);
      GrannyFile* f = Read(bad);
      if (f) GetFileRootInfo(f);
      ReleaseFile(f);
    }
  }
}

TEST(GrannyFile, EmptyRootTypeCannotBeConverted) {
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
  t.Model.Name = kShared;
  t.Skeleton.Name = kShared;
  auto image = Write(t, WriteOptions{});
  std::string bytes(image.begin(), image.end());
  size_t first = bytes.find(kShared);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(bytes.find(kShared, first + 1), std::string::npos);
  GrannyFile* f = Read(image);
  ASSERT_NE(f, nullptr);
  const Model* m = GetFileRootInfo(f)->Models.Get(0);
  const Skeleton* sk = m->Skeleton;
  EXPECT_EQ(V(m->Name), V(sk->Name));
  ReleaseFile(f);
}

TEST(GrannyFile, BlocksFlattenAtAlignedStarts) {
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
  SetAllocationFailure(0, 1);  // the first section allocation fails
  EXPECT_EQ(Read(image), nullptr);
  SetAllocationFailure(0, 0);
  GrannyFile* f = Read(image);
  ASSERT_NE(f, nullptr);
  SetAllocationFailure(0, 1);  // the converted root's block
  EXPECT_EQ(GetFileRootInfo(f), nullptr);
  SetAllocationFailure(0, 0);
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
    image.back() ^= 1;
    EXPECT_FALSE(CheckFileCrc(int32_t(image.size()), image.data()));
  }
  EXPECT_FALSE(CheckFileCrc(10, "short"));
}
