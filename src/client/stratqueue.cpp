// The strategic update queue: per-cell queues of strategic status reports, applied when the
// terrain has the cell loaded.
#include "client/stratqueue.h"

#include <map>
#include <utility>

#include "client/Client.h"
#include "client/nethandlers.h"
#include "client/poscodec.h"

namespace {

struct StratStatusNode {
  std::vector<CP_OBJ_EVENT> events;
  std::vector<StratSupercellPacket> supercells;
  std::vector<StratCellPacket> cells;
};

using CellKey = std::pair<int32_t, int32_t>;

// The queue holds only what cells can use when they load: the latest supercell packet of a
// cell, a bounded number of cell packets and events per cell, and a bounded number of cells, so
// that neither a long session nor a hostile host can grow it without limit.
constexpr size_t kMaxQueuedCells = 512;
constexpr size_t kMaxQueuedPerCell = 256;

std::map<CellKey, StratStatusNode>& queue()
{
  static std::map<CellKey, StratStatusNode> q;
  return q;
}

// The queue node of a cell, or null (with a log line) when a new cell would pass the cap.
StratStatusNode* nodeFor(const CellKey& key, const char* what)
{
  auto it = queue().find(key);
  if (it != queue().end())
    return &it->second;
  if (queue().size() >= kMaxQueuedCells) {
    clientLog("[strtQueue] %s for cell %d,%d dropped: %zu cells are waiting", what, key.first, key.second,
              queue().size());
    return nullptr;
  }
  return &queue()[key];
}

// Appends to a per-cell list unless it is full (the report is dropped with a log line).
template <typename T>
void appendBounded(std::vector<T>& list, T&& item, const CellKey& key, const char* what)
{
  if (list.size() >= kMaxQueuedPerCell) {
    clientLog("[strtQueue] %s for cell %d,%d dropped: %zu are waiting", what, key.first, key.second, list.size());
    return;
  }
  list.push_back(std::move(item));
}

// The terrain's loaded cells, through its part of the network handlers; without it no cell is
// loaded: everything waits in the queue.
const NET_HANDLERS_SERVICE::Terrain& terrain() { return netHandlersService().terrain; }
TRNCELL* findCell(int x, int y) { return terrain().findCell ? terrain().findCell(x, y) : nullptr; }
bool cellView(TRNCELL* cell, StrtCellView* out) { return terrain().cellView && terrain().cellView(cell, out); }
void setBuildingState(TRNCELL* cell, int index, int owner, int damage)
{
  if (terrain().setBuildingState) terrain().setBuildingState(cell, index, owner, damage);
}
void updateStratObject(int cellX, int cellY, int index, int country, int value)
{
  if (terrain().updateStratObject) terrain().updateStratObject(cellX, cellY, index, country, value);
}
void setBuildingDamage(int cellX, int cellY, int index, int state, int damage)
{
  if (terrain().setBuildingDamage) terrain().setBuildingDamage(cellX, cellY, index, state, damage);
}

// The supercell of a key given as x * 16 and y * 16.
CellKey cellOfKey(int16_t x16, int16_t y16) { return {int32_t(x16) >> 4, int32_t(y16) >> 4}; }

void applyEvent(TRNCELL* cell, const CP_OBJ_EVENT& event)
{
  if (event.kind == 3)
    setBuildingState(cell, event.key.id, -1, event.code);
  else if (event.kind == 2)
    setBuildingState(cell, event.key.id, event.code, -1);
}

void applyCellPacket(TRNCELL* cell, const StratCellPacket& packet)
{
  StrtCellView view;
  if (!cellView(cell, &view))
    return;
  const int list = 4 * ((packet.x16 >> 2) & 3) + ((packet.y16 >> 2) & 3);
  const StrtCellView::BuildingList& buildings = view.buildings[list];
  if (buildings.index == nullptr)
    return;
  for (size_t i = 0; i < packet.buildings.size(); ++i) {
    const int64_t at = int64_t(packet.firstBuilding) + int64_t(i);
    if (at < 0 || at >= buildings.count)
      continue;
    setBuildingState(cell, buildings.index[at], -1, packet.buildings[i].state);
  }
}

void applyNode(TRNCELL* cell, StratStatusNode& node)
{
  for (const StratSupercellPacket& p : node.supercells)
    scUpdate(cell, p);
  for (const StratCellPacket& p : node.cells)
    applyCellPacket(cell, p);
  for (const CP_OBJ_EVENT& e : node.events)
    applyEvent(cell, e);
}

}  // namespace


void scUpdate(TRNCELL* cell, const StratSupercellPacket& packet)
{
  StrtCellView view;
  if (!cellView(cell, &view))
    return;
  // A report about more facilities than the cell holds is the server's fault: it is dropped.
  if (view.hasFacilityTable && int64_t(packet.facilities.size()) > view.facilityCount) {
    clientLog("[scUpdate] illegal number of facilities in scUpdate (%zu for %d), packet dropped",
              packet.facilities.size(), view.facilityCount);
    return;
  }
  if (view.hasFacilityTable) {
    for (size_t j = 0; j < packet.facilities.size() && view.facilitiesPresent; ++j) {
      if (view.facilityIndex == nullptr)
        return;
      const int index = view.facilityIndex[j];
      const FAC_INFO& f = packet.facilities[j];
      setBuildingState(cell, index, f.country, -1);
      updateStratObject(view.x, view.y, index, f.country, f.value);
    }
  }
  if (view.controlPointsPresent) {
    for (const FAC_INFO& cp : packet.controlPoints) {
      setBuildingState(cell, cp.index, cp.country, -1);
      setBuildingDamage(view.x, view.y, cp.index, cp.country, -1);
      updateStratObject(view.x, view.y, cp.index, cp.country, cp.value);
    }
  }
}

void strtQueueSupercellPacket(const STRAT_SUPERCELL_PACKET& packet)
{
  if (packet.facilityCount < 0 || packet.facilityCount > kMaxFacilities || packet.controlPointCount < 0 ||
      packet.controlPointCount > kStratControlPointStorage ||
      (packet.facilityCount > 0 && packet.facilities == nullptr) ||
      (packet.controlPointCount > 0 && packet.controlPoints == nullptr)) {
    clientLog("[strtQueueSupercellPacket] supercell %d,%d with %d facilities and %d control points dropped",
              packet.x, packet.y, packet.facilityCount, packet.controlPointCount);
    return;
  }
  StratSupercellPacket copy;
  copy.time = packet.time;
  copy.x = packet.x;
  copy.y = packet.y;
  copy.facilities.assign(packet.facilities, packet.facilities + packet.facilityCount);
  copy.controlPoints.assign(packet.controlPoints, packet.controlPoints + packet.controlPointCount);
  if (TRNCELL* cell = findCell(packet.x, packet.y))
    scUpdate(cell, copy);
  else if (StratStatusNode* node = nodeFor({packet.x, packet.y}, "supercell packet"))
    node->supercells.assign(1, std::move(copy));  // a later status replaces an earlier one
}

void strtQueueCellPacket(const STRAT_CELL_PACKET& packet)
{
  if (packet.buildingCount <= 0 || packet.buildingCount > kMaxBuildings || packet.buildings == nullptr) {
    clientLog("[strtQueueCellPacket] cell packet of %d buildings dropped", packet.buildingCount);
    return;
  }
  StratCellPacket copy;
  copy.time = packet.time;
  copy.x16 = packet.x16;
  copy.y16 = packet.y16;
  copy.firstBuilding = packet.firstBuilding;
  copy.buildings.assign(packet.buildings, packet.buildings + packet.buildingCount);
  const CellKey key = cellOfKey(packet.x16, packet.y16);
  if (TRNCELL* cell = findCell(key.first, key.second))
    applyCellPacket(cell, copy);
  else if (StratStatusNode* node = nodeFor(key, "cell packet"))
    appendBounded(node->cells, std::move(copy), key, "cell packet");
}

int strtQueueEvent(const CP_OBJ_EVENT& event)
{
  const CellKey key = cellOfKey(event.key.x, event.key.y);
  if (TRNCELL* cell = findCell(key.first, key.second))
    applyEvent(cell, event);
  else if (StratStatusNode* node = nodeFor(key, "event"))
    appendBounded(node->events, CP_OBJ_EVENT(event), key, "event");
  return 0;
}

void strtQueueApplyCell(TRNCELL* cell)
{
  StrtCellView view;
  if (cell == nullptr || !cellView(cell, &view))
    return;
  auto it = queue().find({view.x, view.y});
  if (it == queue().end())
    return;
  StratStatusNode node = std::move(it->second);
  queue().erase(it);
  applyNode(cell, node);
}

void strtQueueDropCell(int x, int y) { queue().erase({x, y}); }

void strtQueueProcess()
{
  for (auto it = queue().begin(); it != queue().end(); ++it) {
    TRNCELL* cell = findCell(it->first.first, it->first.second);
    if (cell == nullptr)
      continue;
    StratStatusNode node = std::move(it->second);
    queue().erase(it);
    applyNode(cell, node);
    return;
  }
}

int strtQueueCellCount() { return int(queue().size()); }

void strtQueueClear() { queue().clear(); }
