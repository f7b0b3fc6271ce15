// The loading screen's bitmaps: the progress bar's fill and background.
#pragma once

#include <string>
#include <utility>
#include <vector>

// (path under the data folder, file bytes) of each bitmap.
std::vector<std::pair<std::string, std::string>> loadingScreenFiles();
