// A small native file info tree (model, skeleton, texture, animation) for the writer and reader tests.
#pragma once
#include <cstring>
#include <vector>

#include "platform/animkit/fileinfo.h"

struct SampleTree {
  gr2::FileInfo Info{};
  gr2::ArtToolInfo Tool{};
  gr2::Model Model{};
  gr2::Skeleton Skeleton{};
  gr2::Bone Bones[2]{};
  gr2::Texture Texture{};
  gr2::TextureImage Image{};
  gr2::MIPLevel Level{};
  uint8_t Pixels[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  gr2::Model* Models[2];
  gr2::Skeleton* Skeletons[1];
  gr2::Texture* Textures[1];

  SampleTree() {
    Tool.FromArtToolName = "modeller";
    Tool.ArtToolMajorRevision = 7;
    Tool.UnitsPerMeter = 2.5f;
    Tool.UpVector[2] = 1;
    Info.ArtToolInfo = &Tool;
    Info.FromFileName = "soldier.max";
    Bones[0].Name = "root";
    Bones[0].ParentIndex = -1;
    Bones[0].Transform.Orientation[3] = 1;
    Bones[1].Name = "spine";
    Bones[1].ParentIndex = 0;
    Bones[1].LODError = 0.25f;
    for (int i = 0; i < 16; ++i) Bones[1].InverseWorldTransform[i] = float(i);
    Skeleton.Name = "soldier";
    Skeleton.Bones = {2, Bones};
    Model.Name = "soldier";
    Model.Skeleton = &Skeleton;
    Model.InitialPlacement.Flags = 3;
    Model.InitialPlacement.Position[1] = 4.5f;
    Texture.FromFileName = "uniform.tga";
    Texture.Width = 2;
    Texture.Height = 2;
    Texture.Encoding = 1;
    Texture.Layout = {3, {0, 8, 16, 0}, {8, 8, 8, 0}};
    Level.Stride = 6;
    Level.PixelBytes = {12, Pixels};
    Image.MIPLevels = {1, &Level};
    Texture.Images = {1, &Image};
    Models[0] = &Model;
    Models[1] = &Model;
    Skeletons[0] = &Skeleton;
    Textures[0] = &Texture;
    Info.Models = {2, Models};
    Info.Skeletons = {1, Skeletons};
    Info.Textures = {1, Textures};
  }
};

#include "platform/animkit/bytes.h"
#include "platform/animkit/treebuild.h"

// A node that holds an array of nodes.
#pragma pack(push, 1)
struct NestedNode {
  int32_t Count;
  NestedNode* Items;
};
#pragma pack(pop)

// A file (32-bit pointers) whose root holds a one-element array whose element holds a one-element
// array, and so on `depth` levels down. The writer cannot make such a file from memory (it refuses
// trees that deep), so the nodes are written side by side and chained afterwards. The section is
// stored with the given compression kind.
inline std::vector<uint8_t> NestedArrayImage(uint32_t depth, uint32_t compression = 0) {
  static gr2::MemberDescription type[2] = {
      {gr2::ReferenceToArrayMember, "Children", nullptr, 0, {0, 0, 0}, 0},
      {gr2::EndMember, nullptr, nullptr, 0, {0, 0, 0}, 0}};
  type[0].ReferenceType = type;
  std::vector<NestedNode> nodes(depth, NestedNode{0, nullptr});
  NestedNode root{int32_t(depth), nodes.data()};
  gr2::WriteOptions options;
  options.Compression = {compression};
  std::vector<gr2::detail::FlatSection> flat;
  gr2::Reference rootObject, rootType;
  if (!gr2::detail::FlattenNative(type, &root, options, flat, rootObject, rootType)) return {};
  gr2::detail::FlatSection& s = flat[0];
  // The root's array pointer tells where the nodes were placed.
  uint32_t first = 0;
  for (size_t k = 0; k + 2 < s.PointerFixups.size(); k += 3)
    if (s.PointerFixups[k] == rootObject.Offset + 4) first = s.PointerFixups[k + 2];
  gr2::Store32(s.Bytes.data() + rootObject.Offset, 1);
  for (uint32_t i = 0; i + 1 < depth; ++i) {
    uint32_t at = first + 8 * i;
    gr2::Store32(s.Bytes.data() + at, 1);
    s.PointerFixups.insert(s.PointerFixups.end(), {at + 4, 0, at + 8});
  }
  return gr2::detail::WriteFlatFile(std::move(flat), rootObject, rootType, options);
}
