// The vehicle model set-up: the parts of a vehicle's 3-D model instance that the physics model,
// the hit code, the animation and the views use, found once when the instance is made; the own
// vehicle's fast-turning engine parts, kept out of the normal draw and drawn after the sorted pass.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ml/ml.h"
#include "ml/mlrecords.h"
#include "ml/mlvars.h"
#include "ob/ob.h"
#include "ogl/pi.h"
#include "pers/pers.h"
#include "veh/veh.h"
#include "veh/vehicle.h"
#include "veh/vehtype.h"

namespace {

bool isGeometry(const OBJECT* n) { return (n->flags & OBJECT_NOTOBJECT) == 0; }

OBJECT* below(OBJECT* root, const char* name)
{
    OBJECT* found = nullptr;
    if (!root || obFindSubObject(&found, root, name) != 0)
        return nullptr;
    return found;
}

// Calls fn for a node and all its descendants (the node's siblings too when asked).
template <class F> void walk(OBJECT* n, bool siblings, F&& fn)
{
    for (; n; n = siblings ? n->sibling : nullptr) {
        fn(n);
        walk(n->child, true, fn);
    }
}

// Each record of a node's LOD chain (the node first).
template <class F> void chain(OBJECT* n, F&& fn)
{
    for (OBJECT* r = n; r; r = r->lodNext)
        fn(r);
}

// A geometry record's vertex positions (its editable copy when it has one); empty without.
struct Positions {
    const unsigned char* base = nullptr;
    int stride = 0;
    const float* operator[](int i) const { return reinterpret_cast<const float*>(base + size_t(i) * size_t(stride)); }
};
Positions positionsOf(OBJECT* r)
{
    if (!isGeometry(r) || r->vertexCount == 0)
        return {};
    const OBSTREAM s = obGetPositions(r);
    return {static_cast<const unsigned char*>(s.ptr), s.stride > 0 ? s.stride : int(3 * sizeof(float))};
}

template <class F> void vertices(OBJECT* r, F&& fn)
{
    const Positions at = positionsOf(r);
    for (int i = 0; at.base && i < r->vertexCount; ++i)
        fn(at[i]);
}

// The words of each line of a description text: fn(first word, its length, the rest of the line).
template <class F> void lines(const char* text, F&& fn)
{
    if (!text)
        return;
    const char* p = text;
    while (*p) {
        while (*p == '\r' || *p == '\n' || *p == ' ' || *p == '\t')
            ++p;
        const char* word = p;
        while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
            ++p;
        const size_t n = size_t(p - word);
        const char* rest = p;
        while (*p && *p != '\r' && *p != '\n')
            ++p;
        if (n > 0)
            fn(word, n, rest);
    }
}

// The draw range of a level of detail: the first geometry node on its first-child path.
void drawRange(OBJECT* part, float* minSq, float* maxSq)
{
    OBJECT* n = part;
    while (n && !isGeometry(n) && n->child)
        n = n->child;
    *minSq = n ? n->drawMinSq : 0;
    *maxSq = n ? n->drawMaxSq : 0;
}

void addToGroup(OBJECT** list, int* count, OBJECT* node)
{
    if (*count < ML_GROUP_SIZE)
        list[(*count)++] = node;
}

// Group nodes tagged with a state ("gearup", "geardn", "flapup", "flapdn", "enginefast<n>",
// "engineslow<n>" with n 1..8): one node may join several lists.
void collectStateGroups(mlObjectData* D)
{
    static const char* const kTags[ML_GROUP_KINDS] = {"gearup", "geardn", "flapup", "flapdn"};
    walk(D->root, true, [&](OBJECT* n) {
        if ((n->flags & OBJECT_NOTOBJECT) != OBJECT_GROUP)
            return;
        lines(n->text, [&](const char* word, size_t len, const char*) {
            for (int k = 0; k < ML_GROUP_KINDS; ++k)
                if (len == std::strlen(kTags[k]) && !std::strncmp(word, kTags[k], len))
                    addToGroup(D->groups[k], &D->groupCounts[k], n);
            for (int fast = 0; fast < 2; ++fast) {
                const char* tag = fast ? "enginefast" : "engineslow";
                if (len <= 10 || std::strncmp(word, tag, 10) != 0)
                    continue;
                int engine = 0;
                for (size_t i = 10; i < len; ++i) {
                    if (word[i] < '0' || word[i] > '9' || engine > 100) {
                        engine = 0;
                        break;
                    }
                    engine = engine * 10 + (word[i] - '0');
                }
                if (engine >= 1 && engine <= 8)
                    addToGroup(fast ? D->engineFast[engine - 1] : D->engineSlow[engine - 1],
                               fast ? &D->engineFastCounts[engine - 1] : &D->engineSlowCounts[engine - 1], n);
            }
        });
    });
}

// The model's reach below and above its origin: the geometry of its first level of detail, parts
// hidden from drawing left out; 0 without any. (The model reader turns the files' downward
// vertical axis up, so the loaded vertices' third coordinate is the height.)
void verticalExtents(mlObjectData* D, OBJECT* lod1)
{
    float lower = 10000, upper = -10000;
    bool any = false;
    walk(lod1 ? lod1->child : nullptr, true, [&](OBJECT* n) {
        chain(n, [&](OBJECT* r) {
            if (r->flags2 & 0x4000)
                return;
            vertices(r, [&](const float* p) {
                lower = std::min(lower, p[2]);
                upper = std::max(upper, p[2]);
                any = true;
            });
        });
    });
    D->lowerExtent = any ? lower : 0;
    D->upperExtent = any ? upper : 0;
}

bool near3(const float* a, const float* b)
{
    return std::fabs(a[0] - b[0]) <= 0.001f && std::fabs(a[1] - b[1]) <= 0.001f && std::fabs(a[2] - b[2]) <= 0.001f;
}

// The hit box's distinct triangle edges (an edge shared by two triangles once, in the direction of
// the first), at most 127, as the vehicle's line colliders.
void collectLineColliders(mlVEHICLE* V, OBJECT* hitbox)
{
    struct Edge {
        float a[3], b[3];
        OBJECT* node;
    };
    Edge edges[ML_LINE_COLLIDERS];
    int count = 0;
    walk(hitbox, false, [&](OBJECT* n) {
        chain(n, [&](OBJECT* r) {
            const Positions at = positionsOf(r);
            if (!at.base || !r->indices)
                return;
            for (int f = 0; f < r->faceCount && count < ML_LINE_COLLIDERS - 2; ++f) {
                const int k[3] = {r->indices[3 * f], r->indices[3 * f + 1], r->indices[3 * f + 2]};
                if (k[0] >= r->vertexCount || k[1] >= r->vertexCount || k[2] >= r->vertexCount)
                    continue;
                for (int e = 0; e < 3; ++e) {
                    Edge& out = edges[count++];
                    std::memcpy(out.a, at[k[e]], sizeof out.a);
                    std::memcpy(out.b, at[k[(e + 1) % 3]], sizeof out.b);
                    out.node = r;
                }
            }
        });
    });
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        bool seen = false;
        for (int j = 0; j < kept && !seen; ++j) {
            const int w = j;
            seen = (near3(edges[i].a, V->lineStart[w]) && near3(edges[i].b, V->lineEnd[w])) ||
                   (near3(edges[i].a, V->lineEnd[w]) && near3(edges[i].b, V->lineStart[w]));
        }
        if (seen)
            continue;
        std::memcpy(V->lineStart[kept], edges[i].a, sizeof edges[i].a);
        std::memcpy(V->lineEnd[kept], edges[i].b, sizeof edges[i].b);
        V->lineNode[kept++] = edges[i].node;
    }
    V->lineColliderCount = kept;
}

// A number 1..16 read after a tag's text, or 0.
int numberAfter(const char* text, size_t skip, int* second = nullptr)
{
    int a = 0, b = 0;
    const int n = second ? std::sscanf(text + skip, "%d_%d", &a, &b) : std::sscanf(text + skip, "%d", &a);
    if (n != (second ? 2 : 1) || a < 1 || a > 16 || (second && (b < 1 || b > 16)))
        return 0;
    if (second)
        *second = b;
    return a;
}

// The fire directors below the loadout part ("firedirector<n>"), their guns (the first child of a
// node tagged "ttraverseconverge<d>_<g>", its joint the connect joint of instance 0 below it) and
// the directors whose traverse joint turns the other way.
void findFireDirectors(mlVEHICLE* V, mlObjectData* D)
{
    if (!D->loadout)
        return;
    bool any = false;
    walk(D->loadout, false, [&](OBJECT* n) {
        lines(n->text, [&](const char* word, size_t len, const char*) {
            if (len > 12 && !std::strncmp(word, "firedirector", 12)) {
                if (const int d = numberAfter(word, 12)) {
                    D->directors[d - 1] = n;
                    any = true;
                }
            } else if (len > 17 && !std::strncmp(word, "ttraverseconverge", 17) && n->child) {
                int g = 0;
                if (const int d = numberAfter(word, 17, &g)) {
                    D->guns[d - 1][g - 1] = n->child;
                    obFindDofPair(&D->gunJoints[d - 1][g - 1], n, ML_CV_CONNECT, 0);
                }
            }
        });
    });
    if (!any)
        return;
    V->fireDirectors = 1;
    for (int i = 0; i < 16; ++i) {
        OBJECT* traverse = nullptr;
        if (obFindDofPair(&traverse, D->loadout, 55, i) == 0 && traverse && traverse->dof) {
            const auto* dof = static_cast<const OBDOF*>(traverse->dof);
            D->reversedTraverse[i] = dof->limitB > dof->limitA;
        }
    }
}

} // namespace

int mlSetupVehicleModel(mlObjectData* D, const vehType* type, int own)
{
    if (!D || !D->root)
        return 0;
    OBJECT* R = D->root;
    (void)own;

    // Levels of detail and the vertical extents (a person stands 2 m tall on its origin).
    OBJECT* lod1 = below(R, "lod1");
    if (type && type->Type == VEH_TYPE_PERSON) {
        D->lowerExtent = 0;
        D->upperExtent = 2.0f;
    } else {
        verticalExtents(D, lod1 ? lod1 : R);
    }

    // The joints take their control ids from their names.
    obApplyDofText(R, mlControlNames(), ML_CONTROL_COUNT, 32);
    obFindTagged(&D->spawnObject, R, "spawnobject");

    // Hit parts and the hit radius: the farthest hit-map vertex from its node's origin, plus 1.
    D->contactPart = below(R, "linecollider");
    D->hitbox = below(R, "hitbox");
    D->hitmap = below(R, "hitmap");
    if (D->hitmap) {
        D->inside = below(D->hitmap, "inside");
        D->outside = below(D->hitmap, "outside");
        D->walk = below(D->hitmap, "walk");
        double far = 0;
        chain(D->hitmap, [&](OBJECT* r) {
            vertices(r, [&](const float* p) { far = std::max(far, double(p[0] * p[0] + p[1] * p[1] + p[2] * p[2])); });
        });
        walk(D->hitmap->child, true, [&](OBJECT* n) {
            chain(n, [&](OBJECT* r) {
                vertices(r, [&](const float* p) {
                    far = std::max(far, double(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
                });
            });
        });
        D->hitRadius = float(std::sqrt(far) + 1);
    } else {
        D->hitRadius = (R->flags2 & 0x400) ? 3.0f : 0.0f;
    }
    D->efx = below(R, "efx");
    // Damage zones: the node named as a zone, on the outside or else the inside, carries the
    // zone's number (with its LOD chain), which a round striking it reads.
    for (int z = 1; type && z <= type->ZoneCount && z <= 127; ++z) {
        const char* zoneName = type->ZoneNames[z - 1];
        OBJECT* node = D->outside && zoneName[0] ? below(D->outside, zoneName) : nullptr;
        if (!node && D->inside && zoneName[0])
            node = below(D->inside, zoneName);
        for (OBJECT* l = node; l; l = l->lodNext)
            l->cellSlot = int8_t(z);
    }
    if (OBJECT* lodc = below(R, "lodc")) {
        obHideTree(lodc);
        D->mass = below(lodc, "mass");
    }

    char name[16];
    for (int n = 0; n < 8; ++n) {
        std::snprintf(name, sizeof name, "lod%d", n + 1);
        if ((D->lods[n] = below(R, name)))
            drawRange(D->lods[n], &D->lodMinSq[n], &D->lodMaxSq[n]);
    }
    if ((D->loadout = below(R, "lodloadout")))
        drawRange(D->loadout, &D->loadoutMinSq, &D->loadoutMaxSq);
    collectStateGroups(D);
    D->shadow = obFindInTree(R, "shadow");
    return 0;
}

int mlSetupWeaponObjects(mlVEHICLE* V, mlObjectData* D)
{
    if (!V)
        return 0;
    V->objectData = D && D->root ? D : nullptr;
    if (!V->objectData)
        return 0;
    findFireDirectors(V, D);
    mlCOMPONENT_ITER it;
    for (mlFirstComponent(V->components, &it); it.current; mlNextComponent(&it))
        if (it.current->type == ML_COMP_WEAPONMOUNT)
            mlBindWeaponMountObjects(static_cast<mlWeaponMount*>(it.current->typeRecord), D->root);
    V->lineColliderCount = 0;
    if (D->hitbox)
        collectLineColliders(V, D->hitbox);
    // The fast engine parts of the own vehicle stay out of the draw lists: they are drawn last.
    for (int e = 0; e < 8; ++e)
        for (int i = 0; i < D->engineFastCounts[e]; ++i)
            obSetFlags2(D->engineFast[e][i], 0x4000);
    return 0;
}

int mlDrawFastEngineParts()
{
    vehVehicle* vehicle = persGetVehicle();
    const mlObjectData* D = vehicle ? vehicle->model : nullptr;
    if (!D || !D->root)
        return 0;
    for (int e = 0; e < 8; ++e)
        for (int i = 0; i < D->engineFastCounts[e]; ++i)
            walk(D->engineFast[e][i], false, [](OBJECT* n) {
                chain(n, [](OBJECT* r) {
                    if (isGeometry(r) && (r->flags & OBJECT_VISIBLE) && !(r->flags & OBJECT_SKIPDRAWING))
                        obRenderObject(r);
                });
            });
    return 0;
}
