// Landing gear, wheels and tracks: the gear keys of the component file and the ground bumps.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "ml/mlfile.h"
#include "ml/mlmodelmath.h"
#include "ml/mlrecords.h"

namespace {

// A name's position is the number stored in the record, so reordering entries changes what
// existing gear files mean.
const char kGearTypes[6][32] = {"none", "wheel", "skid", "trackroad", "trackdrive", "transmission"};
// mlGearForce switches on these positions: 1 takes the larger of the left and joint pedals, 2 the
// right and joint, 3 the joint pedal alone.
const char kBrakes[4][32] = {"none", "left", "right", "center"};
const char kContacts[4][32] = {"none", "tire", "metal", "wood"};
// Positions here are the case numbers in mlParseGearKey; a new key goes at the end with its own
// case.
const char kGearKeys[19][32] = {"none",           "wheelradius",         "strutspringstrength",
                                "strutlength",    "attachedenginecomponent", "contactpointtype",
                                "wheelrotationalinertia", "strutshockstrength", "gearnum",
                                "castorrotinertia", "drivewheel",        "braketype",
                                "brakestrength",  "rollcoefficient",     "tracknum",
                                "strutshockreturnstrength", "atspeedrollcoefficient", "atspeedkph",
                                "collidelength"};

// The hash of a lattice key: three steps of the C library's generator, 11 bits each.
uint32_t cornerBits(uint32_t k)
{
    // Unsigned arithmetic wraps modulo 2^32, which the generator relies on.
    const uint32_t s1 = k * 1103515245u + 12345u;
    const uint32_t s2 = s1 * 1103515245u + 12345u;
    const uint32_t s3 = s2 * 1103515245u + 12345u;
    const uint32_t r1 = (s1 >> 16) & 0x7FF, r2 = (s2 >> 16) & 0x7FF, r3 = (s3 >> 16) & 0x7FF;
    // r1 lands in bits 21 to 31, r2 in 10 to 20 and r3 in 0 to 10, so the result fills 32 bits,
    // with bit 10 mixed from r2 and r3.
    return (((r1 << 11) ^ r2) << 10) ^ r3;
}

} // namespace

int mlGearTypeIndex(int* result, const char* text)
{
    if (!result || !text)
        return 1;
    *result = mlKeyIndex<kGearTypes>(text);
    return 0;
}

// Returns 1 only for a null record, key or value; an unknown key leaves the record alone and still
// gives 0.
int mlParseGearKey(mlGEAR* g, const char* key, const char* value, mlCOMPONENT_LIST* list, mlCOMPONENT* component)
{
    if (!g || !key || !value)
        return 1;
    const double d = std::atof(value);
    switch (mlKeyIndex<kGearKeys>(key)) {
    case 1: g->wheelRadius = d; break;
    case 2: g->strutSpring = d; break;
    case 3: g->strutLength = d; break;
    case 5: g->contactPointType = mlKeyIndex<kContacts>(value); break;
    case 6: g->wheelInertia = d; break;
    case 7:
        g->strutShock = d;
        // One shock value serves both strut directions until a return strength is given. A nonzero
        // return read earlier is kept, and one read later overwrites this.
        if (g->strutShockReturn == 0)
            g->strutShockReturn = d;
        break;
    case 8: g->gearNumber = mlValueNumber(value); break;
    case 9: g->castorInertia = d; break;
    case 10: listFindByPrefix(&g->driveWheel, list, value); break;
    case 11: g->brakeType = mlKeyIndex<kBrakes>(value); break;
    case 12: g->brakeStrength = d; break;
    case 13: g->rollCoefficient = d; break;
    case 14: g->trackNumber = mlValueNumber(value); break;
    case 15: g->strutShockReturn = d; break;
    case 16: g->rollCoefficientAtSpeed = d; break;
    // From km/h to m/s: 36 becomes 10.
    case 17: g->rollReferenceSpeed = d * 0.2777777777777778; break;
    case 18: g->collideLength = d; break;
    default: break;  // "none" and "attachedenginecomponent"
    }
    return 0;
}

int mlGroundBump(double* result, const WorldPosition_m* position, double cell, double amplitude)
{
    if (!result)
        return 1;
    *result = 0;
    // Without a position, or with a negligible cell or amplitude, the ground stays flat at 0.
    if (!position || cell < 0.0001 || amplitude < 0.0001)
        return 0;
    const double ex = position->x / cell, ey = position->y / cell;
    if (!std::isfinite(ex) || !std::isfinite(ey))
        return 0;
    const double fx = std::floor(ex), fy = std::floor(ey);
    // Lattice coordinates: the column as an unsigned number (negative gives 0), the row truncated
    // to a signed one, both kept within 32 bits.
    auto column = [](double v) { return v <= 0 ? 0u : v >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(v); };
    auto row = [](double v) {
        return v <= -2147483648.0 ? INT32_MIN : v >= 2147483647.0 ? INT32_MAX : int32_t(v);
    };
    auto corner = [&](double cx, double cy) {
        // Only the low 16 bits of column and row survive, so the pattern repeats after 65536
        // cells. Cell 3's far column, 4.5, truncates to 4 just like cell 4's near one, 4.5, so
        // neighbours share corners and the surface has no step.
        const uint32_t key = (column(cx) << 16) + (uint32_t(row(cy)) & 0xFFFF);
        // Scales the 32-bit hash to a height from 0 up to, but not reaching, the amplitude.
        return double(cornerBits(key)) * amplitude * (1.0 / 4294967296.0);
    };
    const double B = corner(fx + 0.5, fy + 0.5), G = corner(fx + 0.5, fy + 1.5);
    const double M = corner(fx + 1.5, fy + 0.5), P = corner(fx + 1.5, fy + 1.5);
    const double u = ex - fx, w = ey - fy;
    // Heights along the cell's four edges: L1 at u = 0, L2 at u = 1, L3 at w = 1, L4 at w = 0.
    const double L1 = B + (G - B) * w, L2 = M + (P - M) * w, L3 = G + (P - G) * u, L4 = B + (M - B) * u;
    // On an edge its own height is taken, since the blend below would divide by zero. Rounding can
    // make u exactly 1, as for ex = -1e-20. Inside, each edge weighs by the inverse of its
    // distance: at the centre all weights are 2, giving the mean of the four corners.
    if (u == 0)
        *result = L1;
    else if (1 - u == 0)
        *result = L2;
    else if (1 - w == 0)
        *result = L3;
    else if (w != 0)
        *result = (L1 / u + L2 / (1 - u) + L3 / (1 - w) + L4 / w) / (1 / u + 1 / (1 - u) + 1 / (1 - w) + 1 / w);
    else
        *result = L4;
    return 0;
}
