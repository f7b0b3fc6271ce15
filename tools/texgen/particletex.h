// The particle effects' texture "fx/fx2.dds": a 64 x 64 BGRA sheet of four 32 x 32 cells, as
// (data file name, bytes) pairs.
#pragma once

#include <string>
#include <utility>
#include <vector>

std::vector<std::pair<std::string, std::string>> particleTextureFiles();
