// The local player's record: what he is in, written where it changes and read by all.
#include "app/core/localplayer.h"

namespace {
LocalPlayer gPlayer;
}  // namespace

const LocalPlayer& localPlayer() { return gPlayer; }

bool localPlayerCategoryIs(int category) { return gPlayer.vehicle && category != 0 && gPlayer.category == category; }

void localPlayerSetVehicle(vehVehicle* vehicle, mlVEHICLE* model, int category)
{
  gPlayer.vehicle = vehicle;
  gPlayer.model = model;
  gPlayer.category = category;
}

void localPlayerSetModel(const vehVehicle* vehicle, mlVEHICLE* model)
{
  if (vehicle && vehicle == gPlayer.vehicle) gPlayer.model = model;
}

void localPlayerSetCrewPosition(int position) { gPlayer.crewPosition = position; }

void localPlayerSetDeathView(bool on) { gPlayer.deathView = on; }

void localPlayerForget(const vehVehicle* vehicle)
{
  if (!vehicle || vehicle != gPlayer.vehicle) return;
  const LocalPlayerCrew crew = gPlayer.crew;
  gPlayer = LocalPlayer{};
  gPlayer.crew = crew;
}

void localPlayerSetGLoad(float g) { gPlayer.crew.gLoad = g; }

void localPlayerSetControl(float ability, bool unconscious)
{
  gPlayer.crew.controlAbility = ability;
  gPlayer.crew.unconscious = unconscious;
}

void localPlayerSetPhysiology(const LocalPlayerPhysiology& values) { gPlayer.crew.physiology = values; }

void localPlayerSetCrewStates(uint16_t deadPlaces, uint16_t disabledPlaces)
{
  gPlayer.crew.deadPlaces = deadPlaces;
  gPlayer.crew.disabledPlaces = disabledPlaces;
}

bool localPlayerCrewDead(unsigned position) { return position < 16 && (gPlayer.crew.deadPlaces >> position & 1u); }

bool localPlayerCrewDisabled(unsigned position)
{
  return position < 16 && (gPlayer.crew.disabledPlaces >> position & 1u);
}

void localPlayerSetConvergence(float metres) { gPlayer.crew.convergence = metres; }

void localPlayerSetSightRange(float metres) { gPlayer.crew.sightRange = metres; }
