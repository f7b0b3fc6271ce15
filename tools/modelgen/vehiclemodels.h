// The demo vehicles' 3-D models (see vehiclemodels.cpp for the parts they carry).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "modelgen/fltwriter.h"

namespace modelgen {

// Every demo vehicle shape's model with its path below the data folder
// ("vehicles/ground/tank/warden.flt", ...).
std::vector<std::pair<std::string, FltWriter>> vehicleModels();

}  // namespace modelgen
