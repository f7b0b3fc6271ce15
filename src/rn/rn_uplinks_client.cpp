// The loading screen's part of the game's network handlers: the network start-up's status lines.
#include "client/nethandlers.h"
#include "rn/rn.h"

namespace {

void status(const char* key) { rnlogoSetStatus("%s", key); }

}  // namespace

void rnRegisterClientHandlers() { netHandlersServiceFill(NET_PART_LOADING).status = status; }
