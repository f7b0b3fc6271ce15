// The vehicles' demo textures (decal atlases, the name-tag ring and the rank icon strip), as
// (data file name, bytes) pairs.
#pragma once

#include <string>
#include <utility>
#include <vector>

std::vector<std::pair<std::string, std::string>> vehicleTextureFiles();
