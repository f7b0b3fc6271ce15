// The strategic map's demo textures, as (data file name, bytes) pairs.
#pragma once

#include <string>
#include <utility>
#include <vector>

std::vector<std::pair<std::string, std::string>> mapTextures();
