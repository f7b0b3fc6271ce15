// Generated shapes (spheres, domes, cylinders, a quad grid) and the object-creation wrappers:
// face records of the model reader, textured generated shapes and the backdrop box.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "memmac/mem.h"
#include "ob/obinternal.h"
#include "ogl/ldpix.h"
#include "str/str.h"

namespace {

// Builds object records from numbers rather than from model data. The sphere, dome and cylinder
// calls go through generate, which fills a record the caller supplies; shapeObject wraps it with
// texture loading, a new record and clean-up on failure. Positions are multiplied by the world
// scale as they are written, and texture coordinates are fitted to the loaded texture afterwards.
// Records read from a model, flat grids and the backdrop box are built by their own functions.
const float kPi = 3.14159265358979f;

enum Shape { SPHERE, DOME, CYLINDER };

// Lays out n + 1 rings of 2n + 1 vertices and joins neighbouring rings with two triangles per
// cell. The last vertex of a ring repeats the first one's position so that u can reach 1 at the
// seam. With n = 8 that is 17 * 9 = 153 vertices and 4 * 8 * 8 = 256 faces. On a 0 return after
// the allocations, the buffers stay attached to r for its owner to release.
int generate(Shape shape, const char* name, int n, const float c[3], float radius, float h,
             piRGBA colour, OBJECT* r)
{
  if (!r || !c || n <= 1 || n > 0xFFFF) return 0;
  long vertices = (2L * n + 1) * (n + 1L);
  long faces = 4L * n * n;
  // Face counts must fit 16 bits, which makes 127 the largest usable n: 4 * 127 * 127 = 64516,
  // while 128 gives 65536.
  if (piGetMaxVertexCount() < vertices || faces > 0xFFFF) return 0;
  float s = obWorldScale();
  r->flags = 0x22F;
  if (name) obCopyName(r->name, sizeof r->name, name);
  r->vertexCount = uint16_t(vertices);
  r->faceCount = uint16_t(faces);
  // Sizes are bytes per face: 6 for three 16-bit indices, 12 for three floats, 36 for nine.
  r->indices = static_cast<uint16_t*>(memAlloc(int(faces * 6)));
  r->faceNormals = static_cast<float*>(memAlloc(int(faces * 12)));
  r->faceNormalsOwn = static_cast<float*>(memAlloc(int(faces * 12)));
  r->faceData = static_cast<float*>(memAlloc(int(faces * 36)));
  r->faceDataOwn = static_cast<float*>(memAlloc(int(faces * 36)));
  obMatrixIdentity(&r->matrix);
  obAllocVertices(r);
  if (!r->vertices) return 0;
  for (int i = 0; i <= n; i++)
    for (int j = 0; j <= 2 * n; j++) {
      // Goes once round in 2n steps, starting at the +y side because of the added quarter turn.
      float f = kPi / float(n) * float(j) + kPi / 2;
      // A dome sweeps only a quarter turn from pole to rim; the other shapes sweep a half turn
      // from one end to the other.
      float t = shape == DOME ? kPi / float(n) * float(i) / 2 : kPi / float(n) * float(i);
      float v[3];
      // The height h is a ratio, since z is multiplied by the radius below. A dome's pole lies at
      // -h * radius and its rim at the centre's level; a cylinder runs from +h * radius to -h *
      // radius, so radius 10 and h 2 make it 40 high before world scaling.
      if (shape == SPHERE) v[0] = std::cos(f) * std::sin(t), v[1] = std::sin(f) * std::sin(t), v[2] = std::cos(t);
      else if (shape == DOME) v[0] = std::cos(f) * std::sin(t), v[1] = std::sin(f) * std::sin(t), v[2] = -h * std::cos(t);
      else v[0] = std::cos(f), v[1] = std::sin(f), v[2] = h * std::cos(t);
      piUNIFIED_VERTEX& out = r->vertices[i * (2 * n + 1) + j];
      out.x = s * radius * v[0] + s * c[0];
      out.y = s * radius * v[1] + s * c[1];
      out.z = s * radius * v[2] + s * c[2];
      out.nx = v[0];
      out.ny = v[1];
      out.nz = v[2];
      out.color = colour;
      out.color2 = 0xFF000000u;
      out.u = float(j) / float(2 * n);
      // A dome's v runs the other way, from 1 at the pole to 0 at the rim.
      out.v = shape == DOME ? float(n - i) / float(n) : float(i) / float(n);
    }
  obCopyVertices(r);
  uint16_t* ix = r->indices;
  for (int i = 0; i < n; i++) {
    int a = i * (2 * n + 1), b = a + 2 * n + 1;
    for (int j = 0; j < 2 * n; j++) {
      uint16_t tri[6];
      // The dome's negated z mirrors the surface, which would turn its faces inside out, so its
      // corners are taken in the opposite order. With n = 2 the first cell is 0, 1, 5 and 5, 1, 6
      // for a dome, but 0, 5, 1 and 5, 6, 1 for the others.
      if (shape == DOME) {
        const int t[6] = {a + j, a + j + 1, b + j, b + j, a + j + 1, b + j + 1};
        for (int k = 0; k < 6; k++) tri[k] = uint16_t(t[k]);
      } else {
        const int t[6] = {a + j, b + j, a + j + 1, b + j, b + j + 1, a + j + 1};
        for (int k = 0; k < 6; k++) tri[k] = uint16_t(t[k]);
      }
      memcpy(ix, tri, sizeof tri);
      ix += 6;
    }
  }
  if (!obComputeFacePlanes(r) || !obComputeBounds(r)) return 0;
  // The given centre is kept for the LOD data; the one obComputeChainBounds returns below is
  // dropped.
  for (int k = 0; k < 3; k++) r->lodCentre[k] = s * c[k];
  float centre[3];
  obComputeChainBounds(r, centre, r->lodBox, &r->cornerMinSq, &r->cornerMaxSq);
  return 1;
}

// Returns a new record, or null when the shape cannot be generated. With mustLoad set, a named
// texture that fails to load also gives null; otherwise the shape is made with texture -1.
OBJECT* shapeObject(Shape shape, const char* name, const char* textureName, bool mustLoad, int n,
                    const float centre[3], float radius, float h, piRGBA colour)
{
  int handle = -1;
  char texture[256] = {};
  if (textureName) {
    // The texture is loaded before the record exists, so a failed load has no record to release.
    obCopyName(texture, sizeof texture, textureName);
    handle = ldpixLoadTexture(texture, 0, LDPIX_MIPMAPS);
    if (handle < 0 && mustLoad) return nullptr;
  }
  OBJECT* r = obNewObject();
  r->materialId = -1;
  r->textureName = strpoolAdd(texture);
  r->texture = handle < 0 ? -1 : handle;
  if (!generate(shape, name, n, centre, radius, h, colour, r)) {
    obFreeObject(r);
    return nullptr;
  }
  // Must follow generate, which writes the coordinates this multiplies.
  obScaleTexCoords(r);
  return r;
}

}  // namespace

int obGenSphere(const char* name, int n, const float centre[3], float radius, piRGBA colour, OBJECT* r)
{
  return generate(SPHERE, name, n, centre, radius, 1, colour, r);
}

int obGenDome(const char* name, int n, const float centre[3], float radius, float h, piRGBA colour,
              OBJECT* r)
{
  return generate(DOME, name, n, centre, radius, h, colour, r);
}

int obGenCylinder(const char* name, int n, const float centre[3], float radius, float h, piRGBA colour,
                  OBJECT* r)
{
  return generate(CYLINDER, name, n, centre, radius, h, colour, r);
}

int obGenVoxelSphere() { return 0; }

// Makes an unindexed triangle list, six vertices per cell, and returns the vertex count. For c = 3
// and rows = 2 that is 12. The caller receives the memAlloc buffer through out, which is left
// untouched when the arguments are rejected.
int obMakeQuadGrid(int c, int rows, float width, float height, float u0, float v0, float u1, float v1,
                   piLVERTEX** out)
{
  if (!out || c < 2 || rows < 2 || c > 256 || rows > 256) return 0;
  int count = 6 * (c - 1) * (rows - 1);
  auto* v = static_cast<piLVERTEX*>(memAlloc(count * int(sizeof(piLVERTEX))));
  float dx = 1.0f / float(c - 1), dy = 1.0f / float(rows - 1);
  int at = 0;
  for (int i = 0; i < rows - 1; i++)
    for (int k = 0; k < c - 1; k++) {
      // Both triangles of a cell turn the same way, so the whole grid faces one side.
      const int corners[6][2] = {{k, i}, {k, i + 1}, {k + 1, i}, {k, i + 1}, {k + 1, i + 1}, {k + 1, i}};
      for (const auto& p : corners) {
        piLVERTEX& o = v[at++];
        o.x = width * float(p[0]) * dx;
        o.y = height * float(p[1]) * dy;
        o.z = 0;
        o.reserved = 0;
        o.color = 0xFFFFFFFFu;
        o.specular = 0xFF000000u;
        // Interpolates between the given edges: with c = 3, column 1 lands halfway between u0 and
        // u1.
        o.u = u0 + (u1 - u0) * float(p[0]) * dx;
        o.v = v0 + (v1 - v0) * float(p[1]) * dy;
      }
    }
  *out = v;
  return count;
}

// Completes the face record t in place, then passes it to a new record, which joins piece's LOD
// chain if there is a piece. The checks that return null come before the new record is made, but t
// may already have been changed by then.
OBJECT* obCreateFaceObject(OBJECT* piece, OBJECT* t)
{
  if (!t) return nullptr;
  int material = -1;
  // A valid material id is kept. Otherwise a named material must be found, while a record without
  // a name goes on without one.
  if (!piIsMaterialValid(t->materialId)) {
    if (t->materialName && t->materialName[0]) {
      material = piFindMaterial(t->materialName);
      if (material < 0 || !piIsMaterialValid(material)) return nullptr;
      t->materialId = material;
    }
  }
  // A record's own valid texture wins over its material's. The borrowed one gets an added
  // reference because the record now uses it as well.
  if (!piIsTextureValid(t->texture, 0) && piIsMaterialValid(t->materialId)) {
    t->texture = piGetMaterialTexture(t->materialId);
    char name[260];
    if (piGetMaterialTextureName(t->materialId, name)) t->textureName = strpoolAdd(name);
    if (t->texture >= 0) piAddRefTexture(t->texture);
  }
  int limit = piGetMaxVertexCount();
  if (limit == 0 || limit < t->vertexCount) return nullptr;
  t->envTexture = -1;
  obScaleTexCoords(t);
  OBJECT* r = obNewObject();
  if (piece && piece->text) {
    // The piece's text replaces the record's own, as a duplicate so that the two records do not
    // share one buffer.
    memFree(t->text);
    t->text = obDupText(piece->text);
  }
  obOverwriteObject(r, t);
  if (piece) obAddLod(piece, r);
  return r;
}

// Multiplies u and v in place, so a second call on the same vertices would scale them twice. A
// scale of 0.5 turns u = 1 into 0.5.
void obScaleTexCoords(OBJECT* r)
{
  if (!r || !piIsTextureValid(r->texture, 0) || !r->vertices) return;
  float su = 1, sv = 1;
  piGetTextureUVScale(r->texture, 0, &su, &sv);
  for (int i = 0; i < r->vertexCount; i++) {
    r->vertices[i].u *= su;
    r->vertices[i].v *= sv;
  }
  obCopyVertices(r);
}

OBJECT* obCreateDome(const char* name, const char* textureName, int n, const float centre[3],
                     float radius, float h, piRGBA colour)
{
  return shapeObject(DOME, name, textureName, true, n, centre, radius, h, colour);
}

OBJECT* obCreateTube(const char* name, const char* textureName, int n, const float centre[3],
                     float radius, float h, piRGBA colour)
{
  return shapeObject(CYLINDER, name, textureName, true, n, centre, radius, h, colour);
}

// Unlike the dome and the tube, a sphere is still made when its texture cannot be loaded.
OBJECT* obCreateSphere(const char* name, const char* textureName, int n, const float centre[3],
                       float radius, piRGBA colour)
{
  return shapeObject(SPHERE, name, textureName, false, n, centre, radius, 1, colour);
}

OBJECT* obCreateVoxelSphere(const char* textureName, const float*)
{
  if (textureName && ldpixLoadTexture(textureName, 0, LDPIX_MIPMAPS) < 0) return nullptr;
  obGenVoxelSphere();
  return nullptr;
}

// The backdrop: six quads, one per side of a box around the scene. Each side's corners lie on
// the plane its normal faces away from (the box is seen from inside).
int obCreateBackdrop(const char* baseName, float halfSize)
{
  if (!baseName) return 0;
  // Entry f of the suffixes, normals and corners describes the same side. The e side lies at +x,
  // the s side at +y and the u side at negative z.
  static const char kSuffix[6] = {'s', 'e', 'n', 'w', 'u', 'd'};
  static const float kNormal[6][3] = {{0, -1, 0}, {-1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
  static const float kCorner[6][4][3] = {
      {{-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}, {1, 1, 1}},
      {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},
      {{1, -1, 1}, {1, -1, -1}, {-1, -1, -1}, {-1, -1, 1}},
      {{-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}, {-1, 1, 1}},
      {{-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}},
      {{-1, -1, 1}, {-1, 1, 1}, {1, 1, 1}, {1, -1, 1}}};
  static const float kUV[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  float s = obWorldScale();
  OBJECT* previous = nullptr;
  for (int f = 0; f < 6; f++) {
    char name[64];
    // The base name is cut to 60 characters so that the suffix and the terminator fit; "sky" gives
    // "skys" for the first side.
    snprintf(name, sizeof name, "%.60s%c", baseName, kSuffix[f]);
    OBJECT* r = obNewObject();
    int handle = ldpixLoadTexture(name, uint32_t(-1), 0);
    if (handle < 0) return 0;
    // Without OBJECT_INDEXED, obGetPrimitive picks a triangle fan and the four vertices are drawn
    // in order, not through the indices.
    r->flags = OBJECT_VISIBLE | OBJECT_TRIANGLEFAN | OBJECT_NOFILTER;
    obCopyName(r->name, sizeof r->name, baseName);
    r->vertexCount = 4;
    r->faceCount = 2;
    r->indices = static_cast<uint16_t*>(memAlloc(12));
    r->faceNormals = static_cast<float*>(memAlloc(24));
    // Both pointers share one buffer here, unlike in generate, so a write through either shows in
    // both.
    r->faceNormalsOwn = r->faceNormals;
    r->texture = handle;
    r->materialId = -1;
    r->textureName = strpoolAdd(name);
    obAllocVertices(r);
    for (int k = 0; k < 4; k++) {
      piUNIFIED_VERTEX& v = r->vertices[k];
      v.x = kCorner[f][k][0] * halfSize * s;
      v.y = kCorner[f][k][1] * halfSize * s;
      v.z = kCorner[f][k][2] * halfSize * s;
      v.nx = kNormal[f][0];
      v.ny = kNormal[f][1];
      v.nz = kNormal[f][2];
      v.color = 0xFFFFFFFFu;
      v.color2 = 0xFF000000u;
      v.u = kUV[k][0];
      v.v = kUV[k][1];
    }
    for (int k = 0; k < 2; k++) memcpy(r->faceNormals + 3 * k, kNormal[f], 12);
    const uint16_t ix[6] = {0, 1, 3, 1, 2, 3};
    memcpy(r->indices, ix, sizeof ix);
    obVerticesChanged(r);
    obCopyVertices(r);
    if (!obComputeBounds(r)) return 0;
    // The first side heads the chain; each later one is marked attached and linked behind its
    // predecessor.
    if (previous) {
      r->flags |= OBJECT_ATTACHED;
      previous->lodNext = r;
    }
    previous = r;
  }
  return 1;
}
