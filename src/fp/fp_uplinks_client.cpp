// The infantry's entries of the game client's table and of the second channel's sinks: the reply
// to a facility contact and a resupply notice.
#include "client/gamehandlers.h"
#include "client/netcode2.h"
#include "fp/fp.h"

void fpRegisterClientHandlers()
{
  gameClientHandlers().tableContact = fpFPSSetTableContact;
  netcode2SetResupplySink(fpFPSResupply);
}
