// The third-person soldier models: the record that ties a soldier's animated models to his vehicle
// record, its creation, the packed animation state, drawing, turning, footsteps and corpses.
#pragma once
#include <cstddef>
#include <cstdint>

#include "gr2/gr2layer.h"

struct OBJECT;
struct vehVehicle;
struct vehType;

#define GR2_ANIM_SLOTS 10
#define GR2_ANIM_LODS 4

struct gr2AnimModel {
  vehVehicle* owner;
  gr2Model* skeleton;
  gr2Model* hit;
  gr2Model* body[GR2_ANIM_LODS];
  gr2Model* altBody[GR2_ANIM_LODS];
  gr2Model* specialBody;
  gr2Model* weapon[GR2_ANIM_SLOTS][GR2_ANIM_LODS];
  gr2Model* altWeapon[GR2_ANIM_SLOTS][GR2_ANIM_LODS];
  gr2Model* parachute;
  int32_t slotWeapon[GR2_ANIM_SLOTS];
  int currentSlot;
  uint32_t stateWord;
  int detailLevel;
  int pose, moveType, point;
  int lean;
  int death;
  int emote;
  float aim[9];  // aim 1, 2, 3; their targets; the up, down and mid weights
  float playbackRate;
  int lastUpdate;
  int weaponHidden;
  int parachuteHidden;
  int lastShot;
  int kind;
  int facesApplied;
  int alternateWeapon;
  int bodyFlags;
  int turnState, turnDirection;
  int soundPose, soundMoveType;
  int movementSound;
  const char* movementSoundName;
  int surface;
  int aiming, raised, raiseDone, raiseStart, lastShotHeld;
  int nextIdleTime;
  int stowedWeapon;
  uint8_t inUse;
};

// Body flags.
enum {
  GR2_BODY_ALTERNATE = 1,
  GR2_BODY_SPECIAL = 2,
  GR2_BODY_FREEFALL = 4,
  GR2_BODY_CHUTE_OPEN = 8,
  GR2_BODY_BACKWARDS = 16,
};

// The twelve fields of the packed animation state word.
struct gr2AnimState {
  int altBody, chuteOpen, freeFall, altWeapon, emote, death, lean, point, moveType, pose, slot;
};
uint32_t gr2AnimPackState(const gr2AnimState& s);
void gr2AnimUnpackState(uint32_t word, gr2AnimState* s);

// The soldier's world object ("trooperObject", drawn by gr2AnimDrawSoldier) with his models; null
// when it cannot be made.
OBJECT* gr2AnimCreateTrooperObject(vehVehicle* vehicle, const vehType* type);
int gr2AnimCreateModel(vehVehicle* vehicle, const vehType* type, OBJECT* object);
void gr2AnimReleaseModel(gr2AnimModel* model);
gr2AnimModel* gr2AnimGetModel(const OBJECT* object);
// Faces (and patches) on the bodies of detail levels 0..2, picked from the player's name.
void gr2AnimApplyFaces(OBJECT* object, const char* name);

int gr2AnimSetState(OBJECT* object, int detailLevel, int pose, int moveType, int point, int slot, int death, int emote,
                    int altWeapon, int chuteOpen, int freeFall, int altBody);
int gr2AnimUpdateSoldier(OBJECT* object, int ownModel);
float gr2AnimGetNominalSpeed(const gr2AnimModel* model);
int gr2AnimTurnState(gr2AnimModel* model, double angle);
void gr2AnimPlayHitReaction(OBJECT* object);
// The source of the module's random numbers in [0, 1] (tests give a fixed one); null restores rand.
void gr2AnimSetRandomSource(float (*source)());
// A remote soldier's shot: 1 when it waits for his weapon to come up (the state then raises it).
int gr2AnimBeginFireSnap(vehVehicle* vehicle);
void gr2AnimEndFireSnap(vehVehicle* vehicle);
int gr2AnimIsFireSnapReady(vehVehicle* vehicle);

int gr2AnimDrawSoldier(OBJECT* object);
void gr2AnimEventHandler(void* object, gr2Model* model, int eventIndex);
// A footstep sound of a foot bone on the surface under it (stored in the record).
void gr2AnimFootstep(OBJECT* object, gr2Model* model, const char* bone, int foot);
// The surface number under a point of the drawing frame; -1 when the ray down meets nothing.
int gr2AnimGetSurface(vehVehicle* vehicle, const float position[3]);
void gr2AnimMakeCorpse(OBJECT* object);
void gr2AnimDrawCorpses();
int gr2AnimCorpseCount();
int gr2AnimCorpseDelay();

// Queries on an object's soldier (0 when the object or its record is missing).
vehVehicle* gr2AnimGetOwner(const OBJECT* object);
int gr2AnimIsSeated(const OBJECT* object);
int gr2AnimIsProne(const OBJECT* object);
int gr2AnimGetSlot(const OBJECT* object, int* slot);
int gr2AnimIsDying(const OBJECT* object, int* death);
void gr2AnimSetLastShot(OBJECT* object, int time);
int gr2AnimIsWeaponAlternate(vehVehicle* vehicle);
int gr2AnimGetFirepoint(OBJECT* object, float out[16]);
int gr2AnimGetEjectPoint(OBJECT* object, float out[16]);
int gr2AnimGetHitLocation(int bone);
float gr2AnimGetHitFactor(int bone);
// The ammunition index (0 or 1) of a remote soldier's current weapon for the classes that carry
// two kinds; -1 for any other weapon or without a model.
int gr2AnimGetAmmoIndex(vehVehicle* vehicle);
// Armour per part of the soldier's hit model (the bone binding a round meets), read at start-up
// from the demo data's table; a part the table leaves out has none.
constexpr int GR2_BODY_PARTS = 38;
extern float gr2BodyPartArmour[GR2_BODY_PARTS];
// Reads a body armour table: lines "part armour" (part 0..37, a finite armour from 0 to 10, '#'
// starts a comment); the parts not given are 0. Other lines are skipped and counted in *bad (may
// be null). The number of lines taken.
int gr2AnimParseBodyArmour(const char* text, size_t size, float out[GR2_BODY_PARTS], int* bad);
// Loads the table of a data file into gr2BodyPartArmour (all zeros when it is missing); the
// number of lines taken.
int gr2AnimLoadBodyArmour(const char* path);
// The third-person weapon class of a soldier's slot.
int gr2AnimSlotClass(const gr2AnimModel* model, int slot);
