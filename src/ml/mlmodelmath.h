// The maths helpers that read vehicle models and their component lists.
#pragma once

#include "app/core/mathutil.h"

struct mlVEHICLE;
struct mlCOMPONENT;
struct mlCOMPONENT_LIST;

// The model's base point plus the offset, transformed by the model's world matrix, and the
// model's rotation composed with that matrix; -1 without a model.
int mathModelPointToWorld(const mlVEHICLE* model, const WorldPosition_m* offset, WorldPosition_m* outPoint,
                          AttitudeVector* outAttitude);
// The first live component of the list whose name begins with the text, else null; 0.
int listFindByPrefix(mlCOMPONENT** out, mlCOMPONENT_LIST* list, const char* text);
