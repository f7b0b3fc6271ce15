// The vehicle type database: every kind of body in the world (aircraft, ground vehicle, ship,
// soldier) as read at start-up from "vehicles/vehicles.xml" (expanded by includes, variants and
// mass files) and the small per-type text files. Read-only once loaded.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "veh/veh.h"
#include "weap/weap.h"

struct weaponType;
typedef struct _xmlDoc xmlDoc;
typedef struct _xmlNode xmlNode;

// Fixed capacities of one type.
enum {
  VEH_MAX_STATES = 64,
  VEH_MAX_ZONES = 128,
  VEH_MAX_POSITIONS = 16,
  VEH_MAX_LOADOUTS = 8,
  VEH_MAX_MOUNTS = 16,
  VEH_MAX_MOUNT_WEAPONS = 4,
  VEH_MAX_MASSES = 32,
  VEH_MAX_ENGINES = 4,
  VEH_MAX_SPEED_RANGES = 8,
  VEH_MAX_LOADOUT_SOUNDS = 8,
};

// Kinds of named states and what they drive.
enum {
  VEH_STATE_DOF = 1,
  VEH_STATE_SMOKE = 2,
  VEH_STATE_SOUND = 3,
  VEH_STATE_EFFECT = 4,
  VEH_STATE_VISDAMAGE = 5,
};
enum {
  VEH_SUB_GEAR = 1, VEH_SUB_FLAP, VEH_SUB_PROP, VEH_SUB_CANOPY, VEH_SUB_HATCH, VEH_SUB_EXHAUST,
  VEH_SUB_OILLEAK, VEH_SUB_FUELLEAK, VEH_SUB_GLYCOLLEAK, VEH_SUB_ENGINEFIRE, VEH_SUB_FUELFIRE,
  VEH_SUB_WINGVORTEX, VEH_SUB_ENGINESOUND, VEH_SUB_BOMBBAYDOOR, VEH_SUB_TANKFIRE, VEH_SUB_DIVESIREN,
  VEH_SUB_DIVEBRAKE, VEH_SUB_CRASHEXPLOSION, VEH_SUB_CRASHEJECTRIDERS, VEH_SUB_TREADDUST,
  VEH_SUB_VISDAMAGE_PART,
};

// One named state of a type.
struct VEHICLE_STATE {
  int32_t Kind;
  int32_t SubKind;
  int32_t Param1, Param2;
  int32_t CrewStation;
  char Name[32];
  char Name2[32], Name3[32], Name4[32];
  double Number;
};

// One weapon loadout: 16 mounts of up to 4 weapons.
struct VEHICLE_LOADOUT {
  char MountObject[VEH_MAX_MOUNTS][32];
  int32_t MountSound[VEH_MAX_MOUNTS];
  int32_t RecoilNum[VEH_MAX_MOUNTS];
  float RecoilTime[VEH_MAX_MOUNTS];
  weaponType* Weapons[VEH_MAX_MOUNTS][VEH_MAX_MOUNT_WEAPONS];
  char WeaponObject[VEH_MAX_MOUNTS][VEH_MAX_MOUNT_WEAPONS][32];
};

// One named mass.
struct VEHICLE_MASS {
  char Name[64];
  double Mass;
  double Volume;
  double ModelCm[3];
  double UnitInertia[3][3];
};

struct vehType {
  // Every member has its initialiser: the record (some 55 KB) is zeroed once, by them, and not a
  // second time as a whole when a table makes room for a new one.
  vehType() {}

  std::map<std::string, std::string> TurretSounds[VEH_MAX_POSITIONS];
  std::string InfoText;
  int32_t VehicleTypeNum = 0;
  int32_t Type = 0;
  WEAPON_SPEC WeaponSpec{};
  int32_t OnlineOnly = 0;
  int32_t VehicleIsMultiCrew = 0;
  int32_t HasTreadSound = 0;
  int32_t HasBrakeSound = 0;
  VEHICLE_LOADOUT Loadouts[VEH_MAX_LOADOUTS]{};
  int32_t StateCount = 0;
  VEHICLE_STATE States[VEH_MAX_STATES]{};
  float TotalMass = 0;
  VEHICLE_MASS Masses[VEH_MAX_MASSES]{};
  char Shape[32]{};
  char Id[32]{};
  char Icon[32]{};
  char Description[64]{};
  char Directory[64]{};
  char VehFile[64]{};
  char ControlFile[64]{};
  char HitFile[64]{};
  char StateFile[64]{};
  char TurretFile[64]{};
  char LoadoutFile[64]{};
  char XSoundFile[64]{};
  char EngineSounds[VEH_MAX_ENGINES][32]{};
  char RollSound[32]{};
  char BrakeSound[32]{};
  float EngineSpeedStart[VEH_MAX_SPEED_RANGES]{}, EngineSpeedEnd[VEH_MAX_SPEED_RANGES]{};
  float EnginePitchStart[VEH_MAX_SPEED_RANGES]{}, EnginePitchEnd[VEH_MAX_SPEED_RANGES]{};
  char StukaSiren[32]{};
  char LoadoutSounds[VEH_MAX_LOADOUT_SOUNDS][32]{};
  char HitSounds[3][32]{};
  char ShrapHitSounds[3][32]{};
  float HitEnergyMaxVolume = 0;
  int32_t ZoneCount = 0;
  char ZoneNames[VEH_MAX_ZONES][32]{};
  float ZoneArmor[VEH_MAX_ZONES]{};
  float ZoneColumn3[VEH_MAX_ZONES]{}, ZoneColumn4[VEH_MAX_ZONES]{};
  int32_t ZoneColumn5[VEH_MAX_ZONES]{};
  float ZoneMinEnergy[VEH_MAX_ZONES]{};
  uint32_t ZoneHasComponent[VEH_MAX_ZONES]{};
  int32_t MultiCrew[VEH_MAX_POSITIONS]{};
  float TraverseRate[VEH_MAX_POSITIONS]{};
  float ElevationRate[VEH_MAX_POSITIONS]{};
  int32_t TurretType[VEH_MAX_POSITIONS]{};
  int32_t PositionOrder[VEH_MAX_POSITIONS]{};
  int32_t NeutralState[VEH_MAX_POSITIONS]{};
  float NeutralTraverse[VEH_MAX_POSITIONS]{}, NeutralElevate[VEH_MAX_POSITIONS]{};
  int32_t HoistTurret[VEH_MAX_POSITIONS]{};
  char GunsightFile[VEH_MAX_POSITIONS][96]{}, InstGunsightFile[VEH_MAX_POSITIONS][96]{};
  char GunsightAlignmentMountObject[VEH_MAX_POSITIONS][32]{};
  char InstGunsightAlignmentMountObject[VEH_MAX_POSITIONS][32]{};
  float GunsightAlignmentRange[VEH_MAX_POSITIONS]{};
  int32_t GunsightBlocked[VEH_MAX_POSITIONS]{}, InstSightBlocked[VEH_MAX_POSITIONS]{};
  int32_t BombSight = 0;
  char BombMount[32]{};
  int32_t BombSightPosition = 0;
  // Kept out of the spawn and key-map lists of a packed release ("hidden" attribute, same
  // reading as "onlineonly").
  int32_t Hidden = 0;
};

// The expanded database document of an index file inside the data folder "vehicles" (includes,
// variants and mass files merged in), or null when the index cannot be read. The caller frees
// it with xmlFreeDoc.
xmlDoc* vehExpandTypes(const char* indexName);
// Reads one expanded "vehicle" element into a record.
void vehReadTypeElement(xmlNode* element, vehType* type);
// Reads the type's state, hit, turret, loadout and sound files (in that order) from its folder.
void vehReadTypeFiles(vehType* type);

// Where the loadout file finds weapon types by name; the default is the weapon module's table.
// Null restores the default.
typedef weaponType* (*VehWeaponTypeLookup)(const char* name);
void vehSetWeaponTypeLookup(VehWeaponTypeLookup lookup);

// Byte limits of the readers: a data file bigger than this is refused as a whole.
// The expansion nests groups and mass files at most VEH_MAX_EXPAND_DEPTH deep and reads at most
// VEH_MAX_EXPAND_FILES mass files for one vehicle (include loops and fans end there, logged).
enum {
  VEH_MAX_XML_BYTES = 4 << 20,
  VEH_MAX_INFOTEXT_BYTES = 64 << 10,
  VEH_MAX_EXPAND_DEPTH = 8,
  VEH_MAX_EXPAND_FILES = 64,
};
