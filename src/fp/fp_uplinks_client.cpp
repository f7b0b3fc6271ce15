// The infantry's part of the game's network handlers: the reply to a facility contact and a
// resupply notice (of the comm service or the second channel).
#include "client/nethandlers.h"
#include "fp/fp.h"

void fpRegisterClientHandlers()
{
  NET_HANDLERS_SERVICE& handlers = netHandlersServiceFill(NET_PART_INFANTRY);
  handlers.tableContact = fpFPSSetTableContact;
  handlers.resupply = fpFPSResupply;
}
