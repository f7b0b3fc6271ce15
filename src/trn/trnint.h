// What the terrain's own sources share among themselves.
#pragma once

#include <vector>

#include "trn/trn.h"

// Grid step (world units x world scale) and the world scale.
float trnGridStep();
float trnWorldScale();
// An array of 256 emptied sets from the terrain's pool, and its return.
std::vector<unsigned>* trnTakeObjectSets();
void trnGiveObjectSets(std::vector<unsigned>* sets);

// Mesh records of the ground from the object store (vertices, indices, face normals and edge
// planes, nine floats a face), kept out of the world lists; the room their arrays were made with
// (vertices, or triangles when `triangles` is set); their release; a copy (the collision copy).
OBJECT* trnNewMesh(const char* name, int vertices, int triangles);
int trnMeshRoom(const OBJECT* object, int triangles);
// True for a mesh made by trnNewMesh (its room is fixed), false for any other object.
bool trnMeshHasRoom(const OBJECT* object);
void trnFreeMesh(OBJECT* object);
// The tile record at the cell's step applied alone, each move closing up its source at once (as
// trnApplyTileRecord applies a cell whose pieces are not whole tiles); 1 when it was the last.
int trnApplyOneTileRecord(TRN_CELL* cell);
OBJECT* trnCopyMesh(OBJECT* from);
void trnComputeFacePlanes(OBJECT* object);

// The viewer's world position that the window and the object passes follow.
void trnViewerWorldPosition(double* x, double* y);

// Start-up of the window without the drawing resources (tests run it without a display).
int trnInitWindow(const char* name, float longitude, float latitude);
// Height-class textures of the drawing; 1 when all loaded.
int trnLoadHeightTextures();
void trnFreeHeightTextures();
// Ground texturing steps of a slot: start, one step (done set after the last), tile records.
void trnStartTexturing(TRN_CELL* cell);
int trnTextureStep(TRN_CELL* cell, int* done);
void trnFreeTexturePieces(TRN_CELL* cell);
// The height class (0..7) of an average tile height in world units.
int trnHeightClass(float averageHeight, float scale);

// Collision tile table of a cell (terrain collision).
void trnFreeTileTable(TRN_CELL* cell);
// Keeps network connections alive between synchronous loading steps when online.
void trnPumpNetwork();
// Placed objects of the cells.
int trnPlaceCellObject(const char* model, const float* position, int piece, int cellX, int cellY, int id,
                       uint32_t* word, int heading, int nibbles, int slot, int mode);
void trnRemoveCellObjectByRecord(TRN_CELL* cell, int record, int slot);
void trnShiftPlacedObjects(const float* shift);
// Moves the objects the world list placed on the ground by an origin shift.
void worldShiftPlacedObjects(const float* shift);
// Calls fn on every node of a sibling list (with LOD chains and subtrees) that the world data
// marks as grass (second flags bit 0x80000000).
void trnForEachGrassNode(OBJECT* first, void (*fn)(OBJECT*));
TRNOBJECTFN trnObjectAddedCallback();
TRNOBJECTFN trnObjectRemovedCallback();

// The spawn-building names of "terrain/xml/spawn.xml" (a "building" element's "name" under the
// root "SPAWNER"): read at terrain collision start-up, forgotten at its shutdown. A missing or
// unreadable file leaves the set empty. The number of names read.
int trncdReadSpawnNames(const char* path);
void trncdForgetSpawnNames();

// The vehicle model's DOF name table as the spawn registration reads it.
struct TRNDOFNAMES {
  const void* names;
  int count;
  int stride;
};

// The damage threshold of the building row of that model name (the world list's table); 0 when
// there is no row or no world list.
int trnBuildingValue(const char* name);
