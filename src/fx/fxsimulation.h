// What the effects and sounds read of the vehicles, physics models and rounds they follow.
#pragma once

struct vehVehicle;
struct mlVEHICLE;
struct weapAmmo;
struct OBJECT;
struct trnCDTerrainObject;

// An opening of the player's crew position i (0 outside 0..15), the canopy first and the hatch
// second (the order of the vehicle type's sight-blocking words): open when the physics model marks
// the position exposed; shut when the position has no such opening; otherwise open while the
// vehicle's smoothed opening value is above zero.
bool fxCrewOpeningOpen(int position, bool first);
// A vehicle's category (VEH_TYPE_ value); -1 without a vehicle or a type.
int fxVehicleCategory(const vehVehicle* vehicle);
// A vehicle's position and velocity, its physics model's when it has one; false (both left as
// they are) without a vehicle.
bool fxVehicleMotion(const vehVehicle* vehicle, double position[3], double velocity[3]);
// A vehicle's engine sound slots (their count through count); null without a vehicle.
int* fxVehicleEngineSounds(vehVehicle* vehicle, int* count);
// A physics model's terrain-object candidates: their count, the list through out.
int fxModelCandidates(mlVEHICLE* model, trnCDTerrainObject*** out);
// Whether a live round has finished, and its position and velocity.
bool fxRoundFinished(const weapAmmo* round);
void fxRoundMotion(const weapAmmo* round, double position[3], double velocity[3]);
// The name of a round's ammunition type (its explosion's effect); null without a type.
const char* fxRoundTypeName(const weapAmmo* round);
// The object a round carries (null without one), and the sound slot that follows it.
OBJECT* fxRoundAttachedObject(const weapAmmo* round);
int fxRoundSoundSlot(const weapAmmo* round);
