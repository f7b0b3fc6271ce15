// The key map's infantry flag: set by the key-map loader, read by the infantry controls. In a file
// of its own, so that a module's tests may stand in their own.
#include "ml/ml.h"

namespace {

int infantryKeys = 0;

} // namespace

int mlGetInfantryKeyFlag()
{
    return infantryKeys;
}

void mlSetInfantryKeyFlag(int on)
{
    infantryKeys = on ? 1 : 0;
}
