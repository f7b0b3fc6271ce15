// The weapon-type fields that scripts read (a file of its own, so a test may stand in for it).
#include "weap/weap.h"

bool weaponTypeGetLuaFields(const weaponType* type, weaponTypeLuaFields* out) {
  if (type == nullptr || out == nullptr) return false;
  out->name = type->Name;
  out->fireType = static_cast<uint32_t>(type->FireType);
  out->rateOfFire = type->RateOfFire;
  out->dispersion = type->Dispersion;
  out->numRoundsInClip = static_cast<uint32_t>(type->NumRoundsInClip);
  out->reloadTime = type->ReloadTime;
  out->isPlacedWeapon = static_cast<uint32_t>(type->IsPlacedWeapon);
  out->maxOverSupply = static_cast<uint32_t>(type->MaxOverSupply);
  out->infResupply = type->InfResupply;
  out->clipType = type->ClipType;
  return true;
}
