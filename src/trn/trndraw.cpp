// Texture pieces and drawing of the ground: a cell's tiles move out of its ground object into one
// piece per ground texture (by the cell file's tile records, or by height classes when the file
// names no textures); the inner cells are drawn piece by piece, lit, one texture bind per piece,
// with whole tiles and back faces culled.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/core/cfg.h"
#include "app/core/mathutil.h"
#include "ob/ob.h"
#include "ogl/frustum.h"
#include "ogl/ldpix.h"
#include "ogl/pi.h"
#include "rn/rn.h"
#include "trn/trn.h"
#include "trn/worldservice.h"
#include "trn/trnint.h"

namespace {

const char* const kClassTextures[8] = {"dunes1.bmp", "water1.bmp",  "dunes1.bmp", "farms1.bmp",
                                       "clear1.bmp", "forest1.bmp", "rocky1.bmp", "icy1.bmp"};
bool gDrawing = false;                 // textures are loaded and drawn (not in display-less runs)
std::map<std::string, int> gTextures;  // ground textures by name
std::set<std::string> gNames;          // interned piece texture names
TRNDRAWTRACE gTrace = nullptr;

constexpr int kPieceVerts = TRN_TILES * TRN_TILE_VERTS;
constexpr int kPieceTris = TRN_TILES * TRN_TILE_TRIS;
constexpr uint32_t kPieceFlags = OBJECT_VISIBLE | OBJECT_LITE | OBJECT_DYNALITE | OBJECT_COLLISION | OBJECT_INDEXED |
                                 OBJECT_TRIANGLELIST | OBJECT_USEMATRIX | OBJECT_TERRAIN;
constexpr float kCullRadius = 800.0f;

constexpr float kLayouts[4][9][2] = {
    {{0.5f, 0.5f}, {0, 0}, {0, 0.5f}, {0, 1}, {0.5f, 1}, {1, 1}, {1, 0.5f}, {1, 0}, {0.5f, 0}},
    {{0.5f, 0.5f}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 0.5f}, {0, 1}, {0.5f, 1}, {1, 1}, {1, 0.5f}},
    {{0.5f, 0.5f}, {1, 1}, {1, 0.5f}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 0.5f}, {0, 1}, {0.5f, 1}},
    {{0.5f, 0.5f}, {0, 1}, {0.5f, 1}, {1, 1}, {1, 0.5f}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 0.5f}},
};

void trace(const char* event, const OBJECT* piece, int value)
{
  if (gTrace)
    gTrace(event, piece, value);
}

// The texture of a ground texture name (loaded once, with mipmaps), -1 when it does not load.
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

const char* intern(const char* name) { return gNames.insert(name ? name : "").first->c_str(); }

bool isHole(const char* name) { return name && strcmp(name, "null1.bmp") == 0; }

// A ground texture the sky's water draws.
bool isWater(int texture) { return sceneService().isWater(texture); }

// The material named by the texture name without its extension, else "forest1".
int pieceMaterial(const char* textureName)
{
  char base[40];
  snprintf(base, sizeof base, "%s", textureName);
  if (char* dot = strrchr(base, '.'))
    *dot = 0;
  int material = piFindMaterial(base);
  if (!piIsMaterialValid(material))
    material = piFindMaterial("forest1");
  return material;
}

// Gives a piece its texture name, texture, material and flags; false when the texture does not
// load (only while drawing: display-less runs keep pieces without textures).
bool dressPiece(OBJECT* piece, TRN_CELL* cell, int slotIndex, const char* name)
{
  piece->textureName = intern(name);
  int texture = -1;
  if (gDrawing) {
    texture = groundTexture(name);
    if (texture < 0) {
      fprintf(stderr, "trn: ground texture Terrain\\%s does not load\n", name);
      return false;
    }
    piAddRefTexture(texture);
  }
  if (piece->texture >= 0)
    piReleaseTexture(piece->texture);
  piece->texture = texture;
  piece->materialId = pieceMaterial(name);
  memcpy(piece->placePos, cell->groundObject->placePos, sizeof piece->placePos);
  trnResetObjectMatrix(piece);
  piece->flags |= kPieceFlags;
  if (isHole(name))
    piece->flags |= OBJECT_SKIPDRAWING;
  else
    piece->flags &= ~OBJECT_SKIPDRAWING;
  piece->layer = 2;
  piece->cellSlot = int8_t(slotIndex);
  obUnlinkTree(piece);
  return true;
}

// A new, empty piece with room for the given tiles, named after the ground object and index k.
OBJECT* newPiece(TRN_CELL* cell, int k, int tiles)
{
  char name[40];
  snprintf(name, sizeof name, "%.24s_t%d", cell->groundObject->name, k);
  OBJECT* piece = trnNewMesh(name, tiles * TRN_TILE_VERTS, tiles * TRN_TILE_TRIS);
  piece->vertexCount = piece->editCount = 0;
  piece->faceCount = 0;
  return piece;
}

int slotOf(const TRN_CELL* cell)
{
  for (int s = 0; s < TRN_SLOTS; ++s)
    if (trnGetSlot(s) == cell)
      return s;
  return cell->groundObject ? cell->groundObject->cellSlot : -1;
}

// The tile number (16 ty + tx) of the cell under a piece's tile, from its centre vertex.
int tileOfCentre(const TRN_CELL* cell, const OBJECT* piece, int tile)
{
  const piUNIFIED_VERTEX& c = piece->vertices[tile * TRN_TILE_VERTS];
  float step = trnGridStep();
  double x = double(c.x) + double(piece->placePos[0]) - double(cell->cellX) * 32 * step;
  double y = double(c.y) + double(piece->placePos[1]) - double(cell->cellY) * 32 * step;
  int tx = int((x - step) / (2 * step) + 0.5), ty = int((y - step) / (2 * step) + 0.5);
  if (tx < 0 || tx > 15 || ty < 0 || ty > 15)
    return -1;
  return ty * 16 + tx;
}

// The room of a piece: what it was made with (tiles of its records, or a whole cell).
int pieceRoomTiles(const TRN_CELL* cell, int k)
{
  if (cell->tileCount > TRN_TILES)
    return TRN_TILES;
  int n = 0;
  for (int i = 0; i < cell->tileCount; ++i)
    if (cell->tiles[i].texture == k)
      ++n;
  return n;
}

}  // namespace

void trnSetDrawTrace(TRNDRAWTRACE fn) { gTrace = fn; }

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
  for (const char* name : kClassTextures) {
    if (groundTexture(name) < 0) {
      fprintf(stderr, "trn: height-class texture Terrain\\%s does not load\n", name);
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
  gDrawing = false;
}

// ---- texture pieces -------------------------------------------------------------------------------

void trnStartTexturing(TRN_CELL* c)
{
  for (int t = 0; t < TRN_TILES; ++t) {
    c->tileTexture[t] = -1;
    c->tileOrientation[t] = 0;
  }
  c->flags &= uint16_t(~TRN_CELL_HEIGHTTEXTURED);
}

int trnCreateTexturePiece(TRN_CELL* cell, int k)
{
  if (!cell || !cell->groundObject || k < 0 || k >= TRN_MAX_NAMES || k >= cell->nameCount)
    return 0;
  if (OBJECT* piece = cell->texturePieces[k]) {
    memcpy(piece->placePos, cell->groundObject->placePos, sizeof piece->placePos);
    return 1;
  }
  int tiles = pieceRoomTiles(cell, k);
  if (tiles == 0)
    return 1;
  OBJECT* piece = newPiece(cell, k, tiles);
  if (!dressPiece(piece, cell, slotOf(cell), cell->textureNames[k])) {
    trnFreeMesh(piece);
    return 0;
  }
  cell->texturePieces[k] = piece;
  return 1;
}

int trnTextureTileByHeight(TRN_CELL* cell)
{
  OBJECT* g = cell ? cell->groundObject : nullptr;
  if (!g || g->faceCount < TRN_TILE_TRIS)
    return 0;
  // Always the first tile left in the ground object: tiles leave in their numbering order.
  float sum = 0;
  for (int k = 0; k < TRN_TILE_VERTS; ++k)
    sum += -g->vertices[k].z;
  const char* name = kClassTextures[trnHeightClass(sum / float(TRN_TILE_VERTS), trnWorldScale())];
  OBJECT* piece = nullptr;
  for (OBJECT* p : cell->texturePieces)
    if (p && p->textureName && strcmp(p->textureName, name) == 0) {
      piece = p;
      break;
    }
  if (!piece) {
    int k = -1;
    for (int i = 0; i < TRN_MAX_NAMES && k < 0; ++i)
      if (cell->texturePieces[i] && cell->texturePieces[i]->faceCount == 0)
        k = i;
    if (k >= 0) {
      snprintf(cell->texturePieces[k]->name, sizeof cell->texturePieces[k]->name, "%.24s_t%d", g->name, k);
    } else {
      for (int i = 0; i < TRN_MAX_NAMES && k < 0; ++i)
        if (!cell->texturePieces[i])
          k = i;
      if (k < 0)
        return 0;
      cell->texturePieces[k] = newPiece(cell, k, TRN_TILES);
    }
    piece = cell->texturePieces[k];
    if (!dressPiece(piece, cell, slotOf(cell), name))
      return 0;
  }
  const int tile = cell->step2 * 16 + cell->step3;
  const uint8_t nibbles[4] = {uint8_t(rand() & 3), 0, 0, 0};
  if (!trnMoveTile(piece, g, 0, 0, nibbles, 1))
    return 0;
  if (tile < TRN_TILES) {
    cell->tileOrientation[tile] = nibbles[0];
    for (int n = 0; n < cell->nameCount; ++n)
      if (cell->textureNames[n] && strcmp(cell->textureNames[n], name) == 0)
        cell->tileTexture[tile] = int8_t(n);
  }
  if (++cell->step3 == 16) {
    cell->step3 = 0;
    ++cell->step2;
  }
  if (cell->step2 >= 16)
    cell->flags |= TRN_CELL_HEIGHTTEXTURED;
  return 1;
}

int trnTextureStep(TRN_CELL* c, int* done)
{
  *done = 0;
  // The names the cell file gave (counted when the step began): one piece per step.
  if (c->step > 0) {
    int k = c->step2++;
    if (k < c->nameCount && !trnCreateTexturePiece(c, k))
      return 0;
    *done = c->step2 >= c->step;
    return 1;
  }
  if (!trnTextureTileByHeight(c))
    return 0;
  *done = (c->flags & TRN_CELL_HEIGHTTEXTURED) != 0;
  return 1;
}

namespace {

// A piece while the tile records are applied in one pass: a tile moved out is only marked gone,
// and each piece is closed up once at the end, so the pass costs what the records name instead
// of shifting every later tile at each move. Tiles keep the order the moves one at a time would
// give them: the live ones in place order, the moved ones appended. The live tiles are a bit set
// (the a-th live tile is found by counting bits a word at a time), and the piece's room is read
// once.
struct LazyPiece {
  static constexpr int kWords = TRN_TILES / 64;
  OBJECT* object = nullptr;
  int tiles = 0;      // tiles in place, gone ones included
  int live = 0;       // tiles not moved out
  int roomVerts = 0;  // the room the piece was made with
  int roomTris = 0;
  uint64_t liveBits[kWords] = {};

  bool isLive(int tile) const { return (liveBits[tile >> 6] >> (tile & 63)) & 1; }
  void setLive(int tile) { liveBits[tile >> 6] |= uint64_t(1) << (tile & 63); }
  void setGone(int tile) { liveBits[tile >> 6] &= ~(uint64_t(1) << (tile & 63)); }
  // The place of the a-th live tile (a below live).
  int find(int a) const {
    for (int w = 0; w < kWords; ++w) {
      uint64_t bits = liveBits[w];
      const int n = std::popcount(bits);
      if (a < n) {
        for (; a > 0; --a)
          bits &= bits - 1;
        return w * 64 + std::countr_zero(bits);
      }
      a -= n;
    }
    return TRN_TILES;
  }
  // The place of the last live tile, -1 when none is.
  int lastLive() const {
    for (int w = kWords - 1; w >= 0; --w)
      if (liveBits[w])
        return w * 64 + 63 - std::countl_zero(liveBits[w]);
    return -1;
  }
  // The tiles from `from` on up to the next gone one (or the end).
  int liveRunEnd(int from) const {
    while (from < tiles) {
      const uint64_t gone = ~liveBits[from >> 6] >> (from & 63);
      if (gone)
        return std::min(tiles, from + std::countr_zero(gone));
      from = (from | 63) + 1;
    }
    return tiles;
  }
  void reset(int n) {
    tiles = live = n;
    for (int w = 0; w < kWords; ++w) {
      const int in = std::clamp(n - w * 64, 0, 64);
      liveBits[w] = in == 64 ? ~uint64_t(0) : (uint64_t(1) << in) - 1;
    }
  }
};

// True when a piece made with a room of its own holds whole tiles of nine vertices and eight
// faces, each tile's faces around its own centre vertex, as the ground and every piece built from
// it do.
bool regularPiece(const OBJECT* o) {
  if (!trnMeshHasRoom(o) || o->faceCount % TRN_TILE_TRIS || o->vertexCount % TRN_TILE_VERTS ||
      o->faceCount / TRN_TILE_TRIS != o->vertexCount / TRN_TILE_VERTS || o->faceCount / TRN_TILE_TRIS > TRN_TILES)
    return false;
  for (int t = 0; t < o->faceCount / TRN_TILE_TRIS; ++t)
    for (int k = 0; k < TRN_TILE_TRIS; ++k)
      if (o->indices[(t * TRN_TILE_TRIS + k) * 3 + 2] != t * TRN_TILE_VERTS)
        return false;
  return true;
}

// Copies the planes of `tiles` tiles' faces (eight a tile) from face `fromFace` of one piece to
// face `toFace` of another (or the same: the ranges may overlap).
void copyTileFaces(OBJECT* to, int toFace, const OBJECT* from, int fromFace, int tiles = 1) {
  auto copy = [&](float* dst, const float* src, int floats) {
    if (dst && src)
      memmove(&dst[toFace * floats], &src[fromFace * floats], sizeof(float) * size_t(floats * TRN_TILE_TRIS * tiles));
  };
  copy(to->faceNormals, from->faceNormals, 3);
  if (to->faceNormalsOwn != to->faceNormals)
    copy(to->faceNormalsOwn, from->faceNormalsOwn, 3);
  copy(to->faceData, from->faceData, 9);
  if (to->faceDataOwn != to->faceData)
    copy(to->faceDataOwn, from->faceDataOwn, 9);
}

// A tile's eight faces around its centre vertex 0: face k - 1 is (k, k + 1, 0), the last one
// closing on vertex 1.
struct TileFaces {
  uint16_t index[TRN_TILE_TRIS * 3];
};
constexpr TileFaces kTileFaces = [] {
  TileFaces f{};
  for (int k = 1; k <= TRN_TILE_TRIS; ++k) {
    f.index[(k - 1) * 3 + 0] = uint16_t(k);
    f.index[(k - 1) * 3 + 1] = uint16_t(k == TRN_TILE_TRIS ? 1 : k + 1);
    f.index[(k - 1) * 3 + 2] = 0;
  }
  return f;
}();

// Writes the faces of `tiles` tiles, from face `face` on, each around its own centre vertex, the
// first at `v` and the next ones nine vertices on. The 24 indices of a tile are added to four at
// a time, as the 16-bit lanes of 64-bit words: a piece holds at most 2,304 vertices, so no lane
// carries into the next.
void tileIndices(OBJECT* o, int face, int v, int tiles = 1) {
  constexpr int kWords = sizeof kTileFaces / sizeof(uint64_t);
  static_assert(kWords * sizeof(uint64_t) == sizeof kTileFaces);
  static_assert(TRN_TILES * TRN_TILE_VERTS + TRN_TILE_VERTS < 0x10000);
  uint8_t* at = reinterpret_cast<uint8_t*>(&o->indices[face * 3]);
  for (int t = 0; t < tiles; ++t, v += TRN_TILE_VERTS, at += sizeof kTileFaces) {
    const uint64_t lanes = uint64_t(uint16_t(v)) * 0x0001000100010001ull;
    uint64_t words[kWords];
    memcpy(words, kTileFaces.index, sizeof words);
    for (uint64_t& w : words)
      w += lanes;
    memcpy(at, words, sizeof words);
  }
}

// Copies a tile (nine vertices from `centre`, eight faces from `face`) to vertex `dv` and face
// `df` of a piece, in white.
void appendTile(OBJECT* to, int dv, int df, const OBJECT* from, int centre, int face) {
  memcpy(&to->vertices[dv], &from->vertices[centre], sizeof(piUNIFIED_VERTEX) * TRN_TILE_VERTS);
  for (int k = 0; k < TRN_TILE_VERTS; ++k) {
    to->vertices[dv + k].color = 0xffffffffu;
    to->vertices[dv + k].color2 = 0xff000000u;
  }
  copyTileFaces(to, df, from, face);
  tileIndices(to, df, dv);
}

// Closes up the gone tiles of a piece: each run of live tiles moves down in one piece, and the
// moved tiles get their faces around their new centres.
void closeUp(LazyPiece& p) {
  OBJECT* o = p.object;
  int kept = 0;
  for (int t = 0; t < p.tiles;) {
    if (!p.isLive(t)) {
      ++t;
      continue;
    }
    const int end = p.liveRunEnd(t), run = end - t;
    if (kept != t) {
      memmove(&o->vertices[kept * TRN_TILE_VERTS], &o->vertices[t * TRN_TILE_VERTS],
              sizeof(piUNIFIED_VERTEX) * size_t(TRN_TILE_VERTS * run));
      copyTileFaces(o, kept * TRN_TILE_TRIS, o, t * TRN_TILE_TRIS, run);
      tileIndices(o, kept * TRN_TILE_TRIS, kept * TRN_TILE_VERTS, run);
    }
    kept += run;
    t = end;
  }
  o->vertexCount = o->editCount = uint16_t(kept * TRN_TILE_VERTS);
  o->faceCount = uint16_t(kept * TRN_TILE_TRIS);
  obVerticesChanged(o);
  p.reset(kept);
}

// Applies the records from the cell's step on, as trnMoveTile would one at a time. False (and
// nothing done) when a piece is not made of whole regular tiles.
bool applyTileRecordsAtOnce(TRN_CELL* c) {
  // The ground (0) and the texture pieces (k + 1), as a record's source piece numbers them; each
  // names its entry of `pieces` (a piece held twice has one), -1 for none.
  constexpr int kObjects = TRN_MAX_NAMES + 1;
  static_assert(sizeof c->texturePieces / sizeof c->texturePieces[0] == TRN_MAX_NAMES);
  LazyPiece pieces[kObjects];
  int entry[kObjects];
  int count = 0;
  for (int i = 0; i < kObjects; ++i) {
    OBJECT* o = i == 0 ? c->groundObject : c->texturePieces[i - 1];
    entry[i] = -1;
    if (!o)
      continue;
    for (int e = 0; e < count && entry[i] < 0; ++e)
      if (pieces[e].object == o)
        entry[i] = e;
    if (entry[i] >= 0)
      continue;
    if (!regularPiece(o))
      return false;
    LazyPiece& p = pieces[count];
    p.object = o;
    p.roomVerts = trnMeshRoom(o, 0);
    p.roomTris = trnMeshRoom(o, 1);
    p.reset(o->faceCount / TRN_TILE_TRIS);
    entry[i] = count++;
  }
  for (; c->step < c->tileCount; ++c->step) {
    const TRN_TILE_RECORD& r = c->tiles[c->step];
    if (r.sourcePiece > 32 || r.texture >= c->nameCount || r.texture >= TRN_MAX_NAMES)
      continue;
    const int toEntry = entry[r.texture + 1], fromEntry = entry[r.sourcePiece];
    if (toEntry < 0 || fromEntry < 0 || toEntry == fromEntry)
      continue;
    LazyPiece& to = pieces[toEntry];
    LazyPiece& from = pieces[fromEntry];
    OBJECT* toObject = to.object;
    OBJECT* fromObject = from.object;
    const int a = r.sourceTile;
    int appended = -1;  // the place of the tile the move appended to the destination
    if (from.live == 0) {
      // Nothing to move: the destination's last tile is read as the moved one.
      appended = to.lastLive();
    } else {
      if (a >= from.live || to.live + 1 > TRN_TILES || (to.live + 1) * TRN_TILE_VERTS > to.roomVerts ||
          (to.live + 1) * TRN_TILE_TRIS > to.roomTris)
        continue;
      if ((to.tiles + 1) * TRN_TILE_VERTS > to.roomVerts || (to.tiles + 1) * TRN_TILE_TRIS > to.roomTris ||
          to.tiles + 1 > TRN_TILES)
        closeUp(to);
      const int source = from.find(a);
      appendTile(toObject, to.tiles * TRN_TILE_VERTS, to.tiles * TRN_TILE_TRIS, fromObject, source * TRN_TILE_VERTS,
                 source * TRN_TILE_TRIS);
      appended = to.tiles++;
      ++to.live;
      to.setLive(appended);
      toObject->vertexCount = toObject->editCount = uint16_t(to.tiles * TRN_TILE_VERTS);
      toObject->faceCount = uint16_t(to.tiles * TRN_TILE_TRIS);
      trnSetTileTexCoords(toObject, r.orientation & 3, appended);
      obVerticesChanged(toObject);
      from.setGone(source);
      --from.live;
      fromObject->editCount = fromObject->vertexCount;
      toObject->cellSlot = fromObject->cellSlot;
    }
    const int tile = appended >= 0 ? tileOfCentre(c, toObject, appended) : -1;
    if (tile >= 0) {
      c->tileTexture[tile] = int8_t(r.texture);
      c->tileOrientation[tile] = r.orientation & 3;
    }
  }
  for (int e = 0; e < count; ++e)
    if (pieces[e].live != pieces[e].tiles)
      closeUp(pieces[e]);
  return true;
}

}  // namespace

int trnApplyTileRecord(TRN_CELL* c)
{
  if ((c->flags & TRN_CELL_HEIGHTTEXTURED) || c->step >= c->tileCount)
    return 1;
  // All records at once, each costing its own tile alone.
  if (applyTileRecordsAtOnce(c))
    return 1;
  return trnApplyOneTileRecord(c);
}

int trnApplyOneTileRecord(TRN_CELL* c)
{
  if ((c->flags & TRN_CELL_HEIGHTTEXTURED) || c->step >= c->tileCount)
    return 1;
  const TRN_TILE_RECORD& r = c->tiles[c->step];
  // Records naming a source beyond the 32 pieces or a texture beyond the names are skipped.
  if (r.sourcePiece <= 32 && r.texture < c->nameCount && r.texture < TRN_MAX_NAMES) {
    OBJECT* to = c->texturePieces[r.texture];
    OBJECT* from = r.sourcePiece == 0 ? c->groundObject : c->texturePieces[r.sourcePiece - 1];
    if (to && from && to != from) {
      const uint8_t nibbles[4] = {uint8_t(r.orientation & 15), uint8_t(r.orientation >> 4), uint8_t(r.spare & 15),
                                  uint8_t(r.spare >> 4)};
      if (trnMoveTile(to, from, r.sourceTile, r.sourcePiece, nibbles, 0)) {
        int tile = to->faceCount >= TRN_TILE_TRIS ? tileOfCentre(c, to, to->faceCount / TRN_TILE_TRIS - 1) : -1;
        if (tile >= 0) {
          c->tileTexture[tile] = int8_t(r.texture);
          c->tileOrientation[tile] = r.orientation & 3;
        }
      }
    }
  }
  return ++c->step >= c->tileCount;
}

int trnSetTileTexCoords(OBJECT* piece, int orientation, int tile)
{
  if (!piece)
    return 0;
  float us = 1, vs = 1;
  if (piece->texture >= 0)
    piGetTextureUVScale(piece->texture, 0, &us, &vs);
  // Water keeps the plain layout.
  const int layout = piece->texture >= 0 && isWater(piece->texture) ? 0 : (orientation & 3);
  for (int k = 0; k < TRN_TILE_VERTS; ++k) {
    piUNIFIED_VERTEX& v = piece->vertices[tile * TRN_TILE_VERTS + k];
    v.u = kLayouts[layout][k][0] * us;
    v.v = kLayouts[layout][k][1] * vs;
  }
  return 1;
}

int trnMoveTile(OBJECT* to, OBJECT* from, int a, int sourcePiece, const uint8_t nibbles[4], int recorded)
{
  if (!to || !from || !nibbles)
    return 0;
  if (from->faceCount == 0)
    return 1;
  const int firstFace = a * TRN_TILE_TRIS, firstVertex = a * TRN_TILE_VERTS;
  if (a < 0 || firstFace + TRN_TILE_TRIS > from->faceCount || firstVertex + TRN_TILE_VERTS > from->vertexCount)
    return 0;
  if (from->indices[firstFace * 3 + 2] >= from->vertexCount)
    return 0;
  if (to->vertexCount + TRN_TILE_VERTS > kPieceVerts || to->faceCount + TRN_TILE_TRIS > kPieceTris ||
      to->vertexCount + TRN_TILE_VERTS > trnMeshRoom(to, 0) || to->faceCount + TRN_TILE_TRIS > trnMeshRoom(to, 1))
    return 0;
  TRN_CELL* cell = recorded ? trnGetSlot(to->cellSlot) : nullptr;
  if (recorded && (!cell || cell->tileCount > TRN_MAX_TILES - 1))
    return 0;
  // Copy the nine vertices and the eight faces' planes to the end of the destination.
  const int dv = to->vertexCount, df = to->faceCount;
  const int centre = from->indices[firstFace * 3 + 2];
  appendTile(to, dv, df, from, centre, firstFace);
  to->vertexCount = to->editCount = uint16_t(dv + TRN_TILE_VERTS);
  to->faceCount = uint16_t(df + TRN_TILE_TRIS);
  trnSetTileTexCoords(to, nibbles[0] & 3, dv / TRN_TILE_VERTS);
  obVerticesChanged(to);
  if (recorded && !obComputeBounds(to))
    return 0;

  // Take the tile out of its source: later tiles move down by one tile.
  const int laterFaces = from->faceCount - firstFace - TRN_TILE_TRIS;
  const int laterVerts = from->vertexCount - firstVertex - TRN_TILE_VERTS;
  if (laterFaces > 0) {
    for (int f = 0; f < laterFaces * 3; ++f)
      from->indices[firstFace * 3 + f] = uint16_t(from->indices[(firstFace + TRN_TILE_TRIS) * 3 + f] - TRN_TILE_VERTS);
    auto shiftFaces = [&](float* a3, int floats) {
      if (a3)
        memmove(&a3[firstFace * floats], &a3[(firstFace + TRN_TILE_TRIS) * floats],
                sizeof(float) * floats * size_t(laterFaces));
    };
    shiftFaces(from->faceNormals, 3);
    if (from->faceNormalsOwn != from->faceNormals)
      shiftFaces(from->faceNormalsOwn, 3);
    shiftFaces(from->faceData, 9);
    if (from->faceDataOwn != from->faceData)
      shiftFaces(from->faceDataOwn, 9);
  }
  if (laterVerts > 0) {
    memmove(&from->vertices[firstVertex], &from->vertices[firstVertex + TRN_TILE_VERTS],
            sizeof(piUNIFIED_VERTEX) * size_t(laterVerts));
    obVerticesChanged(from);
  }
  from->vertexCount = from->editCount = uint16_t(from->vertexCount - TRN_TILE_VERTS);
  from->faceCount = uint16_t(from->faceCount - TRN_TILE_TRIS);
  to->cellSlot = from->cellSlot;
  if (!recorded)
    return 1;

  if (from->faceCount == 0) {
    from->flags &= ~OBJECT_VISIBLE;
    from->textureName = intern("");
    if (from->texture >= 0)
      piReleaseTexture(from->texture);
    from->texture = -1;
  } else if (!obComputeBounds(from)) {
    return 0;
  }
  // The move is written down as the cell file would have it.
  int name = -1;
  for (int n = 0; n < cell->nameCount; ++n)
    if (cell->textureNames[n] && to->textureName && strcmp(cell->textureNames[n], to->textureName) == 0)
      name = n;
  if (name < 0) {
    if (cell->nameCount >= TRN_MAX_NAMES)
      return 1;
    name = cell->nameCount++;
    snprintf(cell->textureNames[name], 32, "%s", to->textureName ? to->textureName : "");
  }
  TRN_TILE_RECORD& r = cell->tiles[cell->tileCount++];
  r.position = uint16_t(to->faceCount / TRN_TILE_TRIS - 1);
  r.sourceTile = uint16_t(a);
  r.sourcePiece = uint8_t(sourcePiece);
  r.texture = uint8_t(name);
  r.orientation = uint8_t((nibbles[0] & 15) | (nibbles[1] & 15) << 4);
  r.spare = uint8_t((nibbles[2] & 15) | (nibbles[3] & 15) << 4);
  return 1;
}

void trnFreeTexturePieces(TRN_CELL* c)
{
  for (OBJECT*& piece : c->texturePieces) {
    trnFreeMesh(piece);
    piece = nullptr;
  }
}

// ---- drawing ----------------------------------------------------------------------------------------

void trnBuildVisibleTriangles(OBJECT* q)
{
  q->flatCount = 0;
  // The piece's vertex streams: its snapped copy once it has one.
  const auto* vertices = static_cast<const piUNIFIED_VERTEX*>(obGetPositions(q).ptr);
  const int vertexCount = q->verticesOwn && q->editCount ? std::min<int>(q->editCount, q->vertexCount) : q->vertexCount;
  if (!q->flatVertices || !vertices || !q->indices)
    return;
  // The eye in the piece's own frame.
  FLOAT64VECTOR origin{};
  trnGetWorldOrigin(&origin);
  const float eye[3] = {float(origin.x - double(rnCamera.position[0]) - double(q->placePos[0])),
                        float(origin.y - double(rnCamera.position[1]) - double(q->placePos[1])),
                        float(origin.z - double(rnCamera.position[2]) - double(q->placePos[2]))};
  const bool dds = [&] {
    TEXTURE* t = q->texture >= 0 ? piGetTextureRecord(q->texture) : nullptr;
    return t && t->kind == PI_TEXKIND_DDS;
  }();
  const piMATRIX& m = q->matrix;
  auto toWorld = [&](const piUNIFIED_VERTEX& v, float out[3]) {
    for (int j = 0; j < 3; ++j)
      out[j] = v.x * m.m[0][j] + v.y * m.m[1][j] + v.z * m.m[2][j] + m.m[3][j];
  };
  int count = 0;
  const int tiles = q->faceCount / TRN_TILE_TRIS;
  for (int t = 0; t < tiles; ++t) {
    const uint16_t* tri = &q->indices[t * TRN_TILE_TRIS * 3];
    if (tri[2] >= vertexCount)
      continue;
    float centre[3];
    toWorld(vertices[tri[2]], centre);
    if (!mathSphereInFrustum(centre, kCullRadius))
      continue;
    for (int f = 0; f < TRN_TILE_TRIS; ++f) {
      const uint16_t* i = &tri[f * 3];
      if (i[0] >= vertexCount || i[1] >= vertexCount || i[2] >= vertexCount)
        continue;
      const piUNIFIED_VERTEX& a = vertices[i[0]];
      const float* n = &q->faceNormals[(t * TRN_TILE_TRIS + f) * 3];
      float toFace[3] = {a.x - eye[0], a.y - eye[1], a.z - eye[2]};
      if (toFace[0] * n[0] + toFace[1] * n[1] + toFace[2] * n[2] >= 0)
        continue;
      float first[3];
      toWorld(a, first);
      if (!mathSphereInFrustum(first, kCullRadius))
        continue;
      for (int k = 0; k < 3; ++k) {
        piUNIFIED_VERTEX v = vertices[i[k]];
        if (dds)
          v.v = 1.0f - v.v;
        q->flatVertices[count++] = v;
      }
    }
  }
  q->flatCount = uint16_t(count);
}

int trnDrawPiece(OBJECT* q)
{
  if (q->texture >= 0 && isWater(q->texture)) {
    trnBuildVisibleTriangles(q);
    if (q->flatCount == 0)
      return 1;
    trace("water", q, q->flatCount / 3);
    if (q->drawFn)
      q->drawFn(q);
    else
      worldService().drawWaterPiece(q);
    return 1;
  }
  if (q->flags & OBJECT_SKIPDRAWING)
    return 1;
  trnBuildVisibleTriangles(q);
  if (q->flatCount == 0)
    return 1;
  piSetTexture(q->texture, 0);
  trace("bind", q, q->texture);
  if (!piSetMaterial(q->materialId))
    piSetDefaultMaterial();
  piMATRIX saved{};
  const bool own = (q->flags & OBJECT_USEMATRIX) != 0;
  if (own) {
    saved = *piGetWorldMatrix();
    piSetWorldMatrix(&q->matrix);
  }
  const int layer = obGetTextureLayerType(q->texture, nullptr);
  if (layer == 2)
    obMultiTexBegin(q);
  piDrawPrimitive(4 /* triangle list */, 3, q->flatVertices, q->flatCount);
  trace("draw", q, q->flatCount / 3);
  if (layer == 2)
    obMultiTexEnd(q);
  if (layer == 3) {
    obMultiTexSetMatrices(q);
    piDrawPrimitive(4, 3, q->flatVertices, q->flatCount);
    obMultiTexReset(q);
  } else if (layer == 1) {
    const uint32_t flags = q->flags;
    q->flags &= ~OBJECT_INDEXED;
    obMultiTexSetFade(q);
    q->flags = flags;
  }
  if (own)
    piSetWorldMatrix(&saved);
  return 1;
}

int trnDraw(int pass)
{
  if (!gDrawing)
    return 1;
  worldService().setWaterPass(pass);
  piSetRenderState(PI_RS_ZFUNC, 0x201 /* less */);
  piSetRenderState(PI_RS_ALPHABLENDENABLE, 0);
  // The ground takes the scene's lights: the sun's light and the ambient of the hour.
  piSetRenderState(PI_RS_LIGHTING, 1);
  trace("lighting", nullptr, 1);
  static const int kInner[9] = {6, 7, 8, 11, 12, 13, 16, 17, 18};
  for (int s : kInner) {
    TRN_CELL* c = trnGetSlot(s);
    if (!c || !c->loaded)
      continue;
    OBJECT* pieces[33] = {c->groundObject};
    for (int k = 0; k < 32; ++k)
      pieces[k + 1] = c->texturePieces[k];
    for (OBJECT* q : pieces) {
      if (!q || !(q->flags & OBJECT_VISIBLE) || q->faceCount == 0)
        continue;
      if (!frustumTestObject(q)) {
        trace("culled", q, 0);
        continue;
      }
      trnDrawPiece(q);
    }
  }
  piSetRenderState(PI_RS_ALPHABLENDENABLE, 1);
  piSetRenderState(PI_RS_ZFUNC, uint32_t(engConfig.depthFunc ? engConfig.depthFunc : 0x203));
  piSetTexture(-1, 0);
  return 1;
}
