// The cell window: 5 x 5 slots of terrain cells around the viewer, loaded step by step within a
// frame budget, and the world origin that follows the viewer.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/core/cfg.h"
#include "base/poison.h"
#include "app/core/frameclock.h"
#include "app/core/sys.h"
#include "app/core/worldclock.h"
#include "client/stratqueue.h"
#include "rn/rn.h"
#include "trn/trn.h"
#include "trn/worldservice.h"
#include "trn/trnint.h"

namespace {

constexpr int kInner[9] = {6, 7, 8, 11, 12, 13, 16, 17, 18};
constexpr float kSnapStep = 0.1900123f;  // the world grid the ground and its pieces are snapped to

TRN_CELL* gSlots[TRN_SLOTS];
int16_t gCentreX = TRN_NO_CELL, gCentreY = TRN_NO_CELL;
int gWindowComplete = 1;
int gStartGuard = 1;
float gGridStep = 400.0f;
char gTerrainName[64];
float gPendingShift[3] = {0, 0, 0};
int gShiftPending = 0;
int gShifted = 0;
TRNOBJECTFN gObjectAdded = nullptr;
TRNOBJECTFN gObjectRemoved = nullptr;
int gCursor = 0;
int gRefreshCursor = 0;
int gRefreshPhase = 0;
int gLoadingDidWork = 0;  // an object was placed or a cell textured since the window was complete
float gViewer[2] = {0, 0};
std::vector<std::vector<unsigned>*> gSetPool;
bool gStarted = false;
bool gBuildHeld = false;  // the start-up asked for the window build to wait (trnHoldWindowBuild)

// The ground mesh's name, flags and place as the slot it was made for has them.
void setUpGroundObject(OBJECT* g, int slot)
{
  g->flags |= OBJECT_USEMATRIX | OBJECT_COLLISION;
  // The slot number is below 100: taking it modulo 100 lets the compiler see the name fits.
  snprintf(g->name, sizeof g->name, "%.24s_r%u", gTerrainName, unsigned(slot) % 100u);
  g->texture = -1;
  g->cellSlot = int8_t(slot);
  g->layer = 2;
  trnResetObjectMatrix(g);
}

bool isInner(int slot) { return std::find(std::begin(kInner), std::end(kInner), slot) != std::end(kInner); }

// The cell a slot stands for around a centre.
void slotCell(int slot, int cx, int cy, int16_t* x, int16_t* y)
{
  *x = int16_t(cx + slot % 5 - 2);
  *y = int16_t(cy + 2 - slot / 5);
}

void tagSlotObjects(int slot)
{
  TRN_CELL* c = gSlots[slot];
  if (c->groundObject)
    c->groundObject->cellSlot = int8_t(slot);
  if (c->collisionCopy)
    c->collisionCopy->cellSlot = int8_t(slot);
  for (OBJECT* piece : c->texturePieces)
    if (piece)
      piece->cellSlot = int8_t(slot);
}

int queueCommand(int slot, int command, int x, int y)
{
  if (slot < 0 || slot >= TRN_SLOTS)
    return 0;
  TRN_CELL* c = gSlots[slot];
  for (int i = 0; i < TRN_QUEUE; ++i) {
    if (c->commands[i] == 0) {
      c->commands[i] = command;
      c->commandX[i] = int16_t(x);
      c->commandY[i] = int16_t(y);
      return 1;
    }
  }
  return 1;  // a full queue drops the command
}

// Frees the cell's data; the ground object and its collision copy stay for reuse.
void stripCell(TRN_CELL* c)
{
  c->heightCount = c->nameCount = c->tileCount = c->objectCount = 0;
  free(c->stratBlock);
  c->stratBlock = c->cps = c->facilities = c->buildings = c->links = c->waypoints = nullptr;
  c->numCPs = c->numFacilities = c->numBuildings = c->numLinks = c->numWaypoints = 0;
  trnFreeFacilityIndex(c->facilityIndex);
  c->facilityIndex = nullptr;
  trnFreeBuildingGrid(c->buildingGrid);
  c->buildingGrid = nullptr;
  if (c->objectSets) {
    trnGiveObjectSets(c->objectSets);
    c->objectSets = nullptr;
  }
  free(c->buildingStates);
  c->buildingStates = nullptr;
  c->buildingStateCount = 0;
  free(c->placedBits);
  c->placedBits = nullptr;
  trnFreeTileTable(c);
  c->loaded = 0;
  c->state = 2;
}

bool placed(const TRN_CELL* c, int i) { return c->placedBits && (c->placedBits[i >> 5] >> (i & 31)) & 1; }
void setPlaced(TRN_CELL* c, int i, bool on)
{
  if (!c->placedBits)
    return;
  if (on)
    c->placedBits[i >> 5] |= 1u << (i & 31);
  else
    c->placedBits[i >> 5] &= ~(1u << (i & 31));
}

// Squared distance of a record from the viewer, quantised to 800-unit steps.
double quantisedDistanceSq(const TRN_OBJECT_RECORD& r)
{
  double ex, ey;
  trnViewerWorldPosition(&ex, &ey);
  long dx = long(double(r.x) - float(ex));
  long dy = long(double(r.y) - float(ey));
  double qx = double(dx / 800 * 800), qy = double(dy / 800 * 800);
  return qx * qx + qy * qy;
}

// The next unplaced record in range from *next on; marks it placed (before placing, so that a
// failed placement is not retried).
int nextObjectInRange(int* record, TRN_CELL* c, int* next)
{
  float distance = 0;
  trnGetViewDistance(&distance);
  double d2 = double(distance) * double(distance);
  for (int i = *next; i < c->objectCount; ++i) {
    const TRN_OBJECT_RECORD& r = c->objects[i];
    if (placed(c, i))
      continue;
    if (d2 > quantisedDistanceSq(r) || (r.placeFlags & TRN_OBJECT_DISTANT)) {
      setPlaced(c, i, true);
      *record = i;
      *next = i + 1;
      return 1;
    }
  }
  *next = c->objectCount;
  return 0;
}

// One step of the placing pass; 1 when no record is left.
int placeNextCellObject(int slot)
{
  TRN_CELL* c = gSlots[slot];
  if (c->step == 0)
    c->placedThisPass = 0;
  int record = 0;
  if (!nextObjectInRange(&record, c, &c->step)) {
    if (c->placedThisPass)
      gLoadingDidWork = 1;
    return 1;
  }
  const TRN_OBJECT_RECORD& r = c->objects[record];
  sdm_lookup_id id;
  uint32_t word = 0;
  float pos[3] = {r.x, r.y, r.z};
  char model[33] = {};
  memcpy(model, r.model, strnlen(r.model, sizeof r.model));
  trnFindStratRecord(c, model, pos, &id, &word);
  if (trnPlaceCellObject(model, pos, r.piece, id.x, id.y, id.id, &word, r.heading, r.spare, slot,
                         r.placeFlags & 1))
    c->placedThisPass = 1;
  return 0;
}

// One step of the dropping pass: the next placed record out of range loses its object.
int dropNextCellObject(int slot)
{
  TRN_CELL* c = gSlots[slot];
  float distance = 0;
  trnGetViewDistance(&distance);
  double t = 1.1 * double(distance);
  t *= t;
  for (int i = c->step; i < c->objectCount; ++i) {
    const TRN_OBJECT_RECORD& r = c->objects[i];
    if (!placed(c, i))
      continue;
    double limit = (r.placeFlags & TRN_OBJECT_DISTANT) ? 10 * t : t;
    if (quantisedDistanceSq(r) >= limit) {
      setPlaced(c, i, false);
      trnRemoveCellObjectByRecord(c, i, slot);
      c->step = i + 1;
      return 0;
    }
  }
  c->step = c->objectCount;
  return 1;
}

// Runs a slot's steps until it is idle or failed; pumps the network between steps when online.
void runSlot(int slot)
{
  while (trnStepCell(slot) == 0)
    trnPumpNetwork();
}

void finishLoadingRun(int wasComplete)
{
  gWindowComplete = 1;
  if (!wasComplete && gLoadingDidWork)
    trnSetResetFlag(1);
  gLoadingDidWork = 0;
}

// Synchronous load of an inner slot whose ground was just initialised.
int loadCellNow(int slot)
{
  TRN_CELL* c = gSlots[slot];
  c->state = 6;
  c->step = 0;
  runSlot(slot);
  if (c->state != 2)
    return 0;
  trnPumpNetwork();
  return 1;
}

int fullReload(int cx, int cy)
{
  for (int s = 0; s < TRN_SLOTS; ++s)
    trnUnloadCell(s);
  gCentreX = int16_t(cx);
  gCentreY = int16_t(cy);
  for (int s = 0; s < TRN_SLOTS; ++s) {
    tagSlotObjects(s);
    if (isInner(s))
      continue;
    int16_t x, y;
    slotCell(s, cx, cy, &x, &y);
    gSlots[s]->cellX = x;
    gSlots[s]->cellY = y;
    queueCommand(s, 5, x, y);
  }
  for (int s : kInner) {
    TRN_CELL* c = gSlots[s];
    c->flags &= uint16_t(~TRN_CELL_OUTER);
    slotCell(s, cx, cy, &c->cellX, &c->cellY);
    trnInitGroundObject(c);
  }
  for (int s : kInner) {
    if (!loadCellNow(s))
      return 0;
  }
  gWindowComplete = 1;
  trnSetResetFlag(1);
  return 1;
}

// Moves the window one cell: the records of cells that stay move to their new positions, those
// that leave are reused for the cells that enter.
void shiftWindow(int cx, int cy)
{
  TRN_CELL* next[TRN_SLOTS] = {};
  bool wasInner[TRN_SLOTS] = {};
  std::vector<TRN_CELL*> leaving;
  for (int s = 0; s < TRN_SLOTS; ++s) {
    TRN_CELL* c = gSlots[s];
    int col = c->cellX - cx + 2, row = cy + 2 - c->cellY;
    if (col >= 0 && col < 5 && row >= 0 && row < 5 && !next[row * 5 + col]) {
      next[row * 5 + col] = c;
      wasInner[row * 5 + col] = isInner(s);
    } else {
      leaving.push_back(c);
    }
  }
  size_t reuse = 0;
  bool reused[TRN_SLOTS] = {};
  for (int s = 0; s < TRN_SLOTS; ++s) {
    if (!next[s] && reuse < leaving.size()) {
      next[s] = leaving[reuse++];
      reused[s] = true;
    }
  }
  std::copy(std::begin(next), std::end(next), std::begin(gSlots));
  gCentreX = int16_t(cx);
  gCentreY = int16_t(cy);
  for (int s = 0; s < TRN_SLOTS; ++s) {
    tagSlotObjects(s);
    if (reused[s])
      queueCommand(s, 20, gSlots[s]->cellX, gSlots[s]->cellY);
  }
  for (int s = 0; s < TRN_SLOTS; ++s)
    if (!reused[s] && wasInner[s] && !isInner(s))
      queueCommand(s, 19, gSlots[s]->cellX, gSlots[s]->cellY);
  for (int s = 0; s < TRN_SLOTS; ++s) {
    if (!reused[s])
      continue;
    int16_t x, y;
    slotCell(s, cx, cy, &x, &y);
    queueCommand(s, 5, x, y);
  }
  for (int s = 0; s < TRN_SLOTS; ++s)
    if (!reused[s] && !wasInner[s] && isInner(s))
      queueCommand(s, 15, gSlots[s]->cellX, gSlots[s]->cellY);
  gWindowComplete = 0;
}

}  // namespace

// ---- shared with the other terrain sources ---------------------------------------------------------

float trnGridStep() { return gGridStep; }
float trnWorldScale() { return engConfig.worldScale > 0 ? engConfig.worldScale : 1.0f; }

std::vector<unsigned>* trnTakeObjectSets()
{
  if (gSetPool.empty())
    return new std::vector<unsigned>[TRN_TILES];
  std::vector<unsigned>* sets = gSetPool.back();
  gSetPool.pop_back();
  baseUnpoisonRecords(sets, TRN_TILES);
  for (int t = 0; t < TRN_TILES; ++t)
    sets[t].clear();
  return sets;
}

void trnGiveObjectSets(std::vector<unsigned>* sets)
{
  if (!sets)
    return;
  gSetPool.push_back(sets);
  basePoisonRecords(sets, TRN_TILES);
}

void trnViewerWorldPosition(double* x, double* y)
{
  *x = piWorldOrigin().x - double(gViewer[0]);
  *y = piWorldOrigin().y - double(gViewer[1]);
}

void trnSetViewerPosition(float negEyeX, float negEyeY)
{
  gViewer[0] = negEyeX;
  gViewer[1] = negEyeY;
}

// The cell that holds a coordinate: cell c covers [c x size, (c + 1) x size), on both sides of 0.
int trnCellOfCoordinate(double world, double cellSize) { return int(std::floor(world / cellSize)); }

TRN_CELL* trnAllocCell()
{
  auto* c = static_cast<TRN_CELL*>(calloc(1, sizeof(TRN_CELL)));
  c->cellX = c->cellY = TRN_NO_CELL;
  c->state = 2;
  c->nameBuffer = static_cast<char*>(calloc(TRN_MAX_NAMES, 32));
  for (int n = 0; n < TRN_MAX_NAMES; ++n)
    c->textureNames[n] = c->nameBuffer + n * 32;
  return c;
}

void trnFreeCell(TRN_CELL* c)
{
  if (!c)
    return;
  trnFreeTexturePieces(c);
  delete[] c->objectSets;
  c->objectSets = nullptr;
  stripCell(c);
  trnFreeMesh(c->groundObject);
  trnFreeMesh(c->collisionCopy);
  free(c->nameBuffer);
  free(c);
}

// ---- start-up and shutdown ----------------------------------------------------------------------

int trnInitWindow(const char* name, float longitude, float latitude)
{
  // The object hooks stay as terrain collision installed them just before: the first window build
  // places the start cells' objects, and collision must see them.
  gCentreX = gCentreY = TRN_NO_CELL;
  snprintf(gTerrainName, sizeof gTerrainName, "%s", name ? name : "");
  trnSetRasterName(gTerrainName);
  if (!gStarted) {
    for (TRN_CELL*& c : gSlots)
      c = trnAllocCell();
  }
  for (TRN_CELL* c : gSlots) {
    c->cellX = c->cellY = TRN_NO_CELL;
    c->flags = 0;
    c->state = 2;
    c->step = c->step2 = c->step3 = 0;
    memset(c->commands, 0, sizeof c->commands);
  }
  if (!trnReadRasterHeader())
    return 0;
  gStarted = true;
  piWorldOrigin().x = double(longitude) / 180.0 * 8640000.0;
  piWorldOrigin().y = double(latitude) / 70.1875 * 4211200.0;
  piWorldOrigin().z = 0;
  gShiftPending = gShifted = 0;
  gPendingShift[0] = gPendingShift[1] = gPendingShift[2] = 0;
  gWindowComplete = 1;
  trnSetResetFlag(0);
  gStartGuard = 1;
  gLoadingDidWork = 0;
  float scale = trnWorldScale();
  obSetViewDistance(scale * 8000.0f);
  gGridStep = scale * 800.0f * 0.5f;
  // A slot's ground mesh is made when the slot first loads a cell (trnSlotGroundObject): the
  // outer slots of a window that has not moved yet never need one.
  for (int k = 0; k < TRN_SLOTS; ++k) {
    TRN_CELL* c = gSlots[k];
    if (c->groundObject)
      setUpGroundObject(c->groundObject, k);
    c->heightCount = c->normalCount = c->nameCount = 0;
    c->tileCount = c->objectCount = 0;
  }
  // While the start-up holds the window build, the cells load when it is released.
  return gBuildHeld ? 1 : trnRecentreWindow(0);
}

void trnHoldWindowBuild() { gBuildHeld = true; }

int trnReleaseWindowBuild()
{
  if (!gBuildHeld)
    return 1;
  gBuildHeld = false;
  if (!gStarted || trnRecentreWindow(0))
    return 1;
  // The program goes on without them: the cell loader tries again as the viewer moves.
  fprintf(stderr, "trn: the cells around the start point did not load\n");
  return 0;
}

bool trnWindowBuildHeld() { return gBuildHeld; }

OBJECT* trnSlotGroundObject(TRN_CELL* cell)
{
  if (!cell || cell->groundObject)
    return cell ? cell->groundObject : nullptr;
  for (int k = 0; gStarted && k < TRN_SLOTS; ++k) {
    if (gSlots[k] != cell)
      continue;
    cell->groundObject = trnNewMesh("", TRN_TILES * TRN_TILE_VERTS, TRN_TILES * TRN_TILE_TRIS);
    setUpGroundObject(cell->groundObject, k);
    return cell->groundObject;
  }
  return nullptr;
}

int trnInit(const char* name, float longitude, float latitude)
{
  const WORLD_SERVICE& sky = worldService();
  if (!trnLoadHeightTextures())
    return 0;
  // Terrain collision takes the placed objects from the first window build on.
  trncdInit();
  // The sky's light, fog and cloud files, then the grass and the trees: the window build below
  // places the start cells' objects at once, and the grass and the trees take their holders and
  // placeholders only once they run, so they start first.
  if (!sky.startVegetation())
    return 0;
  if (!trnInitWindow(name, longitude, latitude))
    return 0;
  // The sky dome (optional), the water (not optional) and the radial clutter.
  if (!sky.startSkyLayer())
    return 0;
  clockSetSecondOfDay(12 * 3600);  // the world clock starts at noon
  return 1;
}

void trnCellsShutdown()
{
  if (!gStarted)
    return;
  for (int s = 0; s < TRN_SLOTS; ++s) {
    trnUnloadCell(s);
    trnFreeCell(gSlots[s]);
    gSlots[s] = nullptr;
  }
  for (std::vector<unsigned>* sets : gSetPool) {
    baseUnpoisonRecords(sets, TRN_TILES);
    delete[] sets;
  }
  gSetPool.clear();
  trnFreeHeightTextures();
  gStarted = false;
  gBuildHeld = false;
  gCentreX = gCentreY = TRN_NO_CELL;
}

void trnShutdown()
{
  trnCellsShutdown();
  trncdShutdown();
  // The sky, light files, water, radial clutter, grass and trees started with the terrain.
  worldService().shutdownSky();
}

// ---- the window -------------------------------------------------------------------------------------

int trnRecentreWindow(int force)
{
  if (!gStarted || gShifted || !gWindowComplete || gBuildHeld)
    return 1;
  double ex, ey;
  trnViewerWorldPosition(&ex, &ey);
  double cx = 32.0 * gGridStep, cy = 32.0 * gGridStep;
  int x = trnCellOfCoordinate(ex, cx);
  int y = trnCellOfCoordinate(ey, cy);
  if ((x != gCentreX || y != gCentreY) && gCentreX != TRN_NO_CELL) {
    double px = gCentreX, py = gCentreY;
    if (ex >= px * cx - 0.1 * cx && ex <= (px + 1) * cx + 0.1 * cx && ey >= py * cy - 0.1 * cy &&
        ey <= (py + 1) * cy + 0.1 * cy) {
      x = gCentreX;
      y = gCentreY;
    }
  }
  if (x == 0 && y == 0 && gStartGuard)
    return 1;
  gStartGuard = 0;
  if (force != 1) {
    int held = -1;
    for (int s = 0; s < TRN_SLOTS; ++s) {
      if (gSlots[s]->cellX == x && gSlots[s]->cellY == y && gCentreX != TRN_NO_CELL) {
        held = s;
        break;
      }
    }
    if (held == 12)
      return 1;
    if (held >= 0 && isInner(held)) {
      shiftWindow(x, y);
      return 1;
    }
  }
  return fullReload(x, y);
}

int trnQueueLoadCell(int slot, int x, int y) { return queueCommand(slot, 5, x, y); }
int trnQueuePlaceObjects(int slot, int x, int y) { return queueCommand(slot, 15, x, y); }
int trnQueueDropFarObjects(int slot)
{
  if (slot < 0 || slot >= TRN_SLOTS)
    return 0;
  return queueCommand(slot, 19, gSlots[slot]->cellX, gSlots[slot]->cellY);
}
int trnQueueStripCell(int slot)
{
  if (slot < 0 || slot >= TRN_SLOTS)
    return 0;
  return queueCommand(slot, 20, gSlots[slot]->cellX, gSlots[slot]->cellY);
}

int trnUnloadCell(int slot)
{
  if (slot < 0 || slot >= TRN_SLOTS)
    return 0;
  TRN_CELL* c = gSlots[slot];
  if (c->cellX != TRN_NO_CELL)
    strtQueueDropCell(c->cellX, c->cellY);
  trnFreeTexturePieces(c);
  for (int i = 0; i < c->objectCount; ++i) {
    if (placed(c, i))
      trnRemoveCellObjectByRecord(c, i, slot);
  }
  stripCell(c);
  memset(c->commands, 0, sizeof c->commands);
  return 1;
}

int trnStepCell(int slot)
{
  if (slot < 0 || slot >= TRN_SLOTS)
    return 0;
  TRN_CELL* c = gSlots[slot];
  switch (c->state) {
    case 1:
      return 1;
    case 2: {
      if (c->commands[0] == 0)
        return 1;
      c->state = c->commands[0];
      c->cellX = c->commandX[0];
      c->cellY = c->commandY[0];
      tagSlotObjects(slot);
      if (!isInner(slot))
        c->flags |= TRN_CELL_OUTER;
      else
        c->flags &= uint16_t(~TRN_CELL_OUTER);
      if (c->state == 15 || c->state == 19 || c->state == 20)
        c->step = 0;
      memmove(c->commands, c->commands + 1, sizeof(int32_t) * (TRN_QUEUE - 1));
      memmove(c->commandX, c->commandX + 1, sizeof(int16_t) * (TRN_QUEUE - 1));
      memmove(c->commandY, c->commandY + 1, sizeof(int16_t) * (TRN_QUEUE - 1));
      c->commands[TRN_QUEUE - 1] = 0;
      if (c->state != 5 && c->state != 15 && c->state != 19 && c->state != 20)
        c->state = 1;
      return 0;
    }
    case 5:
    case 6:
    case 7:
    case 8:
    case 9: {
      // The ground's steps in order: each done moves on to the next state, a failed one to 1.
      static int (*const kGroundSteps[])(TRN_CELL*) = {trnInitGroundObject, trnReadCellFile, trnSetGroundNormals,
                                                       trnSetGroundHeights, trnPrepareGround};
      c->state = kGroundSteps[c->state - 5](c) ? c->state + 1 : 1;
      return 0;
    }
    case 10:
      c->state = 11;
      return 0;
    case 11:
      if (!trnMakeCollisionCopy(c)) {
        c->state = 1;
        return 0;
      }
      c->step = c->nameCount;
      c->step2 = c->step3 = 0;
      trnStartTexturing(c);
      c->state = 12;
      return 0;
    case 12: {
      int done = 0;
      if (!trnTextureStep(c, &done)) {
        c->state = 1;
        return 0;
      }
      if (done) {
        gLoadingDidWork = 1;
        c->state = 13;
        c->step = 0;
      }
      return 0;
    }
    case 13:
      if (trnApplyTileRecord(c)) {
        c->state = 14;
        c->step = 0;
      }
      return 0;
    case 14:
      // The bounds of one texture piece a step.
      if (c->step < 32) {
        OBJECT* piece = c->texturePieces[c->step++];
        if (piece && (piece->flags & OBJECT_VISIBLE) && piece->vertexCount)
          obComputeBounds(piece);
        return 0;
      }
      c->step = 0;
      c->state = (c->flags & TRN_CELL_OUTER) ? 2 : 15;
      return 0;
    case 15:
      if (placeNextCellObject(slot)) {
        if (c->flags & TRN_CELL_REFRESH) {
          c->flags &= uint16_t(~TRN_CELL_REFRESH);
          c->state = 2;
        } else {
          c->state = 16;
          c->step = 0;
        }
      }
      return 0;
    case 16:
      // The ground, then each texture piece, snapped to the world grid so that cells set up under
      // different world origins meet without cracks; their bounds follow the moved vertices.
      if (OBJECT* o = c->step == 0 ? c->groundObject : c->texturePieces[c->step - 1]; o && o->vertexCount) {
        obSnapToGrid(o, kSnapStep, 1);
        obComputeBounds(o);
      }
      if (++c->step > 32) {
        // The first cell snapped is noted once.
        static bool noted = false;
        if (!noted) {
          noted = true;
          std::printf("[trnStepCell] cell %d, %d: the ground and its texture pieces lie on the world grid\n", c->cellX,
                      c->cellY);
        }
        c->step = 0;
        c->state = 17;
      }
      return 0;
    case 17:
      c->state = 2;
      return 0;
    case 19:
      if (dropNextCellObject(slot)) {
        if (c->flags & (TRN_CELL_REFRESH | TRN_CELL_OUTER)) {
          c->flags &= uint16_t(~TRN_CELL_REFRESH);
          c->state = 2;
        } else {
          c->state = 20;
          c->step = 0;
        }
      }
      return 0;
    case 20:
      trnFreeTexturePieces(c);
      for (int i = 0; i < c->objectCount; ++i) {
        if (placed(c, i))
          trnRemoveCellObjectByRecord(c, i, slot);
      }
      stripCell(c);
      return 0;
    default:
      c->state = 1;
      return 0;
  }
}

int trnRunCellLoader()
{
  if (!gStarted)
    return 1;
  uint32_t budget = 20;
  uint32_t start = sysGetMilliseconds();
  bool work = false;
  // Whether every phase looked at every slot: a frame whose time ran out before found nothing,
  // which does not make the window complete.
  bool looked = true;
  auto spent = [&] { return sysGetMilliseconds() - start >= budget; };
  // Phase 1: terrain first; phase 2: the inner cells' other work; phase 3: everything.
  for (int phase = 1; phase <= 3; ++phase) {
    if (phase > 1 && work)
      break;
    if (phase > 1 && spent()) {
      looked = false;
      break;
    }
    int visited = 0;
    while (visited < TRN_SLOTS && !spent()) {
      TRN_CELL* c = gSlots[gCursor];
      bool eligible = phase == 1   ? (c->state == 2 || (c->state >= 5 && c->state <= 9))
                      : phase == 2 ? !(c->flags & TRN_CELL_OUTER)
                                   : true;
      if (eligible) {
        if (trnStepCell(gCursor) == 0) {
          work = true;
          continue;
        }
      }
      gCursor = (gCursor + 1) % TRN_SLOTS;
      ++visited;
    }
    if (visited < TRN_SLOTS && !work)
      looked = false;
  }
  int wasComplete = gWindowComplete;
  if (work) {
    gWindowComplete = 0;
    return 1;
  }
  if (!looked)
    return 1;
  finishLoadingRun(wasComplete);
  if (gameloopPeriodTicks[GAMELOOP_PERIOD_100] != 0) {
    int s = gRefreshCursor;
    if (isInner(s) && gSlots[s]->state == 2 && gSlots[s]->loaded) {
      gSlots[s]->flags |= TRN_CELL_REFRESH;
      gSlots[s]->state = gRefreshPhase ? 19 : 15;
      gSlots[s]->step = 0;
    }
    if (++gRefreshCursor >= TRN_SLOTS) {
      gRefreshCursor = 0;
      gRefreshPhase ^= 1;
    }
  }
  return 1;
}

int trnLoadWindowNow()
{
  int wasComplete = gWindowComplete;
  for (int s = 0; s < TRN_SLOTS; ++s)
    runSlot(s);
  finishLoadingRun(wasComplete);
  return 1;
}

int trnRefreshWindowNow()
{
  if (!gWindowComplete)
    trnLoadWindowNow();
  for (int s : kInner) {
    gSlots[s]->flags |= TRN_CELL_REFRESH;
    gSlots[s]->commands[0] = 15;
    gSlots[s]->commandX[0] = gSlots[s]->cellX;
    gSlots[s]->commandY[0] = gSlots[s]->cellY;
  }
  return trnLoadWindowNow();
}

int trnUpdate()
{
  trnSetResetFlag(0);
  trnRunCellLoader();
  // Damage reports kept for objects that were still loading, then the building pass.
  trncdFlushPendingDamage();
  trncdDestroyBuilding(0);
  return gameloopPeriodTicks[GAMELOOP_PERIOD_200] != 0 && !trnRecentreWindow(0) ? 0 : 1;
}

// ---- queries of the window ----------------------------------------------------------------------

TRNCELL* trnFindCell(int x, int y)
{
  if (!gStarted)
    return nullptr;
  for (int s : kInner) {
    TRN_CELL* c = gSlots[s];
    if (c->cellX == x && c->cellY == y && c->loaded)
      return c;
  }
  return nullptr;
}

TRN_CELL* trnGetSlot(int slot) { return gStarted && slot >= 0 && slot < TRN_SLOTS ? gSlots[slot] : nullptr; }


void trnGetWindowCentre(int16_t* x, int16_t* y)
{
  *x = gCentreX;
  *y = gCentreY;
}

int trnWindowComplete() { return gWindowComplete; }


int trnGetTerrainName(char* out, int size)
{
  if (out && size > 0)
    snprintf(out, size_t(size), "%s", gTerrainName);
  return 1;
}

int trnSetObjectAddedCallback(TRNOBJECTFN fn)
{
  gObjectAdded = fn;
  return 1;
}

int trnSetObjectRemovedCallback(TRNOBJECTFN fn)
{
  gObjectRemoved = fn;
  return 1;
}

TRNOBJECTFN trnObjectAddedCallback() { return gObjectAdded; }
TRNOBJECTFN trnObjectRemovedCallback() { return gObjectRemoved; }

// ---- the world origin ----------------------------------------------------------------------------

int trnRequestOriginShift(const float* view)
{
  if (!view)
    return 0;
  gViewer[0] = view[0];
  gViewer[1] = view[1];
  float limit = 2000.0f / trnWorldScale();
  float sx = std::fabs(view[0]) > limit ? view[0] : 0.0f;
  float sy = std::fabs(view[1]) > limit ? view[1] : 0.0f;
  if (sx == 0 && sy == 0)
    return 0;
  gPendingShift[0] = sx;
  gPendingShift[1] = sy;
  gPendingShift[2] = 0;
  gShiftPending = 1;
  return 1;
}

// Applying consumes the pending shift: a forced call with nothing pending moves nothing, so a
// caller that forces the shift after its own request never applies an older one twice.
int trnApplyOriginShift(int force)
{
  if (!gShiftPending) {
    (void)force;
    gShifted = 0;
    return 0;
  }
  const float* s = gPendingShift;
  piWorldOrigin().x -= s[0];
  piWorldOrigin().y -= s[1];
  piWorldOrigin().z -= s[2];
  gViewer[0] -= s[0];
  gViewer[1] -= s[1];
  auto move = [&](OBJECT* o) {
    if (!o)
      return;
    o->matrix.m[3][0] += s[0];
    o->matrix.m[3][1] += s[1];
    o->matrix.m[3][2] += s[2];
  };
  for (int k = 0; gStarted && k < TRN_SLOTS; ++k) {
    TRN_CELL* c = gSlots[k];
    for (OBJECT* piece : c->texturePieces)
      move(piece);
    if (c->groundObject && c->groundObject->faceCount)
      move(c->groundObject);
    if (c->collisionCopy && c->collisionCopy->faceCount)
      move(c->collisionCopy);
  }
  trnShiftPlacedObjects(s);
  gPendingShift[0] = gPendingShift[1] = gPendingShift[2] = 0;
  gShiftPending = 0;
  gShifted = 1;
  return 0;
}

int trnOriginShiftedThisFrame() { return gShifted; }
