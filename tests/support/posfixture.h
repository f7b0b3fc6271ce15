// Writer of position-update messages (comm message 35) for tests and the test host, built on the
// codec's own block packers: what a server would send.
#pragma once

#include <climits>
#include <cstdint>
#include <vector>

#include "client/poscodec.h"

namespace qx3test {

struct UpdateListWriter {
  uint32_t mode = 0;
  static constexpr int32_t kAuto = INT32_MIN;
  int32_t count = kAuto;  // kAuto: the number of entries
  uint32_t flags = VUPD_MSG_ENTRIES;
  int32_t refCell[2] = {0, 0};
  std::vector<VUPD_REMOVAL> removals;
  uint32_t worldTime[4] = {0, 0, 0, 0};  // second of day, rate, fog set, fog option (flag 0x40)
  std::vector<VEHICLE_UPDATE_HEADER> entries;  // written in order, entry i in the group the mode gives it
  int8_t trailer[2] = {-1, -1};                // written with flag 0x80
  std::vector<CP_OBJ_EVENT> events[2];
  uint8_t eventCounts[2] = {0, 0};             // 0: the size of the list

  // The precision group of entry i under the writer's mode (3: beyond the groups).
  int groupOf(int i) const
  {
    static const int kGroups[5][3] = {{4, 4, 4}, {6, 10, 8}, {4, 10, 11}, {5, 10, 13}, {6, 10, 10}};
    const int* g = kGroups[mode < 5 ? mode : 0];
    if (i < g[0]) return 0;
    if (i < g[0] + g[1]) return 1;
    if (i < g[0] + g[1] + g[2]) return 2;
    return 3;
  }

  // Takes the cell holding the world point (x, y) (cm) as the reference cell and puts every entry's
  // horizontal position (its absolute one) relative to it, as a server near that point sends them.
  void centreOn(int32_t xCm, int32_t yCm)
  {
    refCell[0] = xCm / VUPD_CELL_CM;
    refCell[1] = yCm / VUPD_CELL_CM;
    for (VEHICLE_UPDATE_HEADER& e : entries)
      for (int i = 0; i < 2; ++i)
        e.relative[i] = e.absolute[i] - refCell[i] * VUPD_CELL_CM;
  }

  // Writes the message payload; the bit length, or negative.
  int write(uint8_t* bytes, int size)
  {
    ACTION_OBJECT a;
    a.buffer = DorvBuffer::ofBytes(bytes, size_t(size));
    a.position = 0;
    DorvFields f(1, &a);
    int32_t n = count != kAuto ? count : int32_t(entries.size());
    uint32_t flagsOut = flags | (removals.empty() ? 0u : uint32_t(VUPD_MSG_REMOVALS));
    f.u32(mode, 8);
    f.i32(n, 8);
    f.u32(flagsOut, 8);
    f.i32(refCell[0], 20);
    f.i32(refCell[1], 20);
    if (flagsOut & VUPD_MSG_REMOVALS) {
      uint32_t r = uint32_t(removals.size());
      f.u32(r, 8);
      for (VUPD_REMOVAL& v : removals) {
        f.u32(v.reason, 2);
        f.u32(v.handle, 30);
      }
    }
    if (flagsOut & VUPD_MSG_WORLDTIME) {
      f.u32(worldTime[0], 18);
      f.u32(worldTime[1], 6);
      f.u32(worldTime[2], 4);
      f.u32(worldTime[3], 4);
    }
    vupdSetReferenceCell(refCell[0], refCell[1]);
    if (flagsOut & VUPD_MSG_ENTRIES) {
      for (size_t i = 0; i < entries.size(); ++i) {
        VEHICLE_UPDATE_HEADER& e = entries[i];
        const int g = groupOf(int(i));
        a.position = vupdPackHeader(1, a.buffer, a.position, &e);
        if (e.flags & VUPD_MOTION) {
          a.position = vupdPackPosition(1, a.buffer, a.position, &e);
          a.position = vupdPackMotion(1, a.buffer, a.position, &e, g);
        }
        if (e.flags & VUPD_RIDER)
          a.position = vupdPackRider(1, a.buffer, a.position, &e);
        if (e.flags & VUPD_TURRETS)
          a.position = vupdPackTurrets(1, a.buffer, a.position, &e);
      }
    }
    if (flagsOut & VUPD_MSG_TRAILER) {
      f.i8(trailer[0]);
      f.i8(trailer[1]);
    }
    for (int l = 0; l < 2; ++l) {
      uint8_t c = eventCounts[l] ? eventCounts[l] : uint8_t(events[l].size());
      f.u8(c);
      for (CP_OBJ_EVENT& e : events[l])
        a.position = vupdPackCpEvent(1, a.buffer, a.position, &e);
    }
    return a.position;
  }
};

}  // namespace qx3test
