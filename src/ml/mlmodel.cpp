// The vehicle model set-up: the parts of a vehicle's 3-D model instance that the physics model,
// the hit code, the animation and the views use, found once when the instance is made; the own
// vehicle's fast-turning engine parts, kept out of the normal draw and drawn after the sorted pass.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/core/cfg.h"
#include "app/core/localplayer.h"
#include "ml/ml.h"
#include "ml/mlphys.h"
#include "ml/mlrecords.h"
#include "ml/mlvars.h"
#include "fx/fx.h"
#include "gr2/gr2anim.h"
#include "ob/ob.h"
#include "ogl/ldpix.h"
#include "ogl/pi.h"
#include "veh/veh.h"
#include "veh/vehanim.h"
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
// hidden from drawing left out; 0 without any. The model frame's vertical axis points down, so
// the negated largest third coordinate is the lowest point.
void verticalExtents(mlObjectData* D, OBJECT* lod1)
{
    float lower = 10000, upper = -10000;
    bool any = false;
    walk(lod1 ? lod1->child : nullptr, true, [&](OBJECT* n) {
        chain(n, [&](OBJECT* r) {
            if (r->flags2 & 0x4000)
                return;
            vertices(r, [&](const float* p) {
                lower = std::min(lower, -p[2]);
                upper = std::max(upper, -p[2]);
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

// Joint ids of the control-variable table that only the set-up reads.
enum {
    kTraverse = 55,
    kCrap = 134,
    kHitchLight = 135,
    kHitchMedium = 136,
    kHitchHeavy = 137,
    kFpsSeat = 138,
    kHoist = 180,
    kVehSeat = 181,
};

// A joint's control id, or -1 for any other node.
int jointId(const OBJECT* n)
{
    if ((n->flags & OBJECT_NOTOBJECT) != OBJECT_DOF || !n->dof)
        return -1;
    return static_cast<const OBDOF*>(n->dof)->id;
}

int jointInstance(const OBJECT* n) { return static_cast<const OBDOF*>(n->dof)->instance; }

bool wordIs(const char* word, size_t len, const char* tag)
{
    return len == std::strlen(tag) && !std::strncmp(word, tag, len);
}

bool startsWith(const char* word, size_t len, const char* tag)
{
    const size_t n = std::strlen(tag);
    return len >= n && !std::strncmp(word, tag, n);
}

// Copies a name into a node's 31-character name field.
void nameNode(OBJECT* n, const char* name)
{
    const size_t len = std::min(std::strlen(name), sizeof n->name - 1);
    std::memcpy(n->name, name, len);
    n->name[len] = '\0';
}

void setFlags2Tree(OBJECT* n, uint32_t bits)
{
    walk(n, false, [&](OBJECT* m) { chain(m, [&](OBJECT* r) { r->flags2 |= bits; }); });
}

// The first joint of an id (and instance, when not negative) in a tree: a node before its
// children, children before the node's next sibling; null when none.
OBJECT* firstJoint(OBJECT* from, int id, int instance, bool siblings = false)
{
    OBJECT* found = nullptr;
    walk(from, siblings, [&](OBJECT* n) {
        if (!found && jointId(n) == id && (instance < 0 || jointInstance(n) == instance))
            found = n;
    });
    return found;
}

// The lines of a tag over a tree (the root, its siblings and all descendants), in tree order:
// fn(node, the rest of the line after the tag).
template <class F> void taggedLines(OBJECT* root, const char* tag, F&& fn)
{
    walk(root, true, [&](OBJECT* n) {
        lines(n->text, [&](const char* word, size_t len, const char* rest) {
            if (wordIs(word, len, tag))
                fn(n, rest);
        });
    });
}

// The rest of a description line, up to its end, as a string of at most 255 characters.
void restOfLine(const char* rest, char* out, size_t size)
{
    size_t n = 0;
    while (rest[n] && rest[n] != '\r' && rest[n] != '\n' && n + 1 < size)
        ++n;
    std::memcpy(out, rest, n);
    out[n] = '\0';
}

// The joined meshes: each "connected <partner>" line gives a record; its vertex pairs are the
// node's vertices with the first partner vertex at the same place (within 1 cm).
void collectConnections(mlObjectData* D)
{
    int count = 0;
    taggedLines(D->root, "connected", [&](OBJECT*, const char* rest) {
        char line[256], name[64] = "";
        restOfLine(rest, line, sizeof line);
        if (std::sscanf(line, " %63s", name) == 1 && name[0])
            ++count;
    });
    if (count == 0)
        return;
    D->connections = static_cast<mlCONNECTION*>(std::calloc(size_t(count), sizeof(mlCONNECTION)));
    if (!D->connections)
        return;
    D->connectionCount = count;
    const float d = 0.01f * mlWorldScale();
    int slot = 0;
    taggedLines(D->root, "connected", [&](OBJECT* node, const char* rest) {
        char line[256], name[64] = "";
        restOfLine(rest, line, sizeof line);
        if (std::sscanf(line, " %63s", name) != 1 || !name[0] || slot >= count)
            return;
        mlCONNECTION& c = D->connections[slot++];
        OBJECT* partner = below(D->root, name);
        if (!partner)
            return;
        c.node = node;
        c.partner = partner;
        const Positions mine = positionsOf(node), theirs = positionsOf(partner);
        for (int i = 0; mine.base && theirs.base && i < node->vertexCount && c.pairCount < 32; ++i)
            for (int j = 0; j < partner->vertexCount; ++j) {
                const float* a = mine[i];
                const float* b = theirs[j];
                if (a[0] - b[0] > -d && a[0] - b[0] < d && a[1] - b[1] > -d && a[1] - b[1] < d && a[2] - b[2] > -d &&
                    a[2] - b[2] < d) {
                    c.pairs[c.pairCount][0] = i;
                    c.pairs[c.pairCount][1] = j;
                    ++c.pairCount;
                    break;
                }
            }
    });
}

// The track movers: "trackmove <track> <value>" gives the track number and the scroll factor
// 1 / value (0 for 0); tracks outside 1..4 are kept as 0 (no track).
void collectTrackMovers(mlObjectData* D)
{
    int count = 0;
    taggedLines(D->root, "trackmove", [&](OBJECT*, const char*) { ++count; });
    if (count == 0)
        return;
    D->trackMovers = static_cast<mlTRACK_MOVER*>(std::calloc(size_t(count), sizeof(mlTRACK_MOVER)));
    if (!D->trackMovers)
        return;
    D->trackMoverCount = count;
    int slot = 0;
    taggedLines(D->root, "trackmove", [&](OBJECT* node, const char* rest) {
        char line[256];
        restOfLine(rest, line, sizeof line);
        int track = 0;
        float value = 0;
        std::sscanf(line, " %d %f", &track, &value);
        mlTRACK_MOVER& t = D->trackMovers[slot++];
        t.node = node;
        t.track = track >= 1 && track <= 4 ? track : 0;
        t.scroll = value != 0 && std::isfinite(value) ? 1.0f / value : 0.0f;
    });
}

// The contact records of the joints below a part (its first child, that child's siblings and all
// their descendants) whose id is pointcollide or wcontact and that are not disabled: counted, then
// filled in the same walk order. Null and 0 without any.
mlCONTACT* buildContacts(OBJECT* part, int* count)
{
    *count = 0;
    auto isContact = [](OBJECT* n) {
        const int id = jointId(n);
        return (id == ML_CV_POINTCOLLIDE || id == ML_CV_WCONTACT) && !(n->flags2 & 0x04000000u);
    };
    int n = 0;
    walk(part ? part->child : nullptr, true, [&](OBJECT* j) { n += isContact(j); });
    if (n == 0)
        return nullptr;
    auto* records = static_cast<mlCONTACT*>(std::calloc(size_t(n), sizeof(mlCONTACT)));
    if (!records)
        return nullptr;
    int k = 0;
    walk(part->child, true, [&](OBJECT* j) {
        if (!isContact(j) || k >= n)
            return;
        mlCONTACT& c = records[k++];
        c.node = j;
        lines(j->text, [&](const char* word, size_t len, const char*) {
            if (startsWith(word, len, "visdamage=") && !c.visualDamage[0]) {
                const size_t take = std::min<size_t>(len - 10, sizeof c.visualDamage - 1);
                std::memcpy(c.visualDamage, word + 10, take);
                c.visualDamage[take] = '\0';
            }
            if (wordIs(word, len, "spike"))
                c.spike = 1;
        });
        // The probe starts at the joint's pivot and looks 1 m down the joint's own frame: against
        // its third axis, which stands up as the model's file gives it. The joint's frame is kept
        // in the drawing frame (scaled, vertical axis down); the record is in metres with the
        // height up. A frame without a third axis probes straight down.
        const auto* dof = static_cast<const OBDOF*>(j->dof);
        const piMATRIX& f = dof->fromLocal;
        const double s = mlWorldScale();
        c.origin[0] = f.e[12] / s;
        c.origin[1] = f.e[13] / s;
        c.origin[2] = -f.e[14] / s;
        const double axis[3] = {-f.e[8], -f.e[9], f.e[10]};
        const double size = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
        if (std::isfinite(size) && size > 1e-6) {
            for (int k = 0; k < 3; ++k)
                c.down[k] = axis[k] / size;
        } else {
            c.down[2] = -1;
        }
        c.length = 1;
    });
    *count = k;
    return records;
}

// Carries a tree through M (row vectors: a point p becomes p x M, M rigid or mirrored): the node,
// its siblings and all their descendants. A joint takes M into its frames; a geometry node, every
// record of its LOD chain, gets its own copy of the vertex positions moved; groups and LOD nodes
// are only walked.
void mlTransformModelGeometry(OBJECT* node, const piMATRIX& M)
{
    // The inverse: the rotation transposed, the translation -t x R^T.
    piMATRIX inverse{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            inverse.m[r][c] = M.m[c][r];
    for (int c = 0; c < 3; ++c)
        inverse.m[3][c] = -(M.m[3][0] * M.m[c][0] + M.m[3][1] * M.m[c][1] + M.m[3][2] * M.m[c][2]);
    inverse.m[3][3] = 1;
    walk(node, true, [&](OBJECT* n) {
        if ((n->flags & OBJECT_NOTOBJECT) == OBJECT_DOF && n->dof) {
            auto* dof = static_cast<OBDOF*>(n->dof);
            obMatrixMultiply(&dof->toLocal, &inverse, &dof->toLocal);
            obMatrixMultiply(&dof->fromLocal, &dof->fromLocal, &M);
            return;
        }
        chain(n, [&](OBJECT* r) {
            if (!isGeometry(r) || r->vertexCount == 0)
                return;
            const OBSTREAM at = obGetEditablePositions(r);
            for (int i = 0; at.ptr && i < r->vertexCount; ++i) {
                float* p = reinterpret_cast<float*>(static_cast<char*>(at.ptr) + size_t(i) * size_t(at.stride));
                const float x = p[0], y = p[1], z = p[2];
                for (int k = 0; k < 3; ++k)
                    p[k] = x * M.m[0][k] + y * M.m[1][k] + z * M.m[2][k] + M.m[3][k];
            }
            obComputeBounds(r);  // culling and the model's bounds see where the geometry went
        });
    });
}

// A station's weapon model: an instance of the model the vehicle type names for the slot, named
// after it with the weapon counter, hung last below its attachment joint J with its joints
// prepared, and carried from J's frame into the model's (its first axis mirrored). Null when the
// model cannot be made.
OBJECT* attachStationWeapon(OBJECT* J, const vehType* type, const char* path)
{
    const char* name = path[0] ? vehRegisterTypeModel(type, path) : nullptr;
    OBJECT* weapon = name ? obMgrNewInstance(name) : nullptr;
    if (!weapon)
        return nullptr;
    static int counter = 0;
    char text[64];
    std::snprintf(text, sizeof text, "%.40sn%d", path, counter++);
    nameNode(weapon, text);
    obAppendChild(J, weapon);
    obApplyDofText(weapon, mlControlNames(), ML_CONTROL_COUNT, 32);
    piMATRIX mirror{};
    obMatrixIdentity(&mirror);
    mirror.m[0][0] = -1;
    piMATRIX M{};
    obMatrixMultiply(&M, &mirror, &static_cast<const OBDOF*>(J->dof)->fromLocal);
    mlTransformModelGeometry(weapon, M);
    return weapon;
}

// The cockpit of the own vehicle: its "_vcpit" model appended to the "vcpit" part, which is marked
// as cockpit and hidden with its view markers until a crew view shows it.
void setUpCockpit(OBJECT* R, const vehType* type)
{
    OBJECT* V = below(R, "vcpit");
    if (!V)
        return;
    if (type && type->Shape[0]) {
        char path[48];
        std::snprintf(path, sizeof path, "%.31s_vcpit", type->Shape);
        const int reduction = ldpixGetTextureReduction();
        ldpixSetTextureReduction(0);
        if (obMgrInstanceCount(path) >= 0) {
            if (OBJECT* cockpit = obMgrNewInstance(path)) {
                static int counter = 0;
                char name[64];
                std::snprintf(name, sizeof name, "%s%d", path, counter++);
                nameNode(cockpit, name);
                obAppendChild(V, cockpit);
            }
        }
        ldpixSetTextureReduction(reduction);
    }
    obMarkCockpitTree(V);
    obHideTree(V);
    mlHideViewMarkers(V->child);
}

// The own vehicle's sight glasses ("reflectorsight" exactly: a reflector sight; followed by a gun
// view number: a gun-view sight) draw themselves.
void installSights(OBJECT* R)
{
    mlClearSights();
    auto install = [](OBJECT* r) {
        lines(r->text, [&](const char* word, size_t len, const char*) {
            if (!startsWith(word, len, "reflectorsight") || r->drawFn)
                return;
            r->flags |= OBJECT_USERDRAW;
            r->drawFn = wordIs(word, len, "reflectorsight") ? mlDrawReflectorSight : mlDrawGunViewSight;
        });
    };
    chain(R, install);
    walk(R->child, true, [&](OBJECT* n) { chain(n, install); });
}

// Damage zones 1..127 of the type: the node of the zone's name below "outside" (else "inside")
// and its LOD chain carry the zone number.
void markZones(mlObjectData* D, const vehType* type)
{
    if (!type)
        return;
    const int count = std::min<int>(type->ZoneCount, VEH_MAX_ZONES);
    for (int z = 1; z <= count; ++z) {
        const char* name = type->ZoneNames[z - 1];
        if (!name[0])
            continue;
        OBJECT* node = below(D->outside, name);
        if (!node)
            node = below(D->inside, name);
        if (!node)
            continue;
        if (z > 127) {
            std::printf("[mlSetupVehicleModel] %s: damage zone %d (%s) is beyond 127 and is not bound\n", type->Id,
                        z, name);
            continue;
        }
        chain(node, [&](OBJECT* r) { r->cellSlot = uint8_t(z); });
    }
}

} // namespace

int mlSetupVehicleModel(mlObjectData* D, const vehType* type, int own)
{
    if (!D || !D->root)
        return 0;
    OBJECT* R = D->root;

    // Vehicle geometry draws one layer above the world's.
    walk(R, false, [](OBJECT* n) {
        chain(n, [](OBJECT* r) {
            if (isGeometry(r) && r->layer <= 14)
                ++r->layer;
        });
    });

    // Levels of detail and the vertical extents (a person stands 2 m tall on its origin).
    OBJECT* lod1 = below(R, "lod1");
    if (type && type->Type == VEH_TYPE_PERSON) {
        D->lowerExtent = 0;
        D->upperExtent = 2.0f;
    } else {
        verticalExtents(D, lod1 ? lod1 : R);
    }
    if (own)
        setUpCockpit(R, type);

    // The joints take their control ids from their names.
    obApplyDofText(R, mlControlNames(), ML_CONTROL_COUNT, 32);
    obFindTagged(&D->spawnObject, R, "spawnobject");
    collectConnections(D);
    collectTrackMovers(D);
    if (own)
        installSights(R);

    // The contact part: points shown only with visual damage stay out of the contact table.
    D->contactPart = below(R, "linecollider");
    if (D->contactPart)
        for (OBJECT* n = D->contactPart; n; n = n->sibling)
            walk(n, false, [](OBJECT* m) {
                if (m->text && std::strstr(m->text, "visdamageon")) {
                    bool tagged = false;
                    lines(m->text, [&](const char* word, size_t len, const char*) {
                        tagged = tagged || startsWith(word, len, "visdamageon");
                    });
                    if (tagged) {
                        obHideTree(m);
                        setFlags2Tree(m, 0x04000000u);
                    }
                }
            });
    mlRebuildContactTable(D);

    // Hit parts and the hit radius: the farthest hit-map vertex from its node's origin, plus 1.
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
    markZones(D, type);
    if (OBJECT* lodc = below(R, "lodc")) {
        obHideTree(lodc);
        if ((D->mass = below(lodc, "mass")))
            D->mass->flags2 |= 0x40000u;
    }
    // The matrix update stops at the hit-map parts and the contact part.
    for (OBJECT* n : {D->inside, D->outside, D->walk, D->contactPart})
        if (n)
            n->flags2 |= 0x40000u;

    char name[16];
    for (int n = 0; n < 8; ++n) {
        std::snprintf(name, sizeof name, "lod%d", n + 1);
        if ((D->lods[n] = below(R, name)))
            drawRange(D->lods[n], &D->lodMinSq[n], &D->lodMaxSq[n]);
    }

    // Damage parts: the loose pieces stay out of the matrix update, the stub stays hidden, and the
    // hulk's parts are hit as zone 1.
    if ((D->damagePart = below(R, "visdamage"))) {
        if ((D->crap = below(D->damagePart, "crap")))
            D->crap->flags2 |= 0x40000u;
        if ((D->stub = below(D->damagePart, "stub")))
            setFlags2Tree(D->stub, 0x4000u);
        if ((D->hulk = below(D->damagePart, "lodhulk"))) {
            D->hulk->flags2 |= 0x40000u;
            for (OBJECT* c = D->hulk->child; c; c = c->sibling)
                chain(c, [](OBJECT* r) { r->cellSlot = 1; });
        }
    }
    if ((D->loadout = below(R, "lodloadout")))
        drawRange(D->loadout, &D->loadoutMinSq, &D->loadoutMaxSq);

    // Wheel radii by joint instance ("radius <metres>" on the joint).
    std::memset(D->jointRadius, 0, sizeof D->jointRadius);
    walk(R, false, [&](OBJECT* n) {
        if (jointId(n) < 0)
            return;
        lines(n->text, [&](const char* word, size_t len, const char* rest) {
            float r = 0;
            const int k = jointInstance(n);
            if (wordIs(word, len, "radius") && std::sscanf(rest, " %f", &r) == 1 && std::isfinite(r) && k < 32)
                D->jointRadius[k] = r;
        });
    });
    if (D->loadout) {
        obShowTree(D->loadout);
        D->loadout->flags2 |= 0x10000u;
    }

    // The tow hitch (the heaviest kind present), the seats and the stowage points.
    const int hitchIds[3] = {kHitchHeavy, kHitchMedium, kHitchLight};
    for (int k = 0; k < 3 && !D->hitch; ++k)
        if ((D->hitch = firstJoint(R, hitchIds[k], -1)))
            D->hitchClass = 3 - k;
    walk(R, false, [&](OBJECT* n) {
        const int id = jointId(n);
        if (id == kFpsSeat && D->seatCount < 16)
            D->seats[D->seatCount++] = n;
        else if (id == kVehSeat && D->stowageCount < 16)
            D->stowage[D->stowageCount++] = n;
    });
    collectStateGroups(D);
    setFlags2Tree(R, 0x100000u);
    D->shadow = obFindInTree(R, "shadow");

    // The hoist: its hook below the loadout, its box below the hit map and its probes below the
    // first child of the hoist collider.
    if (D->loadout && (D->hoistHook = firstJoint(D->loadout->child, kHoist, -1, true))) {
        D->hoistCollider = below(R, "hoistcollider");
        D->hoistBox = below(D->hitmap, "hoistbox");
        if (D->hoistCollider && D->hoistBox && D->hoistCollider->child)
            D->hoistProbes = buildContacts(D->hoistCollider->child, &D->hoistProbeCount);
    }

    // The crew stations' weapons: each used slot's attachment joint below the station's mount
    // object and the barrel joint below it.
    if (type) {
        const VEHICLE_LOADOUT& loadout = type->Loadouts[0];
        for (int st = 0; st < 16; ++st) {
            OBJECT* mount = loadout.MountObject[st][0] ? below(R, loadout.MountObject[st]) : nullptr;
            for (int j = 0; mount && j < 4; ++j) {
                if (!loadout.Weapons[st][j])
                    continue;
                OBJECT* J = firstJoint(mount->child, ML_CV_CONNECT, j, true);
                if (!J || !J->dof)
                    continue;
                // A model that carries the weapon itself names none the manager can make.
                if (const OBJECT* weapon = attachStationWeapon(J, type, loadout.WeaponObject[st][j])) {
                    std::printf("[mlSetupVehicleModel] %.31s station %d weapon %d: %s\n", type->Id, st + 1, j + 1,
                                weapon->name);
                    std::fflush(stdout);
                }
                D->stationWeapons[st][j] = J;
                D->stationBarrels[st][j] = firstJoint(J->child, ML_CV_FIREPOINT, -1, true);
            }
        }
    }
    return 0;
}

int mlRebuildContactTable(mlObjectData* D)
{
    if (!D)
        return 1;
    if (!D->contactPart)
        return 0;
    std::free(D->contacts);
    D->contacts = buildContacts(D->contactPart, &D->contactCount);
    D->rebuildContacts = 0;
    return 0;
}

int mlCreateVehicleModel(mlObjectData** slot, const char* path, int zoneCount, vehVehicle* vehicle, int reserved,
                         const char* const* zoneNames, int own)
{
    (void)zoneCount;
    (void)reserved;
    (void)zoneNames;
    if (!slot || !path || !path[0] || !vehicle || !vehicle->type)
        return 1;
    const char* slash = std::strrchr(path, '\\');
    const char* base = slash ? slash + 1 : path;
    const vehType* type = vehicle->type;
    OBJECT* root = type->Type == VEH_TYPE_PERSON ? gr2AnimCreateTrooperObject(vehicle, type) : obMgrNewInstance(path);
    if (!root)
        return 1;
    if (!(root->flags2 & 0x400)) {
        OBJECT* shadow = obFindInTree(root, "shadow");
        if (shadow && obMakeShadowObject(root, shadow) == 0) {
            obDeleteDeferred(root);
            return 1;
        }
        static int counter = 0;
        char name[64];
        std::snprintf(name, sizeof name, "%.40s%dml", base, counter++);
        nameNode(root, name);
    }
    mlObjectData* D = vehModelDataAlloc();
    if (!D) {
        obMgrFreeInstance(root);
        return 1;
    }
    *slot = D;
    D->root = root;
    mlSetupVehicleModel(D, type, own);
    vehanimInit(vehicle);
    return 0;
}

namespace {

// The station weapon models hung below their joints go back to the model manager, each with its
// own instance; the joints are forgotten.
void releaseStationWeapons(mlObjectData* D)
{
    for (auto& station : D->stationWeapons)
        for (OBJECT*& J : station) {
            if (!J)
                continue;
            OBJECT** link = &J->child;
            while (*link) {
                OBJECT* c = *link;
                if (c->instance && c->instance != J->instance) {
                    *link = c->sibling;
                    c->sibling = nullptr;
                    obMgrFreeInstance(c);
                } else {
                    link = &c->sibling;
                }
            }
            J = nullptr;
        }
    std::memset(D->stationBarrels, 0, sizeof D->stationBarrels);
}

} // namespace

int mlReleaseVehicleModel(mlObjectData** slot)
{
    if (!slot || !*slot)
        return 0;
    mlObjectData* D = *slot;
    *slot = nullptr;
    releaseStationWeapons(D);
    if (D->root) {
        fxReleaseObjectEffects(D->root);
        if (D->hitmap)
            fxReleaseObjectEffects(D->hitmap);
        obUnlinkTree(D->root);
        obMgrFreeInstance(D->root);
    }
    mlFreeModelTables(D);
    vehModelDataRelease(D);
    return 0;
}

void mlFreeModelTables(mlObjectData* D)
{
    if (!D)
        return;
    releaseStationWeapons(D);
    std::free(D->connections);
    std::free(D->trackMovers);
    std::free(D->contacts);
    std::free(D->hoistProbes);
    D->connections = nullptr;
    D->trackMovers = nullptr;
    D->contacts = nullptr;
    D->hoistProbes = nullptr;
}

int mlSetupWeaponObjects(mlVEHICLE* V, mlObjectData* D)
{
    if (!V)
        return 0;
    V->objectData = D && D->root ? D : nullptr;
    if (!V->objectData)
        return 0;
    // Each gear's wheel (its ground-contact joint anywhere in the model), strut and castor (below
    // the first level of detail).
    if (V->components) {
        OBJECT* lod1 = below(D->root, "lod1");
        mlCOMPONENT_ITER it;
        for (mlFirstComponent(V->components, &it); it.current; mlNextComponent(&it)) {
            if (it.current->type != ML_COMP_GEAR || !it.current->typeRecord)
                continue;
            auto* g = static_cast<mlGEAR*>(it.current->typeRecord);
            const int k = g->gearNumber - 1;
            OBJECT* wheel = k >= 0 ? firstJoint(D->root, ML_CV_WCONTACT, k) : nullptr;
            g->wheelObject = wheel;
            g->wheelFound = wheel != nullptr;
            g->strutObject = k >= 0 ? firstJoint(lod1 ? lod1 : D->root, ML_CV_WSTRUT, k) : nullptr;
            g->castorObject = k >= 0 ? firstJoint(lod1 ? lod1 : D->root, ML_CV_WCASTOR, k) : nullptr;
        }
    }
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
    vehVehicle* vehicle = localPlayer().vehicle;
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
