// The near ground clutter's sprite atlas "clutter1.bmp" with its alpha image, as (data file name,
// bytes) pairs.
#pragma once

#include <string>
#include <utility>
#include <vector>

std::vector<std::pair<std::string, std::string>> clutterAtlasFiles();
