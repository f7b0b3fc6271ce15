// The vehicle physics model is not built yet.
#include "ml/ml.h"

int mlBuildVehicleNameTable() { return 0; }
int mlSpawnInit() { return 0; }
int mlControlsUpdate() { return 0; }
int mlDrawAfterSorted() { return 0; }
int mlSetSpawnObject(int scx, int scy, int id, int value) { return 0; }
int mlSetSpawnPosition(int value, double x, double y, double z) { return 0; }
void mlSetModelPosition(mlVEHICLE* model, double x, double y, double z) {}
