// The infantry's part of the game's network handlers.
#include "client/nethandlers.h"
#include "fp/fp.h"

void fpRegisterClientHandlers()
{
  netHandlersServiceFill(NET_PART_INFANTRY).infantry = {
      .tableContact = fpFPSSetTableContact,
      .resupply = fpFPSResupply,
  };
}
