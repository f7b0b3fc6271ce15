// The strategic map's symbol sheets (vehicle and unit icons, waypoint, marker and the player
// marker's ring and arrows), as (data file name, bytes) pairs.
#pragma once

#include <string>
#include <utility>
#include <vector>

std::vector<std::pair<std::string, std::string>> mapSymbolSheets();
