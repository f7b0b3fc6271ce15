// The persona's part of the game's network handlers: rank names, a report naming a player, the end
// of each update list, and the comm service's death by a building and position set.
#include "app/core/frameclock.h"
#include "client/GameClient.h"
#include "client/nethandlers.h"
#include "dorv/names.h"
#include "map/map.h"
#include "ml/ml.h"
#include "pers/pers.h"
#include "ui/ui.h"
#include "veh/veh.h"

namespace {

const wchar_t* rankName(int rank, int country, int branch)
{
  return persRankGet(rank) != nullptr ? persRankName(rank, country, branch) : nullptr;
}

// The reported player's label shows when it is within range of the own vehicle (never stored);
// its map icon shows for 30 s either way.
void playerReported(uint64_t name)
{
  vehVehicle* own = persGetVehicle();
  vehVehicle* reported = vehmainFindVehicleByChatHandle(name);
  VEH_RANGE_INFO mine{}, theirs{};
  if (own != nullptr && reported != nullptr && own != reported && vehGetRangeInfo(own, &mine) &&
      vehGetRangeInfo(reported, &theirs)) {
    const double range = gcReportRange(theirs.kind, mine.category, mine.cls, mine.type);
    double squared = 0.0;
    for (int i = 0; i < 3; ++i)
      squared += (mine.position[i] - theirs.position[i]) * (mine.position[i] - theirs.position[i]);
    if (range > 0.0 && squared <= range) {
      vehtagShowUntil(reported, 30000);
      uiGameEvent(25, "'%s'", nameToNarrow(name));
    }
  }
  uiMapSetPlayerIconState(uint32_t(name), uint32_t(name >> 32), 4, 0, gameloopTime + 30000);
}

}  // namespace

void persRegisterClientHandlers()
{
  NET_HANDLERS_SERVICE& handlers = netHandlersServiceFill(NET_PART_PERSONA);
  handlers.rankName = rankName;
  handlers.playerReported = playerReported;
  handlers.deathByBuilding = [] { persKillCrew(); };
  // The host places the player's vehicle; without one in the world the message is refused.
  handlers.positionSet = [](double x, double y, double z) {
    mlVEHICLE* model = persGetLocalMLModel();
    if (model == nullptr)
      return false;
    mlSetModelPosition(model, x, y, z);
    return true;
  };
}
