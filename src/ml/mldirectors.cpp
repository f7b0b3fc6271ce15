// Fire directors: each turns the guns tied to it toward the point that its line of sight meets at
// the sight range, through the guns' convergence control variables.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/core/localplayer.h"
#include "ml/ml.h"
#include "ml/mlrecords.h"
#include "ml/mlstep.h"
#include "ml/mlvars.h"
#include "ob/ob.h"

namespace {

struct Vec {
    double x, y, z;
};
Vec sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A zero vector stays zero instead of dividing by its length.
Vec unit(Vec a)
{
    const double l = std::sqrt(dot(a, a));
    return l > 0 ? Vec{a.x / l, a.y / l, a.z / l} : Vec{0, 0, 0};
}

// Row r of a matrix with its vertical component turned up.
Vec row(const piMATRIX& m, int r) { return {m.e[4 * r], m.e[4 * r + 1], -m.e[4 * r + 2]}; }

// Vectors are rows here, so the product applies a first and then b.
piMATRIX multiply(const piMATRIX& a, const piMATRIX& b)
{
    piMATRIX out{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k)
                s += a.e[4 * i + k] * b.e[4 * k + j];
            out.e[4 * i + j] = s;
        }
    return out;
}

// A joint's articulation point (its local origin) through the matrix above it, vertical up.
Vec articulation(const OBJECT* joint)
{
    const auto* dof = static_cast<const OBDOF*>(joint->dof);
    // Elements 12 to 14 are the matrix's translation row, which is the joint's origin in its
    // parent's space.
    const float* t = &dof->fromLocal.e[12];
    const piMATRIX& m = joint->parentMatrix;
    return {t[0] * m.e[0] + t[1] * m.e[4] + t[2] * m.e[8] + m.e[12],
            t[0] * m.e[1] + t[1] * m.e[5] + t[2] * m.e[9] + m.e[13],
            -(t[0] * m.e[2] + t[1] * m.e[6] + t[2] * m.e[10] + m.e[14])};
}

// Rounding can push the dot product of two unit vectors just past 1, where acos would return NaN.
double angle(double cosine) { return std::acos(std::clamp(cosine, -1.0, 1.0)); }

} // namespace

void mlAimFireDirectorsAt(mlVEHICLE* v, double range)
{
    if (!v || !v->objectData || range < 10)
        return;
    const mlObjectData& D = *v->objectData;
    const double pi = double(3.1415927f);
    for (int i = 0; i < 16; ++i) {
        OBJECT* director = D.directors[i];
        if (!director)
            continue;
        if (!director->dof || !director->child)
            return;
        const Vec W = articulation(director);
        // The rows of this product are the sight's axes: X to the side, F along the line of sight,
        // Z upward across it.
        const piMATRIX M = multiply(static_cast<const OBDOF*>(director->dof)->fromLocal, director->child->parentMatrix);
        const Vec X = row(M, 0), F = row(M, 1), Z = row(M, 2);
        const Vec T{W.x + range * F.x, W.y + range * F.y, W.z + range * F.z};
        for (int j = 0; j < 16; ++j) {
            OBJECT* gun = D.guns[i][j];
            // A director's guns are packed from slot 0, so the first empty slot ends its list.
            if (!gun || !gun->dof)
                break;
            // Each gun aims from its own joint, so guns mounted apart converge on T. A gun 2 m to
            // the side at 500 m needs about 0.004 rad of traverse, sent as about 0.0013.
            const Vec N = unit(sub(T, articulation(gun)));
            // Flattening both directions to the horizontal separates traverse from elevation.
            const Vec P = unit({F.x, F.y, 0}), Q = unit({N.x, N.y, 0});
            double a = angle(dot(P, Q));
            const Vec side{X.x, X.y, 0};
            // acos gives no sign; a target direction lying toward the sight's X side counts as
            // positive.
            if (dot(sub(Q, P), side) < 0)
                a = -a;
            // H is the line of sight turned by the traverse about the vertical with its height
            // kept, so the angle left between H and N is the elevation. It needs the true sign of
            // a, hence the reversal for the mount comes after it.
            const Vec H{F.x * std::cos(a) + F.y * std::sin(a), F.y * std::cos(a) - F.x * std::sin(a), F.z};
            if (D.reversedTraverse[i])
                a = -a;
            double b = angle(dot(H, N));
            if (dot(sub(N, H), Z) < 0)
                b = -b;
            // Indices become 1-based, and angles become fractions of a half turn, from -1 to 1.
            mlSetConvergence(i + 1, j + 1, a / pi, b / pi);
            // The first gun laid is told once for each vehicle and range.
            static const mlVEHICLE* toldVehicle = nullptr;
            // No accepted range is negative, so the first gun laid is reported; alternating
            // vehicles or ranges report again.
            static double toldRange = -1;
            if (toldVehicle != v || toldRange != range) {
                toldVehicle = v;
                toldRange = range;
                std::printf("[mlAimFireDirectors] director %d lays gun %d for %.0f m: traverse %.3f, elevation %.3f\n",
                            i + 1, j + 1, range, a / pi, b / pi);
            }
        }
    }
}

void mlAimFireDirectors(mlVEHICLE* v)
{
    // The range comes from the local player's crew sight, whichever vehicle is passed.
    mlAimFireDirectorsAt(v, localPlayer().crew.sightRange);
}
