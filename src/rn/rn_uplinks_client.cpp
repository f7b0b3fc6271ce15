// The loading screen's entry of the game client's table: the network start-up's status lines.
#include "client/gamehandlers.h"
#include "rn/rn.h"

namespace {

void status(const char* key) { rnlogoSetStatus("%s", key); }

}  // namespace

void rnRegisterClientHandlers() { gameClientHandlers().status = status; }
