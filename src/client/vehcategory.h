// Vehicle categories: the Type of a vehicle type ("type" words "float", "person", "air", "ground",
// "sea" in the database). The vehicles, their physics model, the weapons, the soldiers, the effects
// and the records of the wire all speak of a vehicle by its category, so the values live here,
// below every one of them.
#pragma once

enum VEH_TYPE {
  VEH_TYPE_NONE = 0,
  VEH_TYPE_FLOATER = 1,
  VEH_TYPE_PERSON = 2,
  VEH_TYPE_AIR = 3,
  VEH_TYPE_GROUND = 4,
  VEH_TYPE_SEA = 5,
  VEH_MAXTYPE = 6,
};
