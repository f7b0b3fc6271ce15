// Flat ground for the vehicle-model tests: the probes meet a level plane at a height.
#pragma once

#include <limits>

#include "ml/ml.h"
#include "ml/mlphys.h"

namespace mltest {

inline double groundHeight = 0;
inline float groundFactor = 1;  // 199: the plane is water
// A row of the ground-surface table: the plane's surface as the table gives it to the vehicle
// stepped (a ship on "water1" floats with the table's grip); null: firm and even, groundFactor.
inline const char* groundRow = nullptr;
// A roof over the whole plane at this height (none when not finite): like a building's face, it
// stops only a segment that comes down onto it from above.
inline double roofHeight = std::numeric_limits<double>::quiet_NaN();

// The world's ground as the model's probes see it: a level plane at groundHeight.
inline int flatGround(const double start[3], const double end[3], mlGROUND_HIT* hit)
{
    const bool roof = start[2] > roofHeight && end[2] <= roofHeight;
    const double level = roof ? roofHeight : groundHeight;
    const double a = start[2] - level, b = end[2] - level;
    if (a < 0 || b > 0 || a == b)
        return 0;
    hit->fraction = a / (a - b);
    for (int i = 0; i < 3; ++i)
        hit->point[i] = start[i] + (end[i] - start[i]) * hit->fraction;
    hit->point[2] = level;  // on the plane, whatever the fraction's rounding
    hit->normal[0] = hit->normal[1] = 0;
    hit->normal[2] = 1;
    hit->object = nullptr;
    hit->hasSurface = 1;
    if (groundRow && mlGetSurfaceValues(hit->surface, nullptr, groundRow) == 0)
        return 1;
    // Firm and even: grip and friction 0.9, no bumps.
    hit->surface[0] = hit->surface[1] = 0;
    hit->surface[2] = hit->surface[3] = 0.9f;
    hit->surface[4] = groundFactor;
    return 1;
}

}  // namespace mltest
