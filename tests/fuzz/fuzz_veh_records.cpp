// Fuzzes what the server sends to the vehicle manager: the input is a run of records, each picked
// by its first byte: a decoded position update, a removal, a received hit (message 43), a
// mobile-spawn notice (message 64) or a manager frame, applied to a handful of live vehicles of a
// small type database in a temporary data folder. Nothing a peer sends may crash or stop the
// client.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_files.h"
#include "app/gameloop.h"
#include "client/comm.h"
#include "client/poscodec.h"
#include "veh/veh.h"
#include "veh/vehicle.h"
#include "veh/vehpriv.h"

namespace {

bool setUpRecords()
{
  const std::string& root = fuzzfiles::dataFolder("vehrec");
  if (root.empty()) std::abort();
  auto put = [&](const char* name, const char* text) { fuzzfiles::writeFile(root + "/vehicles/" + name, text); };
  put("vehicles.xml", "<vehicles><vehicle id='tank' file='t/t.xml'/><vehicle id='man' file='t/m.xml'/></vehicles>");
  put("t/t.xml", "<vehicle type='ground'><include file='t.state'/><variant id='tank' shape='tank'/></vehicle>");
  put("t/m.xml", "<vehicle type='person'><variant id='man' shape='man'/></vehicle>");
  put("t/t.state",
      "dofstate 1 hatch1 hatch 1 600\nsmokestate 1 exhaust1 exhaust_l exhaust 1\nsound 1 engine1 enginesound 1\n"
      "effect 0 crashexplosion crashexplosion\ndofstate 0 hulk hulk\n");
  if (vehmainInit() != 0) std::abort();
  return true;
}

template <class T>
size_t take(T* out, const uint8_t* data, size_t size)
{
  std::memset(static_cast<void*>(out), 0, sizeof *out);
  const size_t n = size < sizeof *out ? size : sizeof *out;
  std::memcpy(static_cast<void*>(out), data, n);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static bool ready = setUpRecords();
  (void)ready;
  if (size > 4096) return 0;
  vehmainFreeAllVehicles();
  gameloopTime = 1000;
  for (int id = 1; id <= 4; ++id) {
    vehVehicle* v = nullptr;
    vehmainAllocVehicle(&v, id, id == 4 ? 1 : 0);
  }
  size_t at = 0;
  while (at + 2 <= size) {
    const uint8_t op = data[at++] % 5;
    const uint8_t arg = data[at++];
    switch (op) {
      case 0: {
        VEHICLE_UPDATE_HEADER update;
        at += take(&update, data + at, size - at);
        update.handle = arg % 6;
        vehProcessPositionUpdate(update);
        break;
      }
      case 1:
        vehRemoveVehicle(int8_t(arg), 0);
        break;
      case 2: {
        VEHICLE_HIT hit;
        at += take(&hit, data + at, size - at);
        hit.value3 = arg % 6;
        vehProcessVehicleHit(hit);
        break;
      }
      case 3:
        vehProcessMobileSpawnUpdate(arg);
        break;
      default:
        gameloopTime += arg * 10;
        vehmainUpdate();
        vehPositionUpdateTick(nullptr);
        break;
    }
  }
  return 0;
}
