// The demo models of the world objects: tree placeholders.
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
}  // namespace modelgen
