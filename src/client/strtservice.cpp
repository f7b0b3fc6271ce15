// The strategic status service (151): registration, the status batch, the control-point
// facilities and the vehicle strategic report.
#include "client/strtservice.h"

#include <algorithm>

#include "client/Client.h"
#include "client/route.h"
#include "client/svcrecv.h"
#include "dorv/register.h"

namespace {

constexpr const char* kStrtService = "strategic";

struct StrtHandles {
  DorvHandle report = nullptr, batch = nullptr, facilities = nullptr;
};
StrtHandles gStrtHandles;

// The packets of a batch and their list storage, overwritten by every packet.
FAC_INFO gFacilities[kStratFacilityStorage];
FAC_INFO gControlPoints[kStratControlPointStorage];
BUILD_INFO gBuildings[kStratBuildingStorage];
STRAT_SUPERCELL_PACKET gSupercell{0, 0, 0, 0, gFacilities, 0, gControlPoints};
STRAT_CELL_PACKET gCell{0, 0, 0, 0, 0, gBuildings};

// Marks the action failed (-22) with a log line naming the refused count.
int refuse(ACTION_OBJECT* action, const char* what, int count)
{
  clientLog("[strategic] %s with a count of %d refused", what, count);
  return action->position = -DORV_EINVAL;
}

// The answer of message 14 with the packer the receive helper expects.
struct FacilitiesRecord : CPFacilitiesUpdate {
  int packer(int direction, ACTION_OBJECT* action) { return strtPackCPFacilities(direction, action, *this); }
};

int recvFacilities(ACTION_OBJECT* action)
{
  return svcReceive<FacilitiesRecord>(action, kStrtService, "control-point facilities", routeCPFacilitiesUpdate);
}

// Unpacks `count` packets one after the other into `packet`, stamps each and hands it to `use`;
// false at the first packet that fails.
template <class Packet, class Use>
bool eachPacket(ACTION_OBJECT* action, int count, Packet& packet, int (*unpack)(int, ACTION_OBJECT*, Packet&),
                const char* what, uint32_t stamp, Use use)
{
  for (int i = 0; i < count; ++i) {
    const int r = unpack(0, action, packet);
    if (r < 0) {
      svcDropLine(kStrtService, what, action->connection, r);
      return false;
    }
    packet.time = stamp;
    use(packet);
  }
  return true;
}

// Message 0: the supercell packets go to the client, the cell packets to the strategic update
// queue; the first packet that fails ends the batch, those before it stay applied.
int recvBatch(ACTION_OBJECT* action)
{
  return svcGuard(kStrtService, "status batch", [&] {
    DorvFields f(0, action);
    int8_t supercells = 0, cells = 0;
    f.i8(supercells);
    f.i8(cells);
    if (!f.ok()) {
      svcDropLine(kStrtService, "status batch", action->connection, f.position());
      return f.position();
    }
    const uint32_t stamp = dorvClockMs20();
    const int connection = action->connection;
    if (eachPacket(action, supercells, gSupercell, strtPackSupercellPacket, "supercell packet", stamp,
                   [connection](const STRAT_SUPERCELL_PACKET& p) { routeSuperCellStatus(connection, p); }))
      eachPacket(action, cells, gCell, strtPackCellPacket, "cell packet", stamp, strtQueueCellPacket);
    return action->position;
  });
}

}  // namespace

// ---- records ------------------------------------------------------------------------------------

int STRT_VEHICLE_REPORT::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.objectId(first);
  f.u32(value);
  f.objectId(second);
  packWeaponSpec(f, spec);
  f.u32(distance);
  f.u32(heading);
  f.u32(altitude);
  f.u32(speed);
  return f.position();
}

int strtPackSupercellPacket(int direction, ACTION_OBJECT* action, STRAT_SUPERCELL_PACKET& packet)
{
  DorvFields f(direction, action);
  f.i16(packet.x);
  f.i16(packet.y);
  int8_t facilities = int8_t(std::clamp(packet.facilityCount, 0, 127));
  int8_t controlPoints = int8_t(std::clamp(packet.controlPointCount, 0, 127));
  f.i8(facilities);
  f.i8(controlPoints);
  if (!f.ok())
    return f.position();
  if (facilities > 0 && packet.facilities == nullptr)
    return refuse(action, "supercell packet without facility storage", facilities);
  if (controlPoints > 0 && packet.controlPoints == nullptr)
    return refuse(action, "supercell packet without control-point storage", controlPoints);
  if (!f.packing()) {
    packet.facilityCount = std::max<int>(facilities, 0);
    packet.controlPointCount = std::max<int>(controlPoints, 0);
  }
  for (int i = 0; i < facilities && f.ok(); ++i) {
    FAC_INFO& fac = packet.facilities[i];
    uint32_t value = uint32_t(fac.value);
    f.i16(fac.country, 4);
    f.u32(value, 4);
    if (!f.packing()) {
      fac.index = 0;  // the facility's index does not travel: its place in the list says it
      fac.value = int32_t(value);
    }
  }
  for (int i = 0; i < controlPoints && f.ok(); ++i) {
    FAC_INFO& cp = packet.controlPoints[i];
    f.i16(cp.index, 12);
    f.i16(cp.country, 4);
    f.i32(cp.value);
  }
  return f.position();
}

int strtPackCellPacket(int direction, ACTION_OBJECT* action, STRAT_CELL_PACKET& packet)
{
  DorvFields f(direction, action);
  f.i16(packet.x16);
  f.i16(packet.y16);
  int16_t first = int16_t(packet.firstBuilding);
  int16_t count = int16_t(std::clamp(packet.buildingCount, 0, kStratBuildingStorage));
  f.i16(first);
  f.i16(count);
  if (!f.ok())
    return f.position();
  if (count > 0 && packet.buildings == nullptr)
    return refuse(action, "cell packet without building storage", count);
  if (!f.packing()) {
    if (count <= 0)
      return refuse(action, "cell packet", count);
    // The storage shared by the cell packets holds 800 buildings.
    if (count > kStratBuildingStorage)
      return refuse(action, "cell packet beyond the building storage", count);
    packet.firstBuilding = first;
    packet.buildingCount = count;
  }
  for (int i = 0; i < count && f.ok(); ++i) {
    BUILD_INFO& b = packet.buildings[i];
    f.i16(b.state, 4);
    if (!f.packing())
      b.value = 0;
  }
  return f.position();
}

int strtPackCPFacilities(int direction, ACTION_OBJECT* action, CPFacilitiesUpdate& update)
{
  DorvFields f(direction, action);
  f.objectId(update.key);
  f.u32(update.value4, 4);
  f.u32(update.country, 4);
  f.i32(update.flags);
  uint32_t count = std::min<uint32_t>(update.count, 255);
  f.u32(count, 8);
  // Only the first 64 facilities are read; the rest of the message is left unread.
  const uint32_t kept = std::min<uint32_t>(count, kMaxFacilities);
  if (!f.packing())
    update.count = kept;
  for (uint32_t i = 0; i < kept && f.ok(); ++i) {
    CPFacilityEntry& e = update.facilities[i];
    uint32_t flags = uint32_t(e.flags);
    f.objectId(e.key);
    f.u32(e.country, 4);
    f.u32(flags, 4);
    if (!f.packing())
      e.flags = int32_t(flags);
  }
  return f.position();
}

STRAT_SUPERCELL_PACKET& strtSupercellPacket() { return gSupercell; }
STRAT_CELL_PACKET& strtCellPacket() { return gCell; }

// ---- senders ------------------------------------------------------------------------------------

int strtSendVehicleReport(int connection, STRT_VEHICLE_REPORT& report)
{
  return dorvSend(connection, gStrtHandles.report, &report);
}

int strtRequestCPFacilities(int connection, const sdm_lookup_id& controlPoint)
{
  sdm_lookup_id key = controlPoint;
  return dorvSend(connection, gStrtHandles.facilities, &key);
}

// ---- registration -------------------------------------------------------------------------------

int strtInstallClientCallbacks()
{
  return dorvInstall([] {
    CallBackRegister run(STRT_SERVICE, 0, 0);
    run.dorvRegisterCallback(13, svcSendRecord<STRT_VEHICLE_REPORT>, nullptr, &gStrtHandles.report);
    run.dorvRegisterCallback(0, nullptr, recvBatch, &gStrtHandles.batch);
    run.dorvRegisterCallback(14, svcSendObjectId, recvFacilities, &gStrtHandles.facilities);
  });
}
