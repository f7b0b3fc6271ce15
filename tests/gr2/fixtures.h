// A small native file info tree (model, skeleton, texture, animation) for the writer and reader tests.
#pragma once
#include <cstring>
#include <vector>

#include "gr2/fileinfo.h"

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
