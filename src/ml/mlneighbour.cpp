// The collision neighbourhood of the player's vehicle, rebuilt for every physics step: the ground
// triangles under it and the collision nodes of the nearby terrain objects whose boxes meet its
// own; and the line colliders, the hit box's edges, tested against them and the other vehicles: a
// hit bounces the vehicle off the obstacle, faster than 30 m/s it wrecks it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/core/cfg.h"
#include "app/core/mathutil.h"
#include "ml/ml.h"
#include "ml/mlphys.h"
#include "ml/mlrecords.h"
#include "ml/mlstep.h"
#include "ob/ob.h"
#include "trn/trn.h"
#include "veh/veh.h"
#include "veh/vehicle.h"
#include "veh/vehtype.h"
#include "weap/weap.h"

namespace {

constexpr double kCrashSpeed = 30.0;


bool overlap(const float* aMin, const float* aMax, const float* bMin, const float* bMax)
{
    for (int k = 0; k < 3; ++k)
        if (aMax[k] < bMin[k] || bMax[k] < aMin[k])
            return false;
    return true;
}

void transform(const piMATRIX& m, const float in[3], float out[3])
{
    for (int k = 0; k < 3; ++k)
        out[k] = in[0] * m.e[k] + in[1] * m.e[4 + k] + in[2] * m.e[8 + k] + m.e[12 + k];
}

// A point taken into a node's frame (the rigid inverse of its matrix).
void untransform(const piMATRIX& m, const float in[3], float out[3])
{
    const float d[3] = {in[0] - m.e[12], in[1] - m.e[13], in[2] - m.e[14]};
    for (int k = 0; k < 3; ++k)
        out[k] = d[0] * m.e[4 * k] + d[1] * m.e[4 * k + 1] + d[2] * m.e[4 * k + 2];
}

// The collision nodes of one terrain object that meet the box (its eight corners): visible plain
// geometry nodes and their LOD alternatives, children visited too.
void collectNodes(mlVEHICLE* v, trnCDTerrainObject* record, OBJECT* first, const float corners[8][3])
{
    for (OBJECT* n = first; n && v->pairCount < ML_PAIRS; n = n->sibling) {
        for (OBJECT* r = n; r && v->pairCount < ML_PAIRS; r = r->lodNext) {
            if ((r->flags & OBJECT_NOTOBJECT) != 0 || !(r->flags & OBJECT_VISIBLE))
                break;
            float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
            for (int c = 0; c < 8; ++c) {
                float p[3];
                untransform(r->matrix, corners[c], p);
                for (int k = 0; k < 3; ++k) {
                    lo[k] = std::min(lo[k], p[k]);
                    hi[k] = std::max(hi[k], p[k]);
                }
            }
            const float bMin[3] = {r->centre[0] + r->box[0], r->centre[1] + r->box[1], r->centre[2] + r->box[2]};
            const float bMax[3] = {r->centre[0] + r->box[3], r->centre[1] + r->box[4], r->centre[2] + r->box[5]};
            if (overlap(lo, hi, bMin, bMax)) {
                v->pairRecords[v->pairCount] = record;
                v->pairNodes[v->pairCount++] = r;
            }
        }
        if (n->child)
            collectNodes(v, record, n->child, corners);
    }
}

const vehType* typeOf(const mlVEHICLE* v)
{
    return v->typeIndex >= 0 ? vehtypeGetByIndex(uint32_t(v->typeIndex)) : nullptr;
}

} // namespace

void mlWorldToRender(const double p[3], float out[3])
{
    FLOAT64VECTOR o{0, 0, 0};
    trnGetWorldOrigin(&o);
    const float s = mlWorldScale();
    out[0] = float(p[0] - o.x) * s;
    out[1] = float(p[1] - o.y) * s;
    out[2] = float(-(p[2] + o.z)) * s;
}

void mlRenderToWorld(const float r[3], double out[3])
{
    FLOAT64VECTOR o{0, 0, 0};
    trnGetWorldOrigin(&o);
    const double s = mlWorldScale();
    out[0] = r[0] / s + o.x;
    out[1] = r[1] / s + o.y;
    out[2] = -r[2] / s - o.z;
}

int mlNeighbourhoodHits(mlVEHICLE* v, const float start[3], const float end[3], COLLISION_HIT** cursor, int* free)
{
    if (!v || !cursor || !*cursor || !free)
        return 0;
    const COLLISION_HIT* first = *cursor;
    if (v->pairCount > 0 && *free > 0)
        trncdTestSegmentRecords(cursor, free, v->pairNodes, v->pairRecords, v->pairCount, start, end, 1);
    if (*free > 0 && v->groundCount > 0) {
        float point[3];
        OBJECT* object = nullptr;
        int triangle = 0;
        if (trncdIntersectObjectList(start, end, point, &object, &triangle, v->groundObjects, v->groundTriangles,
                                     v->groundCount)) {
            COLLISION_HIT& h = *(*cursor)++;
            --*free;
            h.hit = object;
            h.face = triangle;
            std::memcpy(h.hitPoint, point, sizeof point);
            std::memcpy(h.start, start, 3 * sizeof(float));
            std::memcpy(h.end, end, 3 * sizeof(float));
            h.weight = 1;
            // The point lies in the frame the test took the segment into: its fraction there.
            float s[3], e[3];
            const piMATRIX& m = object->parentMatrix;
            for (int j = 0; j < 3; ++j) {
                s[j] = start[0] * m.m[0][j] + start[1] * m.m[1][j] + start[2] * m.m[2][j] + m.m[3][j];
                e[j] = end[0] * m.m[0][j] + end[1] * m.m[1][j] + end[2] * m.m[2][j] + m.m[3][j];
            }
            const float d[3] = {e[0] - s[0], e[1] - s[1], e[2] - s[2]};
            const float dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
            h.distance = dd > 0 ? ((point[0] - s[0]) * d[0] + (point[1] - s[1]) * d[1] + (point[2] - s[2]) * d[2]) / dd : 0;
            h.hitFlags = TRNCD_HIT_OBJECT;
        }
    }
    return int(*cursor - first);
}

namespace {

// A drawing-frame direction (the vertical axis down) as a unit world normal: 1, or 0 when it has
// no length.
int worldNormalOf(const double n[3], double out[3])
{
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (len < 1e-9)
        return 0;
    out[0] = n[0] / len, out[1] = n[1] / len, out[2] = -n[2] / len;
    return 1;
}

} // namespace

int mlTriangleNormal(const OBJECT* o, int face, double out[3])
{
    const float* normals = o ? (o->faceNormalsOwn ? o->faceNormalsOwn : o->faceNormals) : nullptr;
    if (!normals || face < 0 || face >= o->faceCount)
        return 0;
    const float* f = &normals[face * 3];
    double n[3];
    for (int k = 0; k < 3; ++k)
        n[k] = double(f[0]) * o->matrix.e[k] + double(f[1]) * o->matrix.e[4 + k] + double(f[2]) * o->matrix.e[8 + k];
    return worldNormalOf(n, out);
}

int mlNeighbourhoodProbe(mlVEHICLE* v, const double start[3], const double end[3], int flags, mlGROUND_HIT* hit)
{
    mlGROUND_HIT local{};
    mlGROUND_HIT* out = hit ? hit : &local;
    if (!v || (v->pairCount <= 0 && v->groundCount <= 0))
        return mlProbeSegment(start, end, out);
    *out = mlGROUND_HIT{};
    float a[3], b[3];
    mlWorldToRender(start, a);
    mlWorldToRender(end, b);
    COLLISION_HIT hits[32];
    std::memset(static_cast<void*>(hits), 0, sizeof hits);
    COLLISION_HIT* cursor = hits;
    int free = 32;
    mlNeighbourhoodHits(v, a, b, &cursor, &free);
    if ((flags & ML_PROBE_VEHICLES) && free > 0) {
        FLOAT64VECTOR o{0, 0, 0};
        trnGetWorldOrigin(&o);
        const double origin[3] = {o.x, o.y, o.z};
        const double t = v->simClock / 1000.0;
        weapSegmentHitVehicles(&cursor, &free, a, b, t, t, 0, 0, origin, 1, v->side);
    }
    const int n = int(cursor - hits);
    // Nothing near at all (the ground under it not among the pieces collected): the world's probe.
    if (n <= 0)
        return mlProbeSegment(start, end, out);
    trncdSortHits(hits, n);
    for (int k = 0; k < n; ++k) {
        const COLLISION_HIT& h = hits[k];
        if (h.weight < 0.5f)
            continue;
        if (flags & ML_PROBE_SHIP_PASSES_WATER) {
            float factor = 0;
            if (h.hit && !(h.hitFlags & TRNCD_HIT_VEHICLE) &&
                mlGetSurfaceProperties(nullptr, nullptr, nullptr, nullptr, &factor, nullptr, h.hit) == 0 &&
                factor > 0.999f && factor < 1.001f)
                continue;
        }
        const double f = std::clamp(double(h.distance), 0.0, 1.0);
        out->fraction = f;
        for (int i = 0; i < 3; ++i)
            out->point[i] = start[i] + (end[i] - start[i]) * f;
        // The hit triangle's normal; a tree's own direction; else straight up.
        const double own[3] = {h.normal[0], h.normal[1], h.normal[2]};
        if (!mlTriangleNormal(h.hit, h.face, out->normal) && !worldNormalOf(own, out->normal))
            out->normal[0] = out->normal[1] = 0, out->normal[2] = 1;
        // A two-sided test may meet a face from behind: the normal faces the probe's start.
        const double back[3] = {start[0] - end[0], start[1] - end[1], start[2] - end[2]};
        if (out->normal[0] * back[0] + out->normal[1] * back[1] + out->normal[2] * back[2] < 0)
            for (double& c : out->normal)
                c = -c;
        out->object = (h.hitFlags & TRNCD_HIT_VEHICLE) ? nullptr : h.hit;
        return 1;
    }
    // Only see-through texels, parts met edge-on or water a ship passes: the ground under them
    // is the world's to find, as when nothing was near.
    *out = mlGROUND_HIT{};
    return mlProbeSegment(start, end, out);
}

void mlUpdateCollisionObjects(mlVEHICLE* v)
{
    if (!v || !v->objectData)
        return;
    const mlObjectData& D = *v->objectData;

    // The vehicle's box grown by 2 m, into the render frame.
    const double r = D.hitRadius + 2;
    const double lo[3] = {-r, -r, D.lowerExtent - 2.0}, hi[3] = {r, r, D.upperExtent + 2.0};
    float corners[8][3];
    float boxMin[3] = {1e30f, 1e30f, 1e30f}, boxMax[3] = {-1e30f, -1e30f, -1e30f};
    for (int c = 0; c < 8; ++c) {
        const WorldPosition_m body{(c & 1) ? hi[0] : lo[0], (c & 2) ? hi[1] : lo[1], (c & 4) ? hi[2] : lo[2]};
        WorldPosition_m w;
        mathRotateWorldPos(&w, &body, v->bodyMatrix);
        const double p[3] = {v->position.x + w.x, v->position.y + w.y, v->position.z + w.z};
        mlWorldToRender(p, corners[c]);
        for (int k = 0; k < 3; ++k) {
            boxMin[k] = std::min(boxMin[k], corners[c][k]);
            boxMax[k] = std::max(boxMax[k], corners[c][k]);
        }
    }

    // Up to eight ground triangles under the box.
    const float column[6] = {boxMin[0], boxMin[1], -20000, boxMax[0], boxMax[1], 20000};
    int free = 8;
    std::memset(v->groundObjects, 0, sizeof v->groundObjects);
    trncdCollectGroundTriangles(column, v->groundObjects, v->groundTriangles, &free);
    v->groundCount = 8 - free;

    // The collision nodes of the nearest terrain objects that meet the box.
    v->pairCount = 0;
    std::memset(v->pairRecords, 0, sizeof v->pairRecords);
    std::memset(v->pairNodes, 0, sizeof v->pairNodes);
    trnCDTerrainObject** nearest = mlNearestList(v);
    for (int i = 0; nearest && i < ML_NEAREST && nearest[i] && v->pairCount < ML_PAIRS; ++i) {
        trnCDTerrainObject* t = nearest[i];
        if (!t->object || t->damageState == 255)
            continue;
        // The record keeps its box as loaded; its midpoint follows the world origin's shifts.
        float recordMin[3], recordMax[3];
        for (int k = 0; k < 3; ++k) {
            const float moved = t->midpoint[k] - t->loadMidpoint[k];
            recordMin[k] = t->boundsMin[k] + moved;
            recordMax[k] = t->boundsMax[k] + moved;
        }
        if (!overlap(recordMin, recordMax, boxMin, boxMax))
            continue;
        OBJECT* collide = t->damageState != 0 && t->damageCollideObject ? t->damageCollideObject : t->collideObject;
        if (collide && collide->child)
            collectNodes(v, t, collide->child, corners);
    }
}

double mlLineColliderBounce(mlVEHICLE* v, const double hit[3], bool ship, double stepSeconds)
{
    if (!v || stepSeconds <= 0)
        return 0;
    // Along the line from the vehicle to the hit.
    double nrm[3] = {hit[0] - v->position.x, hit[1] - v->position.y, hit[2] - v->position.z};
    const double len = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
    if (len <= 1e-9)
        return 0;
    for (double& c : nrm)
        c /= len;
    // The model's velocity counts x and z the other way: into the world and back.
    double u[3] = {-v->velocity[0], v->velocity[1], -v->velocity[2]};
    const double S = nrm[0] * u[0] + nrm[1] * u[1] + nrm[2] * u[2];
    if (S < 0)
        return 0;
    const double k = ship ? 0.5 : 1.1;
    for (int c = 0; c < 3; ++c)
        u[c] -= k * S * nrm[c];
    const double before[3] = {v->velocity[0], v->velocity[1], v->velocity[2]};
    v->velocity[0] = -u[0];
    v->velocity[1] = u[1];
    v->velocity[2] = -u[2];
    for (int c = 0; c < 3; ++c)
        v->acceleration[c] += (v->velocity[c] - before[c]) / stepSeconds;
    if (S > kCrashSpeed)
        mlWreckVehicle(v);
    return S;
}

void mlCheckLineColliders(mlVEHICLE* v, double stepSeconds)
{
    if (!v || !v->objectData || v->lineColliderCount <= 0 || stepSeconds <= 0)
        return;
    const vehType* type = typeOf(v);
    const bool ship = type && type->Type == VEH_TYPE_SEA;
    // The hit box's matrices follow the model placed at the vehicle's origin now.
    if (OBJECT* root = v->objectData->root) {
        const double at[3] = {v->modelPosition.x, v->modelPosition.y, v->modelPosition.z};
        const double attitude[3] = {v->exportedAttitude.a0, v->exportedAttitude.a1, v->exportedAttitude.a2};
        mlPlaceObject(root, at, attitude);
    }
    FLOAT64VECTOR o{0, 0, 0};
    trnGetWorldOrigin(&o);
    const double origin[3] = {o.x, o.y, o.z};
    for (int i = 0; i < v->lineColliderCount && !v->stopped; ++i) {
        if (!v->lineNode[i])
            continue;
        float start[3], end[3];
        transform(v->lineNode[i]->matrix, v->lineStart[i], start);
        transform(v->lineNode[i]->matrix, v->lineEnd[i], end);

        COLLISION_HIT hits[32];
        std::memset(static_cast<void*>(hits), 0, sizeof hits);
        COLLISION_HIT* cursor = hits;
        int free = 32;
        mlNeighbourhoodHits(v, start, end, &cursor, &free);
        const double t = v->simClock / 1000.0;
        if (free > 0)
            weapSegmentHitVehicles(&cursor, &free, start, end, t, t + stepSeconds, 0, 0, origin, 1, v->graceSide);
        const int n = int(cursor - hits);
        if (n <= 0)
            continue;
        trncdSortHits(hits, n);

        const COLLISION_HIT* taken = nullptr;
        for (int k = 0; k < n && !taken; ++k) {
            const COLLISION_HIT& h = hits[k];
            const auto* other = (h.hitFlags & TRNCD_HIT_VEHICLE) ? static_cast<const vehVehicle*>(h.owner) : nullptr;
            const int otherType = other && other->type ? other->type->Type : 0;
            if (ship) {
                if (other && otherType != VEH_TYPE_SEA)
                    continue;
                float factor = 0;
                if (!other && h.hit && mlGetSurfaceProperties(nullptr, nullptr, nullptr, nullptr, &factor, nullptr, h.hit) == 0 &&
                    factor > 0.999f && factor < 1.001f)
                    continue;  // a ship's line colliders pass through water
                taken = &h;
            } else {
                if (other && otherType == VEH_TYPE_AIR)
                    continue;
                if (h.weight >= 0.5f)
                    taken = &h;
            }
        }
        if (!taken)
            continue;

        // A hit keeps its point in the frame of what it hit (a building's node, a vehicle's
        // model); its fraction along the segment places it in the render frame.
        const float f = taken->distance;
        const float at[3] = {start[0] + (end[0] - start[0]) * f, start[1] + (end[1] - start[1]) * f,
                             start[2] + (end[2] - start[2]) * f};
        double hit[3];
        mlRenderToWorld(at, hit);
        const double closing = mlLineColliderBounce(v, hit, ship, stepSeconds);
        // A vehicle running into a terrain object (not one leaning on it) is told in the log.
        const trnCDTerrainObject* record = (taken->hitFlags & TRNCD_HIT_VEHICLE) ? nullptr : taken->record;
        if (closing > 1 && record) {
            std::printf("[mlCheckLineColliders] ran into terrain object %u (type %u) at %.1f m/s, at %.2f %.2f m: the "
                        "hit at %.2f %.2f m\n",
                        record->objectId & 0xffffu, record->objectId >> 24, closing, v->position.x, v->position.y,
                        hit[0], hit[1]);
            std::fflush(stdout);
        }
    }
}
