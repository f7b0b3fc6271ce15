// Cell objects and building states: the facility index, the building grid and the building-state
// table of a loaded cell, through which the server's strategic messages reach the buildings.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/core/chatsink.h"
#include "client/stratqueue.h"
#include "trn/trn.h"
#include "trn/worldservice.h"

namespace {

// Bytes are combined low first, so packed records can be read at odd offsets whatever the host's
// alignment or byte order.
uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// The bytes are joined as unsigned because shifting a top byte of 0x80 or more into a signed int
// would overflow; the final cast restores negative positions.
int32_t i32(const uint8_t* p)
{
  uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  return int32_t(v);
}

// Offsets of the packed file records (the terrain reader keeps them whole).
constexpr int kCpPosX = 8, kCpPosY = 12, kCpFilename = 84;
constexpr int kFacPosX = 16, kFacPosY = 20, kFacFilename = 92;
constexpr int kBldParent = 8, kBldPosX = 12, kBldPosY = 16, kBldFilename = 87;

// The grid list of a building position: bits 2-3 of the 800-unit steps in x and y.
int gridList(int32_t posX, int32_t posY) { return 4 * ((posX / 800 >> 2) & 3) + ((posY / 800 >> 2) & 3); }

}  // namespace

// Entries keep the file's order, and ids mirrors the entries' ids as a flat array that
// trnGetCellStratView hands out. The building lists start empty at full capacity and are filled by
// trnBuildBuildingTables. The caller owns the result and releases it with trnFreeFacilityIndex;
// null means the cell has no facilities.
TRN_FACILITY_INDEX* trnBuildFacilityIndex(const uint8_t* records, int count)
{
  if (!records || count <= 0)
    return nullptr;
  // Clamped before the fixed-size arrays are written. Buildings whose parent was cut off here are
  // later counted as orphans.
  if (count > TRN_MAX_FACILITIES) {
    fprintf(stderr, "trn: %d facilities in a cell, only the first %d are indexed\n", count, TRN_MAX_FACILITIES);
    count = TRN_MAX_FACILITIES;
  }
  auto* index = static_cast<TRN_FACILITY_INDEX*>(calloc(1, sizeof(TRN_FACILITY_INDEX)));
  index->count = count;
  for (int i = 0; i < count; ++i) {
    TRN_FACILITY_ENTRY& e = index->entries[i];
    e.id = int16_t(u16(records + i * SDM_FACILITY_SIZE));
    e.buildingCount = 0;
    e.buildings = static_cast<int16_t*>(calloc(TRN_MAX_FACILITY_BUILDINGS, sizeof(int16_t)));
    index->ids[i] = e.id;
  }
  return index;
}

// Each entry owns its own building array, so those go before the index that points to them.
void trnFreeFacilityIndex(TRN_FACILITY_INDEX* index)
{
  if (!index)
    return;
  for (int i = 0; i < index->count; ++i)
    free(index->entries[i].buildings);
  free(index);
}

const TRN_FACILITY_ENTRY* trnFindFacilityBuildings(const TRN_FACILITY_INDEX* index, int facilityId)
{
  if (!index)
    return nullptr;
  for (int i = 0; i < index->count; ++i) {
    // Ids are stored signed: 40000 is held as -25536. Casting both sides to 16 unsigned bits makes
    // them match again. With duplicate ids the first entry wins.
    if (uint16_t(index->entries[i].id) == uint16_t(facilityId))
      return &index->entries[i];
  }
  return nullptr;
}

// Facilities are entered first, then each building is attached to its parent, its state record and
// one of 16 position lists. The caller owns both the grid and the table; table, highestId and
// orphans may be null. The static work arrays are shared by all calls, so two calls must not
// overlap.
TRN_BUILDING_GRID* trnBuildBuildingTables(TRN_FACILITY_INDEX* index, const uint8_t* records, int count,
                                          TRN_BUILDING_STATE** table, int32_t* highestId, int* orphans)
{
  // The state table is built in a zeroed scratch table of every id; only ids up to the highest
  // one are ever written, and only those are cleared again afterwards (the whole table is 20,000
  // records, a cell names a few hundred).
  static TRN_BUILDING_STATE scratch[TRN_MAX_STATE_IDS];
  // Old contents stay here between calls; listCount, which starts at zero each time, limits what
  // is copied out.
  static int16_t lists[16][TRN_MAX_FACILITY_BUILDINGS];
  int listCount[16] = {};
  int highest = 0;
  int orphanCount = 0;
  if (index) {
    for (int i = 0; i < index->count; ++i) {
      int id = uint16_t(index->entries[i].id);
      if (id >= TRN_MAX_STATE_IDS) {
        fprintf(stderr, "trn: facility id %d is beyond the state table\n", id);
        continue;
      }
      scratch[id].facility = 1;
      // The pointer values 1 (facility) and 2 (building) only mark which ids the cell uses and
      // must not be dereferenced. trnRegisterCellObject puts the real object in their place.
      scratch[id].object = reinterpret_cast<OBJECT*>(intptr_t(1));
      scratch[id].id = uint16_t(id);
      if (id > highest)
        highest = id;
    }
  }
  for (int b = 0; records && b < count; ++b) {
    const uint8_t* r = records + b * SDM_BUILDING_SIZE;
    int id = u16(r);
    TRN_FACILITY_ENTRY* facility = const_cast<TRN_FACILITY_ENTRY*>(trnFindFacilityBuildings(index, u16(r + kBldParent)));
    // Without a parent in the index a building gets neither a state record nor a grid entry. With
    // a null index that applies to every building.
    if (!facility) {
      ++orphanCount;
      continue;
    }
    // Example: x 5000 gives step 6, then 6 >> 2 = 1; y 10000 gives step 12, then 12 >> 2 = 3; the
    // list is 4 * 1 + 3 = 7. The mask keeps the index within 0 to 15, also for negative positions.
    int list = gridList(i32(r + kBldPosX), i32(r + kBldPosY));
    // All three limits are tested before the first write, so a building enters all the tables or
    // none.
    if (id >= TRN_MAX_STATE_IDS || facility->buildingCount >= TRN_MAX_FACILITY_BUILDINGS ||
        listCount[list] >= TRN_MAX_FACILITY_BUILDINGS) {
      fprintf(stderr, "trn: building %d does not fit the cell's building tables\n", id);
      continue;
    }
    facility->buildings[facility->buildingCount++] = int16_t(id);
    scratch[id].id = uint16_t(id);
    scratch[id].object = reinterpret_cast<OBJECT*>(intptr_t(2));
    // A building is never a facility, even under a facility's id: an update cascades one level.
    scratch[id].facility = 0;
    if (id > highest)
      highest = id;
    lists[list][listCount[list]++] = int16_t(id);
  }
  auto* grid = static_cast<TRN_BUILDING_GRID*>(calloc(1, sizeof(TRN_BUILDING_GRID)));
  for (int k = 0; k < 16; ++k) {
    grid->count[k] = listCount[k];
    // An empty list still asks for one element, because malloc(0) may return null.
    grid->ids[k] = static_cast<int16_t*>(malloc(sizeof(int16_t) * size_t(listCount[k] ? listCount[k] : 1)));
    memcpy(grid->ids[k], lists[k], sizeof(int16_t) * size_t(listCount[k]));
  }
  if (table) {
    *table = static_cast<TRN_BUILDING_STATE*>(malloc(sizeof(TRN_BUILDING_STATE) * size_t(highest + 1)));
    // Ids are direct indices, so a highest id of 120 needs 121 records. Gaps between ids stay
    // zeroed.
    memcpy(*table, scratch, sizeof(TRN_BUILDING_STATE) * size_t(highest + 1));
  }
  // This must follow the copy. Without it the next cell would inherit this cell's facility flags
  // and markers.
  memset(scratch, 0, sizeof(TRN_BUILDING_STATE) * size_t(highest + 1));
  if (highestId)
    *highestId = highest;
  if (orphans)
    *orphans = orphanCount;
  return grid;
}

void trnFreeBuildingGrid(TRN_BUILDING_GRID* grid)
{
  if (!grid)
    return;
  for (int k = 0; k < 16; ++k)
    free(grid->ids[k]);
  free(grid);
}

// A negative state or damage leaves that value unchanged. A state for a facility is passed on to
// its buildings, with damage -1 so that theirs is kept. Returns 0, -1 without a state table, or
// -22 for an id that is refused.
int trnSetBuildingStateInCell(TRN_CELL* cell, int id, int state, int damage)
{
  if (!cell || !cell->buildingStates)
    return -1;
  // Ids come from the server: both ends of the table are checked.
  if (id < 0 || id > cell->buildingStateCount)
    return -22;
  TRN_BUILDING_STATE& e = cell->buildingStates[id];
  if (state >= 0) {
    e.state = uint8_t(state);
    if (e.facility) {
      const TRN_FACILITY_ENTRY* f = trnFindFacilityBuildings(cell->facilityIndex, id);
      if (!f) {
        chatText("Invalid building message");
        return -22;
      }
      for (int i = 0; i < f->buildingCount; ++i) {
        // The recursion ends after one level because building records have their facility flag
        // cleared; the id test keeps an entry from calling itself.
        if (f->buildings[i] != id)
          trnSetBuildingStateInCell(cell, f->buildings[i], state, -1);
      }
    }
  }
  // Once a model is registered the change goes through trnSetBuildingDamage; before that the
  // values are only stored, for trnRegisterCellObject to apply.
  if (e.registered)
    trnSetBuildingDamage(cell->cellX, cell->cellY, id, state, damage);
  else if (damage >= 0)
    e.damage = uint8_t(damage);
  return 0;
}

// A negative id means "find the record by its object" and is accepted only when unregistering, as
// trnRemoveCellObject does. Id 0, which trnPlaceCellObject can pass on, is refused with -22; an
// object not found gives -2.
int trnRegisterCellObject(TRN_CELL* cell, OBJECT* object, int id, int registered)
{
  if (id == 0 || !cell || !cell->buildingStates || id > cell->buildingStateCount)
    return -22;
  if (id < 0) {
    if (!object || registered == 1)
      return -22;
    id = -1;
    // The count is itself a valid index, hence the inclusive bound.
    for (int i = 0; i <= cell->buildingStateCount; ++i) {
      if (cell->buildingStates[i].object == object) {
        id = i;
        break;
      }
    }
    if (id < 0)
      return -2;
  }
  TRN_BUILDING_STATE& e = cell->buildingStates[id];
  e.registered = registered;
  if (registered) {
    // Replays what was stored, so a message that came before the model was placed still shows on
    // it.
    trnSetBuildingDamage(cell->cellX, cell->cellY, id, e.state, e.damage);
    e.object = object;
  } else {
    // Only the object is dropped; state and damage stay for the next registration.
    e.object = nullptr;
  }
  return 0;
}

int trnFindStratRecord(TRN_CELL* cell, const char* model, const float* position, sdm_lookup_id* id, uint32_t* word)
{
  // The outputs are reset before the arguments are checked, so a failed search leaves no stale id
  // behind.
  sdm_lookup_id none{};
  none.x = none.y = TRN_NO_CELL;
  if (id)
    *id = none;
  if (word)
    *word = 0;
  if (!cell || !model || !position)
    return 0;
  const char* base = strrchr(model, '\\');
  base = base ? base + 1 : model;
  // Records hold whole numbers, so the fraction is cut off before comparing: 1234.9 matches a
  // record at 1234.
  int32_t x = int32_t(position[0]), y = int32_t(position[1]);
  struct Kind {
    const uint8_t* records;
    int count, size, posX, posY, filename;
  } kinds[3] = {
      {cell->cps, cell->numCPs, SDM_CP_SIZE, kCpPosX, kCpPosY, kCpFilename},
      {cell->facilities, cell->numFacilities, SDM_FACILITY_SIZE, kFacPosX, kFacPosY, kFacFilename},
      {cell->buildings, cell->numBuildings, SDM_BUILDING_SIZE, kBldPosX, kBldPosY, kBldFilename},
  };
  for (const Kind& k : kinds) {
    for (int i = 0; k.records && i < k.count; ++i) {
      const uint8_t* r = k.records + i * k.size;
      // The name field may fill all 32 bytes without a terminator; the extra zero byte supplies
      // one.
      char file[33] = {};
      memcpy(file, r + k.filename, 32);
      if (i32(r + k.posX) != x || i32(r + k.posY) != y || strcmp(file, base) != 0)
        continue;
      if (id) {
        id->x = cell->cellX;
        id->y = cell->cellY;
        id->id = u16(r);
        id->cls = 0;
        id->type = 0;
      }
      if (word)
        memcpy(word, r, 4);
      return 1;
    }
  }
  return 0;
}

// Only the 16-bit id is compared, so control points win over facilities, and facilities over
// buildings, when they share an id. Records are searched only in a cell that trnFindCell returns,
// and the height is always given as 0.
int trnFindStratObjectPosition(int cellX, int cellY, int id, double* out)
{
  TRN_CELL* cell = trnFindCell(cellX, cellY);
  if (!cell || !out)
    return 0;
  const uint8_t* lists[3] = {cell->cps, cell->facilities, cell->buildings};
  const int counts[3] = {cell->numCPs, cell->numFacilities, cell->numBuildings};
  const int sizes[3] = {SDM_CP_SIZE, SDM_FACILITY_SIZE, SDM_BUILDING_SIZE};
  const int posX[3] = {kCpPosX, kFacPosX, kBldPosX};
  const int posY[3] = {kCpPosY, kFacPosY, kBldPosY};
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; lists[k] && i < counts[k]; ++i) {
      const uint8_t* r = lists[k] + i * sizes[k];
      if (u16(r) != uint16_t(id))
        continue;
      out[0] = i32(r + posX[k]);
      out[1] = i32(r + posY[k]);
      out[2] = 0;
      return 1;
    }
  }
  return 0;
}

int trnFindBuildingRecord(const uint8_t** out, const trnCDTerrainObject* record)
{
  if (!out || !record)
    return 0;
  TRN_CELL* cell = trnFindCell(record->cellX, record->cellY);
  if (!cell || !cell->buildings)
    return 0;
  for (int i = 0; i < cell->numBuildings; ++i) {
    const uint8_t* r = cell->buildings + i * SDM_BUILDING_SIZE;
    // The strategic id word: id, class and type, as the record's first four bytes.
    uint32_t word = uint32_t(u16(r)) | uint32_t(r[2]) << 16 | uint32_t(r[3]) << 24;
    // The whole word must match, not just the id: bytes 2C 01 03 07 make 0x0703012C. The returned
    // pointer lies inside the cell's own records, so it must not be freed or kept beyond them.
    if (word == record->objectId) {
      *out = r;
      return 1;
    }
  }
  return 0;
}

// ---- what the client's strategic queue sees of a cell ------------------------------------------

bool trnGetCellStratView(TRNCELL* cell, StrtCellView* out)
{
  // The view borrows the cell's arrays rather than copying them, so it must not outlive the cell's
  // tables.
  if (!cell || !out)
    return false;
  *out = StrtCellView{};
  out->x = cell->cellX;
  out->y = cell->cellY;
  out->hasFacilityTable = cell->facilityIndex != nullptr;
  out->facilitiesPresent = cell->numFacilities > 0;
  out->facilityCount = cell->facilityIndex ? cell->facilityIndex->count : 0;
  out->facilityIndex = cell->facilityIndex ? cell->facilityIndex->ids : nullptr;
  out->controlPointsPresent = cell->numCPs > 0;
  for (int k = 0; k < 16 && cell->buildingGrid; ++k) {
    out->buildings[k].count = cell->buildingGrid->count[k];
    out->buildings[k].index = cell->buildingGrid->ids[k];
  }
  return true;
}

void trnSetBuildingState(TRNCELL* cell, int index, int state, int damage)
{
  trnSetBuildingStateInCell(cell, index, state, damage);
}

// The strategic object of a cell's record takes the reported country.
void trnUpdateStratObject(int cellX, int cellY, int index, int country, int value)
{
  // Cell coordinates are scaled to the database's key: cell (3, -2) becomes (48, -32). The key's
  // other fields stay zero.
  sdm_lookup_id key{};
  key.x = int16_t(cellX * 16);
  key.y = int16_t(cellY * 16);
  key.id = uint16_t(index);
  StratDB::StratObject* object = StratDB::Find(&key);
  if (!object)
    return;
  // The country is a signed 16-bit value; the value is the object's status word.
  if (int16_t(country) >= 0)
    object->SetCountry(int16_t(country));
  object->SetStratFlags(uint32_t(value));
}
