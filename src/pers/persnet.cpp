// What the persona does with the network's messages: rank names for the who list, a report naming
// a player, the position the host sets on the player's vehicle.
#include "pers/persnet.h"

#include "app/core/frameclock.h"
#include "client/GameClient.h"
#include "dorv/names.h"
#include "map/map.h"
#include "ml/ml.h"
#include "pers/pers.h"
#include "ui/ui.h"
#include "veh/veh.h"

const wchar_t* persKnownRankName(int rank, int country, int branch)
{
  return persRankGet(rank) != nullptr ? persRankName(rank, country, branch) : nullptr;
}

void persPlayerReported(uint64_t name)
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

bool persSetVehiclePosition(double x, double y, double z)
{
  mlVEHICLE* model = persGetLocalMLModel();
  if (model == nullptr)
    return false;
  mlSetModelPosition(model, x, y, z);
  return true;
}
