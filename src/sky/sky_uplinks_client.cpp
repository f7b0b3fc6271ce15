// The world's part of the game's network handlers: the server's time block sets the weather and has
// the terrain and the object store refresh.
#include "client/nethandlers.h"
#include "ob/ob.h"
#include "sky/sky.h"
#include "trn/trn.h"

namespace {

void worldTimeApplied(int fogSet, int fogOption)
{
  if (fogSet > 0 && fogOption > 0) {
    trnSetFog(fogSet - 1, fogOption - 1, 0);
    cloudsOnWeatherChange();
  }
  trnSetResetFlag(1);
  obUpdateCollisionList(1);
}

}  // namespace

void skyRegisterClientHandlers() { netHandlersServiceFill(NET_PART_WORLD).worldTimeApplied = worldTimeApplied; }
