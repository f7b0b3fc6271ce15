// The sight textures: the gun sight's field-of-view window "vehicles/vo/sightfov1.bmp" with its
// alpha companion, and the scope and binocular overlays "vehicles/vo/*.dds", as (data file name,
// bytes) pairs.
#pragma once

#include <string>
#include <utility>
#include <vector>

std::vector<std::pair<std::string, std::string>> sightTextureFiles();
