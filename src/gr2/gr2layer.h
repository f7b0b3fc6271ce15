// The animated-model layer over the animation kit: models, blended animations and their files.
// Declared here for its callers; the layer itself is not built yet (weak stand-ins answer).
#pragma once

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
