// The animated-model layer over the animation kit: models, blended animations and their files.
// Declared here for its callers; gr2model.h holds the records and the rest of the layer.
#pragma once

#include <cstdint>

struct gr2Model;              // one instance of one model of a .gr2 file
struct gr2BlendedAnimation;   // up to five masked animations played together

// ---- used by the infantry third-person tables -------------------------------------------------

// Loads "gr2Data\" + name + ".gr2": with the create flag a model instance comes back, without it
// only the file is read (cached). The skeleton's bone count goes to boneCount when given.
gr2Model* gr2LoadModel(const char* name, gr2Model* skeletonOwner, int* boneCount, int create, int modelIndex);
// Returns the model to the free pool; nothing for null.
void gr2ReleaseModel(gr2Model* model);
// The model's texture handles and their count; null when model or count is null.
int* gr2GetModelTextures(gr2Model* model, int* count);
// Loads a blend description file for a skeleton of boneCount bones; null when it cannot be read.
gr2BlendedAnimation* gr2LoadBlendedAnimation(const char* name, int boneCount);
// Frees the blend and its animations; nothing for null.
void gr2FreeBlendedAnimation(gr2BlendedAnimation* blend);
// Length in seconds of the blend's first base-loop animation; 0 when none.
float gr2GetBlendDuration(const gr2BlendedAnimation* blend);

// ---- used by the first-person weapon animations ---------------------------------------------------

struct gr2Animation;  // one loaded animation with its events
struct gr2Control;    // one animation playing on one model

// Loads "gr2Data\" + name + ".gr2" (cached: kept by name for later loads); null when it cannot.
gr2Animation* gr2LoadAnimation(const char* name, int cached);
// Frees an animation record and its events (a null one is a fatal stop); the cached file stays.
void gr2FreeAnimation(gr2Animation* animation);
// Begins the animation on the model at the current game time; null for a null model or animation.
gr2Control* gr2PlayAnimation(gr2Model* model, gr2Animation* animation);
// Frees the control (eased out when it has an ease-out time) and returns its record to the pool.
void gr2ReleaseControl(gr2Control* control);
void gr2ControlSetLoopCount(gr2Control* control, int count);  // 0 plays for ever
void gr2ControlSetEaseInDuration(gr2Control* control, float seconds);
void gr2ControlSetEaseOutDuration(gr2Control* control, float seconds);
void gr2ControlSetSpeed(gr2Control* control, float speed);
// 1 once the control has played its loops (a control that plays for ever never finishes).
int gr2IsControlComplete(gr2Control* control);
// Hangs the model's bone on a bone of the parent; 0 for a null model.
int gr2AttachModel(gr2Model* model, const char* bone, gr2Model* parent, const char* parentBone);
// Clears the model's attachment.
void gr2ClearModelAttachment(gr2Model* model);
// Shows or hides the first mesh of that name (ignoring case).
void gr2SetMeshVisible(gr2Model* model, const char* mesh, int visible);

// Advances the model's animations to the current game time (with its events when asked).
void gr2UpdateModel(gr2Model* model, int withEvents);
// Gathers the events of the control's animation into its model's event list (before an update
// of the model without events).
void gr2CollectAnimationEvents(gr2Control* control);
// Draws the model; 1, or 0 when the draw fails.
int gr2DrawModel(gr2Model* model);
// Places a model: its rotation (4x4, row-major) and position.
void gr2SetModelRotation(gr2Model* model, const float matrix[16]);
void gr2SetModelPosition(gr2Model* model, const float position[3]);
// The world matrix of a bone of the model (row-major 4x4, every element that is not a number
// taken from the identity); 0 when the model has no such bone (out untouched).
int gr2GetBonePosition(gr2Model* model, const char* name, float out[16]);
// The bone's world matrix as if the model's placing transform (its parent's when attached) were
// the identity; read from the pose of the last update, which it leaves as it was. 0 when the bone
// is missing.
int gr2GetBonePositionUnplaced(gr2Model* model, const char* name, float out[16]);

// ---- the third-person soldier module ---------------------------------------------------------------

// Starts the module once (the soldier tables and the layer); 1. A second call does nothing.
int gr2AnimInit();
// Ends it: frees the tables and stops the layer; gr2AnimInit works again afterwards.
void gr2AnimShutdown();

// ---- used by the soldier queries ------------------------------------------------------------------
struct OBJECT;
// The FPS_POSITION_ of the third-person soldier model attached to a model root object; -1 when
// none is attached.
int gr2AnimGetTrooperPosition(const OBJECT* root);
// Stores a soldier's packed animation word in his third-person model and plays it; 1, or 0
// without a third-person record.
int gr2AnimSetStateBits(OBJECT* root, uint32_t word);
// The death stance of the local soldier's third-person model (0 alive or none).
int gr2AnimGetPlayerDeath();
// The segment (drawing coordinates) against the hit model of the soldier on a model root: 1 with
// the bone index hit and the hit point in the model's frame, else 0.
int gr2AnimRayHit(OBJECT* object, const float start[3], const float end[3], int* bone, float point[3]);
