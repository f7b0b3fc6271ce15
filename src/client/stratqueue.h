// The strategic update queue: status reports of strategic objects (supercell packets, cell
// packets of buildings, control-point events) are applied at once when their terrain cell is
// loaded and otherwise kept per cell until the terrain loads it. The frame loop applies at most
// one waiting cell per frame.
#pragma once

#include <cstdint>
#include <vector>

#include "client/gamerecords.h"

struct CP_OBJ_EVENT;
struct TRNCELL;  // handle: the terrain's cells, handed back to its part of the handlers

// Facility or control-point status: object index, owner country, value.
struct FAC_INFO {
  int16_t index = 0;
  int16_t country = 0;
  int32_t value = 0;
};

// Building status: the second value is the building's damage state.
struct BUILD_INFO {
  int16_t value = 0;
  int16_t state = 0;
};

// Storage of the strategic service's packets.
constexpr int kStratControlPointStorage = 400;

// A supercell's status as the strategic service delivers it.
struct STRAT_SUPERCELL_PACKET {
  int16_t x = 0;
  int16_t y = 0;
  uint32_t time = 0;
  int32_t facilityCount = 0;
  FAC_INFO* facilities = nullptr;  // at least facilityCount records
  int32_t controlPointCount = 0;
  FAC_INFO* controlPoints = nullptr;
};

// A run of buildings of one supercell: key x * 16 and y * 16, first building index, states.
struct STRAT_CELL_PACKET {
  int16_t x16 = 0;
  int16_t y16 = 0;
  uint32_t time = 0;
  int32_t firstBuilding = 0;
  int32_t buildingCount = 0;
  BUILD_INFO* buildings = nullptr;  // at least buildingCount records
};

// The queue's copies of the packets.
struct StratSupercellPacket {
  uint32_t time = 0;
  int16_t x = 0;
  int16_t y = 0;
  std::vector<FAC_INFO> facilities;
  std::vector<FAC_INFO> controlPoints;
};

struct StratCellPacket {
  uint32_t time = 0;
  int16_t x16 = 0;
  int16_t y16 = 0;
  int32_t firstBuilding = 0;
  std::vector<BUILD_INFO> buildings;
};

// What the queue needs to know of a loaded terrain cell's strategic data.
struct StrtCellView {
  int x = 0, y = 0;                  // supercell coordinates
  bool hasFacilityTable = false;
  bool facilitiesPresent = false;
  int facilityCount = 0;             // entries of the facility table
  const int16_t* facilityIndex = nullptr;  // object index of each entry; null: the array is missing
  bool controlPointsPresent = false;
  struct BuildingList {
    int count = 0;
    const int16_t* index = nullptr;  // null: the list has no index array
  } buildings[16];
};

// The queue reaches the loaded cells through the terrain's part of the game's network handlers
// (client/nethandlers.h); without it no cell is loaded and every report waits.

// Applies the packet when its cell is loaded, else queues a copy under the cell. A packet whose
// counts exceed the facility table or the packet's storage is dropped with a log line.
void strtQueueSupercellPacket(const STRAT_SUPERCELL_PACKET& packet);
void strtQueueCellPacket(const STRAT_CELL_PACKET& packet);
// The same for one control-point event; 0.
int strtQueueEvent(const CP_OBJ_EVENT& event);
// Applies and removes the queue of a cell the terrain has just loaded.
void strtQueueApplyCell(TRNCELL* cell);
// Removes a cell's queue without applying it (the terrain released the cell).
void strtQueueDropCell(int x, int y);
// Once per frame: applies the first waiting cell (in x, then y order) that is loaded.
void strtQueueProcess();
// Applies a supercell packet to a loaded cell.
void scUpdate(TRNCELL* cell, const StratSupercellPacket& packet);
// Cells with queued reports, for the game's status and for tests.
int strtQueueCellCount();
// Empties the whole queue.
void strtQueueClear();
