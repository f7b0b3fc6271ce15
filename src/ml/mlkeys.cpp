// The key map's flags: set by the key-map loader, read by the infantry controls (the torso follows
// the mouse look) and the turret actions (a turret axis shares its control with the mouse look). In
// a file of their own, so that a module's tests may stand in their own.
#include "ml/ml.h"

namespace {

int infantryKeys = 0;
int turretFollows[2] = {0, 0};  // traverse, elevation

} // namespace

int mlGetInfantryKeyFlag()
{
    return infantryKeys;
}

void mlSetInfantryKeyFlag(int on)
{
    infantryKeys = on ? 1 : 0;
}

int mlGetTurretOnMouseLook(int elevation)
{
    return turretFollows[elevation ? 1 : 0];
}

void mlSetTurretOnMouseLook(int traverse, int elevation)
{
    turretFollows[0] = traverse ? 1 : 0;
    turretFollows[1] = elevation ? 1 : 0;
}
