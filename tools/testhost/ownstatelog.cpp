// The test host's log of own-state records.
#include "ownstatelog.h"

#include <cstdio>

#include "client/comm.h"
#include "client/poscodec.h"
#include "ordnance.h"
#include "support/gamehost.h"

namespace ownstatelog {

// Decodes each own-state record, hands the vehicle's position to the ordnance code, which places
// its rounds by it, and prints it. A record that does not decode is logged and dropped before
// either happens.
bool install(qx3test::GameHost& host)
{
  return host.alsoOnReceive(COMM_SERVICE, 34, [](qx3test::GameHost&, int endpoint, ACTION_OBJECT* action) {
    VEHICLE_UPDATE_HEADER h{};
    if (vupdEncodeOwnState(0, action->buffer, action->position, &h) < 0 || h.encodedSize == 0) {
      std::printf("[testhost] an own-state record that does not decode, on connection %d\n", endpoint);
      std::fflush(stdout);
      return;
    }
    // Centimetres; the altitude travels with a 2000 m offset.
    const double at[3] = {h.absolute[0] / 100.0, h.absolute[1] / 100.0, h.absolute[2] / 100.0 - 2000.0};
    // A raw height of 215000 cm is passed on as 2150 - 2000 = 150 m.
    ordnance::noteOwnState(at);
    std::printf("[testhost] own state: vehicle %u at %.2f %.2f %.2f m flags %x\n", h.handle, h.absolute[0] / 100.0,
                h.absolute[1] / 100.0, h.absolute[2] / 100.0 - 2000.0, unsigned(h.flags));
    std::fflush(stdout);
  });
}

}  // namespace ownstatelog
