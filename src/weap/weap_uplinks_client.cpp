// What the network client's tracked objects hand to the weapons: a relayed round's flight.
#include "client/sto.h"
#include "weap/weap.h"

void weapRegisterStoHandlers() { stoHandlers().startRelayedRound = weapAmmoStartRelayed; }
