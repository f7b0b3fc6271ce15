// The sight glasses of the player's vehicle: at every draw a glass takes its texture coordinates
// from where the eye is, so the sight's mark stays on the line of sight. A reflector sight
// reflects the eye's direction about the glass; a gun-view sight projects the glass onto the
// plane of its gun view's joint.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/core/localplayer.h"
#include "ml/ml.h"
#include "ml/mlrecords.h"
#include "ob/ob.h"
#include "ogl/pi.h"
#include "veh/veh.h"

namespace {

// One gun view's projection, worked out on the first draw of its glass.
struct Sight {
    int computed;
    float scale;
    float vertical[3], horizontal[3], depth[3];
    float origin[3];
    OBJECT* node;
};

Sight gSights[16];

// Texture wrap and filter states of stage 0 (the renderer's numbering) and their values.
enum : uint32_t {
    kWrapU = 15, kWrapV = 16, kMinFilter = 19,
    kClamp = 0x2900, kRepeat = 0x2901, kNearest = 0x2600, kLinear = 0x2601,
};

float dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The eye's drawing position taken into a record's frame (the rigid inverse of its matrix).
void eyeInFrame(const OBJECT* g, float out[3])
{
    const float* eye = obGetEyePosition();
    const float e[3] = {eye ? eye[0] : 0.0f, eye ? eye[1] : 0.0f, eye ? eye[2] : 0.0f};
    const piMATRIX& m = g->matrix;
    const float d[3] = {e[0] - m.m[3][0], e[1] - m.m[3][1], e[2] - m.m[3][2]};
    for (int i = 0; i < 3; ++i)
        out[i] = d[0] * m.m[i][0] + d[1] * m.m[i][1] + d[2] * m.m[i][2];
}

const float* vertexAt(const OBSTREAM& s, int i)
{
    return reinterpret_cast<const float*>(static_cast<const char*>(s.ptr) + size_t(i) * size_t(s.stride));
}

float* editAt(const OBSTREAM& s, int i)
{
    return reinterpret_cast<float*>(static_cast<char*>(s.ptr) + size_t(i) * size_t(s.stride));
}

// The glass's first face normal (its stored one, else from its first triangle).
bool faceNormal(const OBJECT* g, const OBSTREAM& at, float n[3])
{
    if (g->faceNormals) {
        std::memcpy(n, g->faceNormals, 3 * sizeof(float));
    } else {
        if (!g->indices || g->faceCount == 0)
            return false;
        const int k[3] = {g->indices[0], g->indices[1], g->indices[2]};
        if (k[0] >= g->vertexCount || k[1] >= g->vertexCount || k[2] >= g->vertexCount)
            return false;
        const float *a = vertexAt(at, k[0]), *b = vertexAt(at, k[1]), *c = vertexAt(at, k[2]);
        const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        n[0] = u[1] * v[2] - u[2] * v[1];
        n[1] = u[2] * v[0] - u[0] * v[2];
        n[2] = u[0] * v[1] - u[1] * v[0];
    }
    const float l = std::sqrt(dot3(n, n));
    if (!(l > 0))
        return false;
    for (int i = 0; i < 3; ++i)
        n[i] /= l;
    return true;
}

// Draws the glass with its texture clamped and unfiltered, then puts the stage back.
void drawGlass(OBJECT* g)
{
    piSetTextureStageState(0, kWrapU, kClamp);
    piSetTextureStageState(0, kWrapV, kClamp);
    piSetTextureStageState(0, kMinFilter, kNearest);
    obDrawGeometry(obGetPrimitive(g), g);
    piSetTextureStageState(0, kMinFilter, kLinear);
    piSetTextureStageState(0, kWrapU, kRepeat);
    piSetTextureStageState(0, kWrapV, kRepeat);
}

// The gun view number k of a "reflectorsight<k>" line, as a record index (k outside 1..16: 0).
int sightIndex(const OBJECT* g)
{
    int k = 0;
    for (const char* p = g->text; p && *p;) {
        while (*p == '\r' || *p == '\n' || *p == ' ')
            ++p;
        if (!std::strncmp(p, "reflectorsight", 14)) {
            k = std::atoi(p + 14);
            break;
        }
        while (*p && *p != '\r' && *p != '\n')
            ++p;
    }
    return k >= 1 && k <= 16 ? k - 1 : 0;
}

// Works out a gun view's axes, origin and scale from its "gview<n>" joint; false without one.
bool computeSight(Sight& s, OBJECT* g, int index, const OBSTREAM& at)
{
    OBJECT* root = vehGetModelRoot(localPlayer().vehicle);
    char name[16];
    std::snprintf(name, sizeof name, "gview%d", index + 1);
    OBJECT* view = nullptr;
    if (!root || obFindSubObject(&view, root, name) != 0 || !view || !view->dof)
        return false;
    const piMATRIX& f = static_cast<const OBDOF*>(view->dof)->fromLocal;
    for (int i = 0; i < 3; ++i) {
        s.horizontal[i] = f.m[0][i];
        s.depth[i] = f.m[1][i];
        s.vertical[i] = f.m[2][i];
        s.origin[i] = f.m[3][i];
    }
    // The running value is compared before it is doubled.
    s.scale = -1;
    for (int i = 0; i < g->vertexCount; ++i) {
        const float* p = vertexAt(at, i);
        const float d[3] = {p[0] - s.origin[0], p[1] - s.origin[1], p[2] - s.origin[2]};
        const float e = std::fabs(dot3(d, s.horizontal));
        if (e > s.scale)
            s.scale = 2 * e;
    }
    s.node = g;
    s.computed = 1;
    return true;
}

} // namespace

void mlClearSights()
{
    std::memset(gSights, 0, sizeof gSights);
}

namespace {

// A reflector glass's texture coordinates: the eye's direction reflected about the glass, 1/14
// off the normal at the texture's edge; the vertices half transparent. False when the glass has
// no vertices, texture coordinates or face.
bool reflectorCoords(OBJECT* g)
{
    if (!g || g->vertexCount == 0)
        return false;
    const OBSTREAM at = obGetBasePositions(g);
    const OBSTREAM uv = obGetEditableTexCoords(g);
    const OBSTREAM colour = obGetEditableColors(g);
    float n[3];
    if (!at.ptr || !uv.ptr || !faceNormal(g, at, n))
        return false;
    float eye[3];
    eyeInFrame(g, eye);
    for (int i = 0; i < g->vertexCount; ++i) {
        const float* p = vertexAt(at, i);
        float d[3] = {eye[0] - p[0], eye[1] - p[1], eye[2] - p[2]};
        const float l = std::sqrt(dot3(d, d));
        if (l > 0)
            for (float& c : d)
                c /= l;
        const float k = 2 * dot3(d, n);
        const float r[3] = {k * n[0] - d[0], k * n[1] - d[1], k * n[2] - d[2]};
        float* t = editAt(uv, i);
        t[0] = r[0] * 7 + 0.5f;
        t[1] = 0.5f - r[1] * 7;
        if (colour.ptr)
            reinterpret_cast<unsigned char*>(editAt(colour, i))[3] = 127;
    }
    obVerticesChanged(g);
    return true;
}

// A gun-view glass's texture coordinates: the glass seen from the eye, projected onto the plane of
// its gun view. False without the gun view (the glass is then not drawn).
bool gunViewCoords(OBJECT* g)
{
    if (!g || g->vertexCount == 0)
        return false;
    const OBSTREAM at = obGetBasePositions(g);
    const OBSTREAM uv = obGetEditableTexCoords(g);
    if (!at.ptr || !uv.ptr)
        return false;
    const int index = sightIndex(g);
    Sight& s = gSights[index];
    if (!s.computed && !computeSight(s, g, index, at))
        return false;
    if (!(s.scale > 0))
        return false;
    float eye[3];
    eyeInFrame(g, eye);
    for (int i = 0; i < g->vertexCount; ++i) {
        const float* p = vertexAt(at, i);
        const float w[3] = {p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]};
        float* t = editAt(uv, i);
        t[0] = dot3(w, s.horizontal) / s.scale + 0.5f;
        t[1] = dot3(w, s.vertical) / s.scale + 0.5f;
    }
    obVerticesChanged(g);
    return true;
}

} // namespace

int mlSightTexCoords(OBJECT* glass)
{
    if (!glass)
        return 0;
    return glass->drawFn == mlDrawGunViewSight ? gunViewCoords(glass) : reflectorCoords(glass);
}

int mlDrawReflectorSight(OBJECT* g)
{
    if (reflectorCoords(g))
        drawGlass(g);
    return 1;
}

int mlDrawGunViewSight(OBJECT* g)
{
    if (gunViewCoords(g))
        drawGlass(g);
    return 1;
}
