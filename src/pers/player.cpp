// The local player as the scripts see it: its vehicle, side and country, physiology levels,
// sight range and the head shake.
#include "fp/fpweapon.h"
#include "pers/pers.h"
#include "veh/vehicle.h"
#include "veh/vehtype.h"

namespace {
Player gPlayer;
}  // namespace

Player* playerGetPlayer() { return persGetVehicle() ? &gPlayer : nullptr; }

vehVehicle* Player::GetVehicle() const { return persGetVehicle(); }

// The country the player spawned for, as the game host granted it with the vehicle.
int Player::GetCountry() const
{
  const vehVehicle* v = persGetVehicle();
  return v ? v->GetCountry() : 0;
}

int Player::GetSide() const { return GetCountry() == 4 ? 2 : 1; }

double Player::GetRangeSetting() const
{
  if (persVehicleCategoryIs(VEH_TYPE_PERSON)) return fpFPSGetAmmoInfo(7);
  return 200.0;
}

double Player::GetHealth() const
{
  float blood = 1.0f;
  persGetPhysiology(nullptr, nullptr, nullptr, &blood);
  return blood;
}

double Player::GetEnergy() const
{
  float energy = 1.0f;
  persGetPhysiology(nullptr, &energy, nullptr, nullptr);
  return energy;
}

void Player::ShakeHead() { persShakeHead(); }
