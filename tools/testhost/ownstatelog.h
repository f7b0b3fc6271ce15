// The test host's log of the own-state records (message 34) a client sends: one line per record,
// so a test can follow the player's vehicle through the host's output.
#pragma once

namespace qx3test {
class GameHost;
}

namespace ownstatelog {

// Logs every own-state record on the host's connections as
// "[testhost] own state: vehicle <id> at <x> <y> <altitude> m flags <hex>"; register after the
// host has started. False when the registration failed.
bool install(qx3test::GameHost& host);

}  // namespace ownstatelog
