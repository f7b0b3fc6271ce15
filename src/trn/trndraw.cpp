// Texturing and drawing of the ground: the tile moves of the cell files (or the height classes
// of a cell without texture names) decide which texture each tile is drawn with; the inner cells
// are drawn tile by tile with their textures.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "ogl/ldpix.h"
#include "ogl/pi.h"
#include "sky/radclutter.h"
#include "sky/sky.h"
#include "trn/trn.h"
#include "trn/trnint.h"

namespace {

const char* const kClassTextures[8] = {"dunes1.bmp", "water1.bmp",  "dunes1.bmp", "farms1.bmp",
                                       "clear1.bmp", "forest1.bmp", "rocky1.bmp", "icy1.bmp"};
int gClassTexture[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
bool gDrawing = false;                 // textures are loaded and drawn (not in display-less runs)
std::map<std::string, int> gTextures;  // ground textures by name

constexpr float kLayouts[4][9][2] = {
    {{0.5f, 0.5f}, {0, 0}, {0, 0.5f}, {0, 1}, {0.5f, 1}, {1, 1}, {1, 0.5f}, {1, 0}, {0.5f, 0}},
    {{0.5f, 0.5f}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 0.5f}, {0, 1}, {0.5f, 1}, {1, 1}, {1, 0.5f}},
    {{0.5f, 0.5f}, {1, 1}, {1, 0.5f}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 0.5f}, {0, 1}, {0.5f, 1}},
    {{0.5f, 0.5f}, {0, 1}, {0.5f, 1}, {1, 1}, {1, 0.5f}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 0.5f}},
};

int groundTexture(const char* name)
{
  auto it = gTextures.find(name);
  if (it != gTextures.end())
    return it->second;
  char path[80];
  snprintf(path, sizeof path, "Terrain\\%s", name);
  int handle = ldpixLoadTexture(path, 0xff00ff, LDPIX_MIPMAPS);
  if (handle >= 0 && !piIsTextureValid(handle, 0))
    handle = -1;
  gTextures[name] = handle;
  return handle;
}

// Moves the tile at position `at` of piece list `from` to the end of list `to`.
bool moveTile(TRN_CELL* c, int from, int at, int to)
{
  if (from < 0 || from > 32 || to < 0 || to > 32 || at < 0 || at >= c->pieceTileCount[from])
    return false;
  uint8_t tile = c->pieceTiles[from][at];
  memmove(&c->pieceTiles[from][at], &c->pieceTiles[from][at + 1], size_t(c->pieceTileCount[from] - at - 1));
  --c->pieceTileCount[from];
  c->pieceTiles[to][c->pieceTileCount[to]++] = tile;
  return true;
}

}  // namespace

int trnHeightClass(float a, float s)
{
  if (a < 0)
    return 0;
  if (a == 0)
    return 1;
  if (a <= 20 * s)
    return 2;
  if (a <= 200 * s)
    return 3;
  if (a <= 500 * s)
    return 4;
  if (a <= 1000 * s)
    return 5;
  if (a <= 3000 * s)
    return 6;
  return 7;
}

int trnLoadHeightTextures()
{
  for (int k = 0; k < 8; ++k) {
    gClassTexture[k] = groundTexture(kClassTextures[k]);
    if (gClassTexture[k] < 0) {
      fprintf(stderr, "trn: height-class texture Terrain\\%s does not load\n", kClassTextures[k]);
      return 0;
    }
  }
  gDrawing = true;
  return 1;
}

void trnFreeHeightTextures()
{
  for (auto& [name, handle] : gTextures)
    if (handle >= 0)
      piReleaseTexture(handle);
  gTextures.clear();
  for (int& t : gClassTexture)
    t = -1;
  gDrawing = false;
}

void trnStartTexturing(TRN_CELL* c)
{
  memset(c->pieceTileCount, 0, sizeof c->pieceTileCount);
  for (int t = 0; t < TRN_TILES; ++t) {
    c->pieceTiles[0][t] = uint8_t(t);
    c->tileTexture[t] = -1;
    c->tileOrientation[t] = 0;
  }
  c->pieceTileCount[0] = TRN_TILES;
  c->flags &= uint16_t(~TRN_CELL_HEIGHTTEXTURED);
}

int trnTextureStep(TRN_CELL* c, int* done)
{
  *done = 0;
  if (c->nameCount > 0) {
    // One texture of the cell's names per step (loaded once for all cells).
    int k = c->step2++;
    if (k < c->nameCount && gDrawing && c->textureNames[k][0] && groundTexture(c->textureNames[k]) < 0) {
      fprintf(stderr, "trn: ground texture Terrain\\%s does not load\n", c->textureNames[k]);
      return 0;
    }
    *done = c->step2 >= c->nameCount;
    return 1;
  }
  // No names: the next tile goes to the texture of its height class.
  int t = c->step2 * 16 + c->step3;
  const OBJECT* g = c->groundObject;
  float sum = 0;
  for (int k = 0; k < TRN_TILE_VERTS; ++k)
    sum += -g->vertices[t * TRN_TILE_VERTS + k].z;
  int cls = trnHeightClass(sum / float(TRN_TILE_VERTS), trnWorldScale());
  moveTile(c, 0, 0, cls + 1);
  c->tileTexture[t] = int8_t(cls);
  c->tileOrientation[t] = uint8_t(rand() & 3);
  if (++c->step3 == 16) {
    c->step3 = 0;
    ++c->step2;
  }
  if (c->step2 == 16) {
    c->flags |= TRN_CELL_HEIGHTTEXTURED;
    *done = 1;
  }
  return 1;
}

int trnApplyTileRecord(TRN_CELL* c)
{
  if ((c->flags & TRN_CELL_HEIGHTTEXTURED) || c->step >= c->tileCount)
    return 1;
  const TRN_TILE_RECORD& r = c->tiles[c->step];
  int from = r.sourcePiece;
  if (r.texture < c->nameCount && from <= 32 && r.sourceTile < c->pieceTileCount[from]) {
    uint8_t tile = c->pieceTiles[from][r.sourceTile];
    if (moveTile(c, from, r.sourceTile, r.texture + 1)) {
      c->tileTexture[tile] = int8_t(r.texture);
      c->tileOrientation[tile] = r.orientation & 3;
    }
  }
  return ++c->step >= c->tileCount;
}

void trnFreeTexturePieces(TRN_CELL* c)
{
  for (OBJECT*& piece : c->texturePieces) {
    trnFreeMesh(piece);
    piece = nullptr;
  }
}

// ---- drawing ----------------------------------------------------------------------------------------

// The texture handle a tile is drawn with, or -1 for a hole.
static int tileHandle(TRN_CELL* c, int t)
{
  int tex = c->tileTexture[t];
  if (c->flags & TRN_CELL_HEIGHTTEXTURED)
    return tex >= 0 && tex < 8 ? gClassTexture[tex] : gClassTexture[2];
  if (tex >= 0 && tex < c->nameCount) {
    if (strcmp(c->textureNames[tex], "null1.bmp") == 0)
      return -1;  // holes are not drawn
    int handle = groundTexture(c->textureNames[tex]);
    return handle >= 0 ? handle : gClassTexture[2];
  }
  return gClassTexture[2];
}

// Draws one run of tiles of a water texture through the water module, as a terrain object
// (its own texture, then the animated bump pass).
static void drawWaterRun(int handle, piUNIFIED_VERTEX* verts, int nv, piINDICES* indices, int ni)
{
  OBJECT run{};
  run.flags = OBJECT_VISIBLE | OBJECT_INDEXED | OBJECT_TERRAIN;
  run.texture = handle;
  run.envTexture = -1;
  run.materialId = -1;
  run.vertices = verts;
  run.vertexCount = uint16_t(nv);
  run.indices = indices;
  run.faceCount = uint16_t(ni / 3);
  trnWaterDrawTerrainObject(&run);
}

// Draws the inner cells, one call per cell and texture with all of its tiles; tiles of a water
// texture go to the water module, and the radial clutter is drawn after the ground.
int trnDraw(int pass)
{
  if (!gDrawing)
    return 1;
  trnWaterSetPassKind(pass);
  static const int kInner[9] = {6, 7, 8, 11, 12, 13, 16, 17, 18};
  static piUNIFIED_VERTEX verts[TRN_TILES * TRN_TILE_VERTS];
  static piINDICES indices[TRN_TILES * TRN_TILE_TRIS * 3];
  piSetRenderState(PI_RS_LIGHTING, 0);
  for (int s : kInner) {
    TRN_CELL* c = trnGetSlot(s);
    if (!c || !c->loaded || !c->groundObject || c->groundObject->faceCount == 0)
      continue;
    piSetWorldMatrix(&c->groundObject->matrix);
    int handles[TRN_TILES];
    for (int t = 0; t < TRN_TILES; ++t)
      handles[t] = tileHandle(c, t);
    bool done[TRN_TILES] = {};
    for (int first = 0; first < TRN_TILES; ++first) {
      if (done[first] || handles[first] < 0)
        continue;
      int handle = handles[first];
      float us = 1, vs = 1;
      piGetTextureUVScale(handle, 0, &us, &vs);
      int nv = 0, ni = 0;
      for (int t = first; t < TRN_TILES; ++t) {
        if (done[t] || handles[t] != handle)
          continue;
        done[t] = true;
        const float(*layout)[2] = kLayouts[c->tileOrientation[t] & 3];
        for (int k = 0; k < TRN_TILE_VERTS; ++k) {
          piUNIFIED_VERTEX& v = verts[nv + k];
          v = c->groundObject->vertices[t * TRN_TILE_VERTS + k];
          v.u = layout[k][0] * us;
          v.v = layout[k][1] * vs;
          // Light from the decoded normal (z points down: -nz faces the sky).
          uint32_t g = uint32_t((0.45f + 0.55f * -v.nz) * 255.0f) & 0xff;
          v.color = 0xff000000u | g << 16 | g << 8 | g;
        }
        const uint16_t* tri = &c->groundObject->indices[t * TRN_TILE_TRIS * 3];
        for (int k = 0; k < TRN_TILE_TRIS * 3; ++k)
          indices[ni + k] = piINDICES(tri[k] - t * TRN_TILE_VERTS + nv);
        nv += TRN_TILE_VERTS;
        ni += TRN_TILE_TRIS * 3;
      }
      if (trnIsWaterMaterial(handle)) {
        drawWaterRun(handle, verts, nv, indices, ni);
        piSetRenderState(PI_RS_LIGHTING, 0);
        piSetWorldMatrix(&c->groundObject->matrix);
        continue;
      }
      piSetTexture(handle, 0);
      piDrawIndexedPrimitive(4 /* triangles */, 3, verts, nv, indices, ni);
    }
  }
  piSetTexture(-1, 0);
  if (CRadClutter* clutter = trnGetRadClutter())
    clutter->Draw();
  return 1;
}
