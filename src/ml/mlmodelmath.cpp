// The maths helpers that read vehicle models and their component lists.
#include "ml/mlmodelmath.h"

#include <cstring>

#include "ml/ml.h"

// Answers two lookups through out-pointers: where a model's point and attitude lie in the world,
// and which component's name starts with a given text. Either output of the first may be null and
// is skipped, a null offset means the base point itself, and on -1 neither output is written.
int mathModelPointToWorld(const mlVEHICLE* model, const WorldPosition_m* offset, WorldPosition_m* outPoint,
                          AttitudeVector* outAttitude)
{
    double base[3];
    float world[16];
    AttitudeVector rotation{};
    if (!model || mlGetModelPlacement(model, base, world, &rotation) != 0)
        return -1;
    if (outPoint) {
        WorldPosition_m p{base[0], base[1], base[2]};
        if (offset) {
            p.x += offset->x;
            p.y += offset->y;
            p.z += offset->z;
        }
        mathTransformWorldPos(outPoint, &p, world);
    }
    if (outAttitude) {
        AttitudeVector frame{};
        mathMatrixToAttitude(&frame, world);
        mathCombineAttitudes(outAttitude, &rotation, &frame);
    }
    return 0;
}

int listFindByPrefix(mlCOMPONENT** out, mlCOMPONENT_LIST* list, const char* text)
{
    if (!out)
        return 0;
    *out = nullptr;
    if (!list || !text)
        return 0;
    const size_t n = std::strlen(text);
    mlCOMPONENT_ITER it;
    // Zero comes back whether or not something matched, so callers must test *out. The comparison
    // is case-sensitive, and an empty text matches the first component.
    for (mlFirstComponent(list, &it); it.current; mlNextComponent(&it)) {
        if (std::strncmp(mlComponentName(it.current), text, n) == 0) {
            *out = it.current;
            break;
        }
    }
    return 0;
}
