// The strategic status service (151): supercell and cell status, control-point facilities, and the
// player's vehicle strategic report.
//
// A batch (message 0) is unpacked packet by packet into two process-wide packet instances that are
// overwritten by every packet: supercell packets go to the client (ApplySuperCellStatus), cell
// packets to the strategic update queue. The consumers copy what they keep.
#pragma once

#include <cstdint>

#include "client/gamerecords.h"
#include "client/stratqueue.h"
#include "dorv/fields.h"

constexpr uint8_t STRT_SERVICE = 151;

// Storage of the process-wide packets' lists.
constexpr int kStratFacilityStorage = 128;  // a signed 8-bit count
constexpr int kStratBuildingStorage = kMaxBuildings;

// Registers service 151's messages (13, 0, 14); 0, or -22 when a registration threw.
int strtInstallClientCallbacks();

// Message 13: the vehicle strategic report the vehicle manager sends.
struct STRT_VEHICLE_REPORT {
  sdm_lookup_id first;
  sdm_lookup_id second;
  uint32_t value = 0;
  WEAPON_SPEC spec{};
  uint32_t distance = 0;
  uint32_t heading = 0;   // whole degrees 0-359
  uint32_t altitude = 0;  // 0 unless above zero
  uint32_t speed = 0;

  int packer(int direction, ACTION_OBJECT* action);
};

// Sends the vehicle strategic report (message 13); dorvSend's result.
int strtSendVehicleReport(int connection, STRT_VEHICLE_REPORT& report);
// Asks for a control point's facilities (message 14); dorvSend's result.
int strtRequestCPFacilities(int connection, const sdm_lookup_id& controlPoint);

// Wire forms, one routine for both directions; the new position or negative. Unpacking fails with
// -22 when a positive count has no storage (or exceeds it); a cell packet also needs a count of 1
// or more.
int strtPackSupercellPacket(int direction, ACTION_OBJECT* action, STRAT_SUPERCELL_PACKET& packet);
int strtPackCellPacket(int direction, ACTION_OBJECT* action, STRAT_CELL_PACKET& packet);
// Message 14's answer: at most 64 facilities are read (or written) whatever the count says.
int strtPackCPFacilities(int direction, ACTION_OBJECT* action, CPFacilitiesUpdate& update);

// The process-wide packet instances the batch is unpacked into, with their list storage.
STRAT_SUPERCELL_PACKET& strtSupercellPacket();
STRAT_CELL_PACKET& strtCellPacket();
