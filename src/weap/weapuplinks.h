// What the weapons reach in the persona above them: a blast's concussion near the player's eye.
// The table is installed at start-up; until then, and after null is installed, the entry does
// nothing. What the lessons hear goes to the lesson sink.
#pragma once

struct vehVehicle;
struct mlVEHICLE;
struct weapAmmo;
struct weaponType;
struct trnCDTerrainObject;
struct OBJECT;
struct weapWeapon;

// What the weapons need from the persona.
struct WEAP_PERSONA_OPS {
  // A round burst: the concussion it brings when near the player's eye.
  void (*explosionNearby)(weapAmmo* round);
};
// Installs the persona's table; null restores the neutral one.
void weapSetPersonaOps(const WEAP_PERSONA_OPS* ops);
const WEAP_PERSONA_OPS& weapPersona();

