// The vehicle physics model of the player's own vehicle: spawn, controls, model groups.
#pragma once

struct mlVEHICLE;  // the physics model of the player's vehicle
struct mlCOMPONENT;       // one component of a vehicle model
struct mlCOMPONENT_LIST;  // the component list of a vehicle model
struct AttitudeVector;
struct trnCDTerrainObject;

enum { ML_CANDIDATES = 2560, ML_NEAREST = 192 };
// The model's terrain-object candidate list (ML_CANDIDATES entries, ended by the first null), or
// null for a null model.
trnCDTerrainObject** mlCandidateList(mlVEHICLE* model);
// The model's nearest terrain objects, closest first (ML_NEAREST entries, ended by the first null),
// or null for a null model.
trnCDTerrainObject** mlNearestList(mlVEHICLE* model);
// A terrain object changes or goes: the local model refreshes its candidate lists when it lists it.
void mlNoteTerrainObjectChange(trnCDTerrainObject* object);

// Walks the live components of a component list.
struct mlCOMPONENT_ITER {
    mlCOMPONENT_LIST* list = nullptr;
    int index = -1;
    mlCOMPONENT* current = nullptr;  // null once the list is exhausted
};
// Sets the iterator on the list at its first live component; returns the iterator's index.
int mlFirstComponent(mlCOMPONENT_LIST* list, mlCOMPONENT_ITER* it);
// Moves to the next live component; current is null when the list is exhausted.
int mlNextComponent(mlCOMPONENT_ITER* it);
// The component's name ("" for null).
const char* mlComponentName(const mlCOMPONENT* component);
// The model's base point, world matrix and rotation; 0, or -1 for a null model.
int mlGetModelPlacement(const mlVEHICLE* model, double basePoint[3], float worldMatrix[16],
                        AttitudeVector* rotation);

// Builds the 182-entry vehicle index and name table; 0.
int mlBuildVehicleNameTable();
// Start-up of the player-vehicle spawn and of the dot-command table; clears the option nospawn; 0.
int mlSpawnInit();
// Applies the pending control action to the player's vehicle; 0.
int mlControlsUpdate();
// Draws the extra model groups of the player's vehicle; 0.
int mlDrawAfterSorted();
// Records the spawn point (strategic cell, spawn-object id, value) for the next vehicle placement
// and clears an explicit position; (0, 0, -1, 1) resets it; 0.
int mlSetSpawnObject(int scx, int scy, int id, int value);
// Records an explicit spawn position (doubles) and its value for the next placement; 0.
int mlSetSpawnPosition(int value, double x, double y, double z);
// Places the model at a position and makes it its previous position as well (a server's position set).
void mlSetModelPosition(mlVEHICLE* model, double x, double y, double z);

// ---- the ground-surface table ("vehicles\ground.csv", else "vehicles\ground.txt") ----
// Reads the table (replacing any table read before); 0, or 1 when neither file opens or the file
// is malformed (logged; the table stays empty). The look-ups read it on first use.
int mlLoadGroundSurfaces();
// Forgets the table; the next look-up reads it again.
void mlFreeGroundSurfaces();
// The rows of the table read.
int mlGroundSurfaceCount();
// The five radial clutter picture numbers (ground-detail columns 21 to 25) of the surface of a
// texture name (directory and extension ignored; the "default" row as fallback): 0, or 1 when
// neither row exists (output untouched).
int mlGetSurfaceClutter(int pictures[5], const char* texture);
// The near clutter fields of that surface: three clutter kinds, sprite width and height, items per
// cell. 0, or 1 when neither row exists (outputs untouched).
int mlGetSurfaceNearClutter(int kinds[3], float* width, float* height, int* count, const char* texture);

// ---- used by the infantry controls (declared for the infantry module) ------------------------
// The key map's infantry flag, set by the key-map loader.
int mlGetInfantryKeyFlag();

// ---- needed by the infantry code ----------------------------------------------------------------
// Probes around the soldier body with probe set 0..3 (stand, crouch, prone, use) in a mode; non-zero
// when a probe touches something (details in result when given).
int mlTraceInfantryUse(mlVEHICLE* model, int* result, int probeSet, int mode);
// Lowers (negative) or raises the physics model's height by metres.
void mlShiftModelHeight(mlVEHICLE* model, double metres);
