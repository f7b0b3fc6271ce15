// The spawn request of the player's next vehicle: a spawn object of a strategic object, or an
// explicit world position, recorded by the client's spawn step and the scripting layer for the
// vehicle's placement.
#include "ml/mlspawn.h"

namespace {

mlSPAWN_REQUEST request = {0, 0, 0, 1, {0, 0, 0}, 0, 0};

} // namespace

int mlSetSpawnObject(int scx, int scy, int id, int value)
{
    request.explicitPosition = 0;
    request.cellX = scx;
    request.cellY = scy;
    request.id = id;
    request.value = value;
    return 0;
}

int mlSetSpawnPosition(int value, double x, double y, double z)
{
    request.position[0] = x;
    request.position[1] = y;
    request.position[2] = z;
    request.positionValue = value;
    request.explicitPosition = 1;
    return 0;
}

mlSPAWN_REQUEST mlGetSpawnRequest()
{
    return request;
}
