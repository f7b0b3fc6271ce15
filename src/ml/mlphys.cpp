// The frames of the rigid body and the ground probe shared by the gear and the hull contact points.
#include "ml/mlphys.h"

#include <algorithm>
#include <cmath>

#include "ml/ml.h"
#include "ml/mlrecords.h"
#include "ob/ob.h"
#include "app/core/cfg.h"
#include "trn/trn.h"

namespace {

mlGROUND_PROBE groundProbe = nullptr;

// Whether a ground piece's hit (in the piece's frame, which a ground piece moves by its
// translation alone) lies at a render-frame point.
bool groundHitAt(const float local[3], const OBJECT* piece, const float at[3])
{
    float d = 0;
    for (int k = 0; k < 3; ++k)
        d += std::fabs(local[k] + piece->matrix.m[3][k] - at[k]);
    return d < 0.01f;
}

// The terrain's answer: nearby objects, then the ground (render frame: world minus the world
// origin on the horizontal axes, altitude negated).
int terrainProbe(const double start[3], const double end[3], mlGROUND_HIT* hit)
{
    FLOAT64VECTOR origin{0, 0, 0};
    trnGetWorldOrigin(&origin);
    const float a[3] = {float(start[0] - origin.x), float(start[1] - origin.y), float(-start[2])};
    float b[3] = {float(end[0] - origin.x), float(end[1] - origin.y), float(-end[2])};
    const float requested[3] = {b[0], b[1], b[2]};
    if (!trncdIntersectSegment(a, b))
        return 0;
    const double length = std::sqrt(double(requested[0] - a[0]) * (requested[0] - a[0]) +
                                     double(requested[1] - a[1]) * (requested[1] - a[1]) +
                                     double(requested[2] - a[2]) * (requested[2] - a[2]));
    const double run = std::sqrt(double(b[0] - a[0]) * (b[0] - a[0]) + double(b[1] - a[1]) * (b[1] - a[1]) +
                                 double(b[2] - a[2]) * (b[2] - a[2]));
    hit->fraction = length > 0 ? run / length : 0;
    hit->point[0] = b[0] + origin.x;
    hit->point[1] = b[1] + origin.y;
    hit->point[2] = -b[2];
    // The ground's slope around the hit, from its heights half a metre either side.
    hit->normal[0] = hit->normal[1] = 0;
    hit->normal[2] = 1;
    float hx0, hx1, hy0, hy1;
    if (trnGetGroundHeight(b[0] - 0.5f, b[1], &hx0) && trnGetGroundHeight(b[0] + 0.5f, b[1], &hx1) &&
        trnGetGroundHeight(b[0], b[1] - 0.5f, &hy0) && trnGetGroundHeight(b[0], b[1] + 0.5f, &hy1)) {
        const double nx = -(hx1 - hx0), ny = -(hy1 - hy0), nz = 1.0;
        const double n = std::sqrt(nx * nx + ny * ny + nz * nz);
        hit->normal[0] = nx / n;
        hit->normal[1] = ny / n;
        hit->normal[2] = nz / n;
    }
    hit->object = nullptr;
    float point[3];
    OBJECT* object = nullptr;
    int triangle = 0;
    // What the segment stopped on: the ground piece, or a nearby object in front of the ground
    // (the ray cast over the same candidates names it), so that its own surface answers for it.
    bool found = trncdSegmentTerrainHit(a, requested, point, &object, &triangle) != 0;
    if (!found || !groundHitAt(point, object, b)) {
        float at[3] = {a[0], a[1], a[2]};
        OBJECT* met = nullptr;
        int face = 0;
        if (trncdRayCast(at, requested, nullptr, &met, &face, nullptr, nullptr, 0, 1, 1) && met &&
            std::fabs(at[0] - b[0]) + std::fabs(at[1] - b[1]) + std::fabs(at[2] - b[2]) < 0.01f) {
            object = met;
            triangle = face;
            found = true;
        }
    }
    if (found) {
        hit->object = object;
        // The hit triangle's own normal, facing the probe's start.
        double n[3];
        if (mlTriangleNormal(object, triangle, n)) {
            const double back[3] = {start[0] - end[0], start[1] - end[1], start[2] - end[2]};
            const double sign = n[0] * back[0] + n[1] * back[1] + n[2] * back[2] < 0 ? -1 : 1;
            for (int k = 0; k < 3; ++k)
                hit->normal[k] = sign * n[k];
        }
    }
    return 1;
}

} // namespace

void mlBodyMatrixOf(const AttitudeVector& attitude, float out[16])
{
    // The rotation of the exported angles (pitch, roll, yaw), taken as the transpose: turned so,
    // a positive pitch raises the nose, a positive roll the right side and a positive yaw turns
    // the nose left, the senses in which the moment accumulator counts.
    const float angles[3] = {float(-attitude.a1), float(attitude.a0), float(-attitude.a2)};
    mathEulerToMatrix(out, 0, angles);
    mathTransposeMatrix(out);
}

AttitudeVector mlTurnedAttitude(const AttitudeVector& attitude, const AttitudeVector& turn)
{
    // The combination turns its second attitude by its first about the world's axes: the turn
    // goes first so that it is taken about the body's own.
    AttitudeVector out;
    mathCombineAttitudes(&out, &turn, &attitude);
    return out;
}

namespace {

// A rotation taken between the world and the drawing frame (the vertical axis down), either way.
void flipVertical(const float in[16], float out[16])
{
    static const float f[3] = {1, 1, -1};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            out[4 * c + r] = f[r] * in[4 * c + r] * f[c];
}

} // namespace

AttitudeVector mlExportedAttitude(const AttitudeVector& attitude)
{
    // The placement turns the model by the order-0 matrix of (-A[1], -A[0], A[2]) in the drawing
    // frame: those angles of the body matrix taken into that frame.
    float body[16], drawing[16] = {}, e[3];
    mlBodyMatrixOf(attitude, body);
    flipVertical(body, drawing);
    drawing[15] = 1;
    mathMatrixToEuler(e, drawing, MATH_EULER_XYZ_STATIC);
    return {-double(e[1]), -double(e[0]), double(e[2])};
}

AttitudeVector mlAttitudeOfDrawing(const float drawing[16])
{
    // The body matrix is the transpose of the order-0 matrix of (-a1, a0, -a2).
    float world[16] = {}, e[3];
    flipVertical(drawing, world);
    world[15] = 1;
    mathTransposeMatrix(world);
    mathMatrixToEuler(e, world, MATH_EULER_XYZ_STATIC);
    return {double(e[1]), -double(e[0]), -double(e[2])};
}

WorldPosition_m mlModelToWorld(const AttitudeVector& attitude, const WorldPosition_m& model)
{
    float R[16];
    mlBodyMatrixOf(attitude, R);
    const WorldPosition_m body{-model.x, model.y, -model.z};
    WorldPosition_m world;
    mathRotateWorldPos(&world, &body, R);
    return {-world.x, world.y, -world.z};
}

WorldPosition_m mlWorldToModel(const AttitudeVector& attitude, const WorldPosition_m& world)
{
    float R[16];
    mlBodyMatrixOf(attitude, R);
    mathTransposeMatrix(R);
    const WorldPosition_m w{-world.x, world.y, -world.z};
    WorldPosition_m body;
    mathRotateWorldPos(&body, &w, R);
    return {-body.x, body.y, -body.z};
}

WorldPosition_m mlBodyToWorld(const mlVEHICLE* v, const WorldPosition_m& body)
{
    WorldPosition_m out;
    mathRotateWorldPos(&out, &body, v->bodyMatrix);
    return out;
}

WorldPosition_m mlWorldToBody(const mlVEHICLE* v, const WorldPosition_m& world)
{
    WorldPosition_m out;
    mathRotateWorldPos(&out, &world, v->inverseBodyMatrix);
    return out;
}

WorldPosition_m mlBodyPointWorld(const mlVEHICLE* v, const WorldPosition_m& body)
{
    const WorldPosition_m r = mlBodyToWorld(v, body);
    return {v->modelPosition.x + r.x, v->modelPosition.y + r.y, v->modelPosition.z + r.z};
}

float mlWorldScale()
{
    return engConfig.worldScale > 0 ? engConfig.worldScale : 1.0f;
}

const float* mlModelPlacement(const mlVEHICLE* v)
{
    const OBJECT* root = v && v->objectData ? v->objectData->root : nullptr;
    if (!root)
        return nullptr;
    const float* R = root->matrix.e;
    const double row = double(R[0]) * R[0] + double(R[1]) * R[1] + double(R[2]) * R[2];
    return std::fabs(row - 1) > 1e-3 ? nullptr : R;
}

void mlPartBodyPoint(const OBJECT* part, const float M[16], const float R[16], const double anchor[3], double out[3])
{
    double a[3] = {anchor[0], anchor[1], anchor[2]};
    if (part && (part->flags & OBJECT_NOTOBJECT) == OBJECT_DOF && part->dof) {
        const float* from = static_cast<const OBDOF*>(part->dof)->fromLocal.e;
        for (int k = 0; k < 3; ++k)
            a[k] = from[12 + k];
    }
    // Into the drawing frame, then the placement's translation and rotation taken off: what is
    // left is the turn of the joints between the root and the part.
    double d[3];
    for (int k = 0; k < 3; ++k)
        d[k] = a[0] * M[k] + a[1] * M[4 + k] + a[2] * M[8 + k] + M[12 + k] - R[12 + k];
    double q[3];
    for (int k = 0; k < 3; ++k)
        q[k] = d[0] * R[4 * k] + d[1] * R[4 * k + 1] + d[2] * R[4 * k + 2];
    const double s = mlWorldScale();
    out[0] = q[0] / s;
    out[1] = q[1] / s;
    out[2] = -q[2] / s;
}

WorldPosition_m mlPointWorldVelocity(const mlVEHICLE* v, const WorldPosition_m& offset)
{
    // Where the point is now and where the rates carry it in one millisecond.
    const AttitudeVector later = mlTurnedAttitude(
        v->attitude, {v->angularVelocity[0] * 0.001, v->angularVelocity[1] * 0.001, v->angularVelocity[2] * 0.001});
    float next[16];
    mlBodyMatrixOf(later, next);
    WorldPosition_m now, then;
    mathRotateWorldPos(&now, &offset, v->bodyMatrix);
    mathRotateWorldPos(&then, &offset, next);
    return {v->exportedVelocity[0] + (then.x - now.x) * 1000, v->exportedVelocity[1] + (then.y - now.y) * 1000,
            v->exportedVelocity[2] + (then.z - now.z) * 1000};
}

int mlProbeSegment(const double start[3], const double end[3], mlGROUND_HIT* hit)
{
    mlGROUND_HIT local{};
    mlGROUND_HIT* out = hit ? hit : &local;
    *out = mlGROUND_HIT{};
    return groundProbe ? groundProbe(start, end, out) : terrainProbe(start, end, out);
}

bool mlTerrainHeight(double x, double y, double* height)
{
    FLOAT64VECTOR origin{0, 0, 0};
    trnGetWorldOrigin(&origin);
    float ground = 0;
    if (!trnGetGroundHeight(float(x - origin.x), float(y - origin.y), &ground))
        return false;
    *height = double(ground);
    return true;
}

double mlGroundProbeTop(double x, double y)
{
    double ground = 0;
    return mlTerrainHeight(x, y, &ground) ? ground + 2 : 10000;
}

int mlProbeUnderVehicle(const mlVEHICLE* v, double depth, mlGROUND_HIT* hit)
{
    const double top = v->modelPosition.z + (v->objectData ? std::max(0.0, double(v->objectData->upperExtent)) : 0);
    const double start[3] = {v->modelPosition.x, v->modelPosition.y, top};
    const double end[3] = {start[0], start[1], top - depth};
    return mlProbeSegment(start, end, hit);
}

void mlSetGroundProbe(mlGROUND_PROBE probe)
{
    groundProbe = probe;
}

void mlHitSurface(const mlGROUND_HIT& hit, float surface[5])
{
    if (hit.hasSurface) {
        for (int i = 0; i < 5; ++i)
            surface[i] = hit.surface[i];
        return;
    }
    int id = 0;
    if (hit.object && mlGetSurfaceProperties(&surface[0], &surface[1], &surface[2], &surface[3], &surface[4], &id,
                                             hit.object) == 0)
        return;
    // No object: the table's "default" row, else firm ground.
    if (mlGetSurfaceValues(surface, nullptr, "default") == 0)
        return;
    surface[0] = surface[1] = 0;
    surface[2] = surface[3] = surface[4] = 1;
}
