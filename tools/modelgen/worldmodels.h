// The demo models of the world objects: tree placeholders and a model with a shadow.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "modelgen/fltwriter.h"

namespace modelgen {
// A tree-placeholder model: below its top group a level of detail named for the tree module
// (which marks it and all below as placeholders) holds a group whose description lists the tree
// types ("treetype=..."), over one small square per tree spot (x, y): a forest, a tree on each of
// its vertices. With oneTree, one small triangle at the first spot instead: a single placeholder
// that carries one tree of its own.
FltWriter treePlaceholders(const std::string& groupId, const std::string& longId,
                           const std::vector<std::array<double, 2>>& spots, const std::string& types,
                           bool oneTree = false);
// A post whose "shadow" sub-object is its own shape inside it: the world list places it on the
// ground near the start point and gives it its shadow, the post's dark footprint.
FltWriter shadowPost();
// A red cloth flag on a pole: the cloth's pieces name the flag shader ("shader=flag"), which waves
// them about the pole.
FltWriter clothFlag();
// A stone block whose texture ("nmblock.bmp") has a normal map ("nmblock_normal.dds") beside it:
// normal-mapped geometry, drawn by the normal-mapping programs when the setting asks for them.
FltWriter normalMappedBlock();
// The block's texture and its normal map (file name in the models folder, bytes).
std::vector<std::pair<std::string, std::string>> normalMappedBlockTextures();
// A sandstone block whose faces name the relief shader ("shader=parallax"); its texture
// ("reliefblock.bmp") has a relief map beside it ("reliefblock_normal.dds": the normal in its
// colour, the height in its alpha), so it is drawn by the relief-mapping programs.
FltWriter reliefBlock();
// The block's texture and its relief map (file name in the models folder, bytes).
std::vector<std::pair<std::string, std::string>> reliefBlockTextures();
}  // namespace modelgen
