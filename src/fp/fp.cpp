// The infantry module's start-up entry.
#include "fp/fp.h"

#include "fp/fpdata.h"

int fpLoadWeaponData() {
  fpFPSLoadData();
  return 1;
}
