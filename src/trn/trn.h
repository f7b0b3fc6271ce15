// Terrain: what the application shell calls of it.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "parse/parse.h"
// ==== terrain cells, the cell window and the world origin =======================================

#include <string>
#include <vector>

#include "dorv/fields.h"
#include "ob/ob.h"
#include "ob/obworld.h"

using sdm_lookup_id = DorvObjectId;
using FULL_OBJ_ID = DorvObjectId;

enum {
  TRN_GRID_POINTS = 1089,  // 33 x 33 grid points of a cell
  TRN_MAX_NAMES = 32,      // texture names of a cell
  TRN_MAX_TILES = 768,     // tile records of a cell
  TRN_MAX_OBJECTS = 2048,  // object records of a cell, the cloud record included
  TRN_SLOTS = 25,          // slots of the cell window
  TRN_QUEUE = 16,          // commands queued per slot
  TRN_TILES = 256,         // 16 x 16 tiles of a cell
  TRN_TILE_VERTS = 9,
  TRN_TILE_TRIS = 8,
  SDM_MAX_STRAT = 1024,    // records of each strategic kind
  TRN_MAX_STATE_IDS = 20000,
  TRN_MAX_FACILITIES = 256,
  TRN_MAX_FACILITY_BUILDINGS = 1024,
};
constexpr int16_t TRN_NO_CELL = -32768;

// Slot flags.
enum : uint16_t { TRN_CELL_HEIGHTTEXTURED = 0x1, TRN_CELL_OUTER = 0x2, TRN_CELL_REFRESH = 0x10 };

// Strategic classes and the types the terrain tells apart.
enum { CLASS_CP = 1, CLASS_FACILITY = 2, CLASS_BUILDING = 3, CLASS_LINK = 4, CLASS_WAYPOINT = 5 };
enum {
  FACILITY_CITY = 1, FACILITY_FACTORY, FACILITY_BASE, FACILITY_DEPOT, FACILITY_OMT, FACILITY_SHIPYARD,
  FACILITY_FIREBASE, FACILITY_AIRBASE, FACILITY_ARMYBASE, FACILITY_NAVALBASE
};
enum { BUILDING_GENERIC = 1, BUILDING_RESEARCH, BUILDING_SPAWN, BUILDING_AUTOGUNNER, BUILDING_CAPTURE, BUILDING_BRIDGE };

// File records of a cell file that the terrain reader keeps whole (little-endian, packed).
#pragma pack(push, 1)
struct TRN_TILE_RECORD {
  uint16_t position;    // position in the destination piece when written; not read back
  uint16_t sourceTile;  // index in the source piece's current tile list
  uint8_t sourcePiece;  // 0: the ground object, k: texture piece k - 1
  uint8_t texture;      // texture name index: the destination piece
  uint8_t orientation;  // bits 0-1: texture-coordinate layout
  uint8_t spare;
};
struct TRN_OBJECT_RECORD {
  float x, y, z;        // absolute world units
  char model[32];       // relative to "Terrain\\"
  uint8_t piece;        // supporting piece: 0 ground, k texture piece k - 1
  uint8_t heading;      // low nibble: heading in 45-degree steps
  uint8_t spare;
  uint8_t placeFlags;   // bit 0: placement mode; bit 5: distant object
};
#pragma pack(pop)
static_assert(sizeof(TRN_TILE_RECORD) == 8, "tile records are 8 bytes");
static_assert(sizeof(TRN_OBJECT_RECORD) == 48, "object records are 48 bytes");
enum { TRN_OBJECT_DISTANT = 0x20 };

// Sizes of the strategic records in the file.
enum { SDM_CP_SIZE = 116, SDM_FACILITY_SIZE = 124, SDM_BUILDING_SIZE = 119, SDM_LINK_SIZE = 101, SDM_WAYPOINT_SIZE = 42 };

// The strategic records in memory: the file's fields in order, each at its natural alignment.
struct SDM_STRT_COMMON {
  uint16_t id;
  uint8_t stratClass;
  uint8_t stratType;
  uint32_t spare;
};
struct SDM_CP {
  SDM_STRT_COMMON c;
  int32_t posX, posY;
  uint8_t subType, originalSide, originalCountry, spare;
  char name[64];
  char filename[32];
};
struct SDM_FACILITY {
  SDM_STRT_COMMON c;
  sdm_lookup_id parent;
  int32_t posX, posY;
  uint8_t subType, originalSide, originalCountry, spare;
  char name[64];
  char filename[32];
};
struct SDM_BUILDING {
  SDM_STRT_COMMON c;
  uint16_t parentId;
  uint8_t parentClass, parentType;
  int32_t posX, posY;
  uint8_t subType;
  uint8_t spare[2];
  char name[64];
  char filename[32];
};
struct sdm_depot {
  SDM_STRT_COMMON c;
  sdm_lookup_id first, second, third;
  uint32_t value;
  uint8_t flag;
  char name[64];
};
struct SDM_WAYPOINT {
  SDM_STRT_COMMON c;
  uint16_t w8;
  uint8_t b10, b11;
  uint32_t d12, d16;
  uint8_t b20;
  sdm_lookup_id id21, id29;
  uint32_t d37;
  uint8_t b41;
};
static_assert(sizeof(sdm_depot) == 104, "links are 104 bytes in memory");

// The strategic reader's result: five counts, then room for 1024 records of each kind.
struct SDM_STRAT_DATA {
  int32_t numCPs, numFacilities, numBuildings, numLinks, numWaypoints;
  SDM_CP cps[SDM_MAX_STRAT];
  SDM_FACILITY facilities[SDM_MAX_STRAT];
  SDM_BUILDING buildings[SDM_MAX_STRAT];
  sdm_depot links[SDM_MAX_STRAT];
  SDM_WAYPOINT waypoints[SDM_MAX_STRAT];
};

// The map reader's grids and records.
struct SDM_GRIDS {
  int16_t heightCount;
  int16_t heights[TRN_GRID_POINTS];
  int16_t normalCount;
  uint16_t normals[TRN_GRID_POINTS];
};
struct SDM_MAP_TILE {
  uint16_t position, sourceTile;
  uint8_t sourcePiece, texture, orientation, spare;
};
struct SDM_MAP_OBJECT {
  float x, y, z;
  char name[32];
  uint8_t piece, heading, spare;
  uint8_t placeFlags;
};
struct SDM_RECORDS {
  int16_t nameCount;
  char names[TRN_MAX_NAMES][32];
  int32_t tileCount;
  SDM_MAP_TILE tiles[2048];
  int32_t objectCount;
  SDM_MAP_OBJECT objects[2048];
};

// The callbacks of the strategic-side readers: read exactly n bytes (the count read), skip n bytes.
typedef int (*SDM_READFN)(int handle, void* destination, int count);
typedef int (*SDM_SKIPFN)(int handle, int count);

// Facility index entry and building-state entry of a loaded cell.
struct TRN_FACILITY_ENTRY {
  int16_t id;
  int32_t buildingCount;
  int16_t* buildings;  // room for TRN_MAX_FACILITY_BUILDINGS ids
};
struct TRN_FACILITY_INDEX {
  int count;
  TRN_FACILITY_ENTRY entries[TRN_MAX_FACILITIES];
  int16_t ids[TRN_MAX_FACILITIES];  // the facility ids again, as one array
};
struct TRN_BUILDING_GRID {
  int count[16];
  int16_t* ids[16];
};
struct TRN_BUILDING_STATE {
  int32_t registered;
  int32_t facility;
  OBJECT* object;   // the registered placed object (before any: 1 facility, 2 building, as a tag)
  uint16_t id;
  uint8_t state;
  uint8_t damage;
};

struct trnCDTileTable;

// One slot of the 5 x 5 cell window.
struct TRNCELL {
  int16_t cellX, cellY;       // the cell held, TRN_NO_CELL when none
  uint16_t flags;             // TRN_CELL_ bits
  uint32_t fileValue;         // the cell file header's value
  int32_t state;              // slot state: 1 failed, 2 idle, else the running command's step
  int32_t step, step2, step3;
  int32_t commands[TRN_QUEUE];
  int16_t commandX[TRN_QUEUE], commandY[TRN_QUEUE];
  OBJECT* groundObject;
  OBJECT* collisionCopy;
  OBJECT* texturePieces[32];
  int16_t tileColumns, tileRows;
  int16_t heightCount;
  int16_t heights[TRN_GRID_POINTS];
  int16_t normalCount;
  uint16_t normals[TRN_GRID_POINTS];
  int16_t nameCount;
  char* textureNames[TRN_MAX_NAMES];
  char* nameBuffer;           // 32 names of 32 bytes
  int16_t tileCount;
  TRN_TILE_RECORD tiles[TRN_MAX_TILES];
  int16_t objectCount;
  TRN_OBJECT_RECORD objects[TRN_MAX_OBJECTS];
  uint32_t* placedBits;
  int32_t numCPs, numFacilities, numBuildings, numLinks, numWaypoints;
  uint8_t* stratBlock;        // the raw strategic records, file layout
  uint8_t* cps;
  uint8_t* facilities;
  uint8_t* buildings;
  uint8_t* links;
  uint8_t* waypoints;
  TRN_BUILDING_GRID* buildingGrid;
  TRN_FACILITY_INDEX* facilityIndex;
  int32_t buildingStateCount;  // highest id of the table
  TRN_BUILDING_STATE* buildingStates;
  int32_t loaded;
  trnCDTileTable* tileTable;
  std::vector<unsigned>* objectSets;  // 256 sets (tree instances standing on each tile)
  int32_t placedThisPass;
  // Which texture name draws each tile (16 ty + tx), -1 while it is still on the ground object,
  // and its layout: kept as the tiles move into their pieces.
  int8_t tileTexture[TRN_TILES];
  uint8_t tileOrientation[TRN_TILES];
};
using TRN_CELL = TRNCELL;

// A zeroed slot record with its name buffer (no cell), and its release with everything it owns.
TRN_CELL* trnAllocCell();
void trnFreeCell(TRN_CELL* cell);

// ---- cell file (terrain reader, strategic reader, map reader, raster header) -------------------
// Reads the cell file of the slot's cell (or the default cell file) into the slot; 1 or 0.
int trnReadCellFile(TRN_CELL* cell);
// Formats "terrain/%04x_%04x.sdm" of a cell (its 16-bit values) into out; the text.
const char* sdmCellFileName(char* out, int size, int cellX, int cellY);
int sdmSkipGrids(int handle, SDM_READFN read, SDM_SKIPFN skip);
int sdmSkipObjectSections(int handle, SDM_READFN read, SDM_SKIPFN skip);
// Reads the strategic section; 0, or -1 for a count above 1024 or a short read.
int sdmReadStratSection(int handle, SDM_READFN read, SDM_STRAT_DATA* out);
int sdmReadGrids(int handle, SDM_READFN read, SDM_GRIDS* out);
int sdmReadObjectSections(int handle, SDM_READFN read, SDM_RECORDS* out);
// Decodes a packed normal entry.
void trnDecodeNormal(uint16_t entry, float* out3);
// The raster header of the terrain ("Terrain\\<name>.hdr"); 1, or 0 when it cannot be opened.
struct TRN_RASTER_HEADER {
  char byteOrder;
  char layout[32];
  long nrows, ncols, nbands, nbits, bandRowBytes, totalRowBytes, bandGapBytes, nodata;
  double ulxmap, ulymap, xdim, ydim;
};
int trnReadRasterHeader();
// The terrain name the raster header is read for.
void trnSetRasterName(const char* name);
const TRN_RASTER_HEADER* trnGetRasterHeader();
// The file-layer callbacks of the strategic readers (read exactly; skip forward).
int sdmFileRead(int handle, void* destination, int count);
int sdmFileSkip(int handle, int count);

// ---- the cell window and the world origin ------------------------------------------------------
int trnInit(const char* terrainName, float longitude, float latitude);
// The start-up draws its first frame before the cells around the start point are built: held,
// trnInit sets the window up without loading a cell; the release loads the window around the
// viewer at once (0, with the reason logged, when a start cell does not load; the program goes
// on). A release without a hold does nothing.
void trnHoldWindowBuild();
int trnReleaseWindowBuild();
bool trnWindowBuildHeld();
// The slot record's ground mesh, made on its first use; null for a record outside the window
// that has none.
OBJECT* trnSlotGroundObject(TRN_CELL* cell);
void trnShutdown();
int trnRecentreWindow(int force);
int trnRunCellLoader();
int trnLoadWindowNow();
int trnRefreshWindowNow();
int trnStepCell(int slot);
int trnQueueLoadCell(int slot, int cellX, int cellY);
int trnQueuePlaceObjects(int slot, int cellX, int cellY);
int trnQueueDropFarObjects(int slot);
int trnQueueStripCell(int slot);
int trnUnloadCell(int slot);
void trnCellsShutdown();
// The slot record of window slot 0..24 (null outside).
TRN_CELL* trnGetSlot(int slot);
int trnOriginShiftedThisFrame();
int trnGetTerrainName(char* out, int size);
// The window centre cell (TRN_NO_CELL while none).
void trnGetWindowCentre(int16_t* x, int16_t* y);
int trnWindowComplete();
// The viewer's render-space eye position that the window follows (the camera publishes the
// negated eye position each frame; see the camera module).
void trnSetViewerPosition(float negEyeX, float negEyeY);
// The placed-object hooks installed by terrain collision.
typedef int (*TRNOBJECTFN)(OBJECT* object, int cellX, int cellY, int id, uint32_t* word);
int trnSetObjectAddedCallback(TRNOBJECTFN fn);
int trnSetObjectRemovedCallback(TRNOBJECTFN fn);
// The cell of a world coordinate (one axis), cell size in world units.
int trnCellOfCoordinate(double world, double cellSize);

// ---- ground mesh ----------------------------------------------------------------------------------
int trnInitGroundObject(TRN_CELL* cell);
int trnSetGroundNormals(TRN_CELL* cell);
int trnSetGroundHeights(TRN_CELL* cell);
int trnPrepareGround(TRN_CELL* cell);
int trnMakeCollisionCopy(TRN_CELL* cell);
int trnResetObjectMatrix(OBJECT* object);
// Texture pieces: creates the piece of texture name k (none when no tile record names it; 0 when
// its texture does not load); moves the slot's next ground tile to the piece of its height class.
int trnCreateTexturePiece(TRN_CELL* cell, int k);
int trnTextureTileByHeight(TRN_CELL* cell);
// Applies tile record `step` and advances it; 1 once every record is applied.
int trnApplyTileRecord(TRN_CELL* cell);
// Moves source tile a of `from` (source piece number k: 0 the ground object) to the end of `to`
// with the layout of nibbles[0]; a recorded move (height texturing) also writes the tile record
// and the texture name into the cell. 1, or 0 when the tile does not exist or `to` is full.
int trnMoveTile(OBJECT* to, OBJECT* from, int a, int sourcePiece, const uint8_t nibbles[4], int recorded);
// Writes a tile's nine texture coordinates from its layout (water keeps layout 0); 0 for no piece.
int trnSetTileTexCoords(OBJECT* piece, int orientation, int tile);
// Draws one ground object or texture piece; fills a piece's flatVertices with its visible
// triangles (tiles outside the view and faces turned away are left out).
int trnDrawPiece(OBJECT* piece);
void trnBuildVisibleTriangles(OBJECT* piece);
// Test hook: names what the ground drawing does ("lighting" on, "bind" a piece's texture, "draw"
// a piece's triangles, "culled" a piece outside the view, "water" a water piece).
typedef void (*TRNDRAWTRACE)(const char* event, const OBJECT* piece, int value);
void trnSetDrawTrace(TRNDRAWTRACE fn);

// ---- ground mesh queries (render coordinates: world minus origin, z down) --------------------
// SEGMENT_QUERY (the segment query record) is declared with the object segment test in ob/ob.h.
int trncdCheckTerrainDown(SEGMENT_QUERY* query);
int trncdCheckTerrainDownInCell(SEGMENT_QUERY* query, TRN_CELL* cell);
int trncdCheckTerrainDownHit(const float* start, const float* end, float* point, OBJECT** object, int* triangle);
int trncdSegmentIntersectTerrain(SEGMENT_QUERY* query);
int trncdSegmentTerrain(const float* start, float* end);
int trncdSegmentTerrainHit(const float* start, const float* end, float* point, OBJECT** object, int* triangle);
// Bullet paths and boxes against the ground: every ground triangle a segment crosses (hits in
// traversal order), and the ground triangles overlapping a box (min corner, max corner).
struct COLLISION_HIT;
int trncdCollectGroundHits(COLLISION_HIT* hits, int maximum, const float* start, const float* end);
int trncdCollectGroundTriangles(const float* box, OBJECT** objects, int* triangles, int* freeCount);
// The collision tile table of a window cell (hole flags and texture pieces per tile), or null.
trnCDTileTable* trncdBuildTileTable(TRN_CELL* cell);
void trncdFreeTileTable(trnCDTileTable* table);
// The grid cells (column, row) that a segment's x-y projection crosses, in increasing major then
// minor order; the count written (at most maxCells).
int trncdGridTraverse(const float* origin, float cellWidth, float cellHeight, int countX, int countY, int maxCells,
                      const float* start, const float* end, int shortcut, int* columns, int* rows);
// The ground height (world units, up positive) under a render-space point; 0 when no loaded
// cell holds it.
int trnGetGroundHeight(float renderX, float renderY, float* height);

// ---- cell objects and building states -------------------------------------------------------
TRN_FACILITY_INDEX* trnBuildFacilityIndex(const uint8_t* facilityRecords, int count);
void trnFreeFacilityIndex(TRN_FACILITY_INDEX* index);
TRN_BUILDING_GRID* trnBuildBuildingTables(TRN_FACILITY_INDEX* index, const uint8_t* buildingRecords, int count,
                                          TRN_BUILDING_STATE** table, int32_t* highestId, int* orphans);
void trnFreeBuildingGrid(TRN_BUILDING_GRID* grid);
const TRN_FACILITY_ENTRY* trnFindFacilityBuildings(const TRN_FACILITY_INDEX* index, int facilityId);
int trnSetBuildingStateInCell(TRN_CELL* cell, int id, int state, int damage);
int trnRegisterCellObject(TRN_CELL* cell, OBJECT* object, int id, int registered);
int trnFindStratRecord(TRN_CELL* cell, const char* model, const float* position, sdm_lookup_id* id, uint32_t* word);
int trnFindStratObjectPosition(int cellX, int cellY, int id, double* out3);


// ---- object placement on the terrain ------------------------------------------------------------
enum { TRN_MAX_TREE_TYPES = 255 };
struct TRN_TREE_TYPES {
  int count;
  int32_t values[TRN_MAX_TREE_TYPES];
};
// Puts a fresh model instance at a world position and makes it sit on the ground by its "place"
// modes; 1, or 0 when a tree placeholder group's slot has no object sets.
int trnPlaceObject(OBJECT* root, const float* position, int wholeModel);
// The ground point under a render point (out: x, y and the ground's render z) and its triangle;
// 1, or 0 with out = (x, y, 0). The InCell form looks in one window slot first (-1: any).
int trnGetGroundPoint(float* out, int* triangle, const float* point);
int trnGetGroundPointInCell(float* out, const float* point, int* triangle, int slot);
// The raw building record (file layout) of a collision record's strategic id word in its loaded
// cell; 1 when found.
struct trnCDTerrainObject;
int trnFindBuildingRecord(const uint8_t** out, const trnCDTerrainObject* record);
// Removes one placed cell object (collision records, building-state registration, the tree); 1.
int trnRemoveCellObject(OBJECT* object, TRN_CELL* cell);
// The "treetype" list of a description text (at most 255 values); the count, 0 without a list
// (the list is then left as it was).
int trnParseTreeTypes(const char* text, TRN_TREE_TYPES* list);
// The tree type the seeded choice gives a placeholder at render (x, y); -1 for none.
int trnChooseTreeType(const TRN_TREE_TYPES* list, float x, float y);

// ---- terrain collision records -----------------------------------------------------------------
struct SpawnData;
namespace StratDB {
class StratObject;
}
struct tagTERRAINID {
  int32_t x, y, index;
  bool operator<(const tagTERRAINID& o) const
  {
    return x != o.x ? x < o.x : y != o.y ? y < o.y : index < o.index;
  }
};
struct trnCDTerrainObject {
  trnCDTerrainObject* next;
  trnCDTerrainObject** prev;
  OBJECT* object;
  OBJECT* placedObject;
  OBJECT* collideObject;
  OBJECT* damageCollideObject;
  OBJECT* damageObjects[16];
  int32_t damageLevels[16];
  float nearRanges[16], farRanges[16];
  int32_t damageState;
  int32_t shownDamageState;
  int32_t active;
  float boundsMin[3], boundsMax[3];
  float midpoint[3];
  float loadMidpoint[3];
  float radius;
  int32_t cellX, cellY;
  int32_t objectIndex;
  int32_t country;
  int32_t firstCountry;
  int32_t damageTime;
  int32_t stateApplied;
  int16_t spawnCount;
  OBJECT* spawnPoints[16];
  int32_t buildingValue;
  uint32_t objectId;
  void* autogun;
  std::vector<OBJECT*>* effectObjects;
  void* physicsGeom;
  int32_t physicsGeomState;
  SpawnData* spawnData;

  // The first record of the active list (callers follow `next`); 0.
  static int GetList(trnCDTerrainObject** out);
  static StratDB::StratObject* StratObj(trnCDTerrainObject* record);
  static const char* ObjName(trnCDTerrainObject* record);
};
enum { TRNCD_POOL = 6000, TRNCD_PENDING = 16384 };
// Sets up the record pool, the hooks of the cell window, the flag table and the null texture;
// the program stops when the flag table or the null texture cannot be loaded. 0.
int trncdInit();
int trncdShutdown();
// 1 when the model name is one of the spawn buildings named in "terrain/xml/spawn.xml", else 0
// (0 for no name).
int trncdIsFlagObjectName(const char* name);

// ---- spawn objects ------------------------------------------------------------------------------
struct WEAPON_SPEC;
// A weapon identity as a spawn key: country << 24 | category << 16 | class << 8 | type.
uint32_t trnSpawnKey(const WEAPON_SPEC& spec);
// The spawn points of a registered spawn building that accept each spawn key.
struct SpawnData {
  std::map<uint32_t, std::vector<OBJECT*>> spawnObjects;
  std::string building;  // the building's model name
  void addSpawnObject(uint32_t key, OBJECT* point);
  // The class-wide key's points, else the identity's own; one of them by game time; null when
  // neither has a list.
  OBJECT* findSpawnObject(const WEAPON_SPEC& spec) const;
};
// Writes the spawn point of a spawn building (cell, object index) for an identity: its spawn
// data's choice, else one of the building's spawn points by game time; null for index 0, an
// unknown building or one without spawn points (logged). 0.
int trnGetSpawnObject(OBJECT** out, int cellX, int cellY, int objectIndex, int spawnIndex, const WEAPON_SPEC* spec);
// The DOF name table that numbers spawn-point joints (the vehicle model's, installed by it). The
// spawn buildings registered before it came are set up again with it.
void trnSetDofNameTable(const void* names, int count, int stride);
// Sets up every registered spawn building again (its joints, spawn points and spawn data).
void trncdRenewSpawnBuildings();
// Registration of a spawn building's record: spawn data, joints, spawn points; and its release.
void trncdSetUpSpawnBuilding(trnCDTerrainObject* record, OBJECT* building);
void trncdFreeSpawnData(trnCDTerrainObject* record);
trnCDTerrainObject* trncdFindSpawnRecord(int cellX, int cellY, int objectIndex);
// The pool and hooks alone (tests, and the start-up above).
void trncdInitRecords();
int trncdAddCellObject(OBJECT* placed, int cellX, int cellY, int index, uint32_t* idWord);
int trncdRemoveCellObject(OBJECT* placed);
int trncdFreeTerrainObject(trnCDTerrainObject* record);
int trncdFindCollideObject(OBJECT** out, OBJECT* first);
void trncdShiftOrigin(const float* shift);
int trncdGetNullTexture();
int trncdActiveCount();
// The record of a terrain object (the child of a placed object), or null.
trnCDTerrainObject* trncdFindRecord(OBJECT* object);
// The record filed under {cell x, cell y, index} (ordinary or spawn map), or null.
trnCDTerrainObject* trncdFindRecordById(int cellX, int cellY, int index);
// Writes the full inverse of every node's matrix into its parentMatrix (the segment tests read it).
void trncdWriteInverseMatrices(OBJECT* root);
// The full 4 x 4 inverse (cofactors over the determinant); false for a singular matrix.
bool trncdInvertMatrix(const piMATRIX& m, piMATRIX* out);

// ---- terrain segment and ray queries ------------------------------------------------------------
struct COLLISION_HIT {
  OBJECT* hit;
  void* owner;
  trnCDTerrainObject* record;
  int32_t face;
  float hitPoint[3];
  float start[3];
  float end[3];
  float distance;
  float weight;
  uint32_t hitFlags;
  const char* surface;  // ground hits: the texture name of the hit tile (null when it has none)
  float normal[3];      // tree hits: the unit direction from the hit back to the start
};
enum : uint32_t { TRNCD_HIT_OBJECT = 0x1, TRNCD_HIT_VEHICLE = 0x2, TRNCD_HIT_PROXIMITY = 0x20 };
int trncdTestSegmentObjects(COLLISION_HIT** cursor, int* freeCount, trnCDTerrainObject** candidates, int length,
                            const float* start, const float* end, int twoSided);
int trncdTestSegmentAllObjects(COLLISION_HIT** cursor, int* freeCount, const float* start, const float* end,
                               int twoSided);
int trncdTestSegmentRecords(COLLISION_HIT** cursor, int* freeCount, OBJECT** objects, trnCDTerrainObject** records,
                            int length, const float* start, const float* end, int twoSided);
int trncdSegmentHitsObjectTriangles(COLLISION_HIT** cursor, int* freeCount, OBJECT* node, void* owner,
                                    trnCDTerrainObject* record, const float* start, const float* end, int twoSided);
// The tree test of a tree placeholder (render-space segment): the tree module's hit on the trees
// of a forest object or on the placeholder's own tree, written as one record with its own normal.
int trncdSegmentHitsTree(COLLISION_HIT** cursor, int* freeCount, OBJECT* placeholder, void* owner,
                         trnCDTerrainObject* record, const float* start, const float* end);
int trncdSegmentHitsObjectTree(COLLISION_HIT** cursor, int* freeCount, OBJECT* node, void* owner,
                               trnCDTerrainObject* record, const float* start, const float* end, int twoSided);
int trncdIntersectObjectList(const float* start, const float* end, float* point, OBJECT** object, int* triangle,
                             OBJECT** objects, const int* triangles, int length);
// Nearby terrain objects, then the ground; both halves 1 on a hit (end moved to it), else 0.
uint64_t trncdIntersectSegment(const float* start, float* end);
// The segment of a query against the local vehicle model's nearest terrain objects (one-sided): hits
// into an array of 32 sorted by distance and their count; 1 when any. 0 and no count without a model.
int trncdTestSegmentNearby(SEGMENT_QUERY* query, COLLISION_HIT* hits, int* count);
int trncdRayCast(float* point, const float* end, float* localPoint, OBJECT** object, int* triangle, void** vehicle,
                 trnCDTerrainObject** record, int mode, int skipVehicles, int acceptProximity);
int trncdSetTreeCollisionMode(int value);
void trncdSetTreeBoxTest(int value);
// Orders hit records by distance (selection; keys of 1e8 or more are never selected).
void trncdSortHits(COLLISION_HIT* hits, int count);

// ---- building damage and destruction effects -----------------------------------------------------
int trncdFlushPendingDamage();
int trncdDestroyBuilding(int force);
int trncdSetFlagTexture(OBJECT* tree, int country, int unused);
// The state a raw damage value gives: 0, 1 (damaged) or 255 (destroyed).
int trncdDamageState(int damage);
int trncdPendingCount();
// Per frame terrain update; 0 when the terrain is not ready.
int trnUpdate();
// Draws the terrain; 0 on failure.
int trnDraw(int pass);
// Records a pending world-origin shift from the view offset (two floats x, y: the negated
// render-space eye position); 1 when a shift is now pending.
int trnRequestOriginShift(const float* viewOffset);
// Applies a pending world-origin shift; returns 0.
int trnApplyOriginShift(int force);

// The world-script commands, the record handler table that terrain passes to parseWorLoad.
extern PARSE_HANDLER trnWorldScriptCommands[];

// ---- strategic data of the loaded cells (the client's strategic update queue) -----------------
struct StrtCellView;   // the cell's facility table, control-point mark and building lists

// The loaded cell of the window with those supercell coordinates, or null.
TRNCELL* trnFindCell(int x, int y);
// Describes a loaded cell's strategic data; false when there is none.
bool trnGetCellStratView(TRNCELL* cell, StrtCellView* out);
// Sets the owner and/or damage state of a cell object and its linked parts (-1 leaves a value).
void trnSetBuildingState(TRNCELL* cell, int index, int owner, int damage);
// Updates the strategic object from a status report (country when >= 0, then the value).
void trnUpdateStratObject(int cellX, int cellY, int index, int country, int value);
// Sets a terrain object's damage state.
void trnSetBuildingDamage(int cellX, int cellY, int index, int state, int damage);

// ---- the strategic database -------------------------------------------------------------------
// Strategic status bits of an object.
enum : uint32_t {
  CP_STAT_NONE = 0, CP_STAT_OPEN = 1, CP_STAT_CONTENTION = 2, CP_STAT_HAS_NAVYBASE = 4, CP_STAT_HAS_AIRBASE = 16,
  CP_STAT_IN_SUPPLY = 32, CP_STAT_ENEMY_ARMOR = 64, CP_STAT_ENEMY_INFANTRY = 128, CP_STAT_ENEMY_SEACRAFT = 256,
  CP_STAT_ENEMY_AIRCRAFT = 512, CP_STAT_HAS_RARE_INF = 1024, CP_STAT_HAS_RARE_GROUND = 2048,
  CP_STAT_HAS_RARE_NAVY = 4096, CP_STAT_HAS_RARE_AIR = 8192, CP_STAT_ENEMY_LINKED = 16384,
  CP_STAT_OWN_HAAC = 32768, CP_STAT_FALLBACK = 65536, CP_STAT_OVERRUN = 131072,
};

namespace StratDB {

// A strategic object of the world map: its file record and the live state the server sends.
class StratObject {
 public:
  StratObject();
  virtual ~StratObject();
  StratObject(const StratObject&) = delete;
  StratObject& operator=(const StratObject&) = delete;

  uint8_t raw[124];          // the record it was made from, zero-padded
  int32_t supercellX = 0, supercellY = 0;
  int32_t id = 0;
  int32_t stratClass = 0;
  int32_t type = 0;          // StratType
  int32_t posX = 0, posY = 0;
  int32_t originalSide = 0, originalCountry = 0;
  int32_t subType = 0;
  int32_t side = 0, country = 0;
  uint32_t stratFlags = 0;
  int32_t updateTime = 0;
  int32_t visLevel = 0;
  const char* name;          // display name (UTF-8), points into the object's own text
  std::string filename;      // lower case
  FULL_OBJ_ID fullId{};
  sdm_lookup_id parentId{};
  StratObject* parent = nullptr;
  StratObject* linkOrigin = nullptr;
  bool linkOriginKnown = false;
  std::vector<uint16_t> units;
  int32_t fileIndex = 0;

  int SupercellX() const { return supercellX; }
  int SupercellY() const { return supercellY; }
  int Id() const { return id; }
  int StratClass() const { return stratClass; }
  int StratType() const { return type; }
  int PosX() const { return posX; }
  int PosY() const { return posY; }
  int OriginalSide() const { return originalSide; }
  int OriginalCountry() const { return originalCountry; }
  int SubType() const { return subType; }
  int Side() const { return side; }
  int Country() const { return country; }
  const FULL_OBJ_ID& FullObjID() const { return fullId; }
  const char* Name() const { return name; }
  const char* Filename() const { return filename.c_str(); }

  void SetCountry(int c);
  // The side of a country: 0 for 0; 1 for 1, 2, 3, 7, 9; 2 for 4, 5, 6; 3 for any other.
  static int SideOfCountry(int c);
  bool IsSpawnable() const;
  bool IsDeepWaterPort();
  StratObject* ParentStratObject();
  StratObject* GetLinkOrigin();
  bool HasSameCP(StratObject* other);
  void AddUnit(uint16_t unit);
  void RemoveUnit(uint16_t unit);
  bool IsUnitHere(uint16_t unit);
  uint16_t FirstUnitOfSide(int side, int excludedCountry) const;
  uint16_t PickUnit(int side, int country, int branch) const;
  void SetStratFlags(uint32_t f) { stratFlags = f; }
  void AddStratFlags(uint32_t f) { stratFlags |= f; }
  void ClearStratFlags(uint32_t f) { stratFlags &= ~f; }
  void SetUpdateTime(int t) { updateTime = t; }
  void SetVisLevel(int v) { visLevel = v; }

  // Fills the object from a strategic record of a supercell.
  void FromCP(const SDM_CP& r, int sx, int sy, int index);
  void FromFacility(const SDM_FACILITY& r, int sx, int sy, int index);
  void FromBuilding(const SDM_BUILDING& r, int sx, int sy, int index);

 private:
  void SetName(const char* text, int size);
  std::string nameText_;
};

// Loader of a supercell's strategic section: 0 on success.
typedef int (*SupercellLoader)(int x, int y, SDM_STRAT_DATA* out);
void SetSupercellLoader(SupercellLoader loader);

StratObject* Find(const sdm_lookup_id* id);
void EnsureSupercell(int x, int y);
bool SupercellLoaded(int x, int y);
// How many supercells the database holds an entry for (loaded, or kept by an ensure).
size_t SupercellCount();
std::vector<StratObject*> GetLinked(const StratObject* object);
StratObject* FindByName(const char* name, const char* linkedName);
void GetAllCPs(std::vector<StratObject*>& out);
void GetSupercellFacilities(std::vector<StratObject*>& out, int x, int y);
void GetSupercellCPs(std::vector<StratObject*>& out, int x, int y);
bool SameCP(StratObject* object, const sdm_lookup_id* id);
const sdm_depot* FindLink(const sdm_lookup_id* id);
void Clear();
// The strategic map order of keys: x, then y (signed), then the object id.
bool KeyLess(const sdm_lookup_id& a, const sdm_lookup_id& b);

}  // namespace StratDB

// The strategic object of a key (loading its supercell on first use), or null.
StratDB::StratObject* FindStratObject(const sdm_lookup_id* key);
StratDB::StratObject* FindStratObject(const DorvObjectId& key);
// What the client reads of the strategic object of a key; false when it is unknown.
struct StrategicObjectInfo;
bool trnStrategicObjectInfo(const DorvObjectId& key, StrategicObjectInfo* out);
// A registered unit's home moved from one object's unit list to the other's (an id of 0 names no
// object); each object changed takes the frame clock's time as its update time.
void trnMoveUnitHome(uint16_t unit, const DorvObjectId& before, const DorvObjectId& after);

namespace StratDB {
// The strategic object of a key, loading its supercell on first use; null when absent.
inline StratObject* Find(const DorvObjectId& key) { return Find(&key); }
}  // namespace StratDB
// ---- the world list -----------------------------------------------------------------------------
// Parses the world list with the world-script commands, then starts the terrain; 1 or 0.
// The strategic database's supercell loader: "terrain/%04x_%04x.sdm"'s strategic section; 0 or -1.
int rnLoadSupercellStrat(int x, int y, SDM_STRAT_DATA* out);
int rnSetSupercellLoader(int (*loader)(int x, int y, SDM_STRAT_DATA* out));
int worldLoad(const char* file);
void worldUnload();
int worldUpdate();
int worldHook();
// The dynamic-lights switch of "dynamiclights" (1 by default).
int worldDynamicLights();
// The terrain origin and name the world list set.
void worldGetOrigin(float* x, float* y, char* terrain, int size);
// Fills the terrain's part of the game's network handlers (client/nethandlers.h) and the strategic
// queue's terrain operations (client/stratqueue.h); part of the start-up.
void trnRegisterClientHandlers();
