// The chat window's demo icon sheet, as (data file name, bytes) pairs.
#pragma once

#include <string>
#include <utility>
#include <vector>

std::vector<std::pair<std::string, std::string>> chatIconFiles();
